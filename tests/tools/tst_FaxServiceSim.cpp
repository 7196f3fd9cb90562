#include "support/FaxServiceSim.h"

#include "platform/InstallationSettings.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>

namespace {

// status stays 0 when the reply carried no HTTP status, such as on a dropped connection or a
// timeout.
struct Answer
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

QByteArray call(const QString& method, const QString& structXml = QString())
{
    // A null `structXml`, the default, sends "<params/>". An empty but non-null string sends a
    // struct with no members.
    const QString params = structXml.isNull()
                               ? QStringLiteral("<params/>")
                               : QStringLiteral("<params><param><value><struct>%1</struct></value>"
                                                "</param></params>")
                                     .arg(structXml);
    return QStringLiteral("<?xml version=\"1.0\"?><methodCall><methodName>%1</methodName>%2"
                          "</methodCall>")
        .arg(method, params)
        .toUtf8();
}

QByteArray basic(const QString& password)
{
    // The account name is joined with the given password and Base64-encoded, so basic("secreT")
    // sends a wrong password for the right user.
    return "Basic " + (FaxServiceSim::username() + QLatin1Char(':') + password).toUtf8().toBase64();
}

QString member(const QString& name, const QString& text)
{
    // `text` is inserted without escaping, so callers pass text free of markup characters.
    return QStringLiteral("<member><name>%1</name><value><string>%2</string></value></member>")
        .arg(name, text);
}

// The default content is a minimal PDF header and trailer; it is sent as Base64 text in a string
// member.
QByteArray initiateCall(const QByteArray& pdf = "%PDF-1.4\n%%EOF\n",
                        const QString& remoteUri = QStringLiteral("sip:4930123456@sip.example"))
{
    return call(QStringLiteral("rondexa.SessionInitiate"),
                member(QStringLiteral("RemoteUri"), remoteUri) +
                    member(QStringLiteral("TOS"), QStringLiteral("fax")) +
                    member(QStringLiteral("Content"), QString::fromLatin1(pdf.toBase64())));
}

QByteArray statusCall(const QString& sessionId)
{
    return call(QStringLiteral("rondexa.SessionStatusGet"),
                member(QStringLiteral("SessionID"), sessionId));
}

// The text of the first struct member `name` in an XML-RPC reply.
QString memberText(const QByteArray& reply, const QString& name)
{
    // An optional type element such as <int> or <string> is skipped. Text directly inside <value>
    // is captured too. "<name>StatusCode</name><value><int>200</int>" yields "200". A missing
    // member yields an empty string. `name` is used as a regular expression.
    const QRegularExpression pattern(
        QStringLiteral("<name>%1</name>\\s*<value>(?:<[a-z0-9.]+>)?([^<]*)<").arg(name));
    return pattern.match(QString::fromUtf8(reply)).captured(1);
}

} // namespace

class FaxServiceSimTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void sessionRunsToSent();
    void sessionStatesFollowTheSchedule();
    void sessionsListedAsTheyStand();
    void sessionStartChecksItsParameters_data();
    void sessionStartChecksItsParameters();
    void answersBalanceOwnNumbersAndUnknownMethods();
    void checksCredentials();
    void pointsTheServiceSettingsAtItself();
    void tokenEndpoint_data();
    void tokenEndpoint();
    void answerSwitches_data();
    void answerSwitches();
    void statusSwitches_data();
    void statusSwitches();
    void switchCountsAndReset();
    void recordsRequests();
    void rejectsMalformedControl_data();
    void rejectsMalformedControl();

private:
    // `authorization` is the header's value; empty sends none.
    Answer post(const QString& path, const QByteArray& body,
                const QByteArray& authorization = basic(FaxServiceSim::password()),
                int transferTimeoutMs = 0);
    QString startSession();

    // Lives as long as the test object, so one process serves every test function.
    FaxServiceSim m_sim;
    QNetworkAccessManager m_network;
    QSslConfiguration m_tls;
};

