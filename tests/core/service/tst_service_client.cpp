/*
 * Drives the service client against a local simulated XML-RPC server over HTTPS, and checks what
 * reaches the delegate, the server and the logs. initTestCase installs an in-memory keychain,
 * starts the simulator and hooks the URL session's postFinished signal. From then on, every
 * request end adds "reply" and, one event-loop turn later, "after-reply" to the shared Sequence.
 * Recorder appends each delegate message to the same list, which lets tests tell direct delivery
 * from queued delivery. init resets the simulator, the defaults and the password before each test,
 * and cleanup waits until the client made through makeClient has deleted itself. Most tests steer
 * the simulator through control() switches, while framing and exchangeEndsAtTheDeadline post
 * straight through CVURLSession.
 */
#include "core/service/CVErrorCodes.h"
#include "core/service/CVHttpsPost.h"
#include "core/service/CVRestConnection.h"
#include "core/service/CVURLSession.h"
#include "core/service/XMLRPCEncoder.h"
#include "platform/InstallationSettings.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "support/FaxServiceSim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The reply handling of every request is bracketed in `sequence`: "reply" when the URL session
// reports the end of a request (before the client handles it) and "after-reply" in the next
// turn of the event loop. A message sent directly from the reply handling falls between the
// two; a queued one comes after "after-reply".
struct Sequence
{
    // Names are appended in arrival order by the postFinished hook in initTestCase and by
    // Recorder::record, so one list interleaves transport ends with delegate messages.
    QStringList events;
    // Run by the queued "after-reply" step when set; queuedMessageGoesToTheCurrentDelegate uses it
    // to swap the delegate between a reply's handling and its queued message. It is reset with the
    // whole Sequence in init and cleanup.
    std::function<void()> afterReply;
};

// Delegate that stores every message with up to two arguments and also logs its name into the
// shared Sequence, so tests can check both the content and the position relative to "reply" and
// "after-reply".
class Recorder : public CVRestConnectionDelegate
{
public:
    explicit Recorder(Sequence* sequence) : m_sequence(sequence) {}

    void didSendFaxFileSucceededWithSessionID(const QString& sessionID) override
    {
        record(u"didSendFaxFileSucceeded"_s, sessionID);
    }
    void didReceiveSessionStatus(const QVariantMap& status, const QString& forID) override
    {
        // The status map goes in first and the asked identifier in second, which
        // statusCarriesTheAskedIdentifier compares with the identifier it passed.
        record(u"didReceiveSessionStatus"_s, status, forID);
    }
    void didReceiveOwnUriList(const QVariantMap& ownUriList) override
    {
        record(u"didReceiveOwnUriList"_s, ownUriList);
    }
    void didReceiveBalance(const QVariantMap& balance) override
    {
        record(u"didReceiveBalance"_s, balance);
    }
    // The code is stored as a qint64 QVariant, so the tests build QVariant(qint64(...)) to match
    // its type as well as its value.
    void didFailWithErrorCode(qint64 code) override { record(u"didFailWithErrorCode"_s, code); }

    struct Message
    {
        QString name;
        QVariant first;
        QVariant second;
    };
    QList<Message> messages;

    // Message names in delivery order; callers sort them where two requests may finish either way
    // round.
    [[nodiscard]] QStringList names() const
    {
        QStringList result;
        for (const Message& message : messages)
            result.append(message.name);
        return result;
    }

private:
    // QVERIFY in a void function returns early on failure, so a message delivered off the main
    // thread fails the test and is not recorded.
    void record(const QString& name, const QVariant& first, const QVariant& second = {})
    {
        QVERIFY(QThread::currentThread() == QCoreApplication::instance()->thread());
        messages.append({name, first, second});
        // Appended after the message list, so a test that sees the name in events also finds the
        // message.
        m_sequence->events.append(name);
    }

    // Not owned; it points at the test's m_sequence, which outlives each Recorder made on a test's
    // stack.
    Sequence* m_sequence;
};

// A delegate that implements the balance message only.
class BalanceOnly : public CVRestConnectionDelegate
{
public:
    // Overrides only the balance message and leaves every other message to the base class's
    // versions.
    void didReceiveBalance(const QVariantMap& balance) override { balances.append(balance); }
    QList<QVariantMap> balances;
};

// The four client calls a data row can name; rows store them as int and the tests cast back with
// Call(call).
enum class Call
{
    SessionStart,
    Status,
    OwnUriList,
    Balance
};

// Payload for session starts; its 34 bytes are what sendFaxFileData base64-encodes into the
// Content member.
const QByteArray kPdf = QByteArray("%PDF-1.4\n% a small document\n%%EOF\n");

// Starts one call with fixed arguments. The status call asks for an identifier the simulator never
// issued, which the failures rows expect to end as fault 404.
void issue(CVRestConnection* client, Call call)
{
    switch (call) {
    case Call::SessionStart:
        client->sendFaxFileData(kPdf, u"+4930555000999"_s);
        break;
    case Call::Status:
        client->sessionStatusForID(u"sim-unknown"_s);
        break;
    case Call::OwnUriList:
        client->ownUriList();
        break;
    case Call::Balance:
        client->balance();
        break;
    }
}

// Maps a call to the XML-RPC method name it sends, used as the "method" key so that a simulator
// switch applies to that call only.
QString methodOf(Call call)
{
    switch (call) {
    case Call::SessionStart:
        return u"rondexa.SessionInitiate"_s;
    case Call::Status:
        return u"rondexa.SessionStatusGet"_s;
    case Call::OwnUriList:
        return u"rondexa.OwnUriListGet"_s;
    case Call::Balance:
        return u"rondexa.BalanceGet"_s;
    }
    // Reached only for a value outside the enum; it keeps every path returning a value.
    return {};
}

// `expected` in order within `lines`, each as a prefix of a line.
bool containsInOrder(const QStringList& lines, const QStringList& expected)
{
    // Index into lines that only moves forward, so each prefix must match a later line than the
    // one before, and a matched line can't serve twice. Example: lines {"a1","b","a2"} with
    // expected {"a","a"} match at 0 and 2 and return true; expected {"b","a1"} finds "b" at 1,
    // then no "a1" after it, and returns false.
    qsizetype at = 0;
    for (const QString& prefix : expected) {
        while (at < lines.size() && !lines.at(at).startsWith(prefix))
            ++at;
        if (at == lines.size()) {
            qWarning().noquote() << "missing log line" << prefix << "in" << lines;
            return false;
        }
        ++at;
    }
    // Reached at once for an empty expected list, so callers check for an empty log separately.
    return true;
}

// The elements of a request body in document order ("<name", "</name", or the text), with
// the members of the one struct parameter collected apart.
struct ParsedCall
{
    // Entries outside any member, plus one "</member" per member, so the number of members shows
    // here without their order or content.
    QStringList skeleton;
    // Maps each member's name to its text, for members whose value holds a string element; members
    // with other value types are left out.
    QVariantMap members;
    // Set by any whitespace-only text, which the client's request bodies must not contain.
    bool whiteSpaceBetweenElements = false;
};

