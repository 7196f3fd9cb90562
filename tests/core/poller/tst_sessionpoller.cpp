/*
 * Tests the session poller against a simulated fax service. Each test stores Connection records
 * linked to faxes, sets the reply the simulator gives for each session, then builds a poller and
 * lets the event loop run until the replies are handled. The tests expect the poller to ask only
 * transmissions that have a session ID and no reason yet. They expect a reply that ends a session
 * to write a reason, a finish date and a pending report into that session's open transmissions,
 * save, call the report delegate and emit transmissionClosed. init clears the store and resets the
 * simulator before each test.
 */
#include "core/report/VLFaxReportDelegate.h"
#include "core/send/CVFaxSessionStateQueue.h"
#include "core/service/CVHttpsPost.h"
#include "core/service/CVURLSession.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "support/FaxServiceSim.h"
#include "support/SessionStatusReplies.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Passed to each poller that must ask only once within a test; tests that need repeated asks pass
// 100ms instead, so this argument sets how soon a poller asks again.
constexpr auto kNoSecondUpdate = std::chrono::hours(1);

// Notes every status reply after the poller has recorded it: the note is queued behind the
// poller's own queued work.
class ObservedPoller : public CVFaxSessionStateQueue
{
public:
    using CVFaxSessionStateQueue::CVFaxSessionStateQueue;

    // The base runs first so the status is recorded before the append is queued; a QTRY wait on
    // handled therefore sees the stored result, not a half-finished one.
    void didReceiveSessionStatus(const QVariantMap& status, const QString& forID) override
    {
        CVFaxSessionStateQueue::didReceiveSessionStatus(status, forID);
        QMetaObject::invokeMethod(
            this, [this, forID] { handled.append(forID); }, Qt::QueuedConnection);
    }

    // Session IDs in the order their replies were handled; a duplicate entry shows a session was
    // asked more than once.
    QStringList handled;
};

// Keeps every render request and writes nothing, so a fax's reportPending flag stays set where the
// tests can see it.
struct ReportRecorder : VLFaxReportDelegate
{
    void renderPDFReport(const QString& html, Fax* fax) override
    {
        htmls.append(html);
        faxes.append(fax);
    }
    QStringList htmls;
    QList<Fax*> faxes;
};

// The one shared context that every test reads and writes through, which is why init must empty it
// before each test.
VLManagedObjectContext* context()
{
    return VLCoreDataController::sharedInstance()->managedObjectContext();
}

} // namespace

// The simulator lives for the whole run and is started once; each slot then gets an empty store
// and a reset simulator from init.
class TestSessionPoller : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void asksOnlyOpenTransmissions();
    void asksTheOldest500();
    void recordsEndedSessions_data();
    void recordsEndedSessions();
    void closesEveryTransmissionOfTheSession();
    void asksOpenSessionsAgain();
    void failedRequestChangesNothing_data();
    void failedRequestChangesNothing();
    void outlivedByItsRequests();

private:
    Connection* addTransmission(const QString& sessionID, const QString& reason = QString(),
                                const QDateTime& beginDate = QDateTime::currentDateTimeUtc());
    void fixSession(const QString& sessionID, const QString& status, qint64 statusCode);
    QStringList askedSessionIDs();

    FaxServiceSim m_sim;
};

// Starts the simulator once and gives the service client its credentials: the simulator's password
// goes into an in-memory keychain installed as the keychain store, and its user name into the
// defaults under "username".
void TestSessionPoller::initTestCase()
{
    QVERIFY(m_sim.start());
    auto keychain = std::make_shared<InMemoryKeychain>();
    keychain->storePassword(FaxServiceSim::password(),
                            QLatin1String(KeychainAccess::kPasswordAccount),
                            QLatin1String(KeychainAccess::kFaxService));
    KeychainAccess::setStore(keychain);
    UserDefaults::standardUserDefaults().setObject(FaxServiceSim::username(),
                                                   QStringLiteral("username"));
    QVERIFY(context());
}