void FaxServiceSimTest::initTestCase()
{
    QVERIFY(m_sim.start());
    QVERIFY(m_sim.port() != 0);
    QCOMPARE(m_sim.host(), QStringLiteral("127.0.0.1:%1").arg(m_sim.port()));
    m_tls = QSslConfiguration::defaultConfiguration();
    // Trusting the stand-in's own certificate must suffice: verification stays on.
    QVERIFY(m_tls.addCaCertificates(m_sim.caCertificatePath()));
}

void FaxServiceSimTest::init()
{
    m_sim.reset();
    // The 200 ms default step applies to every test; tests that need other pacing set their own
    // step afterwards.
    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 200}}));
}

Answer FaxServiceSimTest::post(const QString& path, const QByteArray& body,
                               const QByteArray& authorization, int transferTimeoutMs)
{
    QNetworkRequest request(QUrl(QStringLiteral("https://%1%2").arg(m_sim.host(), path)));
    request.setSslConfiguration(m_tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
    // An empty value sends no header at all; the credential and token tests rely on this.
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    // With a timeout set, a stalled answer ends as OperationCanceledError inside that limit
    // instead of after the 30 s wait below.
    if (transferTimeoutMs > 0)
        request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = m_network.post(request, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    Answer answer;
    // If nothing finishes within 30 s, the reply is aborted and deleted at once, and the returned
    // answer keeps status 0.
    if (!finished.wait(30000)) {
        reply->abort();
        delete reply;
        return answer;
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    // The body is read only while the reply is still open, which avoids reading from a closed
    // device after some errors.
    if (reply->isOpen())
        answer.body = reply->readAll();
    // The reply is deleted on a later event loop pass, for example during the next spy wait.
    reply->deleteLater();
    return answer;
}

QString FaxServiceSimTest::startSession()
{
    const Answer answer = post(QStringLiteral("/RPC2"), initiateCall());
    // An empty ID comes back when the call failed or its reply held no SessionID.
    return answer.status == 200 ? memberText(answer.body, QStringLiteral("SessionID")) : QString();
}

void FaxServiceSimTest::sessionRunsToSent()
{
    // A 20 ms step lets the session reach "sent" well within the 10 s polling limit.
    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 20}}));
    const QString id = startSession();
    QVERIFY(!id.isEmpty());

    QStringList seen;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const Answer answer = post(QStringLiteral("/RPC2"), statusCall(id));
            const QString status = memberText(answer.body, QStringLiteral("SessionStatus"));
            // Only changes are recorded, so many polls of one state add a single entry.
            if (seen.isEmpty() || seen.last() != status)
                seen.append(status);
            return status == QLatin1String("sent");
        }(),
        10000);
    // Whatever polling caught, states only move forward.
    const QStringList order{QStringLiteral("queued"), QStringLiteral("sending"),
                            QStringLiteral("sent")};
    // Each pair must rise in the order given, so queued then sent passes even when sending was
    // never caught. A status outside the list has index -1 and fails the check whenever it follows
    // a known one.
    for (qsizetype i = 1; i < seen.size(); ++i)
        QVERIFY2(order.indexOf(seen.at(i - 1)) < order.indexOf(seen.at(i)),
                 qPrintable(seen.join(QLatin1Char(' '))));

    // One more call after "sent" checks the remaining fields of a finished session.
    const Answer last = post(QStringLiteral("/RPC2"), statusCall(id));
    QCOMPARE(memberText(last.body, QStringLiteral("SessionID")), id);
    QCOMPARE(memberText(last.body, QStringLiteral("StatusCode")), QStringLiteral("200"));
    QCOMPARE(memberText(last.body, QStringLiteral("progress")), QStringLiteral("1.0"));
}

void FaxServiceSimTest::sessionStatesFollowTheSchedule()
{
    // An hour-long step holds the session in "queued" for the whole test.
    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 3600000}}));
    const QString id = startSession();
    QCOMPARE(memberText(post(QStringLiteral("/RPC2"), statusCall(id)).body,
                        QStringLiteral("SessionStatus")),
             QStringLiteral("queued"));
    // Step 0 ends the schedule at once, so the very next status call sees "sent".
    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 0}}));
    QCOMPARE(memberText(post(QStringLiteral("/RPC2"), statusCall(id)).body,
                        QStringLiteral("SessionStatus")),
             QStringLiteral("sent"));

    // An unknown ID is answered with an XML-RPC fault inside an HTTP 200 reply.
    const Answer unknown = post(QStringLiteral("/RPC2"), statusCall(QStringLiteral("nope")));
    QCOMPARE(unknown.status, 200);
    QVERIFY(unknown.body.contains("<fault>"));
}