ParsedCall parseCall(const QByteArray& body)
{
    ParsedCall parsed;
    QXmlStreamReader xml(body);
    // The last name text seen; a string value is filed under it, so inside each member the name
    // must come before its value.
    QString memberName;
    // Open element names, innermost last; used to tell whether reading is inside a member.
    QStringList stack;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            stack.append(xml.name().toString());
            // Checked after the push, so the member start tag itself is left out too. For
            // <member><name>TOS</name><value><string>fax</string></value></member>, the skeleton
            // gains only "</member" and members gains TOS mapped to fax.
            if (!stack.contains(u"member"_s))
                parsed.skeleton.append(u"<"_s + xml.name().toString());
        } else if (xml.isEndElement()) {
            // Inside a member only the closing member tag is kept, matching the one entry per
            // member that the tests build.
            if (!stack.contains(u"member"_s) || xml.name() == u"member")
                parsed.skeleton.append(u"</"_s + xml.name().toString());
            // Popped after the check, so the end tag is judged while its own name is still on the
            // stack.
            stack.removeLast();
        } else if (xml.isCharacters()) {
            if (xml.isWhitespace()) {
                // Only recorded, never added to the skeleton, so layout whitespace doesn't change
                // the skeleton comparison.
                parsed.whiteSpaceBetweenElements = true;
            } else if (stack.last() == u"methodName") {
                parsed.skeleton.append(xml.text().toString());
            } else if (stack.last() == u"name") {
                memberName = xml.text().toString();
            } else if (stack.size() >= 2 && stack.last() == u"string" &&
                       stack.at(stack.size() - 2) == u"value") {
                // The direct parent of string must be value, so text in deeper structures is not
                // taken as a member.
                parsed.members.insert(memberName, xml.text().toString());
            }
        }
    }
    // A parse error is folded into the skeleton, so a skeleton comparison shows it in its diff.
    if (xml.hasError())
        parsed.skeleton.append(u"XML error: "_s + xml.errorString());
    return parsed;
}

} // namespace

// Test slots run in declaration order, and each _data slot supplies rows for the slot of the same
// name.
class ServiceClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sessionStartThenFirstStatus_data();
    void sessionStartThenFirstStatus();
    void statusCarriesTheAskedIdentifier();
    void balanceAndOwnNumbersOnOneClient_data();
    void balanceAndOwnNumbersOnOneClient();
    void failures_data();
    void failures();
    void redirectsAreNotFollowed_data();
    void redirectsAreNotFollowed();
    void partialDelegateGetsOnlyWhatItImplements();
    void queuedMessageGoesToTheCurrentDelegate_data();
    void queuedMessageGoesToTheCurrentDelegate();
    void callsFromAnotherThread();
    void quietExitAfterNetworkUse();
    void framing_data();
    void framing();
    void exchangeEndsAtTheDeadline();
    void logOfOneSend();

private:
    CVRestConnection* makeClient(CVRestConnectionDelegate* delegate);
    void verifyNoSecretLogged(const QStringList& lines);

    // Local HTTPS server that answers the client's requests, records each request and applies the
    // switches set through control().
    FaxServiceSim m_sim;
    // Installed as the keychain store for the whole run in initTestCase; init stores the
    // simulator's password in it before every test.
    std::shared_ptr<InMemoryKeychain> m_keychain = std::make_shared<InMemoryKeychain>();
    Sequence m_sequence;
    // Guarded pointer that turns null when the client deletes itself, which cleanup and several
    // tests wait on.
    QPointer<CVRestConnection> m_client;
};

void ServiceClientTest::initTestCase()
{
    // Test mode makes QStandardPaths return test-only locations for the run.
    QStandardPaths::setTestModeEnabled(true);
    KeychainAccess::setStore(m_keychain);
    QVERIFY(m_sim.start());
    // Connected once for the whole run. Every finished post appends "reply" at once and queues
    // "after-reply", so the two bracket whatever the client delivers directly while handling that
    // reply.
    connect(CVURLSession::posts(), &CVURLSessionPosts::postFinished, this, [this](CVHttpsPost*) {
        m_sequence.events.append(u"reply"_s);
        // Queued to this object, so "after-reply" and afterReply run in a later event-loop turn,
        // after everything that happens synchronously on postFinished.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_sequence.events.append(u"after-reply"_s);
                if (m_sequence.afterReply)
                    m_sequence.afterReply();
            },
            Qt::QueuedConnection);
    });
}

void ServiceClientTest::init()
{
    // Clears the switches and recorded requests left by the previous test.
    m_sim.reset();
    m_sim.useForService();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // UserDefaults::setObject takes the value first and the key second; here the key is
    // "username".
    defaults.setObject(FaxServiceSim::username(), u"username"_s);
    // The SIP domain the client uses when it builds a remote URI, so the
    // sessionStartThenFirstStatus rows expect "@sip.test".
    defaults.setObject(u"sip.test"_s, QLatin1String(InstallationSettings::kSipDomainKey));
    // Leaves no local URI from an earlier row, so rows without one send no LocalUri member.
    defaults.removeObjectForKey(u"localSipUri"_s);
    // Restores the right password, which the wrong-password failure rows overwrite.
    QVERIFY(
        KeychainAccess::storePassword(FaxServiceSim::password(), u"password"_s, u"calnivo Fax"_s));
    m_sequence = {};
}

void ServiceClientTest::cleanup()
{
    // Every client ends once its replies have been handled.
    if (m_client)
        QTRY_VERIFY(m_client.isNull());
    // Undoes the 300 ms time-out set by the timeout failure rows before the next test runs.
    CVRestConnection::setTransferTimeoutForTesting(std::chrono::seconds(60));
    m_sequence = {};
}

// Creates the client without a parent and remembers it in m_client, so cleanup and the tests can
// wait for it to delete itself after its replies.
CVRestConnection* ServiceClientTest::makeClient(CVRestConnectionDelegate* delegate)
{
    auto* client = new CVRestConnection;
    client->setDelegate(delegate);
    m_client = client;
    return client;
}

void ServiceClientTest::verifyNoSecretLogged(const QStringList& lines)
{
    // The base64 of username:password, as a Basic authorization header carries it, so an encoded
    // credential in the log is caught too.
    const QString authorization = QString::fromLatin1(
        (FaxServiceSim::username() + u':' + FaxServiceSim::password()).toUtf8().toBase64());
    for (const QString& line : lines) {
        QVERIFY2(!line.contains(FaxServiceSim::password()), qPrintable(line));
        QVERIFY2(!line.contains(authorization), qPrintable(line));
        // Any mention of the header name fails the check, even without a value.
        QVERIFY2(!line.contains(u"Authorization"_s, Qt::CaseInsensitive), qPrintable(line));
    }
}

void ServiceClientTest::sessionStartThenFirstStatus_data()
{
    // An invalid QVariant means no localSipUri default is written at all.
    QTest::addColumn<QVariant>("localSipUri");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("remoteUri");

    QTest::newRow("no LocalUri") << QVariant() << u"+4930555000999"_s
                                 << u"sip:4930555000999@sip.test"_s;
    // An empty stored URI behaves like none: the request carries no LocalUri member.
    QTest::newRow("empty LocalUri is left out")
        << QVariant(u""_s) << u"4930555000999"_s << u"sip:4930555000999@sip.test"_s;
    // Every plus sign in the destination is removed, wherever it stands, before the number becomes
    // the remote URI.
    QTest::newRow("with LocalUri, every plus removed")
        << QVariant(u"sip:4930555000101@sip.test"_s) << u"+49+30555+000999+"_s
        << u"sip:4930555000999@sip.test"_s;
}