// Runs before each test: resets the simulator, points the service at it, then deletes and saves
// away every Connection and Fax so that no transmission from an earlier test is polled.
void TestSessionPoller::init()
{
    m_sim.reset();
    m_sim.useForService();
    for (const char* entity : {Connection::kEntityName, Fax::kEntityName}) {
        // A null result means the fetch failed, and QVERIFY then ends the test early.
        const auto objects = context()->executeFetchRequest(VLFetchRequest(QLatin1String(entity)));
        QVERIFY(objects);
        for (VLManagedObject* object : *objects)
            context()->deleteObject(object);
    }
    QVERIFY(context()->save());
}

// Builds an unsaved one-page fax and a Connection tied to it, so callers must save before creating
// a poller. The fax date equals the begin date, and a null reason leaves the transmission open.
Connection* TestSessionPoller::addTransmission(const QString& sessionID, const QString& reason,
                                               const QDateTime& beginDate)
{
    auto* fax = context()->insertNewObject<Fax>();
    fax->setNumber(QStringLiteral("+4930555000999"));
    fax->setDate(beginDate);
    fax->setPages(1);
    auto* connection = context()->insertNewObject<Connection>();
    connection->setFax(fax);
    connection->setSessionID(sessionID);
    connection->setReason(reason);
    connection->setBeginDate(beginDate);
    connection->setPageRange(QStringLiteral("1"));
    return connection;
}

// Sets the status text and StatusCode the simulator answers for this session; a session never set
// here gets no answer, and its requests fail.
void TestSessionPoller::fixSession(const QString& sessionID, const QString& status,
                                   qint64 statusCode)
{
    QVERIFY(m_sim.control(QStringLiteral("session"), {{QStringLiteral("SessionID"), sessionID},
                                                      {QStringLiteral("status"), status},
                                                      {QStringLiteral("StatusCode"), statusCode}}));
}

// The identifiers of the status requests the stand-in has received, in arrival order.
QStringList TestSessionPoller::askedSessionIDs()
{
    // Captures the SessionID string of an XML-RPC request. A status request without it adds
    // "<unreadable>", so the list keeps one entry per request and any mismatch fails the
    // comparisons.
    static const QRegularExpression id(
        QStringLiteral("<name>SessionID</name><value><string>([^<]*)</string></value>"));
    QStringList ids;
    for (const QJsonValue& value : m_sim.requests()) {
        const QString body = value.toObject().value(QLatin1String("body")).toString();
        // Posts of other methods are skipped, so only status asks are counted.
        if (!body.contains(QLatin1String("rondexa.SessionStatusGet")))
            continue;
        const QRegularExpressionMatch match = id.match(body);
        ids.append(match.hasMatch() ? match.captured(1) : QStringLiteral("<unreadable>"));
    }
    return ids;
}

// Of four transmissions only one may be asked. A missing ID, an empty but non-null ID, or a reason
// already set each keep a transmission out. The closed one's session would answer failed 503, so
// its reason staying "0" shows it was neither asked nor changed.
void TestSessionPoller::asksOnlyOpenTransmissions()
{
    Connection* withoutID = addTransmission(QString());
    Connection* emptyID = addTransmission(QString(QLatin1String("")));
    Connection* closed = addTransmission(QStringLiteral("only-closed"), QStringLiteral("0"));
    Connection* open = addTransmission(QStringLiteral("only-open"));
    QVERIFY(context()->save());
    fixSession(QStringLiteral("only-closed"), QStringLiteral("failed"), 503);
    fixSession(QStringLiteral("only-open"), QStringLiteral("sending"), 200);

    ObservedPoller poller(kNoSecondUpdate);
    QTRY_COMPARE(poller.handled, QStringList{QStringLiteral("only-open")});
    // The request log is checked as well, because a request that fails may never reach handled.
    QCOMPARE(askedSessionIDs(), QStringList{QStringLiteral("only-open")});
    QVERIFY(withoutID->reason().isNull());
    QVERIFY(emptyID->reason().isNull());
    QCOMPARE(closed->reason(), QStringLiteral("0"));
    QVERIFY(open->reason().isNull());
}