void FaxServiceSimTest::sessionsListedAsTheyStand()
{
    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 3600000}}));
    // Sessions from earlier tests stay listed, so only the entries from index `before` on are
    // compared.
    const qsizetype before = m_sim.sessions().size();
    const QString first = startSession();
    const QString second = startSession();
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    // The "session" endpoint pins the second session's status, which keeps it out of the schedule.
    QVERIFY(m_sim.control(QStringLiteral("session"),
                          {{QStringLiteral("SessionID"), second},
                           {QStringLiteral("status"), QStringLiteral("sending")}}));

    const auto listed = [this, before] {
        QStringList entries;
        const QJsonArray sessions = m_sim.sessions();
        for (qsizetype i = before; i < sessions.size(); ++i) {
            const QJsonObject session = sessions.at(i).toObject();
            entries.append(session.value(QStringLiteral("SessionID")).toString() +
                           QLatin1Char(' ') + session.value(QStringLiteral("status")).toString());
        }
        return entries;
    };
    // In the order they started, the schedule's state beside a fixed one.
    QCOMPARE(listed(),
             (QStringList{first + QStringLiteral(" queued"), second + QStringLiteral(" sending")}));
    // Ended, the first has no outcome until a status request decides it.
    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 0}}));
    // Its schedule has ended, so the first session shows an empty status until someone asks about
    // it.
    QCOMPARE(listed(),
             (QStringList{first + QLatin1Char(' '), second + QStringLiteral(" sending")}));
    // The status call decides the first session's outcome, and the listing shows it from then on.
    QVERIFY(post(QStringLiteral("/RPC2"), statusCall(first)).body.contains("sent"));
    QCOMPARE(listed(),
             (QStringList{first + QStringLiteral(" sent"), second + QStringLiteral(" sending")}));
}

void FaxServiceSimTest::sessionStartChecksItsParameters_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("faultCode"); // empty: success

    QTest::newRow("valid") << initiateCall() << QString();
    // The decoded content does not begin with a PDF header.
    QTest::newRow("content not a PDF") << initiateCall("GIF89a") << QStringLiteral("-32602");
    QTest::newRow("content not Base64")
        << call(QStringLiteral("rondexa.SessionInitiate"),
                member(QStringLiteral("RemoteUri"), QStringLiteral("sip:49301@sip.example")) +
                    member(QStringLiteral("Content"), QStringLiteral("%PDF-1.4")))
        << QStringLiteral("-32602");
    // The same PDF bytes sent in a <base64> element are still refused, because Content is expected
    // as a string member.
    QTest::newRow("content as base64 element")
        << call(QStringLiteral("rondexa.SessionInitiate"),
                member(QStringLiteral("RemoteUri"), QStringLiteral("sip:49301@sip.example")) +
                    QStringLiteral("<member><name>Content</name><value><base64>%1</base64>"
                                   "</value></member>")
                        .arg(QString::fromLatin1(QByteArray("%PDF-1.4").toBase64())))
        << QStringLiteral("-32602");
    QTest::newRow("remote not SIP")
        << initiateCall("%PDF-1.4", QStringLiteral("+4930123456")) << QStringLiteral("-32602");
    QTest::newRow("remote without domain")
        << initiateCall("%PDF-1.4", QStringLiteral("sip:4930123456")) << QStringLiteral("-32602");
    // A null struct string makes call() send "<params/>", so every parameter is missing.
    QTest::newRow("no struct") << call(QStringLiteral("rondexa.SessionInitiate"))
                               << QStringLiteral("-32602");
    // The document stops inside <params>, so it is not well-formed XML and gets the parse fault.
    QTest::newRow("not well-formed")
        << QByteArray("<?xml version=\"1.0\"?><methodCall><methodName>rondexa.SessionInitiate"
                      "</methodName><params>")
        << QStringLiteral("-32700");
    // Stray text between elements also counts as a parse fault, even for a method that takes no
    // parameters.
    QTest::newRow("text between elements")
        << QByteArray("<?xml version=\"1.0\"?><methodCall>x<methodName>rondexa.BalanceGet"
                      "</methodName><params/></methodCall>")
        << QStringLiteral("-32700");
}