void ServiceClientTest::sessionStartThenFirstStatus()
{
    QFETCH(QVariant, localSipUri);
    QFETCH(QString, destination);
    QFETCH(QString, remoteUri);
    if (localSipUri.isValid())
        UserDefaults::standardUserDefaults().setObject(localSipUri, u"localSipUri"_s);

    LogCapture log;
    Recorder recorder(&m_sequence);
    QByteArray pdf = kPdf;
    // The 1000 extra bytes make the body 1034 bytes, long enough that base64 wrapped into lines
    // would show up; the check below requires no newline.
    pdf.append(QByteArray(1000, '\xab')); // Base64 of several lines' worth
    makeClient(&recorder)->sendFaxFileData(pdf, destination);

    // One success and one status message; QTRY polls the event loop until both have arrived.
    QTRY_COMPARE(recorder.messages.size(), 2);
    // The last reply's "after-reply" comes in a later turn of the event loop than its message,
    // which a busy machine may not have reached yet.
    QTRY_COMPARE(m_sequence.events.size(), 6);
    // The status request went out before the session was reported, and the session start's
    // success and the status both came directly from the reply handling.
    QCOMPARE(m_sequence.events,
             (QStringList{u"reply"_s, u"didSendFaxFileSucceeded"_s, u"after-reply"_s, u"reply"_s,
                          u"didReceiveSessionStatus"_s, u"after-reply"_s}));
    // The identifier from the simulator's reply to the session start.
    const QString sessionID = recorder.messages.at(0).first.toString();
    QVERIFY(sessionID.startsWith(u"sim-"_s));
    // The status message's second argument is the identifier the status was asked for.
    QCOMPARE(recorder.messages.at(1).second.toString(), sessionID);
    const QVariantMap status = recorder.messages.at(1).first.toMap();
    QCOMPARE(status.value(u"SessionID"_s).toString(), sessionID);
    QCOMPARE(status.value(u"SessionStatus"_s).toString(), u"queued"_s);
    // Integer values come back as qint64, so the comparison needs that exact QVariant type.
    QCOMPARE(status.value(u"StatusCode"_s), QVariant(qint64(200)));

    // The simulator's log of requests in arrival order, each with path, method, headers, port and
    // body.
    const QJsonArray requests = m_sim.requests();
    QCOMPARE(requests.size(), 2);
    const QJsonObject start = requests.at(0).toObject();
    QCOMPARE(start.value(u"path"_s).toString(), u"/RPC2"_s);
    QCOMPARE(start.value(u"method"_s).toString(), u"POST"_s);
    const QJsonObject headers = start.value(u"headers"_s).toObject();
    // Header names are lower-cased so the lookups below match whatever case the names were sent
    // in.
    QVariantMap lowerHeaders;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        lowerHeaders.insert(it.key().toLower(), it.value().toString());
    QCOMPARE(lowerHeaders.value(u"content-type"_s).toString(), u"text/xml"_s);
    // The exact Basic credential the simulator's username and password produce.
    QCOMPARE(lowerHeaders.value(u"authorization"_s).toString(), u"Basic dXNlcjpzZWNyZXQ="_s);

    const QByteArray body = start.value(u"body"_s).toString().toUtf8();
    // No whitespace or newline may stand between the XML declaration and the root element.
    QVERIFY(body.startsWith("<?xml version=\"1.0\"?><methodCall>"));
    QVERIFY(body.endsWith("</methodCall>"));
    const ParsedCall parsed = parseCall(body);
    QVERIFY(!parsed.whiteSpaceBetweenElements);
    // QVariantMap sorts by key, so the order of members in the body doesn't affect this
    // comparison.
    QVariantMap expectedMembers{{u"RemoteUri"_s, remoteUri},
                                {u"TOS"_s, u"fax"_s},
                                {u"Content"_s, QString::fromLatin1(pdf.toBase64())}};
    // toString() of an invalid QVariant is empty as well, so both the absent row and the empty row
    // expect no LocalUri.
    if (!localSipUri.toString().isEmpty())
        expectedMembers.insert(u"LocalUri"_s, localSipUri);
    QCOMPARE(parsed.members, expectedMembers);
    QStringList skeleton{u"<methodCall"_s,  u"<methodName"_s, u"rondexa.SessionInitiate"_s,
                         u"</methodName"_s, u"<params"_s,     u"<param"_s,
                         u"<value"_s,       u"<struct"_s};
    // Each member adds only its closing entry to the skeleton: three without LocalUri, four with
    // it.
    for (qsizetype i = 0; i < expectedMembers.size(); ++i)
        skeleton.append(u"</member"_s);
    skeleton +=
        QStringList{u"</struct"_s, u"</value"_s, u"</param"_s, u"</params"_s, u"</methodCall"_s};
    QCOMPARE(parsed.skeleton, skeleton);
    const QString content = parsed.members.value(u"Content"_s).toString();
    // Unwrapped base64 length is the byte count rounded up to a multiple of 3, times 4/3: (1034 +
    // 2) / 3 * 4 = 345 * 4 = 1380 characters.
    QCOMPARE(content.size(), (pdf.size() + 2) / 3 * 4);
    QVERIFY(!content.contains(u'\n'));

    // The first status request carries the very identifier the session start gave.
    const QJsonObject first = requests.at(1).toObject();
    QCOMPARE(parseCall(first.value(u"body"_s).toString().toUtf8()).members,
             (QVariantMap{{u"SessionID"_s, sessionID}}));

    // A send that goes well leaves the default log alone.
    QCOMPARE(log.lines(), QStringList());
}

void ServiceClientTest::statusCarriesTheAskedIdentifier()
{
    // Every status request gets this fixed reply, whose value is bare text without a string
    // element; the delegate must still receive it as a string.
    QVERIFY(m_sim.control(
        {}, {{u"method"_s, u"rondexa.SessionStatusGet"_s},
             {u"rawBody"_s, u"<?xml version=\"1.0\"?><methodResponse><params><param><value>"
                            u"<struct><member><name>SessionStatus</name><value>sending"
                            u"</value></member></struct></value></param></params>"
                            u"</methodResponse>"_s}}));
    Recorder recorder(&m_sequence);
    // An identifier the simulator never issued. The reply is fixed above, so the identifier in the
    // message can only come from the client.
    makeClient(&recorder)->sessionStatusForID(u"asked-42"_s);
    QTRY_COMPARE(recorder.messages.size(), 1);
    QCOMPARE(recorder.messages.at(0).name, u"didReceiveSessionStatus"_s);
    QCOMPARE(recorder.messages.at(0).first.toMap(),
             (QVariantMap{{u"SessionStatus"_s, u"sending"_s}}));
    QCOMPARE(recorder.messages.at(0).second.toString(), u"asked-42"_s);
}

