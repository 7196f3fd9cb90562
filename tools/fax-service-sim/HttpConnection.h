#pragma once

#include "HttpRequest.h"

#include <QObject>

class QSslSocket;

// One client connection: reads HTTP/1.1 requests one after the other (keep-alive) and
// writes the answer the server chooses for each. The connection deletes itself when the
// peer goes away.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    explicit HttpConnection(QSslSocket* socket, QObject* parent = nullptr);

    [[nodiscard]] bool isFromLoopback() const;
    [[nodiscard]] quint16 localPort() const;

    // Exactly one of these answers each request.
    void respond(int status, const QByteArray& contentType, const QByteArray& body,
                 const HttpHeaders& extraHeaders = {});
    // Announces the whole body, sends its first half, then closes the connection.
    void respondTruncated(int status, const QByteArray& contentType, const QByteArray& body);
    // The answer in chunks of a few bytes (Transfer-Encoding: chunked), without a length.
    void respondChunked(int status, const QByteArray& contentType, const QByteArray& body);
    // A chunked answer whose second chunk claims the largest size a 64-bit number can hold,
    // followed by a little data; the connection stays open.
    void respondHostileChunks();
    // Writes `bytes` as they are (one byte every `trickleMs` when above 0), then ends the
    // connection as `end` says: "close", "abort" (no TLS close_notify) or "open".
    void respondRaw(const QByteArray& bytes, int trickleMs, const QString& end);
    // Closes the connection without an answer.
    void drop();
    // Never answers; the connection stays open until the peer closes it.
    void stall();

Q_SIGNALS:
    void requestReceived(HttpConnection* connection, const HttpRequest& request);

private:
    void readAvailable();
    // After an answer is written: closes, or reads a request that already waits.
    void answerWritten();
    // 1: a request was taken from the buffer; 0: more data needed; -1: the request is bad
    // (answered and closed).
    int takeRequest(HttpRequest* request);
    void writeHead(int status, const QByteArray& contentType, qsizetype contentLength,
                   const HttpHeaders& extraHeaders, bool close);
    void fail(int status, const QByteArray& why);

    QSslSocket* m_socket;
    QByteArray m_buffer;
    bool m_awaitingAnswer = false;
    bool m_closeAfterAnswer = false;
    bool m_finished = false; // closed, dropped or stalled: read nothing more
};