void FaxServiceSimTest::sessionStartChecksItsParameters()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, faultCode);
    const Answer answer = post(QStringLiteral("/RPC2"), body);
    // Faults come back with HTTP 200 too; only the body tells success from fault.
    QCOMPARE(answer.status, 200);
    if (faultCode.isEmpty()) {
        QVERIFY2(!answer.body.contains("<fault>"), answer.body.constData());
        QVERIFY(!memberText(answer.body, QStringLiteral("SessionID")).isEmpty());
    } else {
        QVERIFY2(answer.body.contains("<fault>"), answer.body.constData());
        QCOMPARE(memberText(answer.body, QStringLiteral("faultCode")), faultCode);
    }
}

void FaxServiceSimTest::answersBalanceOwnNumbersAndUnknownMethods()
{
    const Answer balance =
        post(QStringLiteral("/RPC2"), call(QStringLiteral("rondexa.BalanceGet")));
    QCOMPARE(balance.status, 200);
    QVERIFY(balance.body.contains("<name>CurrentBalance</name>"));
    QCOMPARE(memberText(balance.body, QStringLiteral("TotalIncludingVat")), QStringLiteral("12.5"));
    QCOMPARE(memberText(balance.body, QStringLiteral("Currency")), QStringLiteral("EUR"));

    const Answer lines =
        post(QStringLiteral("/RPC2"), call(QStringLiteral("rondexa.OwnUriListGet")));
    QCOMPARE(lines.status, 200);
    QCOMPARE(lines.body.count("<name>E164Out</name>"), 3);
    QCOMPARE(lines.body.count("<name>SipUri</name>"), 3);
    QCOMPARE(lines.body.count("<name>TOS</name>"), 3);

    const Answer unknown = post(QStringLiteral("/RPC2"), call(QStringLiteral("rondexa.Nothing")));
    QCOMPARE(unknown.status, 200);
    // An unknown method name gets its own fault code, again inside HTTP 200.
    QCOMPARE(memberText(unknown.body, QStringLiteral("faultCode")), QStringLiteral("-32601"));
}

void FaxServiceSimTest::checksCredentials()
{
    const QByteArray balance = call(QStringLiteral("rondexa.BalanceGet"));
    // No header, a password differing only in letter case, and a non-Basic scheme are each refused
    // with 401.
    QCOMPARE(post(QStringLiteral("/RPC2"), balance, QByteArray()).status, 401);
    QCOMPARE(post(QStringLiteral("/RPC2"), balance, basic(QStringLiteral("secreT"))).status, 401);
    QCOMPARE(post(QStringLiteral("/RPC2"), balance, "Bearer x").status, 401);
    // Refused requests are still recorded: exactly these three since init() reset the list.
    QCOMPARE(m_sim.requests().size(), 3);
}

void FaxServiceSimTest::pointsTheServiceSettingsAtItself()
{
    // The values are written through UserDefaults and read back through InstallationSettings.
    m_sim.useForService();
    QCOMPARE(InstallationSettings::xmlRpcHost(), m_sim.host());
    QCOMPARE(InstallationSettings::jsonApiHost(), m_sim.host());
    QCOMPARE(InstallationSettings::caCertificatePath(), m_sim.caCertificatePath());
}

void FaxServiceSimTest::tokenEndpoint_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("token");

    QTest::newRow("account") << QByteArray(R"({"username":"user","password":"secret"})") << 200
                             << QStringLiteral("sim-token-for-user");
    QTest::newRow("wrong password")
        << QByteArray(R"({"username":"user","password":"secreT"})") << 401 << QString();
    QTest::newRow("password missing") << QByteArray(R"({"username":"user"})") << 401 << QString();
    QTest::newRow("not JSON") << QByteArray("username=user") << 400 << QString();
}