void ServiceClientTest::balanceAndOwnNumbersOnOneClient_data()
{
    QTest::addColumn<bool>("balanceFirst");
    QTest::addColumn<QString>("failingMethod");
    QTest::addColumn<QStringList>("expected");

    const QStringList both{u"didReceiveBalance"_s, u"didReceiveOwnUriList"_s};
    QTest::newRow("balance asked first") << true << QString() << both;
    QTest::newRow("own numbers asked first") << false << QString() << both;
    QTest::newRow("failed balance does not stop own numbers")
        << true << u"rondexa.BalanceGet"_s
        << QStringList{u"didFailWithErrorCode"_s, u"didReceiveOwnUriList"_s};
    QTest::newRow("failed own numbers do not stop balance")
        << true << u"rondexa.OwnUriListGet"_s
        << QStringList{u"didReceiveBalance"_s, u"didFailWithErrorCode"_s};
    // Answers without a length, in chunks, as many servers send them.
    QTest::newRow("answers in chunks") << true << u"chunked"_s << both;
}

void ServiceClientTest::balanceAndOwnNumbersOnOneClient()
{
    QFETCH(bool, balanceFirst);
    QFETCH(QString, failingMethod);
    QFETCH(QStringList, expected);
    // The "chunked" row reuses the failingMethod column as a switch that makes every answer
    // chunked; any other non-empty value fails only that method with 503.
    if (failingMethod == u"chunked")
        QVERIFY(m_sim.control({}, {{u"chunked"_s, true}}));
    else if (!failingMethod.isEmpty())
        QVERIFY(m_sim.control({}, {{u"method"_s, failingMethod}, {u"httpStatus"_s, 503}}));

    LogCapture log;
    Recorder recorder(&m_sequence);
    CVRestConnection* client = makeClient(&recorder);
    // Both requests are in flight at once on one client and either may answer first, so names are
    // sorted before comparing.
    if (balanceFirst) {
        client->balance();
        client->ownUriList();
    } else {
        client->ownUriList();
        client->balance();
    }
    QTRY_COMPARE(recorder.messages.size(), 2);
    QStringList names = recorder.names();
    names.sort();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    QCOMPARE(names, sortedExpected);

    // Rows where one call failed still check the other call's content; a failure message must
    // carry the 503.
    for (const Recorder::Message& message : std::as_const(recorder.messages)) {
        if (message.name == u"didReceiveBalance") {
            const QVariantMap balance = message.first.toMap().value(u"CurrentBalance"_s).toMap();
            QCOMPARE(balance.value(u"TotalIncludingVat"_s), QVariant(12.5));
            QCOMPARE(balance.value(u"Currency"_s), QVariant(u"EUR"_s));
        } else if (message.name == u"didReceiveOwnUriList") {
            const QVariantList lines = message.first.toMap().value(u"OwnUriList"_s).toList();
            QCOMPARE(lines.size(), 3);
            QCOMPARE(lines.at(1).toMap().value(u"E164Out"_s), QVariant(u"4930555000101"_s));
            QCOMPARE(lines.at(1).toMap().value(u"TOS"_s), QVariant(QVariantList{u"fax"_s}));
        } else {
            QCOMPARE(message.first, QVariant(qint64(503)));
        }
    }
    // Failure rows log a status line, and none of the lines may hold a credential.
    verifyNoSecretLogged(log.lines());
}

void ServiceClientTest::failures_data()
{
    // The Call value, stored as int.
    QTest::addColumn<int>("call");
    QTest::addColumn<QJsonObject>("failure"); // a stand-in switch; empty: none
    QTest::addColumn<QString>("setup");       // "wrong-password", "refused", "untrusted", "timeout"
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QStringList>("logLines"); // prefixes, in order

    // Adds one row, keeping each row's six columns in one call.
    const auto row = [](const char* name, Call call, const QJsonObject& failure,
                        const QString& setup, qint64 code, const QStringList& lines) {
        QTest::newRow(name) << int(call) << failure << setup << code << lines;
    };
    // An empty object means no simulator switch: the failure comes from setup alone.
    const QJsonObject none;
    // Switch that makes the simulator answer with the given body instead of its normal reply.
    const auto raw = [](const char* body) {
        return QJsonObject{{u"rawBody"_s, QString::fromUtf8(body)}};
    };
    const QString wrong = u"wrong-password"_s;

    // Session start and balance log the status code. Status and own numbers with the same 401 log
    // nothing, so their empty logLines require an empty log.
    row("401 session start", Call::SessionStart, none, wrong, 401,
        {u"Some error occurred. response status code 401"_s});
    row("401 status", Call::Status, none, wrong, 401, {});
    row("401 own numbers", Call::OwnUriList, none, wrong, 401, {});
    row("401 balance", Call::Balance, none, wrong, 401,
        {u"Some error occurred. response status code 401"_s});
    row("503 balance", Call::Balance, {{u"httpStatus"_s, 503}}, {}, 503,
        {u"Some error occurred. response status code 503"_s});
    // No switch: asking for a session the simulator never started yields a fault with code 404.
    row("unknown session: fault 404", Call::Status, none, {}, 404, {u"XML-RPC error: "_s});

    const QJsonObject fault3{
        {u"fault"_s, QJsonObject{{u"faultCode"_s, 3}, {u"faultString"_s, u"Not allowed"_s}}}};
    row("fault session start", Call::SessionStart, fault3, {}, 3,
        {u"XML-RPC error: Not allowed"_s});
    row("fault status", Call::Status, fault3, {}, 3, {u"XML-RPC error: Not allowed"_s});
    row("fault own numbers", Call::OwnUriList, fault3, {}, 3, {u"XML-RPC error: Not allowed"_s});
    row("fault balance", Call::Balance, fault3, {}, 3, {u"XML-RPC error: Not allowed"_s});
    // Without a faultCode, the reported code is 0.
    row("fault without code", Call::Balance,
        {{u"fault"_s, QJsonObject{{u"faultString"_s, u"x"_s}}}}, {}, 0, {u"XML-RPC error: x"_s});

    // Bodies that hold no readable XML-RPC value all map to kNoReadableValue.
    row("html page", Call::SessionStart, raw("<html><body><p>Bad gateway<br></body></html>"), {},
        CVErrorCodes::kNoReadableValue, {u"Some error occurred"_s});
    row("empty params", Call::Balance,
        raw("<?xml version=\"1.0\"?><methodResponse><params></params></methodResponse>"), {},
        CVErrorCodes::kNoReadableValue, {u"Some error occurred"_s});
    row("value not a struct", Call::OwnUriList,
        raw("<?xml version=\"1.0\"?><methodResponse><params><param><value>text</value></param>"
            "</params></methodResponse>"),
        {}, CVErrorCodes::kNoReadableValue, {});
    row("session start without SessionID", Call::SessionStart,
        raw("<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member>"
            "<name>Other</name><value>x</value></member></struct></value></param></params>"
            "</methodResponse>"),
        {}, CVErrorCodes::kNoReadableValue, {});
    // An answer cut short is no answer, whatever of it arrived.
    row("truncated reply", Call::Balance, {{u"truncate"_s, true}}, {},
        CVErrorCodes::kTransportFailure, {});
    row("truncated session start", Call::SessionStart, {{u"truncate"_s, true}}, {},
        CVErrorCodes::kTransportFailure, {u"Error: "_s});

    // A reply without a body counts as a transport failure, not as an unreadable value.
    row("empty body session start", Call::SessionStart, {{u"emptyBody"_s, true}}, {},
        CVErrorCodes::kTransportFailure, {u"Some error occurred"_s});
    row("empty body balance", Call::Balance, {{u"emptyBody"_s, true}}, {},
        CVErrorCodes::kTransportFailure, {});
    // A status other than 200 whose connection breaks before the body is complete.
    row("401 cut short, session start", Call::SessionStart, {{u"truncate"_s, true}}, wrong,
        CVErrorCodes::kTransportFailure, {u"Error: "_s});
    row("dropped session start", Call::SessionStart, {{u"drop"_s, true}}, {},
        CVErrorCodes::kTransportFailure, {u"Error: "_s});
    row("dropped status", Call::Status, {{u"drop"_s, true}}, {}, CVErrorCodes::kTransportFailure,
        {});
    // The session start reaches the simulator but its answer is lost; the request count below
    // checks that the client does not send it again.
    row("session started, answer dropped", Call::SessionStart, {{u"dropAnswer"_s, true}}, {},
        CVErrorCodes::kTransportFailure, {u"Error: "_s});
    // A chunk size at the end of the 64-bit range is refused, not added up into a negative
    // length that reads on for ever; what came before it is not read.
    row("chunk of an impossible size", Call::Balance, {{u"hostileChunks"_s, true}}, {},
        CVErrorCodes::kTransportFailure, {});
    // Combined with the 300 ms transfer time-out set below, a stalled answer must end as
    // kTimedOut.
    row("stalled session start", Call::SessionStart, {{u"stall"_s, true}}, u"timeout"_s,
        CVErrorCodes::kTimedOut, {u"Error: "_s});
    row("stalled balance", Call::Balance, {{u"stall"_s, true}}, u"timeout"_s,
        CVErrorCodes::kTimedOut, {});
    // Connecting to a port that was just closed must give kConnectionRefused.
    row("refused session start", Call::SessionStart, none, u"refused"_s,
        CVErrorCodes::kConnectionRefused, {u"Error: "_s});
    row("refused own numbers", Call::OwnUriList, none, u"refused"_s,
        CVErrorCodes::kConnectionRefused, {});
    row("unknown host", Call::SessionStart, none, u"unknown-host"_s, CVErrorCodes::kHostNotFound,
        {u"Error: "_s});
    // With the CA certificate key removed, the simulator's certificate must lead to
    // kUntrustedCertificate.
    row("untrusted certificate", Call::SessionStart, none, u"untrusted"_s,
        CVErrorCodes::kUntrustedCertificate, {u"Error: "_s});
}

