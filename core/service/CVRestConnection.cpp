/*
 * Calls the service's XML-RPC methods to start a fax session, query its status, list own URIs and
 * read the balance, with Basic authorization over CVHttpsPost, and reports each outcome to a
 * delegate. Each public call builds its request on the calling thread and hands it to post(),
 * which starts the exchange on the client's own thread. handleReply() decodes the answer and
 * either calls the delegate at once or queues a message. m_outstanding counts calls and queued
 * messages alike, and finishOne() deletes the client when it reaches zero.
 */
#include "core/service/CVRestConnection.h"

#include "core/service/CVErrorCodes.h"
#include "core/service/CVHttpsPost.h"
#include "core/service/CVURLSession.h"
#include "core/service/XMLRPCDecoder.h"
#include "core/service/XMLRPCEncoder.h"
#include "platform/InstallationSettings.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/KeychainAccess.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

// Replies, their header fields and session identifiers, for finding a fault with the service:
// QT_LOGGING_RULES="ormelind.service.debug=true". Credentials and cookies never.
Q_LOGGING_CATEGORY(lcService, "ormelind.service", QtInfoMsg)

namespace {

// Atomic because tests may set it from any thread while requests are built on callers' threads; it
// is read once for each request built.
std::atomic<qint64> s_timeoutMs{60000};

// ConnectionClosed, Other and None all fall to kTransportFailure; only the four failures named get
// codes of their own.
qint64 transportFailureCode(CVHttpsPost::Failure failure)
{
    switch (failure) {
    case CVHttpsPost::Failure::UntrustedPeer:
        return CVErrorCodes::kUntrustedCertificate;
    case CVHttpsPost::Failure::HostNotFound:
        return CVErrorCodes::kHostNotFound;
    case CVHttpsPost::Failure::ConnectionRefused:
        return CVErrorCodes::kConnectionRefused;
    case CVHttpsPost::Failure::TimedOut:
        return CVErrorCodes::kTimedOut;
    default:
        return CVErrorCodes::kTransportFailure;
    }
}

bool isSecretHeader(const QByteArray& name)
{
    return name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ||
           name.compare("Cookie", Qt::CaseInsensitive) == 0 ||
           name.compare("Authorization", Qt::CaseInsensitive) == 0 ||
           name.compare("Proxy-Authorization", Qt::CaseInsensitive) == 0 ||
           name.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0;
}

// Headers in arrival order as "{name = value; ...}", with the values of secret fields shown as
// (not shown); the chop drops the last blank, so the text ends in ";}", and no headers give "{}".
QString headersDescription(const CVHttpsPost* reply)
{
    QString text = QStringLiteral("{");
    const auto pairs = reply->rawHeaderPairs();
    for (const auto& pair : pairs) {
        text += logField(QString::fromLatin1(pair.first), 80) + QStringLiteral(" = ") +
                (isSecretHeader(pair.first) ? QStringLiteral("(not shown)")
                                            : logField(QString::fromLatin1(pair.second), 200)) +
                QStringLiteral("; ");
    }
    if (!pairs.isEmpty())
        text.chop(1);
    return text + QStringLiteral("}");
}

} // namespace

CVRestConnection::CVRestConnection()
{
    if (auto* application = QCoreApplication::instance();
        application && thread() != application->thread())
        moveToThread(application->thread());
}

CVRestConnection::~CVRestConnection()
{
    // Disconnected first, so a reply finishing later never calls handleReply on a client that is
    // gone; deleteLater then aborts its exchange. A reply already deleted is null through QPointer
    // and skipped.
    for (const QPointer<CVHttpsPost>& reply : std::as_const(m_replies)) {
        if (!reply)
            continue;
        reply->disconnect(this);
        reply->deleteLater();
    }
}

QString CVRestConnection::authorizationValue() const
{
    const QString name =
        UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("username"));
    const QString password =
        KeychainAccess::passwordForAccount(QLatin1String(KeychainAccess::kPasswordAccount),
                                           QLatin1String(KeychainAccess::kFaxService))
            .value_or(QString());
    const QByteArray credentials = (name + QLatin1Char(':') + password).toUtf8();
    // Name and password joined by a colon, encoded as UTF-8, then base64: name ann and password pw
    // give "Basic YW5uOnB3". Both are read anew for each request.
    return QStringLiteral("Basic ") + QString::fromLatin1(credentials.toBase64());
}

