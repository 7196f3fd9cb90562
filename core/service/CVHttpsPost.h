#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>

class QSslSocket;
class QTimer;

// One HTTPS POST on a connection of its own, sent exactly once.
//
// Qt's network access resends a request whose kept-alive connection closes before any byte of
// the answer arrived. For the service's calls that is not harmless: a session start that the
// service carried out before the connection broke would start a second fax. This client writes
// the request once on a fresh TLS connection ("Connection: close") and reports a closed
// connection as the failure it is.
//
// The request's URL (https only), raw headers, transfer time-out (the longest wait for the
// next byte) and TLS configuration are taken from the QNetworkRequest; the peer is always
// verified against its host name. The whole exchange ends within the installation's exchange
// deadline, however slowly the answer trickles in.
//
// The answer's framing is read strictly (RFC 9112): a malformed status line, an unclear
// Content-Length, a transfer coding other than chunked alone, a malformed chunk, more than
// one interim answer or a body over 64 MiB is a failure. An answer without a stated length
// is refused as cut short. An answer that is not complete when the connection ends is no
// answer: statusCode() is then 0 and body() empty, even when a status 200 had arrived.
// `finished` is emitted once, on the object's thread; the object is then the caller's to delete.
class CVHttpsPost : public QObject
{
    Q_OBJECT

public:
    // Why an exchange got no usable answer.
    enum class Failure
    {
        None,
        ConnectionClosed, // closed before the answer was complete
        HostNotFound,
        ConnectionRefused,
        UntrustedPeer, // TLS handshake failed: certificate not trusted, wrong host, ...
        TimedOut,      // no progress within the transfer time-out, or past the deadline
        Other,
    };

    CVHttpsPost(const QNetworkRequest& request, const QByteArray& body, QObject* parent = nullptr);
    ~CVHttpsPost() override;

    // Connects and writes the request; returns at once.
    void start();

    [[nodiscard]] bool isFinished() const { return m_finished; }
    // The HTTP status of the complete answer, 0 when none arrived or the answer failed.
    [[nodiscard]] int statusCode() const { return m_status; }
    [[nodiscard]] const QList<QPair<QByteArray, QByteArray>>& rawHeaderPairs() const
    {
        return m_headers;
    }
    // The body of the complete answer; empty on failure.
    [[nodiscard]] const QByteArray& body() const { return m_body; }
    [[nodiscard]] Failure failure() const { return m_failure; }
    [[nodiscard]] QString errorString() const { return m_errorString; }

Q_SIGNALS:
    // start() was called.
    void started();
    void finished();

private:
    void writeRequest();
    void readAvailable();
    // true once the answer is complete.
    bool parse();
    bool parseHead();
    bool parseChunks();
    void connectionClosed();
    void socketFailed();
    void finish(Failure failure, const QString& errorString = {});
    void progressed();

    QNetworkRequest m_request;
    QByteArray m_requestBody;
    QSslSocket* m_socket = nullptr;
    QTimer* m_timeout = nullptr;
    QTimer* m_deadline = nullptr;
    bool m_interimSeen = false;
    QStringList m_sslErrors;

    QByteArray m_buffer;
    bool m_headDone = false;
    bool m_chunked = false;
    qint64 m_contentLength = -1; // -1: up to the close of the connection
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    Failure m_failure = Failure::None;
    QString m_errorString;
    bool m_finished = false;
};