void ServiceClientTest::failures()
{
    QFETCH(int, call);
    QFETCH(QJsonObject, failure);
    QFETCH(QString, setup);
    QFETCH(qint64, code);
    QFETCH(QStringList, logLines);

    // The "method" key limits the switch to the request of the call under test.
    if (!failure.isEmpty()) {
        failure.insert(u"method"_s, methodOf(Call(call)));
        QVERIFY(m_sim.control({}, failure));
    }
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (setup == u"wrong-password") {
        QVERIFY(KeychainAccess::storePassword(u"wrong"_s, u"password"_s, u"calnivo Fax"_s));
    } else if (setup == u"refused") {
        // Listening on port 0 lets the system pick a free port; closing it at once leaves a port
        // nothing accepts on.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        // The value is host:port and the key is the XML-RPC host setting, so every request goes to
        // the closed port.
        defaults.setObject(u"127.0.0.1:%1"_s.arg(port),
                           QLatin1String(InstallationSettings::kXmlRpcHostKey));
    } else if (setup == u"unknown-host") {
        // A reserved name that never resolves.
        defaults.setObject(u"ormelind-no-such-host.invalid"_s,
                           QLatin1String(InstallationSettings::kXmlRpcHostKey));
    } else if (setup == u"untrusted") {
        defaults.removeObjectForKey(QLatin1String(InstallationSettings::kCaCertificateKey));
    } else if (setup == u"timeout") {
        CVRestConnection::setTransferTimeoutForTesting(std::chrono::milliseconds(300));
    }

    LogCapture log;
    Recorder recorder(&m_sequence);
    issue(makeClient(&recorder), Call(call));

    // Exactly one message: a failed session start must not go on to ask for a status.
    QTRY_COMPARE(recorder.messages.size(), 1);
    QCOMPARE(recorder.messages.at(0).name, u"didFailWithErrorCode"_s);
    QCOMPARE(recorder.messages.at(0).first, QVariant(code));
    // Failures come queued; a failed session start asks no status.
    QCOMPARE(m_sequence.events,
             (QStringList{u"reply"_s, u"after-reply"_s, u"didFailWithErrorCode"_s}));
    // After the client ends, no further message may arrive, which the next line checks again.
    QTRY_VERIFY(m_client.isNull());
    QCOMPARE(recorder.messages.size(), 1);
    // Each call reaches the service once at most, whatever became of its connection: the
    // service may have acted on it (a session start is a fax).
    const QJsonArray requests = m_sim.requests();
    // Prints the requests on failure, so a repeated request shows in the output.
    QVERIFY2(requests.size() <= 1, QJsonDocument(requests).toJson().constData());
    // Switch rows always reach the simulator, so exactly one request is logged. Setup rows such as
    // refused or unknown host may log none.
    if (!failure.isEmpty())
        QCOMPARE(requests.size(), 1);

    const QStringList lines = log.lines();
    // Each expected prefix must appear in order, with other lines allowed between them.
    QVERIFY(containsInOrder(lines, logLines));
    // An empty prefix list means the default log must be empty, which containsInOrder alone does
    // not check.
    if (logLines.isEmpty())
        QCOMPARE(lines, QStringList());
    verifyNoSecretLogged(lines);
}

void ServiceClientTest::redirectsAreNotFollowed_data()
{
    QTest::addColumn<int>("status");
    // The row names are the status codes themselves.
    for (const int status : {301, 302, 307, 308})
        QTest::addRow("%d", status) << status;
}

// The credentials and the document must never go to the host a redirect names: the 3xx
// itself is the failure.
void ServiceClientTest::redirectsAreNotFollowed()
{
    QFETCH(int, status);
    // A second port of the simulator; a request that followed the redirect would be logged with
    // this port.
    const quint16 elsewhere = m_sim.openListener();
    QVERIFY(elsewhere != 0);
    // The count key limits the redirect switch to one request.
    QVERIFY(m_sim.control({}, {{u"method"_s, methodOf(Call::SessionStart)},
                               {u"count"_s, 1},
                               {u"httpStatus"_s, status},
                               {u"location"_s, u"https://127.0.0.1:%1/RPC2"_s.arg(elsewhere)}}));

    Recorder recorder(&m_sequence);
    issue(makeClient(&recorder), Call::SessionStart);
    QTRY_COMPARE(recorder.messages.size(), 1);
    QCOMPARE(recorder.messages.at(0).name, u"didFailWithErrorCode"_s);
    // The redirect status itself is the reported code.
    QCOMPARE(recorder.messages.at(0).first, QVariant(qint64(status)));
    QTRY_VERIFY(m_client.isNull());

    const QJsonArray requests = m_sim.requests();
    QCOMPARE(requests.size(), 1);
    // The only logged request went to the simulator's main port.
    QCOMPARE(requests.at(0)[u"port"_s].toInt(), int(m_sim.port()));
}

