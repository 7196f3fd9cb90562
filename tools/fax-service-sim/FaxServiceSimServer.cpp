/*
 * Runs a local TLS server that imitates the fax service over HTTP. It serves XML-RPC calls on the
 * RPC path, a JSON token endpoint, and /control endpoints that only loopback clients may use to
 * steer the simulator. Each HttpConnection signals handleRequest, which records the request,
 * derives a key (the XML-RPC method name, "token" or the path), takes the first answer-replacing
 * failure switch for that key, builds the normal or injected answer and delivers it in the way the
 * switch asks. Sessions live in m_sessions and move from queued to sending to their outcome as
 * m_clock passes multiples of m_stepMs, unless /control/session fixes their status.
 */
#include "FaxServiceSimServer.h"

#include "HttpConnection.h"
#include "SimXmlRpc.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslServer>
#include <QSslSocket>

#include <algorithm>
#include <cstdio>

namespace {

// These names are compared with the parsed XML-RPC methodName. The session-start and status names
// also serve as request keys when session-related switches are taken.
const QString kInitiate = QStringLiteral("rondexa.SessionInitiate");
const QString kStatusGet = QStringLiteral("rondexa.SessionStatusGet");
const QString kOwnUriListGet = QStringLiteral("rondexa.OwnUriListGet");
const QString kBalanceGet = QStringLiteral("rondexa.BalanceGet");
const QString kTokenKey = QStringLiteral("token");
const QByteArray kRpcPath = "/RPC2";
const QByteArray kTokenPath = "/v1/authorization/token";
// Host part of the SIP URIs that ownLine builds for the own-line list.
const QString kLineDomain = QStringLiteral("sip.calnivo.example");

void logLine(const QString& line)
{
    std::fputs(qPrintable(QStringLiteral("fax-service-sim: ") + line + QLatin1Char('\n')), stderr);
}

bool isSipUri(const QString& uri)
{
    // Requires "sip:", then a user part without '@', whitespace or ':', then '@' and a host
    // without '@' or whitespace. For example, sip:123@host:5060 passes and sip:a@b@c fails.
    static const QRegularExpression pattern(QStringLiteral("^sip:[^@\\s:]+@[^@\\s]+$"));
    return pattern.match(uri).hasMatch();
}

QVariantMap ownLine(const QString& e164, const QStringList& services)
{
    // Builds one entry of the own-line list: the number, a SIP URI made of the number and
    // kLineDomain, and the services as a list.
    return {{QStringLiteral("E164Out"), e164},
            {QStringLiteral("SipUri"), QStringLiteral("sip:%1@%2").arg(e164, kLineDomain)},
            {QStringLiteral("TOS"), QVariantList(services.cbegin(), services.cend())}};
}

} // namespace

FaxServiceSimServer::FaxServiceSimServer(const Account& account, int stepMs, QObject* parent)
    : QObject(parent), m_account(account), m_stepMs(stepMs)
{
    // Session ages are measured from this start, in milliseconds.
    m_clock.start();
}

FaxServiceSimServer::~FaxServiceSimServer() = default;

bool FaxServiceSimServer::listen(const QSslConfiguration& tls, quint16 port, QString* error)
{
    // Stored before opening because listeners opened later through /control/listener reuse the
    // same TLS configuration.
    m_tls = tls;
    m_server = openListener(port, error);
    return m_server != nullptr;
}

QSslServer* FaxServiceSimServer::openListener(quint16 port, QString* error)
{
    // Parented to the server object, so listeners opened through /control/listener stay alive
    // without being kept anywhere else.
    auto* server = new QSslServer(this);
    server->setSslConfiguration(m_tls);
    server->setHandshakeTimeout(10000);
    connect(server, &QSslServer::pendingConnectionAvailable, this,
            [this, server] { acceptConnections(server); });
    connect(server, &QSslServer::errorOccurred, this,
            [](QSslSocket*, QAbstractSocket::SocketError socketError) {
                // A peer closing its end is routine, so only other socket errors are logged.
                if (socketError != QAbstractSocket::RemoteHostClosedError)
                    logLine(QStringLiteral("connection error %1").arg(int(socketError)));
            });
    // Binds to the loopback address only. Port 0 lets the system choose a free port.
    if (!server->listen(QHostAddress::LocalHost, port)) {
        *error = server->errorString();
        delete server;
        return nullptr;
    }
    return server;
}

