/*
 * Parses HTTP/1.1 requests from a TLS socket's byte stream and writes the answers, including
 * malformed or slow ones that client tests need. readAvailable appends socket data to m_buffer
 * and, while no answer is pending, calls takeRequest, which either cuts one complete request from
 * the buffer or answers a bad one through fail. Each parsed request is emitted through
 * requestReceived and sets m_awaitingAnswer, so only one request is handed out at a time until a
 * respond method, drop or stall follows. answerWritten clears that flag and requeues reading for
 * pipelined data, while m_finished stops further reading and answering once the connection is
 * closed, dropped or stalled.
 */
#include "HttpConnection.h"

#include <QSslSocket>
#include <QTimer>

namespace {

// A head with no blank line yet that grows past 64 KiB gets 431; a declared body over 256 MiB gets
// 413 before any of it is awaited.
constexpr qsizetype kMaxHeadSize = 64 * 1024;
constexpr qsizetype kMaxBodySize = 256 * 1024 * 1024;

// Unknown codes fall back to a generic phrase so the status line still has three parts, e.g. 418
// is sent as "418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

} // namespace

HttpConnection::HttpConnection(QSslSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket)
{
    // Reparenting makes the socket go away with the connection, which deleteLater removes on
    // disconnect.
    m_socket->setParent(this);
    connect(m_socket, &QSslSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(m_socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
    // Data may have arrived with the handshake, before readyRead was connected.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readAvailable, Qt::QueuedConnection);
}

bool HttpConnection::isFromLoopback() const
{
    return m_socket->peerAddress().isLoopback();
}

quint16 HttpConnection::localPort() const
{
    return m_socket->localPort();
}

void HttpConnection::readAvailable()
{
    if (m_finished)
        return;
    m_buffer += m_socket->readAll();
    // Only one request is taken before its answer, so answers go out in request order;
    // answerWritten re-enters this loop for the rest.
    while (!m_awaitingAnswer && !m_finished) {
        HttpRequest request;
        const int taken = takeRequest(&request);
        // On 0 the partial bytes stay buffered for the next readyRead; on -1 fail has already
        // answered and set m_finished through answerWritten.
        if (taken <= 0)
            return;
        m_awaitingAnswer = true;
        Q_EMIT requestReceived(this, request);
    }
}

int HttpConnection::takeRequest(HttpRequest* request)
{
    // Lines are split on '\n' and trimmed, which drops the '\r' of each CRLF.
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (m_buffer.size() > kMaxHeadSize) {
            fail(431, "request head too large");
            return -1;
        }
        return 0;
    }
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // The request line must be exactly three space-separated parts, e.g. "POST /RPC2 HTTP/1.1"; a
    // doubled space yields an empty part and fails.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        fail(400, "malformed request line");
        return -1;
    }
    request->method = requestLine.at(0);
    request->target = requestLine.at(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            fail(400, "malformed header field");
            return -1;
        }
        request->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Bodies are framed only by Content-Length; any Transfer-Encoding is refused with 501.
    if (!request->header("Transfer-Encoding").isEmpty()) {
        fail(501, "transfer encodings are not supported; send Content-Length");
        return -1;
    }
    // Without Content-Length the body is empty, as for a GET.
    qint64 length = 0;
    const QByteArray lengthField = request->header("Content-Length");
    if (!lengthField.isEmpty()) {
        bool ok = false;
        length = lengthField.toLongLong(&ok);
        if (!ok || length < 0) {
            fail(400, "invalid Content-Length");
            return -1;
        }
        if (length > kMaxBodySize) {
            fail(413, "body too large");
            return -1;
        }
    }
    const qsizetype bodyStart = headEnd + 4;
    // With Content-Length 10 and 6 bytes after the head this returns 0 and removes nothing, so the
    // head is parsed again once more data arrives.
    if (m_buffer.size() - bodyStart < length)
        return 0;
    request->body = m_buffer.mid(bodyStart, length);
    // Only this request's bytes are removed; pipelined bytes behind it stay for the next
    // takeRequest.
    m_buffer.remove(0, bodyStart + length);
    // HTTP/1.0 closes after the answer whatever its headers say.
    m_closeAfterAnswer = request->header("Connection").compare("close", Qt::CaseInsensitive) == 0 ||
                         requestLine.at(2) == "HTTP/1.0";
    return 1;
}

void HttpConnection::writeHead(int status, const QByteArray& contentType, qsizetype contentLength,
                               const HttpHeaders& extraHeaders, bool close)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                      "\r\nServer: fax-service-sim\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    for (const auto& field : extraHeaders)
        head += field.first + ": " + field.second + "\r\n";
    // The Connection header matches what answerWritten will do after this answer.
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    m_socket->write(head);
}