void TestSessionPoller::asksTheOldest500()
{
    // Inserted in shuffled order, so only the sort by begin date can pick the right ones.
    const int total = CVFaxSessionStateQueue::kFetchLimit + 7;
    // Begin dates start a day back and rise one second per index. So old-0 is the oldest, and the
    // seven newest, old-kFetchLimit up to old-(kFetchLimit+6), must not be asked.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    QList<int> order(total);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    for (int i : order)
        addTransmission(QStringLiteral("old-%1").arg(i), QString(), start.addSecs(i));
    QVERIFY(context()->save());

    // No such sessions at the stand-in: every request fails, and nothing waits on the replies.
    ObservedPoller poller(kNoSecondUpdate);
    // Allows up to 60 s because kFetchLimit requests must all reach the simulator before the count
    // matches.
    QTRY_COMPARE_WITH_TIMEOUT(askedSessionIDs().size(), CVFaxSessionStateQueue::kFetchLimit, 60000);
    QSet<QString> expected;
    for (int i = 0; i < CVFaxSessionStateQueue::kFetchLimit; ++i)
        expected.insert(QStringLiteral("old-%1").arg(i));
    const QStringList asked = askedSessionIDs();
    // Compared as sets, so only which sessions were asked is checked, not the order of the asks.
    QCOMPARE(QSet<QString>(asked.begin(), asked.end()), expected);
}

// This function adds no columns, so the status, statusCode and reason columns come from
// addSessionEndingReplies, along with the rows that end a session.
void TestSessionPoller::recordsEndedSessions_data()
{
    addSessionEndingReplies();
    // Replies that leave the session running: no reason (null), no report.
    QTest::newRow("queued") << QStringLiteral("queued") << qint64(200) << QString();
    QTest::newRow("sending") << QStringLiteral("sending") << qint64(200) << QString();
    QTest::newRow("unknown status text") << QStringLiteral("paused") << qint64(200) << QString();
}

void TestSessionPoller::recordsEndedSessions()
{
    QFETCH(QString, status);
    QFETCH(qint64, statusCode);
    QFETCH(QString, reason);

    // The data tag gives each row its own session at the simulator, e.g. "outcome-queued" for the
    // queued row.
    const QString sessionID = QStringLiteral("outcome-") + QLatin1String(QTest::currentDataTag());
    Connection* connection = addTransmission(sessionID);
    QVERIFY(context()->save());
    fixSession(sessionID, status, statusCode);

    ReportRecorder reports;
    // Taken before the poller exists, so any finish date the poller writes must lie after it; the
    // check below allows one second back.
    const QDateTime before = QDateTime::currentDateTime();
    ObservedPoller poller(kNoSecondUpdate);
    // Registered so the spy can store the signal's Fax* argument.
    qRegisterMetaType<Fax*>();
    QSignalSpy closed(&poller, &CVFaxSessionStateQueue::transmissionClosed);
    // Set after construction; this relies on the reply being handled only once QTRY runs the event
    // loop.
    poller.setDelegate(&reports);
    QTRY_COMPARE(poller.handled, QStringList{sessionID});

    QCOMPARE(connection->reason(), reason);
    // No pending changes means the poller saved the context after writing the reason.
    QVERIFY(!context()->hasChanges()); // saved
    // A null expected reason marks a row that leaves the session running, so nothing about the
    // transmission may change.
    if (reason.isNull()) {
        QVERIFY(!connection->finishDate().isValid());
        QVERIFY(!connection->fax()->reportPending());
        QVERIFY(reports.faxes.isEmpty());
        QCOMPARE(closed.count(), 0);
    } else {
        // Closed as the send job closes one: with its end, and its report marked as due until
        // the report's writer has written it (this recorder writes nothing).
        QVERIFY(connection->finishDate() >= before.addSecs(-1));
        QVERIFY(connection->fax()->reportPending());
        QCOMPARE(reports.faxes, QList<Fax*>{connection->fax()});
        QVERIFY(!reports.htmls.first().isEmpty());
        QCOMPARE(closed.count(), 1);
        // The signal carries the closed fax first and the reason text second.
        QCOMPARE(closed.first().at(0).value<Fax*>(), connection->fax());
        QCOMPARE(closed.first().at(1).toString(), reason);
    }
}