quint16 FaxServiceSimServer::serverPort() const
{
    // Reports only the first listener's port. Ports of extra listeners are returned only in the
    // /control/listener reply.
    return m_server ? m_server->serverPort() : 0;
}

void FaxServiceSimServer::acceptConnections(QSslServer* server)
{
    // Drains every pending connection on each signal. Sockets that are not QSslSocket are skipped.
    while (server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection());
        if (!socket)
            continue;
        // Each connection is parented to the server and reports its parsed requests to
        // handleRequest.
        auto* connection = new HttpConnection(socket, this);
        connect(connection, &HttpConnection::requestReceived, this,
                &FaxServiceSimServer::handleRequest);
    }
}

void FaxServiceSimServer::handleRequest(HttpConnection* connection, const HttpRequest& request)
{
    const QByteArray path = request.path();
    // Control paths skip recording and switches, so steering calls never appear in
    // /control/requests and never consume a switch. Non-loopback callers get 403.
    if (path == "/control" || path.startsWith("/control/")) {
        const Answer answer = connection->isFromLoopback()
                                  ? handleControl(request)
                                  : textAnswer(403, "control endpoints answer loopback only");
        connection->respond(answer.status, answer.contentType, answer.body, answer.headers);
        return;
    }

    // Recorded before any switch acts, so stalled and dropped requests still show up in the
    // request log.
    record(request, connection->localPort());
    // The key defaults to the path. RPC calls use their method name, and the token path uses
    // "token", which is what a switch's method is compared against.
    QString key = QString::fromUtf8(path);
    if (path == kRpcPath)
        key = SimXmlRpc::methodNameOf(request.body);
    else if (path == kTokenPath)
        key = kTokenKey;
    const QString what = QStringLiteral("%1 %2 %3")
                             .arg(QString::fromUtf8(request.method), QString::fromUtf8(path), key);

    // At most one answer-replacing switch is consumed per request: the first matching one in the
    // list.
    const std::optional<FailureInjection> injection = takeAnswerInjection(key);
    // Stall and Drop act before any answer is built, so the request is never handled. For example,
    // a stalled session start creates no session.
    if (injection && injection->kind == FailureInjection::Kind::Stall) {
        logLine(what + QStringLiteral(" -> stalled"));
        connection->stall();
        return;
    }
    if (injection && injection->kind == FailureInjection::Kind::Drop) {
        logLine(what + QStringLiteral(" -> dropped"));
        connection->drop();
        return;
    }

    Answer answer;
    const QByteArray replyType = path == kTokenPath ? "application/json" : "text/xml";
    // These four kinds replace the answer without running the handler. All other kinds fall
    // through to the real handler below.
    if (injection && injection->kind == FailureInjection::Kind::HttpStatus) {
        answer = textAnswer(injection->httpStatus, "injected status\n");
        if (!injection->location.isEmpty())
            answer.headers.append({"Location", injection->location});
    } else if (injection && injection->kind == FailureInjection::Kind::Fault) {
        answer = xmlAnswer(SimXmlRpc::writeFault(injection->fault));
    } else if (injection && injection->kind == FailureInjection::Kind::RawBody) {
        // A raw body is sent with status 200 and the content type this path normally uses.
        answer = Answer{200, replyType, injection->rawBody, {}};
    } else if (injection && injection->kind == FailureInjection::Kind::EmptyBody) {
        answer = Answer{200, replyType, QByteArray(), {}};
    } else if (path == kRpcPath) {
        answer = handleRpc(request);
    } else if (path == kTokenPath) {
        answer = handleToken(request);
    } else {
        answer = textAnswer(404, "no such resource\n");
    }

    // The remaining kinds only change delivery after the handler has already run. For example,
    // DropAnswer on a session start leaves a session that the client never learns of.
    if (injection && injection->kind == FailureInjection::Kind::Chunked) {
        logLine(what + QStringLiteral(" -> %1, chunked").arg(answer.status));
        connection->respondChunked(answer.status, answer.contentType, answer.body);
        return;
    }
    if (injection && injection->kind == FailureInjection::Kind::HostileChunks) {
        logLine(what + QStringLiteral(" -> chunk of an impossible size"));
        // HostileChunks and RawAnswer both ignore the answer that was built.
        connection->respondHostileChunks();
        return;
    }
    if (injection && injection->kind == FailureInjection::Kind::RawAnswer) {
        logLine(what + QStringLiteral(" -> raw answer"));
        connection->respondRaw(injection->rawAnswer, injection->trickleMs, injection->answerEnd);
        return;
    }
    if (injection && injection->kind == FailureInjection::Kind::DropAnswer) {
        logLine(what + QStringLiteral(" -> %1, answer dropped").arg(answer.status));
        connection->drop();
        return;
    }
    if (injection && injection->kind == FailureInjection::Kind::Truncate) {
        logLine(what + QStringLiteral(" -> %1, truncated").arg(answer.status));
        connection->respondTruncated(answer.status, answer.contentType, answer.body);
        return;
    }
    logLine(what + QStringLiteral(" -> %1").arg(answer.status));
    connection->respond(answer.status, answer.contentType, answer.body, answer.headers);
}