void ServiceClientTest::partialDelegateGetsOnlyWhatItImplements()
{
    // Serves three clients in turn; each must end before the next starts, which the test checks by
    // waiting on m_client.
    BalanceOnly delegate;
    makeClient(&delegate)->balance();
    QTRY_COMPARE(delegate.balances.size(), 1);
    QTRY_VERIFY(m_client.isNull());

    // A failed balance reaches a delegate without the failure message as nothing at all.
    QVERIFY(m_sim.control({}, {{u"method"_s, u"rondexa.BalanceGet"_s}, {u"httpStatus"_s, 500}}));
    makeClient(&delegate)->balance();
    QTRY_VERIFY(m_client.isNull());
    // Still one: the failed request added nothing to the list.
    QCOMPARE(delegate.balances.size(), 1);

    // Without any delegate a session start still asks its first status, then the client ends.
    m_sim.reset();
    // The reset cleared the 500 switch and the request log, so the two requests counted below
    // belong to this client alone.
    makeClient(nullptr)->sendFaxFileData(kPdf, u"4930555000999"_s);
    QTRY_VERIFY(m_client.isNull());
    const QJsonArray requests = m_sim.requests();
    // Two requests: the session start, and the status that follows it even with no delegate to
    // tell.
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests.at(1).toObject().value(u"body"_s).toString().contains(
        u"rondexa.SessionStatusGet"_s));
}

void ServiceClientTest::queuedMessageGoesToTheCurrentDelegate_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("expected");
    QTest::newRow("balance") << int(Call::Balance) << u"didReceiveBalance"_s;
    QTest::newRow("own numbers") << int(Call::OwnUriList) << u"didReceiveOwnUriList"_s;
    // A status for an unknown session fails, which gives a queued failure message.
    QTest::newRow("failure") << int(Call::Status) << u"didFailWithErrorCode"_s;
}

void ServiceClientTest::queuedMessageGoesToTheCurrentDelegate()
{
    QFETCH(int, call);
    QFETCH(QString, expected);
    // Both recorders share one Sequence; only the second should end up with a message.
    Recorder first(&m_sequence);
    Recorder second(&m_sequence);
    CVRestConnection* client = makeClient(&first);
    // Between the reply's handling and the delivery of its queued message, the delegate
    // changes: the message goes to the delegate of the moment it runs.
    m_sequence.afterReply = [this, &second] {
        // Guarded because the client may already have ended by the time after-reply runs.
        if (m_client)
            m_client->setDelegate(&second);
    };
    issue(client, Call(call));
    QTRY_COMPARE(second.messages.size(), 1);
    QCOMPARE(second.messages.at(0).name, expected);
    // Nothing reached the first delegate, so the message was not delivered before the swap.
    QVERIFY(first.messages.isEmpty());
}

void ServiceClientTest::callsFromAnotherThread()
{
    Recorder recorder(&m_sequence);
    // Becomes null once the client made on the worker has been deleted.
    QPointer<CVRestConnection> madeElsewhere;
    CVRestConnection* madeHere = makeClient(&recorder);
    // Runs on a new thread. It calls a client made on the main thread, then creates and uses
    // another client there. Recorder's thread check means every message must still arrive on the
    // main thread.
    QThread* worker = QThread::create([&] {
        madeHere->ownUriList();
        auto* client = new CVRestConnection;
        client->setDelegate(&recorder);
        madeElsewhere = client;
        client->balance();
    });
    worker->start();
    // The worker only issues the calls and returns; the replies are then awaited on the main
    // thread's event loop.
    QVERIFY(worker->wait(10000));
    // QThread::create gives the thread object no parent, so it is deleted here after it has
    // finished.
    delete worker;
    QTRY_COMPARE(recorder.messages.size(), 2);
    QStringList names = recorder.names();
    names.sort();
    QCOMPARE(names, (QStringList{u"didReceiveBalance"_s, u"didReceiveOwnUriList"_s}));
    // The client made on the worker must also end by itself, although m_client does not track it.
    QTRY_VERIFY(madeElsewhere.isNull());
}

void ServiceClientTest::quietExitAfterNetworkUse()
{
    QProcess probe;
    // The probe binary is expected next to the test executable, and it reaches the simulator over
    // HTTPS with the simulator's CA file.
    probe.start(QCoreApplication::applicationDirPath() + u"/network_exit_probe"_s,
                {u"https://%1/RPC2"_s.arg(m_sim.host()), m_sim.caCertificatePath()});
    QVERIFY(probe.waitForFinished(60000));
    const QByteArray output = probe.readAllStandardError();
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit, output.constData());
    QVERIFY2(probe.exitCode() == 0, output.constData());
    // A QObject::connect warning on stderr at exit fails the test, even with exit code 0.
    QVERIFY2(!output.contains("QObject::connect"), output.constData());
}

namespace {

// A complete XML-RPC reply with one Currency member; the framing rows wrap it in different HTTP
// framings and compare the body byte for byte.
const QByteArray kBalanceBody =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>"
    "Currency</name><value>EUR</value></member></struct></value></param></params>"
    "</methodResponse>";

// The chunk-size field for data: its length in lowercase hexadecimal without a prefix, so 200
// bytes give "c8".
QByteArray hexLength(const QByteArray& data)
{
    return QByteArray::number(data.size(), 16);
}

// One exchange straight through the transport, without the client's reading of replies.
struct Exchange
{
    bool done = false;
    // The failure the post reports; None on success.
    CVHttpsPost::Failure failure = CVHttpsPost::Failure::None;
    // Starts at -1; a finished post reports 0 when no complete answer arrived.
    int status = -1;
    QByteArray body;
};

// Takes the request that a temporary client builds for a balance call, with the client's URL and
// headers, without sending it through the client.
QNetworkRequest balanceRequest()
{
    CVRestConnection client;
    return client.requestWithXMLRPCEncoder(XMLRPCEncoder(u"rondexa.BalanceGet"_s, {})).request;
}

} // namespace