void FaxServiceSimTest::tokenEndpoint()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, token);
    // The token endpoint reads the account from the JSON body, so no Authorization header is sent.
    const Answer answer = post(QStringLiteral("/v1/authorization/token"), body, QByteArray());
    QCOMPARE(answer.status, status);
    QCOMPARE(
        QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("token")).toString(),
        token);
}

void FaxServiceSimTest::answerSwitches_data()
{
    QTest::addColumn<QJsonObject>("injection");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("bodyPattern"); // a regular expression the body must match

    const QString rpc = QStringLiteral("/RPC2");
    const QString balance = QStringLiteral("rondexa.BalanceGet");
    // The switch is limited to BalanceGet, which is the method the test then calls.
    QTest::newRow("http status") << QJsonObject{{QStringLiteral("method"), balance},
                                                {QStringLiteral("httpStatus"), 503}}
                                 << rpc << 503 << int(QNetworkReply::ServiceUnavailableError)
                                 << QString();
    // The fault string comes back XML-escaped, so "<many>" arrives as "&lt;many&gt;".
    QTest::newRow("fault")
        << QJsonObject{{QStringLiteral("fault"),
                        QJsonObject{{QStringLiteral("faultCode"), 4},
                                    {QStringLiteral("faultString"), QStringLiteral("Too <many>")}}}}
        << rpc << 200 << int(QNetworkReply::NoError)
        << QStringLiteral("<fault>[\\s\\S]*<name>faultCode</name>\\s*<value><int>4</int>"
                          "[\\s\\S]*Too &lt;many&gt;");
    QTest::newRow("raw body") << QJsonObject{{QStringLiteral("rawBody"),
                                              QStringLiteral("<html>down</html>")}}
                              << rpc << 200 << int(QNetworkReply::NoError)
                              << QStringLiteral("^<html>down</html>$");
    QTest::newRow("empty body") << QJsonObject{{QStringLiteral("emptyBody"), true}} << rpc << 200
                                << int(QNetworkReply::NoError) << QStringLiteral("^$");
    // The answer starts but the connection closes early, so part of the body arrives along with
    // RemoteHostClosedError.
    QTest::newRow("truncated") << QJsonObject{{QStringLiteral("truncate"), true}} << rpc << 200
                               << int(QNetworkReply::RemoteHostClosedError)
                               << QStringLiteral("^<\\?xml");
    QTest::newRow("dropped") << QJsonObject{{QStringLiteral("drop"), true}} << rpc << 0
                             << int(QNetworkReply::RemoteHostClosedError) << QString();
    QTest::newRow("stalled") << QJsonObject{{QStringLiteral("stall"), true}} << rpc << 0
                             << int(QNetworkReply::OperationCanceledError) << QString();
    // A switch aimed at another method leaves BalanceGet's normal answer untouched.
    QTest::newRow("other method untouched")
        << QJsonObject{{QStringLiteral("method"), QStringLiteral("rondexa.OwnUriListGet")},
                       {QStringLiteral("httpStatus"), 500}}
        << rpc << 200 << int(QNetworkReply::NoError) << QStringLiteral("CurrentBalance");
    // The method name "token" aims the switch at the token endpoint; Qt maps a 502 status to
    // UnknownServerError.
    QTest::newRow("token status") << QJsonObject{{QStringLiteral("method"),
                                                  QStringLiteral("token")},
                                                 {QStringLiteral("httpStatus"), 502}}
                                  << QStringLiteral("/v1/authorization/token") << 502
                                  << int(QNetworkReply::UnknownServerError) << QString();
}