void HttpConnection::respond(int status, const QByteArray& contentType, const QByteArray& body,
                             const HttpHeaders& extraHeaders)
{
    if (m_finished)
        return;
    writeHead(status, contentType, body.size(), extraHeaders, m_closeAfterAnswer);
    m_socket->write(body);
    answerWritten();
}

void HttpConnection::answerWritten()
{
    m_awaitingAnswer = false;
    if (m_closeAfterAnswer) {
        m_finished = true;
        m_socket->disconnectFromHost();
        return;
    }
    // A pipelined request may already wait in the buffer.
    if (!m_buffer.isEmpty())
        QMetaObject::invokeMethod(this, &HttpConnection::readAvailable, Qt::QueuedConnection);
}

void HttpConnection::respondTruncated(int status, const QByteArray& contentType,
                                      const QByteArray& body)
{
    if (m_finished)
        return;
    // Content-Length announces the full size while only half is written, e.g. 10 announced and 5
    // sent; closing is forced because the stream can no longer be framed.
    writeHead(status, contentType, body.size(), {}, true);
    m_socket->write(body.left(body.size() / 2));
    m_finished = true;
    m_socket->disconnectFromHost();
}

void HttpConnection::respondChunked(int status, const QByteArray& contentType,
                                    const QByteArray& body)
{
    if (m_finished)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                      "\r\nServer: fax-service-sim\r\nContent-Type: " + contentType +
                      "\r\nTransfer-Encoding: chunked\r\n";
    head += m_closeAfterAnswer ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    m_socket->write(head);
    // A 250-byte body goes as chunks of 100, 100 and 50, sized in hex as "64", "64" and "32", then
    // the zero-size terminator.
    constexpr qsizetype kChunk = 100;
    for (qsizetype at = 0; at < body.size(); at += kChunk) {
        const QByteArray chunk = body.mid(at, kChunk);
        // A chunk extension, as the grammar allows.
        m_socket->write(QByteArray::number(chunk.size(), 16) + ";part\r\n" + chunk + "\r\n");
    }
    m_socket->write("0\r\n\r\n");
    answerWritten();
}

void HttpConnection::respondHostileChunks()
{
    if (m_finished)
        return;
    // The first chunk holds one byte; the second announces 0x7fffffffffffffff bytes but only 64
    // follow, and no Connection header is sent.
    m_socket->write("HTTP/1.1 200 OK\r\nServer: fax-service-sim\r\nContent-Type: text/xml\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n1\r\nA\r\n7fffffffffffffff\r\n" +
                    QByteArray(64, 'B'));
    // The flag is cleared without setting m_finished, so data arriving later is still parsed as
    // new requests.
    m_awaitingAnswer = false;
}

void HttpConnection::respondRaw(const QByteArray& bytes, int trickleMs, const QString& end)
{
    if (m_finished)
        return;
    // Set first so nothing more is read after raw bytes whatever `end` is; with "open" the socket
    // just stays connected.
    m_finished = true;
    const auto finish = [this, end] {
        if (end == QLatin1String("close"))
            m_socket->disconnectFromHost();
        else if (end == QLatin1String("abort"))
            m_socket->abort();
    };
    if (trickleMs <= 0) {
        m_socket->write(bytes);
        // Flushing pushes the bytes into the socket before abort discards its write buffer.
        if (end == QLatin1String("abort"))
            m_socket->flush();
        finish();
        return;
    }
    // The timer is a child of the connection so it dies with it; each tick writes one byte, so 3
    // bytes take three ticks and the fourth runs finish.
    auto* timer = new QTimer(this);
    timer->setInterval(trickleMs);
    connect(timer, &QTimer::timeout, this,
            [this, timer, bytes, finish, at = qsizetype(0)]() mutable {
                if (at < bytes.size()) {
                    m_socket->write(bytes.mid(at++, 1));
                    return;
                }
                timer->stop();
                finish();
            });
    timer->start();
}

void HttpConnection::drop()
{
    if (m_finished)
        return;
    m_finished = true;
    m_socket->disconnectFromHost();
}

void HttpConnection::stall()
{
    // No disconnect happens here; the socket stays open until the peer closes, which then deletes
    // the connection.
    m_finished = true;
}

void HttpConnection::fail(int status, const QByteArray& why)
{
    // Forcing close makes bad input end the connection after the error answer.
    m_closeAfterAnswer = true;
    respond(status, "text/plain", why + '\n');
}
