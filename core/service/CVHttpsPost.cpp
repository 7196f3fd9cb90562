#include "core/service/CVHttpsPost.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace {

constexpr qsizetype kMaxHeadSize = 64 * 1024;
// Replies of the service are small; a peer that sends more is not the service.
constexpr qint64 kMaxBodySize = 64 * 1024 * 1024;
// A chunk-size line (a hexadecimal size and extensions nothing here reads).
constexpr qsizetype kMaxChunkLine = 1024;

} // namespace

CVHttpsPost::CVHttpsPost(const QNetworkRequest& request, const QByteArray& body, QObject* parent)
    : QObject(parent), m_request(request), m_requestBody(body)
{}

CVHttpsPost::~CVHttpsPost()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void CVHttpsPost::start()
{
    Q_EMIT started();
    const QUrl url = m_request.url();
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        // Reported in the next turn, as every other ending.
        QMetaObject::invokeMethod(
            this,
            [this] { finish(Failure::Other, QStringLiteral("Only https URLs are supported")); },
            Qt::QueuedConnection);
        return;
    }

    m_socket = new QSslSocket(this);
    QSslConfiguration tls = m_request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(tls);

    const int timeout = m_request.transferTimeout();
    if (timeout > 0) {
        m_timeout = new QTimer(this);
        m_timeout->setSingleShot(true);
        m_timeout->setInterval(timeout);
        connect(m_timeout, &QTimer::timeout, this,
                [this] { finish(Failure::TimedOut, QStringLiteral("Operation timed out")); });
        m_timeout->start();
    }

    connect(m_socket, &QSslSocket::connected, this, &CVHttpsPost::progressed);
    connect(m_socket, &QSslSocket::encrypted, this, &CVHttpsPost::writeRequest);
    connect(m_socket, &QSslSocket::bytesWritten, this, &CVHttpsPost::progressed);
    connect(m_socket, &QSslSocket::readyRead, this, &CVHttpsPost::readAvailable);
    connect(m_socket, &QSslSocket::disconnected, this, &CVHttpsPost::connectionClosed);
    connect(m_socket, &QSslSocket::errorOccurred, this, &CVHttpsPost::socketFailed);
    connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        // Never ignored: the handshake fails with them.
        for (const QSslError& error : errors)
            m_sslErrors.append(error.errorString());
    });
    // In the next turn: a connection that fails at once reports its ending to a caller that
    // is listening by then.
    QMetaObject::invokeMethod(
        this,
        [this, host = url.host(), port = quint16(url.port(443))] {
            if (!m_finished)
                m_socket->connectToHostEncrypted(host, port);
        },
        Qt::QueuedConnection);
}

void CVHttpsPost::writeRequest()
{
    progressed();
    const QUrl url = m_request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());

    QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    const QList<QByteArray> names = m_request.rawHeaderList();
    for (const QByteArray& name : names)
        head += name + ": " + m_request.rawHeader(name) + "\r\n";
    head += "Content-Length: " + QByteArray::number(m_requestBody.size()) +
            "\r\nConnection: close\r\n\r\n";
    m_socket->write(head);
    m_socket->write(m_requestBody);
}

void CVHttpsPost::progressed()
{
    if (m_timeout && !m_finished)
        m_timeout->start();
}

void CVHttpsPost::readAvailable()
{
    if (m_finished)
        return;
    progressed();
    m_buffer += m_socket->readAll();
    if (parse())
        finish(Failure::None);
}

bool CVHttpsPost::parse()
{
    while (!m_headDone) {
        if (!parseHead())
            return false;
    }
    if (m_failure != Failure::None || m_finished)
        return false;
    if (m_chunked)
        return parseChunks();
    m_body += m_buffer;
    m_buffer.clear();
    if (m_body.size() > kMaxBodySize) {
        finish(Failure::Other, QStringLiteral("The answer is too large"));
        return false;
    }
    if (m_contentLength < 0 || m_body.size() < m_contentLength)
        return false;
    // Whatever follows the stated length is not part of the answer.
    m_body.truncate(m_contentLength);
    return true;
}