void FaxServiceSimTest::answerSwitches()
{
    QFETCH(QJsonObject, injection);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(QString, bodyPattern);

    QVERIFY(m_sim.control(QString(), injection));
    // Each path gets a body it accepts, so any failure comes only from the switch.
    const QByteArray body = path == QLatin1String("/RPC2")
                                ? call(QStringLiteral("rondexa.BalanceGet"))
                                : QByteArray(R"({"username":"user","password":"secret"})");
    const Answer answer = post(path, body, basic(FaxServiceSim::password()), 1000);
    QCOMPARE(answer.status, status);
    QCOMPARE(int(answer.error), error);
    if (!bodyPattern.isEmpty())
        QVERIFY2(QRegularExpression(bodyPattern).match(QString::fromUtf8(answer.body)).hasMatch(),
                 answer.body.constData());
}

void FaxServiceSimTest::statusSwitches_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QJsonObject>("injection"); // SessionID is filled in for "session"
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("statusCode");

    // The one-hour step keeps the session queued while the switch changes only its StatusCode.
    QTest::newRow("status code") << QString() << QJsonObject{{QStringLiteral("statusCode"), 503}}
                                 << 3600000 << QStringLiteral("queued") << QStringLiteral("503");
    QTest::newRow("status text") << QString()
                                 << QJsonObject{{QStringLiteral("method"),
                                                 QStringLiteral("rondexa.SessionStatusGet")},
                                                {QStringLiteral("status"), QStringLiteral("weird")}}
                                 << 3600000 << QStringLiteral("weird") << QStringLiteral("200");
    // With step 0 the session has ended, and the switch decides its outcome as failed.
    QTest::newRow("outcome failed")
        << QString() << QJsonObject{{QStringLiteral("sessionOutcome"), QStringLiteral("failed")}}
        << 0 << QStringLiteral("failed") << QStringLiteral("200");
    QTest::newRow("outcome at status time")
        << QString()
        << QJsonObject{{QStringLiteral("method"), QStringLiteral("rondexa.SessionStatusGet")},
                       {QStringLiteral("sessionOutcome"), QStringLiteral("failed")}}
        << 0 << QStringLiteral("failed") << QStringLiteral("200");
    // This row's SessionID is inserted after the session starts, since the endpoint needs it.
    QTest::newRow("session set") << QStringLiteral("session")
                                 << QJsonObject{{QStringLiteral("status"),
                                                 QStringLiteral("sending")},
                                                {QStringLiteral("StatusCode"), 486}}
                                 << 0 << QStringLiteral("sending") << QStringLiteral("486");
}

void FaxServiceSimTest::statusSwitches()
{
    QFETCH(QString, endpoint);
    QFETCH(QJsonObject, injection);
    QFETCH(int, stepMs);
    QFETCH(QString, status);
    QFETCH(QString, statusCode);

    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), stepMs}}));
    // Failure switches go in before the session starts; the "session" endpoint can only be used
    // afterwards.
    if (endpoint.isEmpty())
        QVERIFY(m_sim.control(endpoint, injection));
    const QString id = startSession();
    QVERIFY(!id.isEmpty());
    if (!endpoint.isEmpty()) {
        injection.insert(QStringLiteral("SessionID"), id);
        QVERIFY(m_sim.control(endpoint, injection));
    }
    // Twice: a switch without count holds, and an ended session keeps its outcome.
    for (int i = 0; i < 2; ++i) {
        const Answer answer = post(QStringLiteral("/RPC2"), statusCall(id));
        QCOMPARE(memberText(answer.body, QStringLiteral("SessionStatus")), status);
        QCOMPARE(memberText(answer.body, QStringLiteral("StatusCode")), statusCode);
    }
}

void FaxServiceSimTest::switchCountsAndReset()
{
    const QByteArray balance = call(QStringLiteral("rondexa.BalanceGet"));
    // With count 2 the switch answers twice and then expires.
    QVERIFY(m_sim.control(QString(),
                          {{QStringLiteral("count"), 2}, {QStringLiteral("httpStatus"), 500}}));
    QCOMPARE(post(QStringLiteral("/RPC2"), balance).status, 500);
    QCOMPARE(post(QStringLiteral("/RPC2"), balance).status, 500);
    QCOMPARE(post(QStringLiteral("/RPC2"), balance).status, 200);

    // Without a count the switch holds until reset() clears it.
    QVERIFY(m_sim.control(QString(), {{QStringLiteral("httpStatus"), 500}}));
    QCOMPARE(post(QStringLiteral("/RPC2"), balance).status, 500);
    QCOMPARE(post(QStringLiteral("/RPC2"), balance).status, 500);
    m_sim.reset();
    QCOMPARE(post(QStringLiteral("/RPC2"), balance).status, 200);
    // reset() also cleared the request list, so only the final call is recorded.
    QCOMPARE(m_sim.requests().size(), 1);
}