QUrl CVRestConnection::apiURL() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(InstallationSettings::xmlRpcHost());
    url.setPath(QStringLiteral("/RPC2"));
    return url;
}

CVRestConnection::Request
CVRestConnection::requestWithXMLRPCEncoder(const XMLRPCEncoder& encoder) const
{
    QNetworkRequest request(apiURL());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(static_cast<int>(s_timeoutMs.load()));
    request.setRawHeader("Content-Type", "text/xml");
    request.setRawHeader("Authorization", authorizationValue().toLatin1());
    CVURLSession::applyTlsSettings(request);
    return {request, encoder.encode()};
}

void CVRestConnection::sendFaxFileData(const QByteArray& data, const QString& toRemoteUr)
{
    // Every plus sign is removed, not only a leading one: "+4930123" becomes "sip:4930123@"
    // followed by the SIP domain.
    QString number = toRemoteUr;
    number.remove(QLatin1Char('+'));
    QVariantMap session;
    session.insert(QStringLiteral("RemoteUri"), QStringLiteral("sip:") + number + QLatin1Char('@') +
                                                    InstallationSettings::sipDomain());
    session.insert(QStringLiteral("TOS"), QStringLiteral("fax"));
    session.insert(QStringLiteral("Content"), QString::fromLatin1(data.toBase64()));
    const QString localSipUri =
        UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("localSipUri"));
    // LocalUri is sent only when the user default holds a value; an empty one leaves the member
    // out.
    if (!localSipUri.isEmpty())
        session.insert(QStringLiteral("LocalUri"), localSipUri);
    post({CallKind::SessionStart, {}},
         XMLRPCEncoder(QStringLiteral("rondexa.SessionInitiate"), {session}));
}

void CVRestConnection::sessionStatusForID(const QString& sessionID)
{
    const QVariantMap parameters{{QStringLiteral("SessionID"), sessionID}};
    post({CallKind::Status, sessionID},
         XMLRPCEncoder(QStringLiteral("rondexa.SessionStatusGet"), {parameters}));
}

void CVRestConnection::ownUriList()
{
    post({CallKind::OwnUriList, {}}, XMLRPCEncoder(QStringLiteral("rondexa.OwnUriListGet"), {}));
}

void CVRestConnection::balance()
{
    post({CallKind::Balance, {}}, XMLRPCEncoder(QStringLiteral("rondexa.BalanceGet"), {}));
}

void CVRestConnection::setTransferTimeoutForTesting(std::chrono::milliseconds timeout)
{
    s_timeoutMs.store(timeout.count());
}

void CVRestConnection::post(Call call, const XMLRPCEncoder& encoder)
{
    // Counted at once, so a reply finishing meanwhile cannot end the client.
    m_outstanding.fetch_add(1);
    const Request request = requestWithXMLRPCEncoder(encoder);
    // On the client's thread the exchange starts at once; otherwise it is queued there with copies
    // of the request and the call.
    if (QThread::currentThread() == thread())
        start(request, call);
    else
        QMetaObject::invokeMethod(
            this, [this, request, call] { start(request, call); }, Qt::QueuedConnection);
}

void CVRestConnection::start(const Request& request, const Call& call)
{
    CVHttpsPost* reply = CVURLSession::post(request.request, request.body);
    // Replies deleted meanwhile are null through QPointer; pruning them keeps the list from
    // growing with every call.
    m_replies.removeAll(nullptr);
    m_replies.append(reply);
    connect(reply, &CVHttpsPost::finished, this, [this, reply, call] { handleReply(reply, call); });
}

