#include "core/service/CVHttpsPost.h"

#include "platform/InstallationSettings.h"

#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace {

constexpr qsizetype kMaxHeadSize = 64 * 1024;
// Replies of the service are small; a peer that sends more is not the service.
constexpr qint64 kMaxBodySize = 64 * 1024 * 1024;
// A chunk-size line (a hexadecimal size and extensions nothing here reads).
constexpr qsizetype kMaxChunkLine = 1024;

bool isDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isHexDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// A decimal length without sign; -1 when it is no such number or exceeds `limit` (which
// keeps the arithmetic clear of overflow).
qint64 decimalLength(const QByteArray& text, qint64 limit)
{
    if (!isDigits(text))
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
        if (value > limit)
            return limit + 1;
    }
    return value;
}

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
    // Progress keeps an exchange alive only so long: a peer that sends a byte now and then
    // would otherwise hold the connection, and its place among the few allowed, for ever.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    m_deadline->setInterval(InstallationSettings::exchangeDeadlineSeconds() * 1000);
    connect(m_deadline, &QTimer::timeout, this,
            [this] { finish(Failure::TimedOut, QStringLiteral("The exchange took too long")); });
    m_deadline->start();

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
    // Whatever follows the stated length is not part of the answer.
    const qint64 wanted = m_contentLength < 0 ? kMaxBodySize + 1 : m_contentLength;
    m_body += m_buffer.left(wanted - m_body.size());
    m_buffer.clear();
    if (m_body.size() > kMaxBodySize) {
        finish(Failure::Other, QStringLiteral("The answer is too large"));
        return false;
    }
    return m_contentLength >= 0 && m_body.size() == m_contentLength;
}

bool CVHttpsPost::parseHead()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > kMaxHeadSize)
            finish(Failure::Other, QStringLiteral("The answer's head is too large"));
        return false;
    }
    if (end > kMaxHeadSize) {
        finish(Failure::Other, QStringLiteral("The answer's head is too large"));
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end + 4);
    static const QRegularExpression statusLine(QStringLiteral(
        "^HTTP/1\\.[01] ([1-9][0-9][0-9])(?: [^\\x00-\\x08\\x0a-\\x1f\\x7f]*)?\\r?$"));
    const QRegularExpressionMatch match = statusLine.match(QString::fromLatin1(lines.value(0)));
    if (!match.hasMatch()) {
        finish(Failure::Other, QStringLiteral("The answer is not HTTP"));
        return false;
    }
    const int status = match.captured(1).toInt();
    // One interim answer (100 Continue) may precede the real one; a peer that keeps sending
    // them is not answering.
    if (status < 200) {
        if (m_interimSeen) {
            finish(Failure::Other, QStringLiteral("The answer never comes"));
            return false;
        }
        m_interimSeen = true;
        return true;
    }

    m_status = status;
    m_headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Framing as RFC 9112 section 6.3 has it; whatever is unclear about it is a failure, as
    // a body read by a wrong length is another answer than the one the peer sent.
    QList<QByteArray> codings;
    bool hasLength = false;
    qint64 length = -1;
    for (const auto& [name, value] : std::as_const(m_headers)) {
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            for (const QByteArray& coding : value.split(','))
                codings.append(coding.trimmed().toLower());
        } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            for (const QByteArray& element : value.split(',')) {
                const qint64 elementLength = decimalLength(element.trimmed(), kMaxBodySize);
                if (elementLength < 0 || (hasLength && elementLength != length)) {
                    finish(Failure::Other, QStringLiteral("The answer's length is not clear"));
                    return false;
                }
                hasLength = true;
                length = elementLength;
            }
        }
    }
    const bool noBody = status == 204 || status == 304;
    if (!codings.isEmpty() && !noBody) {
        // Nothing here decodes another coding than chunked.
        if (codings != QList<QByteArray>{QByteArrayLiteral("chunked")}) {
            finish(Failure::Other, QStringLiteral("The answer's transfer coding is not supported"));
            return false;
        }
        m_chunked = true;
        m_contentLength = -1;
    } else if (noBody) {
        m_contentLength = 0;
    } else if (!hasLength) {
        // An answer ended by the connection's close cannot be told from one cut short: TLS
        // shows a peer's orderly end (close_notify), but the socket does not tell it apart
        // from a plain TCP close. The service states lengths, so such an answer is refused.
        m_contentLength = -1;
    } else {
        m_contentLength = length;
    }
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
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0) {
            sizeText.truncate(semicolon);
            while (sizeText.endsWith(' ') || sizeText.endsWith('\t'))
                sizeText.chop(1);
        }
        // Hexadecimal digits alone: no sign, no "0x", no blanks before them. Compared
        // without adding, so that no size read from the answer can overflow.
        bool ok = isHexDigits(sizeText) && sizeText.size() <= 15;
        const qint64 size = ok ? sizeText.toLongLong(&ok, 16) : -1;
        if (!ok || size < 0 || size > kMaxBodySize - m_body.size()) {
            finish(Failure::Other, QStringLiteral("The answer's chunks cannot be read"));
            return false;
        }
        if (size == 0) {
            // Trailer fields, if any, end with an empty line; nothing in them is used.
            if (m_buffer.mid(lineEnd, 4) == "\r\n\r\n" ||
                m_buffer.indexOf("\r\n\r\n", lineEnd) >= 0)
                return true;
            if (m_buffer.size() > kMaxHeadSize)
                finish(Failure::Other, QStringLiteral("The answer's trailer is too large"));
            return false;
        }
        if (m_buffer.size() - lineEnd - 4 < size)
            return false;
        if (m_buffer.mid(lineEnd + 2 + size, 2) != "\r\n") {
            finish(Failure::Other, QStringLiteral("The answer's chunks cannot be read"));
            return false;
        }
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
    // Whatever came is not the whole answer, whether it had a length or not.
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
    // An answer cut short is no answer: its status does not stand for what the peer meant
    // to say, and its body is not the body.
    if (failure != Failure::None) {
        m_status = 0;
        m_body.clear();
    }
    m_errorString = errorString;
    if (m_timeout)
        m_timeout->stop();
    if (m_deadline)
        m_deadline->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    Q_EMIT finished();
}
