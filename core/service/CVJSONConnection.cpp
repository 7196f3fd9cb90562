/*
 * Builds a login-token request from the stored account name and keychain password, posts it once
 * on the client's own thread, and turns the reply into one queued delegate message. login() counts
 * the request and builds it on the caller's thread. start() posts it and waits for the reply's
 * finished signal. handleReply() sorts the answer into queueFailure() or queueToken(), and
 * requestHandled() runs after each delivered message, deleting the client once no request is left.
 */
#include "core/service/CVJSONConnection.h"

#include "core/service/CVErrorCodes.h"
#include "core/service/CVHttpsPost.h"
#include "core/service/CVURLSession.h"
#include "platform/InstallationSettings.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/KeychainAccess.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonValue>
#include <QThread>

namespace {

constexpr int kTimeoutMilliseconds = 60 * 1000;

} // namespace

CVJSONConnection::CVJSONConnection()
{
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application object there is no main thread to move to, and the client stays where
    // it was made; the move is made from the creating thread, which Qt requires.
    if (application && thread() != application->thread())
        moveToThread(application->thread());
}

CVJSONConnection::~CVJSONConnection() = default;

QVariantMap CVJSONConnection::authorizationValues() const
{
    const QString username =
        UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("username"));
    const QString password =
        KeychainAccess::passwordForAccount(QLatin1String(KeychainAccess::kPasswordAccount),
                                           QLatin1String(KeychainAccess::kFaxService))
            .value_or(QString());
    // Both members are always present, so the service answers a missing account with its own
    // refusal rather than a malformed request.
    return {{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
}

QUrl CVJSONConnection::apiURL() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(InstallationSettings::jsonApiHost());
    url.setPath(QStringLiteral("/v1/authorization/token"));
    return url;
}

CVJSONConnection::Request CVJSONConnection::request() const
{
    Request built;
    built.request.setUrl(apiURL());
    built.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                               QNetworkRequest::AlwaysNetwork);
    built.request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    built.request.setTransferTimeout(kTimeoutMilliseconds);
    built.request.setRawHeader(QByteArrayLiteral("Content-Type"),
                               QByteArrayLiteral("application/json"));
    built.request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    CVURLSession::applyTlsSettings(built.request);
    // QJsonObject sorts its keys, so name ann and password pw give
    // {"password":"pw","username":"ann"}.
    built.body = QJsonDocument(QJsonObject::fromVariantMap(authorizationValues()))
                     .toJson(QJsonDocument::Compact);
    return built;
}

void CVJSONConnection::login()
{
    // The credentials are read here, on the calling thread; the request itself goes out on the
    // main thread, which owns the URL session.
    m_requestsInFlight.fetch_add(1);
    const Request built = request();
    // AutoConnection calls start() at once when login() runs on the client's thread and queues it
    // otherwise; the lambda holds its own copy of the built request.
    QMetaObject::invokeMethod(
        this, [this, built] { start(built); }, Qt::AutoConnection);
}

void CVJSONConnection::start(const Request& built)
{
    // Sent exactly once: a login the service answered but whose answer was lost is not
    // repeated behind the caller's back.
    CVHttpsPost* reply = CVURLSession::post(built.request, built.body);
    // Deleting the client aborts its requests.
    reply->setParent(this);
    connect(reply, &CVHttpsPost::finished, this, [this, reply] {
        // deleteLater only marks the reply, which stays readable for handleReply until control
        // returns to the event loop.
        reply->deleteLater();
        handleReply(reply);
    });
}

void CVJSONConnection::handleReply(CVHttpsPost* reply)
{
    const int status = reply->statusCode();
    const bool transportError = reply->failure() != CVHttpsPost::Failure::None;
    // CVHttpsPost sets the status to 0 on any failure, so a failed exchange ends here as
    // kTransportFailure; a complete answer with another status, e.g. 401, is passed on as that
    // status.
    if (status != 200) {
        if (status == 0 || transportError) {
            queueFailure(CVErrorCodes::kTransportFailure);
            return;
        }
        systemLog(QStringLiteral("Some error occurred. response status code %1").arg(status));
        queueFailure(status);
        return;
    }
    // Status 200 comes with a complete answer only. The body carries the token: it never
    // reaches the log.
    const QByteArray body = reply->body();
    if (body.isEmpty()) {
        queueFailure(CVErrorCodes::kTransportFailure);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A reply such as {"token": 5}, or a JSON array, ends as kNoReadableValue rather than as a
    // token that is not text.
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QLatin1String("token")).isString()) {
        queueFailure(CVErrorCodes::kNoReadableValue);
        return;
    }
    queueToken(document.object());
}

void CVJSONConnection::queueFailure(qint64 code)
{
    // Every path through handleReply ends in exactly one queueFailure or queueToken, so each
    // request ends in exactly one requestHandled.
    QMetaObject::invokeMethod(
        this,
        [this, code] {
            if (m_delegate)
                m_delegate->didFailLoginWithErrorCode(code);
            requestHandled();
        },
        Qt::QueuedConnection);
}

void CVJSONConnection::queueToken(const QJsonObject& reply)
{
    QMetaObject::invokeMethod(
        this,
        [this, reply] {
            if (m_delegate)
                m_delegate->didReceiveLoginToken(reply.value(QLatin1String("token")).toString());
            requestHandled();
        },
        Qt::QueuedConnection);
}

void CVJSONConnection::requestHandled()
{
    // fetch_sub returns the value before the decrement: two logins count 2, the first handled
    // reply leaves 1, and the second brings it to 0 and deletes the client.
    if (m_requestsInFlight.fetch_sub(1) == 1)
        deleteLater();
}