// Three open transmissions, two of them in session "shared", so three replies are handled; the
// "shared" replies must close both of its open transmissions but leave "done" as it was.
void TestSessionPoller::closesEveryTransmissionOfTheSession()
{
    Connection* first = addTransmission(QStringLiteral("shared"));
    Connection* second = addTransmission(QStringLiteral("shared"));
    Connection* other = addTransmission(QStringLiteral("other"));
    // Of the same session, closed already (by the send job): it stays as it is, untold.
    Connection* done = addTransmission(QStringLiteral("shared"));
    done->setReason(QStringLiteral("0"));
    QVERIFY(context()->save());
    fixSession(QStringLiteral("shared"), QStringLiteral("failed"), 503);
    fixSession(QStringLiteral("other"), QStringLiteral("queued"), 200);

    ReportRecorder reports;
    ObservedPoller poller(kNoSecondUpdate);
    poller.setDelegate(&reports);
    // Both transmissions are asked for; each reply closes both.
    QTRY_COMPARE(poller.handled.size(), 3);
    // A failed session's reason is its StatusCode as text, here "503".
    QCOMPARE(first->reason(), QStringLiteral("503"));
    QCOMPARE(second->reason(), QStringLiteral("503"));
    QVERIFY(other->reason().isNull());
    QCOMPARE(done->reason(), QStringLiteral("0"));
    QVERIFY(!done->finishDate().isValid());
    // Compared as sets, so the number of reports per fax is not checked, only that the fax already
    // closed got none.
    QCOMPARE(QSet<Fax*>(reports.faxes.begin(), reports.faxes.end()),
             (QSet<Fax*>{first->fax(), second->fax()}));
}

// With a 100ms interval the poller asks again while the session stays queued. Once the simulator
// answers sent, the same transmission closes with reason "0" and a report.
void TestSessionPoller::asksOpenSessionsAgain()
{
    Connection* connection = addTransmission(QStringLiteral("again"));
    QVERIFY(context()->save());
    fixSession(QStringLiteral("again"), QStringLiteral("queued"), 200);

    ReportRecorder reports;
    ObservedPoller poller(100ms);
    poller.setDelegate(&reports);
    // Two or more handled replies show that a queued answer did not end the polling.
    QTRY_VERIFY(poller.handled.size() >= 2);
    QVERIFY(connection->reason().isNull());
    QVERIFY(reports.faxes.isEmpty());

    fixSession(QStringLiteral("again"), QStringLiteral("sent"), 200);
    // A sent session closes with reason "0", unlike a failed one, which takes its StatusCode.
    QTRY_COMPARE(connection->reason(), QStringLiteral("0"));
    QTRY_VERIFY(!reports.faxes.isEmpty());
}