FaxServiceSimServer::Answer FaxServiceSimServer::handleControl(const HttpRequest& request)
{
    const QByteArray path = request.path();
    // The two GET endpoints come first. Every other control path needs POST, and all but listener
    // and reset also need a JSON object body.
    if (path == "/control/requests") {
        if (request.method != "GET")
            return textAnswer(405, "use GET\n");
        return Answer{200, "application/json", QJsonDocument(m_requests).toJson(), {}};
    }
    if (path == "/control/sessions") {
        if (request.method != "GET")
            return textAnswer(405, "use GET\n");
        return Answer{200, "application/json", QJsonDocument(sessionList()).toJson(), {}};
    }
    if (request.method != "POST")
        return textAnswer(405, "use POST\n");
    if (path == "/control/listener") {
        QString error;
        // Opens another listener on a port the system chooses. The reply carries that port so a
        // client can be pointed at it.
        QSslServer* server = openListener(0, &error);
        if (!server)
            return jsonAnswer(500, {{QStringLiteral("error"), error}});
        return jsonAnswer(200, {{QStringLiteral("port"), server->serverPort()}});
    }
    if (path == "/control/reset") {
        // Reset clears switches and the request log but keeps sessions and the step length.
        m_injections.clear();
        m_requests = QJsonArray();
        return jsonAnswer(200, {});
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (!document.isObject())
        return jsonAnswer(
            400, {{QStringLiteral("error"), QStringLiteral("the body must be a JSON object")}});
    const QJsonObject body = document.object();

    if (path == "/control") {
        QString error;
        const std::optional<FailureInjection> injection = FailureInjection::fromJson(body, &error);
        if (!injection)
            return jsonAnswer(400, {{QStringLiteral("error"), error}});
        // Switches are appended, so an earlier switch for the same key and kind is taken before a
        // later one.
        m_injections.append(*injection);
        return jsonAnswer(200, {});
    }
    if (path == "/control/session") {
        const QString id = body.value(QStringLiteral("SessionID")).toString();
        const QJsonValue status = body.value(QStringLiteral("status"));
        const QJsonValue code = body.value(QStringLiteral("StatusCode"));
        if (id.isEmpty() || !status.isString() || !(code.isUndefined() || code.isDouble()))
            return jsonAnswer(400, {{QStringLiteral("error"),
                                     QStringLiteral("give \"SessionID\" and \"status\" as texts "
                                                    "and \"StatusCode\" as a number")}});
        // Indexing inserts a default entry when the id is unknown, so a status can be fixed for an
        // id that no session start produced.
        Session& session = m_sessions[id];
        session.fixedStatus = status.toString();
        // StatusCode defaults to 200 when absent. The fixed code is used only by status polls, not
        // by the session list.
        session.fixedStatusCode = code.isUndefined() ? 200 : code.toInteger();
        return jsonAnswer(200, {});
    }
    if (path == "/control/step") {
        const QJsonValue step = body.value(QStringLiteral("stepMs"));
        // toInteger(-1) yields -1 for fractional values, so 2.5 and negative numbers are both
        // refused. A step of 0 sends every session straight to its outcome.
        if (!step.isDouble() || step.toInteger(-1) < 0)
            return jsonAnswer(400, {{QStringLiteral("error"),
                                     QStringLiteral("\"stepMs\" must be a whole number from 0")}});
        m_stepMs = static_cast<int>(step.toInteger());
        return jsonAnswer(200, {});
    }
    return textAnswer(404, "no such control endpoint\n");
}

FaxServiceSimServer::Answer FaxServiceSimServer::handleRpc(const HttpRequest& request)
{
    if (request.method != "POST")
        return Answer{405, "text/plain", "use POST\n", {{"Allow", "POST"}}};
    // Credentials are checked before the body is parsed, so a malformed call without credentials
    // gets 401 rather than a parse fault.
    if (!authorized(request))
        return Answer{401,
                      "text/plain",
                      "wrong or missing credentials\n",
                      {{"WWW-Authenticate", "Basic realm=\"fax-service-sim\""}}};

    SimXmlRpc::Call call;
    QString error;
    if (!SimXmlRpc::parseCall(request.body, &call, &error))
        return xmlAnswer(
            SimXmlRpc::writeFault(SimXmlRpc::kParseError, QStringLiteral("parse error: ") + error));

    if (call.methodName == kInitiate)
        return sessionInitiate(call.params);
    if (call.methodName == kStatusGet)
        return sessionStatus(call.params);
    if (call.methodName == kOwnUriListGet || call.methodName == kBalanceGet) {
        // The own-line and balance methods refuse any parameter.
        if (!call.params.isEmpty())
            return xmlAnswer(SimXmlRpc::writeFault(
                SimXmlRpc::kInvalidParams,
                QStringLiteral("%1 takes no parameters").arg(call.methodName)));
        // The balance is a fixed value.
        if (call.methodName == kBalanceGet)
            return xmlAnswer(SimXmlRpc::writeResponse(
                QVariantMap{{QStringLiteral("CurrentBalance"),
                             QVariantMap{{QStringLiteral("TotalIncludingVat"), 12.5},
                                         {QStringLiteral("Currency"), QStringLiteral("EUR")}}}}));
        return xmlAnswer(SimXmlRpc::writeResponse(QVariantMap{
            {QStringLiteral("OwnUriList"),
             QVariantList{ownLine(QStringLiteral("4930555000100"), {QStringLiteral("voice")}),
                          ownLine(QStringLiteral("4930555000101"), {QStringLiteral("fax")}),
                          ownLine(QStringLiteral("4930555000102"),
                                  {QStringLiteral("voice"), QStringLiteral("fax")})}}}));
    }
    // Unknown method names get a method-not-found fault inside an HTTP 200 answer.
    return xmlAnswer(SimXmlRpc::writeFault(
        SimXmlRpc::kMethodNotFound, QStringLiteral("method not found: %1").arg(call.methodName)));
}

FaxServiceSimServer::Answer FaxServiceSimServer::sessionInitiate(const QVariantList& params)
{
    const auto invalid = [](const QString& why) {
        return xmlAnswer(SimXmlRpc::writeFault(SimXmlRpc::kInvalidParams, why));
    };
    if (params.size() != 1 || params.first().typeId() != QMetaType::QVariantMap)
        return invalid(QStringLiteral("SessionInitiate takes one struct"));
    const QVariantMap args = params.first().toMap();

    const QVariant content = args.value(QStringLiteral("Content"));
    if (content.typeId() != QMetaType::QString)
        return invalid(QStringLiteral("Content must be a string"));
    // With AbortOnBase64DecodingErrors, invalid Base64 yields no result instead of partial bytes.
    // The decoded bytes must then begin with the PDF signature "%PDF-".
    const auto pdf = QByteArray::fromBase64Encoding(content.toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!pdf || !(*pdf).startsWith("%PDF-"))
        return invalid(QStringLiteral("Content is not a PDF document in Base64"));

    const QVariant remote = args.value(QStringLiteral("RemoteUri"));
    if (remote.typeId() != QMetaType::QString || !isSipUri(remote.toString()))
        return invalid(QStringLiteral("RemoteUri is not a SIP URI"));

    // The id joins the running counter with a random 32-bit value as eight hex digits. For
    // example, counter 3 and value 0xab give "sim-3-000000ab".
    const QString id = QStringLiteral("sim-%1-%2")
                           .arg(++m_sessionCounter)
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    Session session;
    session.number = m_sessionCounter;
    session.createdMs = m_clock.elapsed();
    // A session-outcome switch aimed at session starts decides the outcome right away.
    const auto outcome = takeInjection(FailureInjection::Kind::SessionOutcome, kInitiate);
    // Without such a switch the outcome stays empty and is decided by the first status poll that
    // reaches the outcome stage.
    if (outcome)
        session.outcome = outcome->text;
    m_sessions.insert(id, session);
    return xmlAnswer(SimXmlRpc::writeResponse(QVariantMap{{QStringLiteral("SessionID"), id}}));
}

QString FaxServiceSimServer::scheduledStatus(const Session& session) const
{
    // A fixed status overrides the schedule entirely.
    if (session.fixedStatus)
        return *session.fixedStatus;
    const qint64 age = m_clock.elapsed() - session.createdMs;
    // Stage is the number of whole steps elapsed. With a step of 1000 ms, age 1500 gives stage 1
    // ("sending") and age 2500 gives the outcome. A step of 0 or less jumps straight to the
    // outcome, which may still be empty.
    const qint64 stage = m_stepMs <= 0 ? 2 : age / m_stepMs;
    if (stage == 0)
        return QStringLiteral("queued");
    if (stage == 1)
        return QStringLiteral("sending");
    return session.outcome;
}

QJsonArray FaxServiceSimServer::sessionList() const
{
    // Sorted by start number so the list follows the order in which sessions were started,
    // whatever order the container iterates in.
    QList<std::pair<quint64, QString>> started;
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it)
        started.append({it->number, it.key()});
    std::sort(started.begin(), started.end());
    QJsonArray list;
    for (const auto& [number, id] : std::as_const(started)) {
        Q_UNUSED(number)
        list.append(QJsonObject{{QStringLiteral("SessionID"), id},
                                {QStringLiteral("status"), scheduledStatus(m_sessions[id])}});
    }
    return list;
}

