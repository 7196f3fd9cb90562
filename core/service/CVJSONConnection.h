#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtGlobal>

#include <atomic>

class CVHttpsPost;

// The messages of a CVJSONConnection, both queued to the main thread's event loop. A delegate
// overrides the messages it wants; the others do nothing.
class CVJSONConnectionDelegate
{
public:
    virtual ~CVJSONConnectionDelegate() = default;

    // The reply's member "token", unchanged.
    virtual void didReceiveLoginToken(const QString& /*token*/) {}
    // The HTTP status of a reply other than 200, CVErrorCodes::kNoReadableValue (-1) for a reply
    // whose JSON is no object holding a text "token" (a body cut short included), or
    // CVErrorCodes::kTransportFailure (-2) when no usable answer came (no connection, time-out,
    // TLS failure, a connection lost before a status other than 200 was complete, status 200
    // with an empty body).
    virtual void didFailLoginWithErrorCode(qint64 /*code*/) {}
};

// Asks the service's JSON interface for a login token with the stored account name (user
// default "username") and password (the keychain item), read anew for every request.
//
// Lifetime: make it with `new`, set the delegate, call login() and drop it. A request in flight
// keeps the client alive; it deletes itself (deleteLater) after the last reply it was waiting for
// has been handled and its delegate message delivered. A client that never logs in is deleted
// by its maker. The delegate is not owned and must outlive the requests.
class CVJSONConnection : public QObject
{
    Q_OBJECT

public:
    // A built token request: the request and the body to post with it.
    struct Request
    {
        QNetworkRequest request;
        QByteArray body;
    };

    // May be made on any thread; the client moves itself to the main thread, where its replies
    // are handled.
    CVJSONConnection();
    ~CVJSONConnection() override;

    [[nodiscard]] CVJSONConnectionDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVJSONConnectionDelegate* delegate) { m_delegate = delegate; }

    // {"username": ..., "password": ...}; a missing name or password is the empty text.
    [[nodiscard]] QVariantMap authorizationValues() const;
    // https://<JSON API host>/v1/authorization/token
    [[nodiscard]] QUrl apiURL() const;
    // The POST request with its compact JSON body (UTF-8), "Content-Type" and "Accept"
    // "application/json", no "Authorization" header, no cache, a 60-second time-out.
    [[nodiscard]] Request request() const;
    // Sends the token request and returns at once; callable from any thread.
    void login();

private:
    void start(const Request& built);
    void handleReply(CVHttpsPost* reply);
    void queueFailure(qint64 code);
    void queueToken(const QJsonObject& reply);
    void requestHandled();

    CVJSONConnectionDelegate* m_delegate = nullptr;
    // Counted in login(), on the calling thread, so that a reply handled meanwhile cannot end
    // the client while a request from another thread is still on its way to the main thread.
    std::atomic<int> m_requestsInFlight{0};
};