// Each row is one control object for the simulator. It names the status method, how many of its
// requests to disturb, and one key for the kind of failure with its value.
void TestSessionPoller::failedRequestChangesNothing_data()
{
    QTest::addColumn<QJsonObject>("failure");

    // times builds the object; once is times with a count of 1.
    const auto times = [](int count, const char* key, const QJsonValue& value) {
        return QJsonObject{{QStringLiteral("method"), QStringLiteral("rondexa.SessionStatusGet")},
                           {QStringLiteral("count"), count},
                           {QLatin1String(key), value}};
    };
    const auto once = [times](const char* key, const QJsonValue& value) {
        return times(1, key, value);
    };
    QTest::newRow("HTTP 503") << once("httpStatus", 503);
    QTest::newRow("fault") << once(
        "fault", QJsonObject{{QStringLiteral("faultCode"), 4},
                             {QStringLiteral("faultString"), QStringLiteral("busy")}});
    QTest::newRow("not XML-RPC") << once("rawBody", QStringLiteral("<html>busy</html>"));
    QTest::newRow("empty body") << once("emptyBody", true);
    // Qt sends a request again once when a kept-alive connection closes unanswered; a single
    // drop could go unseen.
    QTest::newRow("dropped connection") << times(2, "drop", true);
    // A status that names no code cannot tell failure from success.
    QTest::newRow("status without StatusCode") << once(
        "rawBody", QStringLiteral("<?xml version=\"1.0\"?><methodResponse><params><param><value>"
                                  "<struct><member><name>SessionStatus</name><value><string>failed"
                                  "</string></value></member></struct></value></param></params>"
                                  "</methodResponse>"));
}

// The session is set as failed 486, then the next status requests fail in the way the row says.
// The poller must take each failure as no answer, ask again after 100ms and close the transmission
// only from a real reply.
void TestSessionPoller::failedRequestChangesNothing()
{
    QFETCH(QJsonObject, failure);

    Connection* connection = addTransmission(QStringLiteral("flaky"));
    QVERIFY(context()->save());
    fixSession(QStringLiteral("flaky"), QStringLiteral("failed"), 486);
    QVERIFY(m_sim.control(QString(), failure));

    ReportRecorder reports;
    ObservedPoller poller(100ms);
    poller.setDelegate(&reports);
    // Had the failed request closed the transmission, it would not have been asked again, and
    // its reason would not be the session's code.
    QTRY_COMPARE(connection->reason(), QStringLiteral("486"));
    // The count covers at least the disturbed ask and the answered one.
    QVERIFY(askedSessionIDs().count(QStringLiteral("flaky")) >= 2);
    QVERIFY(!reports.faxes.isEmpty());
}

// Deletes a poller while its status request is still out. That reply must then be handled with no
// report reaching the deleted poller's delegate, and a second poller must still close the
// transmission from its own reply.
void TestSessionPoller::outlivedByItsRequests()
{
    Connection* connection = addTransmission(QStringLiteral("outlived"));
    QVERIFY(context()->save());
    fixSession(QStringLiteral("outlived"), QStringLiteral("sent"), 200);

    // Counts finished posts from both pollers; the lambda holds this local by reference.
    int repliesHandled = 0;
    // The client handles a reply as its transport reports the end; the next turn has it done.
    const QMetaObject::Connection counting = QObject::connect(
        CVURLSession::posts(), &CVURLSessionPosts::postFinished, this, [&repliesHandled] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&repliesHandled] { ++repliesHandled; },
                Qt::QueuedConnection);
        });
    // Disconnects on return so that no later post reaches the lambda after repliesHandled is gone.
    const auto disconnect = qScopeGuard([counting] { QObject::disconnect(counting); });
    ReportRecorder early;
    // Created and deleted at once, so its status request is still in flight when it is destroyed.
    auto* gone = new CVFaxSessionStateQueue(kNoSecondUpdate);
    gone->setDelegate(&early);
    delete gone;
    ReportRecorder reports;
    ObservedPoller poller(kNoSecondUpdate);
    poller.setDelegate(&reports);

    // Once both replies have been handled, the reply asked by the first poller has been
    // handled after that poller had gone.
    QTRY_COMPARE(repliesHandled, 2);
    QTRY_COMPARE(poller.handled, QStringList{QStringLiteral("outlived")});
    QCOMPARE(connection->reason(), QStringLiteral("0"));
    // The deleted poller's delegate got nothing, even though its request was answered with sent.
    QVERIFY(early.faxes.isEmpty());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestSessionPoller)
#include "tst_sessionpoller.moc"