FaxServiceSimServer::Answer FaxServiceSimServer::sessionStatus(const QVariantList& params)
{
    if (params.size() != 1 || params.first().typeId() != QMetaType::QVariantMap)
        return xmlAnswer(SimXmlRpc::writeFault(
            SimXmlRpc::kInvalidParams, QStringLiteral("SessionStatusGet takes one struct")));
    const QVariant idValue = params.first().toMap().value(QStringLiteral("SessionID"));
    const QString id = idValue.toString();
    // An id that is not a string, or that no session has, gets fault code 404.
    if (idValue.typeId() != QMetaType::QString || !m_sessions.contains(id))
        return xmlAnswer(SimXmlRpc::writeFault(404, QStringLiteral("unknown session")));

    Session& session = m_sessions[id];
    QString status;
    qint64 statusCode = 200;
    // A fixed status also fixes the reported code and skips the schedule.
    if (session.fixedStatus) {
        status = *session.fixedStatus;
        statusCode = session.fixedStatusCode;
    } else {
        status = scheduledStatus(session);
        // An empty status means the outcome stage was reached with no outcome decided yet. The
        // first such poll consumes a SessionOutcome switch aimed at the status method, or falls
        // back to "sent", and stores the result so later polls repeat it.
        if (status.isEmpty()) {
            if (session.outcome.isEmpty()) {
                const auto outcome =
                    takeInjection(FailureInjection::Kind::SessionOutcome, kStatusGet);
                session.outcome = outcome ? outcome->text : QStringLiteral("sent");
            }
            status = session.outcome;
        }
    }
    // Code and text switches are consumed on each poll after the status is worked out, so they
    // override even fixed statuses, one poll per count.
    if (const auto code = takeInjection(FailureInjection::Kind::StatusCode, kStatusGet))
        statusCode = code->statusCode;
    if (const auto text = takeInjection(FailureInjection::Kind::StatusText, kStatusGet))
        status = text->text;

    QVariantMap reply{{QStringLiteral("SessionID"), id},
                      {QStringLiteral("SessionStatus"), status},
                      {QStringLiteral("StatusCode"), statusCode}};
    // Known statuses get a progress value, and "failed" gets a reason. Any other text, such as one
    // injected by a switch, gets neither.
    if (status == QLatin1String("queued"))
        reply.insert(QStringLiteral("progress"), 0.0);
    else if (status == QLatin1String("sending"))
        reply.insert(QStringLiteral("progress"), 0.5);
    else if (status == QLatin1String("sent"))
        reply.insert(QStringLiteral("progress"), 1.0);
    else if (status == QLatin1String("failed"))
        reply.insert(QStringLiteral("reason"), 1);
    return xmlAnswer(SimXmlRpc::writeResponse(reply));
}