// The answer's framing is read as RFC 9112 has it: anything unclear about where the answer
// ends is a failure, and an answer cut short is no answer (status 0, no body), whatever its
// status said.
void ServiceClientTest::framing_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>(
        "end"); // how the peer ends: "close", "abort" (no close_notify), "open"
    // Whether the transport must accept the answer; rows marked false must fail without a status
    // or body and without waiting for a time-out.
    QTest::addColumn<bool>("complete");

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray length = QByteArray::number(kBalanceBody.size());
    // The end of the head plus the body for a Content-Length framing; each row puts a status line
    // in front.
    const QByteArray withLength = "Content-Length: " + length + "\r\n\r\n" + kBalanceBody;
    const QByteArray chunked = "Transfer-Encoding: chunked\r\n\r\n";
    // One chunk holding the whole body, then the zero-size last chunk and an empty trailer.
    const QByteArray oneChunk = hexLength(kBalanceBody) + "\r\n" + kBalanceBody + "\r\n0\r\n\r\n";
    const auto row = [](const char* name, const QByteArray& answer, const char* end,
                        bool complete) {
        QTest::newRow(name) << answer << QString::fromLatin1(end) << complete;
    };

    row("Content-Length", ok + withLength, "close", true);
    // The bytes after the body must not be read into it; "open" keeps the connection up, so only
    // the length can end the body.
    row("Content-Length, more bytes after, left open", ok + withLength + "HTTP/1.1 200 OK\r\n",
        "open", true);
    // Accepted even without a reason phrase.
    row("HTTP/1.0, no reason phrase", "HTTP/1.0 200\r\n" + withLength, "close", true);
    row("one 100 Continue first", "HTTP/1.1 100 Continue\r\n\r\n" + ok + withLength, "open", true);
    // A list of equal values counts as one length.
    row("the same length listed twice",
        ok + "Content-Length: " + length + ", " + length + "\r\n\r\n" + kBalanceBody, "close",
        true);
    row("chunked", ok + chunked + oneChunk, "open", true);
    row("Chunked in capitals", ok + "Transfer-Encoding: Chunked\r\n\r\n" + oneChunk, "open", true);
    row("chunk extension and trailer",
        ok + chunked + hexLength(kBalanceBody) + " ;x=1\r\n" + kBalanceBody +
            "\r\n0\r\nX-Trailer: 1\r\n\r\n",
        "open", true);
    // With both headers present, the chunked framing wins and the length of 3 is ignored.
    row("chunked overrides Content-Length", ok + "Content-Length: 3\r\n" + chunked + oneChunk,
        "open", true);

    // Every row from here on must be recognised as unusable, and none may be waited out to a
    // time-out.
    row("Content-Length not a number", ok + "Content-Length: abc\r\n\r\n" + kBalanceBody, "close",
        false);
    row("Content-Length negative", ok + "Content-Length: -1\r\n\r\n" + kBalanceBody, "close",
        false);
    row("Content-Length with a sign", ok + "Content-Length: +" + length + "\r\n\r\n" + kBalanceBody,
        "close", false);
    row("Content-Length in hexadecimal", ok + "Content-Length: 0x10\r\n\r\n" + kBalanceBody,
        "close", false);
    row("Content-Length, a list of differing values",
        ok + "Content-Length: " + length + ", 5\r\n\r\n" + kBalanceBody, "open", false);
    row("Content-Length twice, differing", ok + "Content-Length: 5\r\n" + withLength, "open",
        false);
    row("Content-Length empty", ok + "Content-Length: \r\n\r\n" + kBalanceBody, "close", false);
    row("xchunked", ok + "Transfer-Encoding: xchunked\r\n\r\n" + oneChunk, "close", false);
    row("chunked, then gzip", ok + "Transfer-Encoding: chunked, gzip\r\n\r\n" + oneChunk, "close",
        false);
    row("gzip, then chunked", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + oneChunk, "close",
        false);
    // Each of these rows puts something before the chunk-size field, so the chunk-size line is no
    // longer plain hexadecimal.
    row("chunk size 0x", ok + chunked + "0x" + oneChunk, "open", false);
    row("chunk size with a plus", ok + chunked + "+" + oneChunk, "open", false);
    row("chunk size after a blank", ok + chunked + " " + oneChunk, "open", false);
    row("chunk size not hexadecimal", ok + chunked + "1g\r\n" + oneChunk, "open", false);
    row("no CRLF after chunk data",
        ok + chunked + hexLength(kBalanceBody) + "\r\n" + kBalanceBody + "XX0\r\n\r\n", "open",
        false);
    row("status with a sign", "HTTP/1.1 +200 OK\r\n" + withLength, "close", false);
    row("HTTP/1.9", "HTTP/1.9 200 OK\r\n" + withLength, "close", false);
    row("HTTP/2.0", "HTTP/2.0 200 OK\r\n" + withLength, "close", false);
    row("status of two digits", "HTTP/1.1 20 OK\r\n" + withLength, "close", false);
    row("status of four digits", "HTTP/1.1 2000 OK\r\n" + withLength, "close", false);
    row("no status line", "200 OK\r\n" + withLength, "close", false);
    // Fifty interim answers and no final one, on a connection left open; the post must fail before
    // the transfer time-out, not through it.
    row("100 Continue over and over", QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(50),
        "open", false);
    // 67108865 is one byte above 64 MiB, which is 67108864.
    row("announced above 64 MiB", ok + "Content-Length: 67108865\r\n\r\n" + kBalanceBody, "open",
        false);
    // Hexadecimal 4000001 is the same 67108865 as a chunk size.
    row("a chunk above 64 MiB", ok + chunked + "4000001\r\n" + kBalanceBody, "open", false);

    // Answers cut short.
    row("no length, TLS close", ok + "\r\n" + kBalanceBody, "close", false);
    // "abort" ends the TCP connection without a TLS close_notify.
    row("no length, TCP close only", ok + "\r\n" + kBalanceBody, "abort", false);
    // Ten bytes short of the announced body; chopped removes bytes from the end.
    row("Content-Length, cut short", ok + withLength.chopped(10), "close", false);
    row("Content-Length, cut short by TCP", ok + withLength.chopped(10), "abort", false);
    // chopped(5) removes only the "0\r\n\r\n" that ends the chunks.
    row("chunked, cut short", ok + chunked + oneChunk.chopped(5), "close", false);
    // chopped(7) also removes the CRLF after the chunk data, so only the data itself arrived.
    row("chunked, cut before the last chunk", ok + chunked + oneChunk.chopped(7), "abort", false);
    // An error status doesn't change the outcome: the status must still read 0.
    row("chunked 500, cut short",
        "HTTP/1.1 500 Internal Server Error\r\n" + chunked + oneChunk.chopped(5), "close", false);
    row("401 with a length, cut short", "HTTP/1.1 401 Unauthorized\r\n" + withLength.chopped(10),
        "close", false);
}

