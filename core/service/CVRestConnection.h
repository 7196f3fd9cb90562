#pragma once

#include "core/service/CVRestConnectionDelegate.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class CVHttpsPost;
class XMLRPCEncoder;
class XMLRPCDecoder;

// The client of the service's XML-RPC interface (HTTPS POST to "/RPC2" of the installation's
// XML-RPC host, Basic authorization from the user default "username" and the keychain
// password, both read anew for every request).
//
// Contract:
// - Make it with `new`, set the delegate, issue one or more calls and keep no owning reference:
//   the client deletes itself (deleteLater) once every call it issued has been answered and
//   every queued message has been delivered. A client that never issues a call is the maker's
//   to delete. Hold it in a QPointer if you need to reach it later (to clear the delegate).
// - Calls may be issued from any thread and return at once. The requests run on the main
//   thread's QNetworkAccessManager; the client moves itself to the main thread when made
//   elsewhere.
// - Every call ends in exactly one of: its success message, or one didFailWithErrorCode()
//   (HTTP status, fault code, CVErrorCodes::kNoReadableValue or kTransportFailure), or nothing
//   when no delegate is set. See CVRestConnectionDelegate for where each message arrives.
// - sendFaxFileData(): on success the client first asks the session's status itself (that
//   reply reaches the same delegate later, as didReceiveSessionStatus() or a failure) and then
//   sends didSendFaxFileSucceededWithSessionID().
// - Several calls on one client are answered in the order their replies arrive.
// - Every request goes on the wire exactly once, on a connection of its own: a connection
//   that closes before the answer is complete is a failure (kTransportFailure), never a
//   resend, as the service may already have acted on the request. A transport failure with
//   a cause of its own has its own code (CVErrorCodes). This holds for a session start too:
//   one whose answer (even with status 200) is cut short fails, although the service may
//   have started the session; the caller learns of no session identifier then.
// - No retry, no cancellation; a request times out after 60 seconds without progress, and
//   ends at the installation's exchange deadline (InstallationSettings) whatever arrives.
// - The default log gets one line per failure a user or administrator can act on; header
//   fields, reply sizes and values (with session identifiers) only with the debug category
//   "ormelind.service" on. Credentials and cookies are never logged.
class CVRestConnection : public QObject
{
    Q_OBJECT

public:
    // One call as it goes on the wire: the request with its headers, and the body.
    struct Request
    {
        QNetworkRequest request;
        QByteArray body;
    };

    CVRestConnection();
    ~CVRestConnection() override;

    [[nodiscard]] CVRestConnectionDelegate* delegate() const { return m_delegate.load(); }
    void setDelegate(CVRestConnectionDelegate* delegate) { m_delegate.store(delegate); }

    // "Basic " and the Base64 of "<username>:<password>" in UTF-8.
    [[nodiscard]] QString authorizationValue() const;
    [[nodiscard]] QUrl apiURL() const;
    // Builds, but does not send, the request of one call.
    [[nodiscard]] Request requestWithXMLRPCEncoder(const XMLRPCEncoder& encoder) const;

    // "rondexa.SessionInitiate": the PDF as Base64 text, the number as a SIP URI without "+".
    void sendFaxFileData(const QByteArray& data, const QString& toRemoteUr);
    // "rondexa.SessionStatusGet" for the identifier as given.
    void sessionStatusForID(const QString& sessionID);
    // "rondexa.OwnUriListGet".
    void ownUriList();
    // "rondexa.BalanceGet".
    void balance();

    // Time-out of requests made from now on (60 seconds unless a test changes it).
    static void setTransferTimeoutForTesting(std::chrono::milliseconds timeout);

private:
    enum class CallKind
    {
        SessionStart,
        Status,
        OwnUriList,
        Balance
    };
    struct Call
    {
        CallKind kind;
        QString sessionID; // status calls
    };

    void post(Call call, const XMLRPCEncoder& encoder);
    void start(const Request& request, const Call& call);
    void handleReply(CVHttpsPost* reply, const Call& call);
    void failLater(qint64 code);
    void failLater(const std::shared_ptr<const XMLRPCDecoder>& decoder);
    void queueToMain(std::function<void(CVRestConnectionDelegate*)> message);
    void finishOne();

    std::atomic<CVRestConnectionDelegate*> m_delegate{nullptr};
    // Calls in flight plus queued messages not yet delivered.
    std::atomic<int> m_outstanding{0};
    QList<QPointer<CVHttpsPost>> m_replies;
};