void FaxServiceSimTest::recordsRequests()
{
    const QByteArray body = call(QStringLiteral("rondexa.BalanceGet"));
    post(QStringLiteral("/RPC2"), body);
    // A non-ASCII body is recorded as UTF-8 text and compared as such below.
    post(QStringLiteral("/v1/authorization/token"), QByteArray(R"({"username":"ü"})"),
         QByteArray());

    const QJsonArray requests = m_sim.requests();
    QCOMPARE(requests.size(), 2);
    const QJsonObject first = requests.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("path")).toString(), QStringLiteral("/RPC2"));
    QCOMPARE(first.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(first.value(QStringLiteral("body")).toString().toUtf8(), body);
    const QJsonObject headers = first.value(QStringLiteral("headers")).toObject();
    QCOMPARE(headers.value(QStringLiteral("Content-Type")).toString(), QStringLiteral("text/xml"));
    QCOMPARE(headers.value(QStringLiteral("Authorization")).toString(),
             QStringLiteral("Basic dXNlcjpzZWNyZXQ="));
    const QJsonObject second = requests.at(1).toObject();
    QCOMPARE(second.value(QStringLiteral("path")).toString(),
             QStringLiteral("/v1/authorization/token"));
    QCOMPARE(second.value(QStringLiteral("body")).toString(),
             QStringLiteral("{\"username\":\"ü\"}"));
    // The header is absent from the record when the request carried none.
    QVERIFY(!second.value(QStringLiteral("headers"))
                 .toObject()
                 .contains(QStringLiteral("Authorization")));
}

void FaxServiceSimTest::rejectsMalformedControl_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QJsonObject>("body");

    // Each row must be refused as a whole, which the check after the call confirms by finding no
    // switch left on.
    QTest::newRow("no switch") << QString() << QJsonObject{{QStringLiteral("count"), 1}};
    QTest::newRow("two switches") << QString()
                                  << QJsonObject{{QStringLiteral("httpStatus"), 500},
                                                 {QStringLiteral("drop"), true}};
    QTest::newRow("misspelt switch")
        << QString() << QJsonObject{{QStringLiteral("httpstatus"), 500}};
    QTest::newRow("status out of range")
        << QString() << QJsonObject{{QStringLiteral("httpStatus"), 42}};
    QTest::newRow("location without a redirect status")
        << QString()
        << QJsonObject{{QStringLiteral("httpStatus"), 503},
                       {QStringLiteral("location"), QStringLiteral("https://127.0.0.1:1/")}};
    QTest::newRow("negative count")
        << QString() << QJsonObject{{QStringLiteral("count"), -1}, {QStringLiteral("drop"), true}};
    QTest::newRow("session without id")
        << QStringLiteral("session")
        << QJsonObject{{QStringLiteral("status"), QStringLiteral("sent")}};
    QTest::newRow("negative step")
        << QStringLiteral("step") << QJsonObject{{QStringLiteral("stepMs"), -5}};
    QTest::newRow("unknown endpoint") << QStringLiteral("nothing") << QJsonObject();
}

void FaxServiceSimTest::rejectsMalformedControl()
{
    QFETCH(QString, endpoint);
    QFETCH(QJsonObject, body);
    // The warning control() prints on refusal is expected; if it never appears, the test fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
    QVERIFY(!m_sim.control(endpoint, body));
    // Nothing was switched on.
    QCOMPARE(post(QStringLiteral("/RPC2"), call(QStringLiteral("rondexa.BalanceGet"))).status, 200);
}

// Runs the case under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(FaxServiceSimTest)
#include "tst_FaxServiceSim.moc"