bool CVHttpsPost::parseHead()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > kMaxHeadSize)
            finish(Failure::Other, QStringLiteral("The answer's head is too large"));
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end + 4);
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        finish(Failure::Other, QStringLiteral("The answer is not HTTP"));
        return false;
    }
    // An interim answer (100 Continue) precedes the real one.
    if (status < 200)
        return true;

    m_status = status;
    m_headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    for (const auto& [name, value] : std::as_const(m_headers)) {
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 &&
            value.toLower().contains("chunked"))
            m_chunked = true;
        else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            m_contentLength = value.toLongLong(&ok);
    }
    if (m_chunked)
        m_contentLength = -1;
    else if (!ok || m_contentLength < 0)
        m_contentLength = -1;
    if (status == 204 || status == 304)
        m_contentLength = 0;
    if (m_contentLength > kMaxBodySize) {
        finish(Failure::Other, QStringLiteral("The answer is too large"));
        return false;
    }
    m_headDone = true;
    return true;
}

bool CVHttpsPost::parseChunks()
{
    for (;;) {
        const qsizetype lineEnd = m_buffer.indexOf("\r\n");
        if (lineEnd < 0) {
            if (m_buffer.size() > kMaxChunkLine)
                finish(Failure::Other, QStringLiteral("The answer's chunks cannot be read"));
            return false;
        }
        QByteArray sizeText = m_buffer.left(lineEnd);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        // Compared without adding, so that no size read from the answer can overflow.
        if (!ok || size < 0 || size > kMaxBodySize - m_body.size()) {
            finish(Failure::Other, QStringLiteral("The answer's chunks cannot be read"));
            return false;
        }
        if (size == 0) {
            // Trailer fields, if any, end with an empty line; nothing in them is used.
            if (m_buffer.indexOf("\r\n\r\n", lineEnd) >= 0)
                return true;
            if (m_buffer.size() > kMaxHeadSize)
                finish(Failure::Other, QStringLiteral("The answer's trailer is too large"));
            return false;
        }
        if (m_buffer.size() - lineEnd - 4 < size)
            return false;
        m_body += m_buffer.mid(lineEnd + 2, size);
        m_buffer.remove(0, lineEnd + 2 + size + 2);
    }
}

void CVHttpsPost::connectionClosed()
{
    if (m_finished)
        return;
    // Data may still wait in the socket's buffer.
    if (m_socket->bytesAvailable() > 0) {
        m_buffer += m_socket->readAll();
        if (parse()) {
            finish(Failure::None);
            return;
        }
        if (m_finished)
            return;
    }
    // Without a length the answer ends with the connection.
    if (m_headDone && !m_chunked && m_contentLength < 0) {
        finish(Failure::None);
        return;
    }
    finish(Failure::ConnectionClosed, QStringLiteral("Connection closed"));
}

void CVHttpsPost::socketFailed()
{
    if (m_finished)
        return;
    switch (m_socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
        connectionClosed();
        return;
    case QAbstractSocket::HostNotFoundError:
        finish(Failure::HostNotFound, m_socket->errorString());
        return;
    case QAbstractSocket::ConnectionRefusedError:
        finish(Failure::ConnectionRefused, m_socket->errorString());
        return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInvalidUserDataError:
        finish(Failure::UntrustedPeer, m_sslErrors.isEmpty()
                                           ? m_socket->errorString()
                                           : m_sslErrors.join(QLatin1String("; ")));
        return;
    case QAbstractSocket::SocketTimeoutError:
        finish(Failure::TimedOut, m_socket->errorString());
        return;
    default:
        finish(Failure::Other, m_socket->errorString());
        return;
    }
}

void CVHttpsPost::finish(Failure failure, const QString& errorString)
{
    if (m_finished)
        return;
    m_finished = true;
    m_failure = failure;
    m_errorString = errorString;
    if (m_timeout)
        m_timeout->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    Q_EMIT finished();
}