FaxServiceSimServer::Answer FaxServiceSimServer::handleToken(const HttpRequest& request)
{
    if (request.method != "POST")
        return Answer{405, "text/plain", "use POST\n", {{"Allow", "POST"}}};
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject())
        return jsonAnswer(
            400, {{QStringLiteral("error"), QStringLiteral("the body must be a JSON object")}});
    const QJsonObject body = document.object();
    const QJsonValue username = body.value(QStringLiteral("username"));
    const QJsonValue password = body.value(QStringLiteral("password"));
    // Both members must be strings that equal the account's credentials exactly.
    if (!username.isString() || !password.isString() || username.toString() != m_account.username ||
        password.toString() != m_account.password)
        return jsonAnswer(401, {{QStringLiteral("error"), QStringLiteral("invalid credentials")}});
    // The token is derived only from the username, so it is the same on every call.
    return jsonAnswer(
        200, {{QStringLiteral("token"), QStringLiteral("sim-token-for-") + m_account.username}});
}

bool FaxServiceSimServer::authorized(const HttpRequest& request) const
{
    // The header must begin with "Basic " exactly. The remainder is trimmed, decoded strictly, and
    // compared with "username:password" in UTF-8. Invalid Base64 is refused.
    const QByteArray value = request.header("Authorization");
    if (!value.startsWith("Basic "))
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(value.mid(6).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded && *decoded == m_account.username.toUtf8() + ':' + m_account.password.toUtf8();
}

void FaxServiceSimServer::record(const HttpRequest& request, quint16 port)
{
    QJsonObject headers;
    for (const auto& field : request.headers) {
        const QString name = QString::fromLatin1(field.first);
        // A header name seen again is skipped, so each name appears once in the log, with whatever
        // request.header returns for it.
        if (!headers.contains(name))
            headers.insert(name, QString::fromUtf8(request.header(field.first)));
    }
    // Logs the full target, including any query, along with the local port, so tests can tell
    // which listener received the request.
    m_requests.append(QJsonObject{{QStringLiteral("path"), QString::fromUtf8(request.target)},
                                  {QStringLiteral("method"), QString::fromLatin1(request.method)},
                                  {QStringLiteral("headers"), headers},
                                  {QStringLiteral("body"), QString::fromUtf8(request.body)},
                                  {QStringLiteral("port"), port}});
}

std::optional<FailureInjection> FaxServiceSimServer::takeAnswerInjection(const QString& requestKey)
{
    // The scan only picks the kind. takeInjection then lands on the same entry, because no earlier
    // entry of that kind matches the key, and it does the counting down.
    for (const FailureInjection& injection : std::as_const(m_injections)) {
        if (injection.replacesAnswer() && injection.matches(requestKey))
            return takeInjection(injection.kind, requestKey);
    }
    return std::nullopt;
}

std::optional<FailureInjection> FaxServiceSimServer::takeInjection(FailureInjection::Kind kind,
                                                                   const QString& requestKey)
{
    for (qsizetype i = 0; i < m_injections.size(); ++i) {
        FailureInjection& injection = m_injections[i];
        if (injection.kind != kind || !injection.matches(requestKey))
            continue;
        // Copied before removal, because removing the entry invalidates the reference.
        const FailureInjection taken = injection;
        // A count of 1 removes the switch and a higher count is decremented. A count of 0 is left
        // as it is, so that switch lasts until reset.
        if (injection.remaining == 1)
            m_injections.removeAt(i);
        else if (injection.remaining > 1)
            --injection.remaining;
        return taken;
    }
    return std::nullopt;
}

FaxServiceSimServer::Answer FaxServiceSimServer::xmlAnswer(const QByteArray& body)
{
    // XML-RPC faults are also sent with HTTP status 200; only the body tells a fault from a
    // result.
    return Answer{200, "text/xml", body, {}};
}

FaxServiceSimServer::Answer FaxServiceSimServer::jsonAnswer(int status, const QJsonObject& object)
{
    return Answer{
        status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

FaxServiceSimServer::Answer FaxServiceSimServer::textAnswer(int status, const QByteArray& text)
{
    return Answer{status, "text/plain", text, {}};
}