void CVRestConnection::handleReply(CVHttpsPost* reply, const Call& call)
{
    reply->deleteLater();
    // Removed from m_replies so the destructor does not touch a reply that is already marked for
    // deletion.
    m_replies.removeAll(reply);

    const CallKind kind = call.kind;
    const int status = reply->statusCode();
    const bool transportError = reply->failure() != CVHttpsPost::Failure::None;
    // Only a complete answer has a body (an answer cut short has status 0).
    const QByteArray body = reply->body();

    qCDebug(lcService).noquote() << status << headersDescription(reply);

    // A failed exchange has status 0 and reports the code mapped from its failure; a complete
    // answer with another status, e.g. 500, reports that status. SessionStart logs both kinds,
    // Balance only the status.
    if (status != 200) {
        if (transportError) {
            if (kind == CallKind::SessionStart)
                systemLog(QStringLiteral("Error: ") + logField(reply->errorString()));
            failLater(transportFailureCode(reply->failure()));
        } else {
            if (kind == CallKind::SessionStart || kind == CallKind::Balance)
                systemLog(
                    QStringLiteral("Some error occurred. response status code %1").arg(status));
            failLater(status);
        }
        finishOne();
        return;
    }

    if (body.isEmpty()) {
        if (kind == CallKind::SessionStart)
            systemLog(transportError ? QStringLiteral("Error: ") + logField(reply->errorString())
                                     : QStringLiteral("Some error occurred"));
        failLater(transportError ? transportFailureCode(reply->failure())
                                 : CVErrorCodes::kTransportFailure);
        finishOne();
        return;
    }

    qCDebug(lcService).noquote() << "reply of" << body.size() << "bytes";
    // Shared so that the queued messages below keep the decoder alive after this method returns;
    // they read decoder->object() again when they run.
    const auto decoder = std::make_shared<const XMLRPCDecoder>(body);
    if (decoder->isFault()) {
        systemLog(QStringLiteral("XML-RPC error: ") + logField(decoder->faultString()));
        failLater(decoder);
        finishOne();
        return;
    }
    const QVariant value = decoder->object();
    if (!value.isValid()) {
        systemLog(QStringLiteral("Some error occurred"));
        failLater(CVErrorCodes::kNoReadableValue);
        finishOne();
        return;
    }
    qCDebug(lcService).noquote() << "reply value:"
                                 << logField(XMLRPCDecoder::description(value), 2000);

    // Every call expects a struct; anything else is as good as no value.
    if (value.typeId() != QMetaType::QVariantMap) {
        failLater(CVErrorCodes::kNoReadableValue);
        finishOne();
        return;
    }

    switch (kind) {
    // The status query for the new session is posted before finishOne below, so its count keeps
    // the client alive past this reply. The delegate hears of the session directly, in this turn.
    case CallKind::SessionStart: {
        const QVariant sessionID = value.toMap().value(QStringLiteral("SessionID"));
        if (sessionID.typeId() != QMetaType::QString) {
            failLater(CVErrorCodes::kNoReadableValue);
            break;
        }
        const QString identifier = sessionID.toString();
        sessionStatusForID(identifier);
        if (CVRestConnectionDelegate* target = delegate())
            target->didSendFaxFileSucceededWithSessionID(identifier);
        break;
    }
    case CallKind::Status:
        // Called directly, with the session ID taken from the call rather than from the answer.
        if (CVRestConnectionDelegate* target = delegate())
            target->didReceiveSessionStatus(value.toMap(), call.sessionID);
        break;
    case CallKind::OwnUriList:
        // OwnUriList and Balance reach the delegate in a later turn through queueToMain.
        queueToMain([decoder](CVRestConnectionDelegate* target) {
            target->didReceiveOwnUriList(decoder->object().toMap());
        });
        break;
    case CallKind::Balance:
        queueToMain([decoder](CVRestConnectionDelegate* target) {
            target->didReceiveBalance(decoder->object().toMap());
        });
        break;
    }
    finishOne();
}

void CVRestConnection::failLater(qint64 code)
{
    queueToMain([code](CVRestConnectionDelegate* target) { target->didFailWithErrorCode(code); });
}

void CVRestConnection::failLater(const std::shared_ptr<const XMLRPCDecoder>& decoder)
{
    queueToMain([decoder](CVRestConnectionDelegate* target) {
        target->didFailWithErrorCode(decoder->faultCode());
    });
}

void CVRestConnection::queueToMain(std::function<void(CVRestConnectionDelegate*)> message)
{
    // No delegate now, no message; when it runs, the message goes to the delegate of that moment.
    if (!delegate())
        return;
    // A queued message counts like a call, so the client outlives it: a failed call adds 1 here,
    // its handleReply's finishOne leaves 1, and the message's own finishOne brings the count to 0.
    m_outstanding.fetch_add(1);
    QMetaObject::invokeMethod(
        this,
        [this, message = std::move(message)] {
            if (CVRestConnectionDelegate* target = delegate())
                message(target);
            finishOne();
        },
        Qt::QueuedConnection);
}

void CVRestConnection::finishOne()
{
    // fetch_sub returns the value before the decrement, so only the step from 1 to 0 schedules
    // deletion.
    if (m_outstanding.fetch_sub(1) == 1)
        deleteLater();
}