void ServiceClientTest::framing()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, end);
    QFETCH(bool, complete);

    // Replaces the whole HTTP answer with the row's bytes and ends the connection as the row says,
    // for one request.
    QVERIFY(m_sim.control(
        {}, {{u"rawAnswer"_s, QString::fromLatin1(answer)}, {u"end"_s, end}, {u"count"_s, 1}}));
    QNetworkRequest request = balanceRequest();
    // A 30 s transfer time-out, below the 40 s wait, so a framing the transport waited on would
    // show as TimedOut, which incomplete rows reject.
    request.setTransferTimeout(30000);
    CVHttpsPost* post = CVURLSession::post(request, "<methodCall/>");
    Exchange exchange;
    // Copies the results in the finished handler, then schedules the post's deletion. The lambda
    // holds exchange by reference, and the test waits for done before leaving.
    connect(post, &CVHttpsPost::finished, this, [post, &exchange] {
        exchange = {true, post->failure(), post->statusCode(), post->body()};
        post->deleteLater();
    });
    QTRY_VERIFY_WITH_TIMEOUT(exchange.done, 40000);
    if (complete) {
        QCOMPARE(exchange.failure, CVHttpsPost::Failure::None);
        QCOMPARE(exchange.status, 200);
        QCOMPARE(exchange.body, kBalanceBody);
    } else {
        // Recognised as what it is, not waited out.
        QVERIFY(exchange.failure != CVHttpsPost::Failure::None);
        QVERIFY(exchange.failure != CVHttpsPost::Failure::TimedOut);
        // Neither the head's status nor a part of the body stands for an answer.
        QCOMPARE(exchange.status, 0);
        QCOMPARE(exchange.body, QByteArray());
    }
}

// An answer that trickles in, a byte now and then, ends at the exchange deadline although it
// never stays silent for the transfer time-out.
void ServiceClientTest::exchangeEndsAtTheDeadline()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString key = QLatin1String(InstallationSettings::kExchangeDeadlineKey);
    defaults.setObject(5, key);
    // Removes the deadline key whenever the test leaves, including after a failed QCOMPARE.
    const auto restore = qScopeGuard([&defaults, key] { defaults.removeObjectForKey(key); });
    // Below the range: the shortest deadline there is.
    defaults.setObject(1, key);
    // Values are clamped to 5 through 1800 seconds: 1 reads as 5 and 1,000,000 reads as 1800.
    QCOMPARE(InstallationSettings::exchangeDeadlineSeconds(), 5);
    defaults.setObject(1'000'000, key);
    QCOMPARE(InstallationSettings::exchangeDeadlineSeconds(), 1800);
    // The 5-second deadline used by the exchange below.
    defaults.setObject(5, key);

    // The delay per byte is 50000 ms divided by the answer's length; a 250-byte answer would get
    // 200 ms per byte, about 50 s in all.
    const QByteArray answer =
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kBalanceBody.size()) +
        "\r\n\r\n" + kBalanceBody;
    // About 50 seconds for the whole answer; never a pause near the time-out.
    QVERIFY(m_sim.control({}, {{u"rawAnswer"_s, QString::fromLatin1(answer)},
                               {u"trickleMs"_s, 50'000 / answer.size()},
                               {u"count"_s, 1}}));
    QNetworkRequest request = balanceRequest();
    // A 20 s transfer time-out that the pauses between bytes never reach, which leaves the 5 s
    // deadline as the only way to end early.
    request.setTransferTimeout(20000);
    CVHttpsPost* post = CVURLSession::post(request, "<methodCall/>");
    Exchange exchange;
    connect(post, &CVHttpsPost::finished, this, [post, &exchange] {
        exchange = {true, post->failure(), post->statusCode(), post->body()};
        post->deleteLater();
    });
    // Waits up to 120 s, longer than the trickle, so a missed deadline shows as a finished
    // exchange with the wrong failure rather than as a test time-out.
    QTRY_VERIFY_WITH_TIMEOUT(exchange.done, 120000);
    // The deadline reports as TimedOut and, like other incomplete answers, with status 0.
    QCOMPARE(exchange.failure, CVHttpsPost::Failure::TimedOut);
    QCOMPARE(exchange.status, 0);
}

// During one send the default log holds no reply, header, cookie, identifier or credential;
// the debug category shows replies and identifiers, still without cookies or credentials.
void ServiceClientTest::logOfOneSend()
{
    // The reply to the session start, carrying the identifier that the debug log must show.
    const QByteArray body =
        "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>"
        "SessionID</name><value>sim-cookie-test-id</value></member></struct></value></param>"
        "</params></methodResponse>";
    // Adds a cookie that must never be logged and a header value with a bare CR that must not
    // split a log line.
    const QByteArray answer = "HTTP/1.1 200 OK\r\nSet-Cookie: session=cookie-value-7781\r\n"
                              "X-Note: a\rforged\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // count 1 applies this raw answer to the session start only.
    QVERIFY(m_sim.control({}, {{u"method"_s, u"rondexa.SessionInitiate"_s},
                               {u"rawAnswer"_s, QString::fromLatin1(answer)},
                               {u"count"_s, 1}}));
    // The stand-in knows no session it did not start.
    QVERIFY(m_sim.control(
        {}, {{u"method"_s, u"rondexa.SessionStatusGet"_s},
             {u"rawBody"_s, u"<?xml version=\"1.0\"?><methodResponse><params><param><value>"
                            u"<struct><member><name>SessionStatus</name><value>queued"
                            u"</value></member></struct></value></param></params>"
                            u"</methodResponse>"_s}}));

    // Static because the handler is a plain function pointer: the lambda can't capture, so it
    // reaches the list through static storage. It is cleared so every run starts empty.
    static QStringList debugLines;
    debugLines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& m) {
            // Keeps only messages of the service's logging category; this handler drops all others
            // while it is installed.
            if (QLatin1String(context.category) == QLatin1String("ormelind.service"))
                debugLines.append(m);
        });
    // Turns on debug output for that category only.
    QLoggingCategory::setFilterRules(u"ormelind.service.debug=true"_s);
    // Resets the filter rules and the previous handler even when a check fails.
    const auto restore = qScopeGuard([previous] {
        QLoggingCategory::setFilterRules({});
        qInstallMessageHandler(previous);
    });

    LogCapture log;
    Recorder recorder(&m_sequence);
    makeClient(&recorder)->sendFaxFileData(kPdf, u"+4930555000999"_s);
    QTRY_COMPARE(recorder.messages.size(), 2);
    QCOMPARE(recorder.messages.at(0).first.toString(), u"sim-cookie-test-id"_s);
    QTRY_VERIFY(m_client.isNull());

    QCOMPARE(log.lines(), QStringList());
    // Debug lines were captured, and at least one of them names the session identifier.
    QVERIFY(!debugLines.isEmpty());
    QVERIFY2(!debugLines.filter(u"sim-cookie-test-id"_s).isEmpty(),
             qPrintable(debugLines.join(u'\n')));
    const QString authorization = QString::fromLatin1(
        (FaxServiceSim::username() + u':' + FaxServiceSim::password()).toUtf8().toBase64());
    for (const QString& line : std::as_const(debugLines)) {
        QVERIFY2(!line.contains(u"cookie-value-7781"_s), qPrintable(line));
        QVERIFY2(!line.contains(FaxServiceSim::password()), qPrintable(line));
        QVERIFY2(!line.contains(authorization), qPrintable(line));
        // No line may span several, which the header with the bare CR would cause if it were
        // written out raw.
        QVERIFY2(!line.contains(u'\n') && !line.contains(u'\r'), qPrintable(line));
        // Whole replies must not be written into the debug log.
        QVERIFY2(!line.contains(u"<methodResponse"_s), qPrintable(line));
    }
}

// Creates a QCoreApplication without a GUI and runs the test slots.
QTEST_GUILESS_MAIN(ServiceClientTest)
#include "tst_service_client.moc"
