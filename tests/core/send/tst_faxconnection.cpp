/*
 * Drives VLFaxConnection jobs against the FaxServiceSim service and checks what comes out of them:
 * delegate messages, Fax and Connection records, kept PDF copies and the request bodies the
 * service saw. Each test starts a job through startJob. That call makes the shared Recorder the
 * job's delegate and points the recorder at the job, so every message also snapshots what the job
 * held at that moment. Tests then wait with QTRY macros until the all-done message arrives. init
 * resets the sim, user defaults, password and stored faxes, and cleanup waits for the job and its
 * HTTPS posts to end. Timing-sensitive tests set the sim's step to 600000 ms, move sessions with
 * fixSession, and inject statuses or failure switches.
 */
#include "core/files/OBApplicationHelper.h"
#include "core/files/TableInBundle.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"
#include "core/send/VLFaxConnection.h"
#include "core/service/CVErrorCodes.h"
#include "core/service/CVHttpsPost.h"
#include "core/service/CVURLSession.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "platform/InstallationSettings.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "support/FaxServiceSim.h"
#include "support/FullDisk.h"
#include "support/SessionStatusReplies.h"
#include "support/TestDocuments.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Upper bound for every QTRY wait on a job's progress or on posts still in flight. A wait that
// runs past it fails the test.
constexpr int kJobTimeoutMs = 60000;

// Everything a delegate of the job receives, in the order it arrives.
struct Event
{
    // Progress comes from changedProgress, Report from renderPDFReport and AllDone from
    // sendingAllFaxCompleted. By C++ rules they number 0, 1 and 2, and twoRecipientsBothSent
    // prints these numbers.
    enum Kind
    {
        Progress,
        Report,
        AllDone
    };
    Kind kind = Progress;
    double progress = 0.0;
    // The VLFaxProgressState stored as an int. sequence() prints it as a number, so the tests'
    // patterns name states by their numeric values.
    int state = 0;
    // For a Report event this holds the report's HTML instead of a progress title.
    QString title;
    QString number;
    // On success the tests expect an invalid QVariant here. On failure it holds the code as a
    // qint64.
    QVariant reason;
    QString errorTitle;
    // A QPointer, so it reads null once the Fax object is deleted. Tests check it before
    // dereferencing.
    QPointer<Fax> fax;
    // What the job held when the message was delivered.
    QPointer<Fax> jobFax;
    QString jobDestination;
    QDateTime beginDate; // of the job's current transmission, when it has one
    // Snapshot of job->isTrafficTimerActive() at delivery. The tests require it to be false in
    // outcome messages.
    bool timerActive = false;
};

// The single delegate used by every test, held as m_recorder. It appends each callback as an Event
// in arrival order, and the query methods below read that list. onEvent lets a test act
// synchronously inside a callback, for example switching failures on or injecting statuses.
class Recorder : public VLFaxConnectionDelegate
{
public:
    void changedProgress(double progress, VLFaxProgressState state, const QString& title,
                         const QString& destinationNumber, const QVariant& errorReason,
                         const QString& errorReasonTitle, Fax* fax) override
    {
        Event event;
        event.progress = progress;
        event.state = state;
        event.title = title;
        event.number = destinationNumber;
        event.reason = errorReason;
        event.errorTitle = errorReasonTitle;
        event.fax = fax;
        // job is a QPointer, so the snapshot fields keep their defaults when no job is set or the
        // job is already gone. receiverValues, for instance, never sets it.
        if (job) {
            event.jobFax = job->currentFax();
            event.jobDestination = job->destinationNumber();
            event.timerActive = job->isTrafficTimerActive();
            // beginDate stays an invalid QDateTime while the job has no current connection.
            if (Connection* connection = job->currentConnection())
                event.beginDate = connection->beginDate();
        }
        add(event);
    }

    void renderPDFReport(const QString& html, Fax* fax) override
    {
        Event event;
        event.kind = Event::Report;
        event.title = html;
        event.fax = fax;
        add(event);
    }

    // Only the address is kept. The job deletes itself after this message, so completedBy is
    // compared by value and never dereferenced.
    void sendingAllFaxCompleted(VLFaxConnection* connection) override
    {
        Event event;
        event.kind = Event::AllDone;
        completedBy = connection;
        add(event);
    }

    // True only while the last recorded event is AllDone. Any later callback would make it false
    // again.
    [[nodiscard]] bool done() const
    {
        return !events.isEmpty() && events.constLast().kind == Event::AllDone;
    }
    // Keeps only sent and failed progress messages, in arrival order. The tests expect one such
    // message per recipient.
    [[nodiscard]] QList<Event> outcomes() const
    {
        QList<Event> result;
        for (const Event& event : events) {
            if (event.kind == Event::Progress &&
                (event.state == VLFaxProgressStateSent || event.state == VLFaxProgressStateFailed))
                result.append(event);
        }
        return result;
    }
    // Counts progress messages of one state for one destination, as passed to the job, e.g. "030
    // 2222222". Other recipients are left out.
    [[nodiscard]] int countFor(int state, const QString& number) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const Event& event) {
            return event.kind == Event::Progress && event.state == state && event.number == number;
        }));
    }
    // Counts progress messages of one state across all recipients and all faxes.
    [[nodiscard]] int count(int state) const
    {
        return int(std::count_if(events.begin(), events.end(), [state](const Event& event) {
            return event.kind == Event::Progress && event.state == state;
        }));
    }
    // The kinds and states in order, with runs of one progress state folded into one entry:
    // "0 1 report 2 done". A state 0 or 1 queued just before its transmission closed is
    // delivered after the report, which arrives synchronously; such late ones are left out.
    [[nodiscard]] QString sequence() const
    {
        QStringList parts;
        // Faxes whose report has already arrived. Later non-outcome progress messages for them are
        // the late ones the comment above leaves out.
        QList<const Fax*> reported;
        for (const Event& event : events) {
            if (event.kind == Event::Report)
                reported.append(event.fax.data());
            if (event.kind == Event::Progress && event.state != VLFaxProgressStateSent &&
                event.state != VLFaxProgressStateFailed && reported.contains(event.fax.data()))
                continue;
            QString part = event.kind == Event::Report    ? QStringLiteral("report")
                           : event.kind == Event::AllDone ? QStringLiteral("done")
                                                          : QString::number(event.state);
            // Equal progress parts in a row fold into one entry, while reports and done are always
            // appended. For example, progress states 5, 5, 3, 5 give "5 3 5".
            if (parts.isEmpty() || parts.constLast() != part || event.kind != Event::Progress)
                parts.append(part);
        }
        return parts.join(QLatin1Char(' '));
    }

    // A QPointer, so it turns null once the job deletes itself. cleanup and several tests wait for
    // that.
    QPointer<VLFaxConnection> job;
    QList<Event> events;
    VLFaxConnection* completedBy = nullptr;
    // Runs after the event is appended, so count() called inside it already includes the current
    // event. Tests therefore test for == 1 to act on the first "sending" only.
    std::function<void(const Event&)> onEvent;

private:
    void add(const Event& event)
    {
        events.append(event);
        if (onEvent)
            onEvent(event);
    }
};

// A PDF of `pages` pages with a black bar on each.
QByteArray makePdf(int pages)
{
    // Pages are 595 × 842 points. Each page's bar sits 40 points lower than the previous page's,
    // so the pages differ.
    return TestDocuments::makePdf(
        QList<QSizeF>(pages, QSizeF(595, 842)), [](QPainter& painter, const QSizeF&, int page) {
            painter.fillRect(QRectF(50, 50 + 40 * page, 300, 30), Qt::black);
        });
}

VLManagedObjectContext* context()
{
    // Every fetch, delete and save in the tests goes through this one shared context.
    return VLCoreDataController::sharedInstance()->managedObjectContext();
}

template<class T> QList<T*> fetchAll()
{
    // Fetches by the entity's kEntityName. When the fetch yields no value, the result is an empty
    // list rather than an error.
    return context()
        ->fetchObjects<T>(VLFetchRequest(QLatin1String(T::kEntityName)))
        .value_or(QList<T*>());
}

QString copyPath(const Fax* fax)
{
    // Path of the kept copy of a sent PDF, built from the name stored in fax->file().
    return VLFaxFileManager::filePathForTemporarySendFaxFile(fax->file());
}

QJsonObject json(const QString& text)
{
    // Text that does not parse, or that is not a JSON object, gives an empty object.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Adds one switch, or each switch of a JSON array, to the stand-in.
bool addSwitches(FaxServiceSim& sim, const QString& text)
{
    // A single object is sent as one switch. For an array, the loop stops at the first switch the
    // sim rejects, and switches sent before it stay in place.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return sim.control(QString(), document.object());
    for (const QJsonValue& value : document.array()) {
        if (!sim.control(QString(), value.toObject()))
            return false;
    }
    return true;
}

} // namespace

// The private slots run as Qt Test cases. startJob, requestedMethods and fixSession are the
// helpers they share, together with one sim, one recorder and one prebuilt PDF.
class TestFaxConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void receiverValues_data();
    void receiverValues();
    void oneRecipientSent();
    void twoRecipientsBothSent();
    void recordsAndCopies();
    void sameNumberWithinOneSecondKeepsOwnFiles();
    void closesAsFailed_data();
    void closesAsFailed();
    void recordsEndedSessions_data();
    void recordsEndedSessions();
    void statusWithoutAnswerKeepsPolling();
    void unknownStatusKeepsSessionRunning();
    void lateRepliesAreIgnored();
    void lateFailureLeavesNextRecipientAlone();
    void beginDateFollowsLastState();
    void eventLoopInReportLetsNoLateStatusIn();
    void defaultStatusInterval();
    void closesWithoutSending_data();
    void closesWithoutSending();
    void nationalNumbersDialledInTheLinesCountry_data();
    void nationalNumbersDialledInTheLinesCountry();
    void sessionStartReachesTheServiceOnce();
    void sentButNotRecordedIsToldSo();
    void waitingRenderingsLeaveTheGlobalPoolFree();

private:
    VLFaxConnection* startJob(const QByteArray& pdf, const QVariantList& recipients);
    [[nodiscard]] QStringList requestedMethods();
    void fixSession(const QString& sessionID, const QString& status);

    // Started once in initTestCase and reset before each test in init.
    FaxServiceSim m_sim;
    Recorder m_recorder;
    // A one-page PDF built once and reused by most tests.
    QByteArray m_onePage;
};

void TestFaxConnection::initTestCase()
{
    // Points QStandardPaths at test locations, so the copies, records and settings the tests write
    // stay out of the user's folders.
    QStandardPaths::setTestModeEnabled(true);
    // German default locale. With no line stored, typed national numbers such as "030 1234567" are
    // expected as "+49301234567", and file names are formatted in this locale.
    // nationalNumbersDialledInTheLinesCountry changes it and restores it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The in-memory store receives the password that init stores.
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    QVERIFY(m_sim.start());
    // Fails the whole run at once if the store could not be opened.
    QVERIFY(context());
    m_onePage = makePdf(1);
}

void TestFaxConnection::init()
{
    // Tests count requests and depend on switches from earlier tests being gone, so the sim starts
    // each test afresh.
    m_sim.reset();
    m_sim.useForService();
    // Default pace of 150 ms for sessions. Tests that move sessions by hand raise it to 600000 ms.
    QVERIFY(m_sim.control(QStringLiteral("step"), json(QStringLiteral(R"({"stepMs": 150})"))));
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // setObject takes the value first and the key second. The SIP domain stored on the next line
    // appears as "@sip.test" in the request bodies that recordsAndCopies checks.
    defaults.setObject(FaxServiceSim::username(), QStringLiteral("username"));
    defaults.setObject(QStringLiteral("sip.test"),
                       QLatin1String(InstallationSettings::kSipDomainKey));
    // Without these keys a fax's line and fileURL stay null, as oneRecipientSent checks.
    // recordsAndCopies and nationalNumbersDialledInTheLinesCountry set them again.
    defaults.removeObjectForKey(QStringLiteral("localUri"));
    defaults.removeObjectForKey(QStringLiteral("faxReportSavePathData"));
    QVERIFY(KeychainAccess::storePassword(FaxServiceSim::password(), QStringLiteral("password"),
                                          QStringLiteral("calnivo Fax")));
    // Removes every Fax, so that fetchAll<Fax>() in a test sees only the faxes that test created.
    for (VLManagedObject* fax : fetchAll<Fax>())
        context()->deleteObject(fax);
    QVERIFY(context()->save());
    // The recorder's job pointer is not cleared: it is a QPointer and is already null once the
    // previous job deleted itself.
    m_recorder.events.clear();
    m_recorder.onEvent = nullptr;
    m_recorder.completedBy = nullptr;
}

void TestFaxConnection::cleanup()
{
    // A job is gone once its all-done message has been delivered.
    if (m_recorder.job)
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder.job.isNull(), kJobTimeoutMs);
    // Status requests of closed sessions may still be in flight: let them end, so they neither
    // meet the next test's failure switches nor outlive the application.
    QTRY_VERIFY_WITH_TIMEOUT(CVURLSession::posts()->findChildren<CVHttpsPost*>().isEmpty(),
                             kJobTimeoutMs);
    // Three rounds of posted events and deferred deletes, because a deleteLater handled in one
    // round can post further events or deletions.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

VLFaxConnection* TestFaxConnection::startJob(const QByteArray& pdf, const QVariantList& recipients)
{
    // Allocated with new and never deleted here: the job is gone once its all-done message has
    // been delivered.
    auto* job = new VLFaxConnection;
    // Polls the status every 20 ms instead of the 4000 ms default that defaultStatusInterval
    // checks.
    job->setTrafficInterval(20ms);
    job->setDelegate(&m_recorder);
    // The cover subject is recorded as each fax's subject, as recordsAndCopies checks.
    job->setCoverSubject(QStringLiteral("Offer"));
    // Set before sending starts, so the first callback can already snapshot the job.
    m_recorder.job = job;
    job->startSendingFaxForPDFData(pdf, recipients);
    return job;
}

QStringList TestFaxConnection::requestedMethods()
{
    // Takes the text of the <methodName> element from each recorded request body, in request
    // order. A body without one adds an empty string, which still counts in size().
    static const QRegularExpression name(QStringLiteral("<methodName>([^<]*)</methodName>"));
    QStringList methods;
    for (const QJsonValue& value : m_sim.requests())
        methods.append(
            name.match(value.toObject().value(QLatin1String("body")).toString()).captured(1));
    return methods;
}

void TestFaxConnection::fixSession(const QString& sessionID, const QString& status)
{
    // From now on the sim reports this status with StatusCode 200 for the session, until the test
    // changes it again.
    QVERIFY(m_sim.control(QStringLiteral("session"), {{QStringLiteral("SessionID"), sessionID},
                                                      {QStringLiteral("status"), status},
                                                      {QStringLiteral("StatusCode"), 200}}));
}

void TestFaxConnection::receiverValues_data()
{
    QTest::addColumn<QVariant>("token");
    QTest::addColumn<QString>("phoneNumber");
    QTest::addColumn<QString>("recordID");

    // Builds an address-book entry. ABRecordID is present but ignored: the record ID comes from
    // uniqueID.
    const auto entry = [](const QVariant& uniqueID) {
        return QVariant(QVariantMap{{"unifiedPhoneNumber", "0301234567"},
                                    {"uniqueID", uniqueID},
                                    {"ABRecordID", "ignored"}});
    };
    // A typed string is both the phone number and nothing else, so the record ID is empty.
    QTest::newRow("typed") << QVariant("030 1234567") << "030 1234567"
                           << "";
    QTest::newRow("entry, text id") << entry("123") << "0301234567"
                                    << "123";
    // Leading spaces are skipped and digits are read up to the first non-digit, so " 42abc" gives
    // "42".
    QTest::newRow("entry, id with trailing text") << entry(" 42abc") << "0301234567"
                                                  << "42";
    QTest::newRow("entry, negative id") << entry("-7") << "0301234567"
                                        << "-7";
    // An ID without digits, like a missing ID two rows below, gives "0".
    QTest::newRow("entry, id without digits") << entry("abc") << "0301234567"
                                              << "0";
    // An integer ID keeps all its digits, even beyond 32 bits.
    QTest::newRow("entry, integer id") << entry(qint64(9876543210)) << "0301234567"
                                       << "9876543210";
    QTest::newRow("entry, no id") << entry(QVariant()) << "0301234567"
                                  << "0";
    // A value that is neither a string nor a map gives empty strings for both.
    QTest::newRow("other object") << QVariant(42) << ""
                                  << "";
}

void TestFaxConnection::receiverValues()
{
    QFETCH(QVariant, token);
    QFETCH(QString, phoneNumber);
    QFETCH(QString, recordID);

    VLFaxConnection job;
    // A second token is given, but only the first, the current receiver, is checked.
    job.setReceiverNumbers({token, QVariant("second")});
    QCOMPARE(job.currentReceiverPhoneNumber(), phoneNumber);
    QCOMPARE(job.currentReceiverABRecordID(), recordID);
    // Empty results are empty strings, never null QStrings.
    QVERIFY(!job.currentReceiverPhoneNumber().isNull());
    QVERIFY(!job.currentReceiverABRecordID().isNull());
}

void TestFaxConnection::oneRecipientSent()
{
    // The session moves only when the test says, once the job has seen each state.
    QVERIFY(m_sim.control(QStringLiteral("step"), json(QStringLiteral(R"({"stepMs": 600000})"))));
    QPointer<VLFaxConnection> job = startJob(m_onePage, {QVariant("030 1234567")});
    // The address is kept because the job deletes itself, and completedBy is later compared with
    // it.
    const VLFaxConnection* const jobAddress = job.data();
    // Starting delivers nothing synchronously; every message comes later from the event loop.
    QVERIFY(m_recorder.events.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.count(VLFaxProgressStateQueued) >= 1, kJobTimeoutMs);
    fixSession(job->sessionID(), QStringLiteral("sending"));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.count(VLFaxProgressStateSending) >= 1, kJobTimeoutMs);
    fixSession(job->sessionID(), QStringLiteral("sent"));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);

    // Replies to requests in flight together may arrive out of order, so a "queued" can
    // follow a "sending".
    const QString sequence = m_recorder.sequence();
    // Queued first, any mix of early states, a last "sending", then report, sent and done in that
    // order.
    QVERIFY2(QRegularExpression(QStringLiteral("^0 ([01] )*1 report 2 done$"))
                 .match(sequence)
                 .hasMatch(),
             qPrintable(sequence));
    const QList<Fax*> faxes = fetchAll<Fax>();
    QCOMPARE(faxes.size(), 1);
    Fax* fax = faxes.constFirst();
    // Every message except all-done names the single fax that was created.
    for (const Event& event : std::as_const(m_recorder.events)) {
        if (event.kind == Event::AllDone)
            continue;
        QCOMPARE(event.fax.data(), fax);
        if (event.kind == Event::Report)
            continue;
        QCOMPARE(event.number, QStringLiteral("030 1234567"));
        QCOMPARE(event.errorTitle, QString());
        QVERIFY(!event.reason.isValid());
        switch (event.state) {
        case VLFaxProgressStateQueued:
            QCOMPARE(event.progress, 1.0);
            QCOMPARE(event.title, TableInBundle::coreLocalizedString("fax_trasmit_queued"));
            break;
        case VLFaxProgressStateSending:
            QCOMPARE(event.progress, 1.0);
            QCOMPARE(event.title, TableInBundle::coreLocalizedString("fax_trasmit_data"));
            break;
        case VLFaxProgressStateSent:
            QCOMPARE(event.progress, 1.0); // the status's "progress"
            QCOMPARE(event.title, TableInBundle::coreLocalizedString("fax_succeeded"));
            QVERIFY(!event.timerActive);
            break;
        default:
            QFAIL("unexpected state");
        }
    }
    // The all-done message names this job by address.
    QVERIFY(m_recorder.completedBy == jobAddress);

    const QList<Connection*> connections = fax->connections();
    QCOMPARE(connections.size(), 1);
    Connection* connection = connections.constFirst();
    // "0" is the reason recorded for a sent fax.
    QCOMPARE(connection->reason(), QStringLiteral("0"));
    // The "sim-" prefix shows the session ID came from the sim's answer.
    QVERIFY(connection->sessionID().startsWith(QLatin1String("sim-")));
    QVERIFY(connection->finishDate().isValid());
    QVERIFY(connection->beginDate() <= connection->finishDate());
    // Saved with the outcome; the recorder writes no report file, so it stays due.
    QVERIFY(fax->reportPending());
    // A one-page fax records page range "1". recordsAndCopies sees "1-3" for three pages.
    QCOMPARE(connection->pageRange(), QStringLiteral("1"));
    QCOMPARE(connection->pages(), std::optional<qint32>(1));
    QCOMPARE(fax->pages(), std::optional<qint32>(1));
    // Neither "localUri" nor "faxReportSavePathData" is set.
    QVERIFY(fax->line().isNull());
    QVERIFY(fax->fileURL().isNull());
    // The job, and with it its status timer, is gone once all-done has been delivered.
    QTRY_VERIFY(job.isNull());
}

void TestFaxConnection::twoRecipientsBothSent()
{
    startJob(m_onePage, {QVariant("030 1111111"), QVariant("030 2222222")});
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);

    const QList<Event> outcomes = m_recorder.outcomes();
    QCOMPARE(outcomes.size(), 2);
    QCOMPARE(m_recorder.events.constLast().kind, Event::AllDone);
    // The message just before all-done is the second recipient's "sent".
    QCOMPARE(m_recorder.events.at(m_recorder.events.size() - 2).state, VLFaxProgressStateSent);

    const Event& first = outcomes.at(0);
    QCOMPARE(first.state, VLFaxProgressStateSent);
    QCOMPARE(first.number, QStringLiteral("030 1111111"));
    QCOMPARE(first.fax->number(), QStringLiteral("+49301111111"));
    // The second recipient had been started when the first outcome was delivered.
    QCOMPARE(first.jobDestination, QStringLiteral("030 2222222"));
    QVERIFY(first.jobFax);
    // The second recipient got a Fax of its own.
    QVERIFY(first.jobFax != first.fax);

    const Event& second = outcomes.at(1);
    QCOMPARE(second.state, VLFaxProgressStateSent);
    QCOMPARE(second.number, QStringLiteral("030 2222222"));
    // The fax the job held during the first outcome is the one the second outcome reports.
    QCOMPARE(second.fax.data(), first.jobFax.data());

    // Each recipient: its progress, its report, then its outcome.
    QStringList order;
    for (const Event& event : std::as_const(m_recorder.events)) {
        if (event.kind == Event::Report || event.state == VLFaxProgressStateSent)
            order.append(QStringLiteral("%1 %2").arg(event.kind).arg(event.fax->number()));
    }
    QCOMPARE(order,
             QStringList({"1 +49301111111", "0 +49301111111", "1 +49302222222", "0 +49302222222"}));
    for (const Fax* fax : {first.fax.data(), second.fax.data()})
        QCOMPARE(fax->connections().constFirst()->reason(), QStringLiteral("0"));
}

void TestFaxConnection::recordsAndCopies()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Stored as the line, which every fax then records.
    defaults.setObject(QStringLiteral("+4930555000100"), QStringLiteral("localUri"));
    const QByteArray bookmark("bookmark-of-the-report-folder");
    // The bookmark bytes reach fax->fileURL() unchanged.
    defaults.setObject(bookmark, QStringLiteral("faxReportSavePathData"));

    const QVariantMap entry{{"unifiedPhoneNumber", "0401234567"}, {"uniqueID", "123"}};
    // The second recipient is an address-book entry, so its uniqueID "123" becomes the fax's
    // contact. The typed first number gives an empty contact.
    VLFaxConnection* job = startJob(makePdf(3), {QVariant("0301234567"), entry});
    // Called after sending started: the first recipient keeps algorithm 0 and only the second
    // records 1.
    job->setDocumentType(1);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);

    QList<Fax*> faxes = fetchAll<Fax>();
    QCOMPARE(faxes.size(), 2);
    // Sorting by number puts "+49301234567" before "+49401234567", which is also the send order.
    // This lets index i match both lists and the initiate bodies.
    std::sort(faxes.begin(), faxes.end(),
              [](const Fax* a, const Fax* b) { return a->number() < b->number(); });
    const QStringList numbers{"+49301234567", "+49401234567"};
    const QStringList contacts{"", "123"};
    QStringList initiates;
    for (const QJsonValue& value : m_sim.requests()) {
        const QString body = value.toObject().value(QLatin1String("body")).toString();
        // Keeps the session-start request bodies in the order they were sent.
        if (body.contains(QLatin1String("rondexa.SessionInitiate")))
            initiates.append(body);
    }
    QCOMPARE(initiates.size(), 2);

    for (int i = 0; i < 2; ++i) {
        const Fax* fax = faxes.at(i);
        QCOMPARE(fax->number(), numbers.at(i));
        QCOMPARE(fax->contact(), contacts.at(i));
        QCOMPARE(fax->line(), QStringLiteral("+4930555000100"));
        QCOMPARE(fax->fileURL(), bookmark);
        QCOMPARE(fax->subject(), QStringLiteral("Offer"));
        QCOMPARE(fax->coverSheet(), std::optional<bool>(false));
        QCOMPARE(fax->pages(), std::optional<qint32>(3));
        // The first recipient was started before the type changed.
        QCOMPARE(fax->algorithm(), std::optional<qint64>(i == 0 ? 0 : 1));

        // The expected name is the fax's date in the default locale as yyyy-MM-dd_HH-mm-ss, then
        // '-', the E.164 number and ".pdf".
        const QString expectedName =
            QLocale().toString(fax->date(), QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
            QLatin1Char('-') + numbers.at(i) + QStringLiteral(".pdf");
        QCOMPARE(fax->file(), expectedName);
        QCOMPARE(QFileInfo(copyPath(fax)).absolutePath(),
                 QDir(OBApplicationHelper::applicationSupportFolder()).absolutePath());
        QFile copy(copyPath(fax));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        const QByteArray bytes = copy.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // What was sent is the kept copy, to the number without its "+".
        const QString sent = initiates.at(i);
        // The base64 of the kept copy appears in the request body, so the copy is exactly what was
        // sent.
        QVERIFY(sent.contains(QString::fromLatin1(bytes.toBase64())));
        QVERIFY(sent.contains(QStringLiteral("sip:%1@sip.test").arg(numbers.at(i).mid(1))));

        const QList<Connection*> connections = fax->connections();
        QCOMPARE(connections.size(), 1);
        QCOMPARE(connections.constFirst()->pageRange(), QStringLiteral("1-3"));
        QCOMPARE(connections.constFirst()->pages(), std::optional<qint32>(3));
    }
    QVERIFY(faxes.at(0)->file() != faxes.at(1)->file());
}

void TestFaxConnection::sameNumberWithinOneSecondKeepsOwnFiles()
{
    // Earlier faxes to the number, one for each second of the next two minutes: whatever second
    // this send falls into, a fax of that second and number exists already.
    const QString number = QStringLiteral("+49301111111");
    const QDateTime start = QDateTime::currentDateTime();
    QStringList earlier;
    // 120 names, one for each second from now on, cover whatever second this job's files are named
    // in.
    for (int second = 0; second < 120; ++second) {
        const QString name =
            QLocale().toString(start.addSecs(second), QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
            QLatin1Char('-') + number + QStringLiteral(".pdf");
        QVERIFY(VLFaxFileManager::writeFileAtomically(
            VLFaxFileManager::filePathForTemporarySendFaxFile(name), "an earlier fax"));
        earlier.append(name);
    }

    // The same number twice, so both faxes of this job can also fall into one second.
    startJob(m_onePage, {QVariant("030 1111111"), QVariant("030 1111111")});
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);

    const QList<Fax*> faxes = fetchAll<Fax>();
    QCOMPARE(faxes.size(), 2);
    QVERIFY(faxes.at(0)->file() != faxes.at(1)->file());
    for (const Fax* fax : faxes) {
        // Neither fax took a name that already existed.
        QVERIFY2(!earlier.contains(fax->file()), qPrintable(fax->file()));
        QFile copy(copyPath(fax));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(copy.readAll().startsWith("%PDF-"));
    }
    // The earlier files are left intact and are then removed, so they do not linger after the
    // test.
    for (const QString& name : std::as_const(earlier)) {
        QFile copy(VLFaxFileManager::filePathForTemporarySendFaxFile(name));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("an earlier fax"));
        copy.remove();
    }
}

void TestFaxConnection::closesAsFailed_data()
{
    // A switch in JSON, either one object or an array of objects.
    QTest::addColumn<QString>("failure");
    // When true, the failure is switched on only after the first "sending" has been delivered.
    QTest::addColumn<bool>("afterFirstSending");
    // The expected reason, compared both with the message and with the recorded connection.
    QTest::addColumn<qint64>("code");
    // Whether the failed connection recorded a session ID.
    QTest::addColumn<bool>("sessionStarted");

    const QString status = QStringLiteral(R"({"method": "rondexa.SessionStatusGet", %1})");
    const QString start = QStringLiteral(R"({"method": "rondexa.SessionInitiate", %1})");
    // An object with no "method" key, applied as given.
    QTest::newRow("status failed with code 200")
        << R"({"sessionOutcome": "failed"})" << false << qint64(200) << true;
    QTest::newRow("status code 401")
        << status.arg(R"("statusCode": 401)") << false << qint64(401) << true;
    // "count": 1 limits the switch to one reply, so the second recipient's session is not hit.
    QTest::newRow("status code 503 while sending")
        << status.arg(R"("statusCode": 503, "count": 1)") << true << qint64(503) << true;
    // Two switches: the 503 comes first, and the outcome still records 503 although the other
    // switch says "sent".
    QTest::newRow("status sent with code 503")
        << QStringLiteral("[%1, %2]")
               .arg(status.arg(R"("statusCode": 503)"), status.arg(R"("status": "sent")"))
        << false << qint64(503) << true;
    QTest::newRow("status request HTTP 500")
        << status.arg(R"("httpStatus": 500)") << false << qint64(500) << true;
    // A fault with code 200 and an unreadable reply both expect the reason -1 given here.
    QTest::newRow("status request fault 200 (failure message 200)")
        << status.arg(R"("fault": {"faultCode": 200, "faultString": "odd"})") << false << qint64(-1)
        << true;
    QTest::newRow("status reply without a value")
        << status.arg(R"("rawBody": "no xml")") << false << qint64(-1) << true;
    QTest::newRow("session start HTTP 401")
        << start.arg(R"("httpStatus": 401)") << false << qint64(401) << false;
    QTest::newRow("session start fault")
        << start.arg(R"("fault": {"faultCode": 4, "faultString": "busy"})") << false << qint64(4)
        << false;
    // A dropped session start expects -2 and no session ID.
    QTest::newRow("session start without answer")
        << start.arg(R"("drop": true)") << false << qint64(-2) << false;
}

void TestFaxConnection::closesAsFailed()
{
    QFETCH(QString, failure);
    QFETCH(bool, afterFirstSending);
    QFETCH(qint64, code);
    QFETCH(bool, sessionStarted);

    if (afterFirstSending) {
        // Runs inside the first "sending" callback. count() already includes that message, so == 1
        // fires only once.
        m_recorder.onEvent = [this, failure](const Event& event) {
            if (event.kind == Event::Progress && event.state == VLFaxProgressStateSending &&
                m_recorder.count(VLFaxProgressStateSending) == 1)
                QVERIFY(addSwitches(m_sim, failure));
        };
        // The first session stays "sending" until the failure has closed it.
        QVERIFY(
            m_sim.control(QStringLiteral("step"), json(QStringLiteral(R"({"stepMs": 600000})"))));
    } else {
        // Switched on before the job starts, so the first recipient's requests meet it.
        QVERIFY(addSwitches(m_sim, failure));
    }
    // The first recipient fails; the second one is started anyway and gets its own outcome.
    QPointer<VLFaxConnection> job =
        startJob(m_onePage, {QVariant("030 1234567"), QVariant("030 7654321")});
    if (afterFirstSending) {
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder.count(VLFaxProgressStateQueued) >= 1, kJobTimeoutMs);
        // Moves the first session to "sending", which makes onEvent switch the failure on.
        fixSession(job->sessionID(), QStringLiteral("sending"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.outcomes().size() >= 1, kJobTimeoutMs);
    // After the first outcome, step 0 lets the second session end without help.
    if (afterFirstSending)
        QVERIFY(m_sim.control(QStringLiteral("step"), json(QStringLiteral(R"({"stepMs": 0})"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);

    const Event outcome = m_recorder.outcomes().constFirst();
    QCOMPARE(outcome.state, VLFaxProgressStateFailed);
    QCOMPARE(outcome.progress, 0.0);
    QCOMPARE(outcome.title, TableInBundle::coreLocalizedString("fax_failed"));
    QCOMPARE(outcome.number, QStringLiteral("030 1234567"));
    // The closing stopped the first session's timer; the second session has not started yet.
    QVERIFY(!outcome.timerActive);
    QCOMPARE(outcome.reason, QVariant(code));
    // A connection failure says its cause in words, any other failure its code.
    const char* cause = CVErrorCodes::causeTextKey(code);
    QCOMPARE(outcome.errorTitle, code == 401 ? TableInBundle::coreLocalizedString("error_auth")
                                 : cause     ? TableInBundle::coreLocalizedString(cause)
                                             : QStringLiteral("Error Code: %1").arg(code));
    QVERIFY(outcome.fax);
    const Connection* connection = outcome.fax->connections().constFirst();
    QCOMPARE(connection->reason(), QString::number(code));
    QVERIFY(connection->finishDate().isValid());
    // The session ID is empty exactly when the failure came before the service had started a
    // session.
    QCOMPARE(connection->sessionID().isEmpty(), !sessionStarted);
    const QString sequence = m_recorder.sequence();
    // The failed report and the -1 come before the second recipient's messages, which the patterns
    // leave unchecked.
    const QString expected = afterFirstSending ? QStringLiteral("^0 ([01] )*1 report -1 ")
                                               : QStringLiteral("^([01] )*report -1 ");
    QVERIFY2(QRegularExpression(expected).match(sequence).hasMatch(), qPrintable(sequence));
    // The first failure did not stop the job: the second recipient has its own outcome.
    QCOMPARE(m_recorder.outcomes().size(), 2);
    QCOMPARE(m_recorder.outcomes().at(1).number, QStringLiteral("030 7654321"));
}

void TestFaxConnection::recordsEndedSessions_data()
{
    // Fills the status, statusCode and reason columns.
    addSessionEndingReplies();
}

void TestFaxConnection::recordsEndedSessions()
{
    QFETCH(QString, status);
    QFETCH(qint64, statusCode);
    QFETCH(QString, reason);

    QVERIFY(m_sim.control(QStringLiteral("step"), json(QStringLiteral(R"({"stepMs": 600000})"))));
    QPointer<VLFaxConnection> job = startJob(m_onePage, {QVariant("030 1234567")});
    // The session must exist before its status can be fixed.
    QTRY_VERIFY_WITH_TIMEOUT(!job->sessionID().isEmpty(), kJobTimeoutMs);
    QVERIFY(
        m_sim.control(QStringLiteral("session"), {{QStringLiteral("SessionID"), job->sessionID()},
                                                  {QStringLiteral("status"), status},
                                                  {QStringLiteral("StatusCode"), statusCode}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);

    // The reason string taken from the ending status is recorded on the connection.
    QCOMPARE(fetchAll<Connection>().constFirst()->reason(), reason);
    const QList<Event> outcomes = m_recorder.outcomes();
    QCOMPARE(outcomes.size(), 1);
    // Only the reason "0" counts as sent; every other reason is reported as failed.
    QCOMPARE(outcomes.constFirst().state,
             reason == u"0" ? VLFaxProgressStateSent : VLFaxProgressStateFailed);
}

void TestFaxConnection::statusWithoutAnswerKeepsPolling()
{
    // Dropped status requests (the first one included) give -2: the fax goes on.
    QVERIFY(m_sim.control(QString(), json(QStringLiteral(
                                         R"({"method": "rondexa.SessionStatusGet", "drop": true,
                                             "count": 6})"))));
    startJob(m_onePage, {QVariant("030 1234567")});
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);
    // Six dropped replies did not end the fax: it still reached "sent".
    QCOMPARE(m_recorder.outcomes().size(), 1);
    QCOMPARE(m_recorder.outcomes().constFirst().state, VLFaxProgressStateSent);
    QCOMPARE(fetchAll<Connection>().constFirst()->reason(), QStringLiteral("0"));
    // More than six status requests show that polling went on past the dropped ones.
    QVERIFY(requestedMethods().count(QStringLiteral("rondexa.SessionStatusGet")) > 6);
}

void TestFaxConnection::unknownStatusKeepsSessionRunning()
{
    // Every status reply says "rescheduled" until the sim is reset.
    QVERIFY(m_sim.control(QString(), json(QStringLiteral(
                                         R"({"method": "rondexa.SessionStatusGet",
                                             "status": "rescheduled"})"))));
    QPointer<VLFaxConnection> job = startJob(m_onePage, {QVariant("030 1234567")});
    QTRY_COMPARE_WITH_TIMEOUT(job->lastState(), QStringLiteral("rescheduled"), kJobTimeoutMs);
    // Several more replies of the same kind change nothing.
    const int asked = requestedMethods().size();
    QTRY_VERIFY_WITH_TIMEOUT(requestedMethods().size() > asked + 3, kJobTimeoutMs);
    QVERIFY(job);
    QVERIFY(job->isTrafficTimerActive());
    // An unknown status sends no message to the delegate, keeps the timer running and leaves the
    // reason null.
    QVERIFY(m_recorder.events.isEmpty());
    QVERIFY(job->currentConnection());
    QVERIFY(job->currentConnection()->reason().isNull());

    // Removes the switch, so the session can go on to "sent".
    m_sim.reset();
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);
    QCOMPARE(m_recorder.outcomes().constFirst().state, VLFaxProgressStateSent);
}

void TestFaxConnection::lateRepliesAreIgnored()
{
    // Sessions stay "queued" until the test moves them.
    QVERIFY(m_sim.control(QStringLiteral("step"), json(QStringLiteral(R"({"stepMs": 600000})"))));
    QPointer<VLFaxConnection> job =
        startJob(m_onePage, {QVariant("030 1111111"), QVariant("030 2222222")});
    QTRY_VERIFY_WITH_TIMEOUT(!job->sessionID().isEmpty(), kJobTimeoutMs);
    const QString first = job->sessionID();
    const QVariantMap closing{
        {"SessionID", first}, {"SessionStatus", "failed"}, {"StatusCode", 503}};

    // Not yet closed: a status for another session, and one for this session without a code.
    job->didReceiveSessionStatus(closing, QStringLiteral("sim-other"));
    // A status without a StatusCode does not close the session either.
    job->didReceiveSessionStatus({{"SessionStatus", "failed"}}, first);
    fixSession(first, QStringLiteral("sent"));
    // Only the real "sent" closes the first transmission.
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.outcomes().size() == 1, kJobTimeoutMs);
    QCOMPARE(m_recorder.outcomes().constFirst().state, VLFaxProgressStateSent);

    // The second transmission, requested and then running, ignores replies about the first.
    job->didReceiveSessionStatus(closing, first);
    // The second session now runs under its own ID.
    QTRY_VERIFY_WITH_TIMEOUT(job->sessionID() != first, kJobTimeoutMs);
    const int queuedBefore =
        m_recorder.countFor(VLFaxProgressStateQueued, QStringLiteral("030 2222222"));
    // Injected again while the second session runs, using the first session's ID.
    job->didReceiveSessionStatus(closing, first);
    // A message produced after the injected status was handled.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_recorder.countFor(VLFaxProgressStateQueued, QStringLiteral("030 2222222")) > queuedBefore,
        kJobTimeoutMs);
    // Neither injection produced an outcome, and the second connection still has no reason.
    QCOMPARE(m_recorder.outcomes().size(), 1);
    QVERIFY(job->currentConnection());
    QVERIFY(job->currentConnection()->reason().isNull());

    fixSession(job->sessionID(), QStringLiteral("sent"));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);
    // Both connections end as sent, so the injected 503 reached neither of them.
    for (const Connection* connection : fetchAll<Connection>())
        QCOMPARE(connection->reason(), QStringLiteral("0"));
}

void TestFaxConnection::lateFailureLeavesNextRecipientAlone()
{
    // A status asked every millisecond; once the first session is sending, every status request
    // fails. The first failure closes the first transmission; failures of its other requests
    // still in flight arrive while the second is requested and must not close it: the second
    // closes only through a request of its own session. The sessions move only when the test
    // says, so a slow machine cannot see the first one sent before the failures begin.
    QVERIFY(m_sim.control(QStringLiteral("step"), json(QStringLiteral(R"({"stepMs": 600000})"))));
    // count() == 1 limits the switch to the first "sending" delivered.
    m_recorder.onEvent = [this](const Event& event) {
        if (event.kind == Event::Progress && event.state == VLFaxProgressStateSending &&
            m_recorder.count(VLFaxProgressStateSending) == 1)
            QVERIFY(m_sim.control(QString(), json(QStringLiteral(
                                                 R"({"method": "rondexa.SessionStatusGet",
                                                     "httpStatus": 503})"))));
    };
    QPointer<VLFaxConnection> job =
        startJob(m_onePage, {QVariant("030 1111111"), QVariant("030 2222222")});
    // A 1 ms status interval keeps many status requests in flight when the failures begin.
    job->setTrafficInterval(1ms);
    QTRY_VERIFY_WITH_TIMEOUT(!job->sessionID().isEmpty(), kJobTimeoutMs);
    fixSession(job->sessionID(), QStringLiteral("sending"));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);

    const QList<Event> outcomes = m_recorder.outcomes();
    QCOMPARE(outcomes.size(), 2);
    for (const Event& outcome : outcomes) {
        // Both transmissions fail with 503, each recording it on its own connection.
        QCOMPARE(outcome.reason, QVariant(qint64(503)));
        const Connection* connection = outcome.fax->connections().constFirst();
        QCOMPARE(connection->reason(), QStringLiteral("503"));
        // The second also has its own session ID: it closed through a request for its own session.
        QVERIFY(!connection->sessionID().isEmpty());
    }
}

void TestFaxConnection::beginDateFollowsLastState()
{
    QVERIFY(m_sim.control(QStringLiteral("step"), json(QStringLiteral(R"({"stepMs": 600000})"))));
    QPointer<VLFaxConnection> job =
        startJob(m_onePage, {QVariant("030 1111111"), QVariant("030 2222222")});

    // First recipient, `lastState` empty, then "queued": the first "sending" sets it anew.
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.count(VLFaxProgressStateQueued) >= 1, kJobTimeoutMs);
    // The begin date taken at the first queued message, set when the first session started.
    const QDateTime startedFirst = m_recorder.events.constFirst().beginDate;
    QVERIFY(startedFirst.isValid());
    const QDateTime beforeSending = QDateTime::currentDateTime();
    fixSession(job->sessionID(), QStringLiteral("sending"));
    // The first "sending" after "queued" sets the begin date anew, so it is no earlier than
    // beforeSending.
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.count(VLFaxProgressStateSending) >= 1, kJobTimeoutMs);
    QVERIFY(job->currentConnection()->beginDate() >= beforeSending);
    QVERIFY(startedFirst < beforeSending);

    // Second recipient after "sent": its statuses are dropped for a while, then "sending"
    // comes first; its begin date stays the one of its session start.
    const QString first = job->sessionID();
    // Once the first fax is "sent", status replies for the second session are dropped.
    m_recorder.onEvent = [this](const Event& event) {
        if (event.kind == Event::Progress && event.state == VLFaxProgressStateSent)
            QVERIFY(m_sim.control(QString(), json(QStringLiteral(
                                                 R"({"method": "rondexa.SessionStatusGet",
                                                     "drop": true})"))));
    };
    fixSession(first, QStringLiteral("sent"));
    QTRY_VERIFY_WITH_TIMEOUT(!job->sessionID().isEmpty() && job->sessionID() != first,
                             kJobTimeoutMs);
    // No status of the new session has arrived yet, so the last state is still the first session's
    // "sent".
    QCOMPARE(job->lastState(), QStringLiteral("sent"));
    const int asked = requestedMethods().size();
    QTRY_VERIFY_WITH_TIMEOUT(requestedMethods().size() >= asked + 3, kJobTimeoutMs);
    const QDateTime beforeSecondSending = QDateTime::currentDateTime();
    // Removes the drop switch before "sending" is fixed.
    m_sim.reset();
    fixSession(job->sessionID(), QStringLiteral("sending"));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_recorder.countFor(VLFaxProgressStateSending, QStringLiteral("030 2222222")) >= 1,
        kJobTimeoutMs);
    const QDateTime startedSecond = job->currentConnection()->beginDate();
    // A "sending" that follows "sent" keeps the begin date from the session start.
    QVERIFY(startedSecond < beforeSecondSending);
    QCOMPARE(job->lastState(), QStringLiteral("sending"));

    // "queued" before the next "sending" makes that one set the date again.
    fixSession(job->sessionID(), QStringLiteral("queued"));
    QTRY_COMPARE_WITH_TIMEOUT(job->lastState(), QStringLiteral("queued"), kJobTimeoutMs);
    const QDateTime beforeResending = QDateTime::currentDateTime();
    fixSession(job->sessionID(), QStringLiteral("sending"));
    QTRY_COMPARE_WITH_TIMEOUT(job->lastState(), QStringLiteral("sending"), kJobTimeoutMs);
    // After "queued", the next "sending" sets the begin date again.
    QVERIFY(job->currentConnection()->beginDate() >= beforeResending);

    fixSession(job->sessionID(), QStringLiteral("sent"));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);
}

void TestFaxConnection::eventLoopInReportLetsNoLateStatusIn()
{
    // Sessions end at once and a status is asked every millisecond, so replies saying "sent"
    // may still be in flight while the first is acted upon. Whatever the network does, three
    // more "sent" statuses of the closed session are delivered inside the report: the delegate
    // runs an event loop there, as a modal dialog would, until they and every reply in flight
    // have arrived.
    QVERIFY(m_sim.control(QStringLiteral("step"), json(QStringLiteral(R"({"stepMs": 0})"))));
    // Three for each report; with three recipients the total must be 9.
    int lateStatuses = 0;
    m_recorder.onEvent = [this, &lateStatuses](const Event& event) {
        if (event.kind != Event::Report || !m_recorder.job || !event.fax)
            return;
        VLFaxConnection* job = m_recorder.job;
        // The session of the transmission just reported, the last connection recorded for its fax.
        const QString closed = event.fax->connections().constLast()->sessionID();
        QVERIFY(!closed.isEmpty());
        const QVariantMap sent{{"SessionID", closed},
                               {"SessionStatus", "sent"},
                               {"StatusCode", 200},
                               {"progress", 1.0}};
        // Three "sent" statuses for the already closed session, delivered while the report is
        // being handled.
        for (int late = 0; late < 3; ++late)
            job->didReceiveSessionStatus(sent, closed);
        bool delivered = false;
        // Posted after the job's own handling of those statuses, so it runs after them.
        QMetaObject::invokeMethod(
            job, [&delivered] { delivered = true; }, Qt::QueuedConnection);
        // qWaitFor runs a nested event loop, as a modal dialog would. It returns once the queued
        // marker has run and no HTTPS post is left.
        QVERIFY(QTest::qWaitFor(
            [&delivered] {
                return delivered && CVURLSession::posts()->findChildren<CVHttpsPost*>().isEmpty();
            },
            kJobTimeoutMs));
        lateStatuses += 3;
    };
    VLFaxConnection* job = startJob(
        m_onePage, {QVariant("030 1111111"), QVariant("030 2222222"), QVariant("030 3333333")});
    job->setTrafficInterval(1ms);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);

    // Each of the three reports saw its three late statuses.
    QCOMPARE(lateStatuses, 9);
    // Exactly three session starts: the late "sent" statuses started no extra transmission.
    QCOMPARE(requestedMethods().count(QStringLiteral("rondexa.SessionInitiate")), 3);
    const QList<Event> outcomes = m_recorder.outcomes();
    QCOMPARE(outcomes.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(outcomes.at(i).number, QStringLiteral("030 %1").arg(QString(7, QChar(u'1' + i))));
    QCOMPARE(fetchAll<Connection>().size(), 3);
    for (const Connection* connection : fetchAll<Connection>()) {
        QCOMPARE(connection->reason(), QStringLiteral("0"));
        QVERIFY(!connection->sessionID().isEmpty());
    }
}

void TestFaxConnection::defaultStatusInterval()
{
    QVERIFY(m_sim.control(QStringLiteral("step"), json(QStringLiteral(R"({"stepMs": 600000})"))));
    // No setTrafficInterval call here, so the job keeps its default interval.
    auto* job = new VLFaxConnection;
    job->setDelegate(&m_recorder);
    m_recorder.job = job;
    job->startSendingFaxForPDFData(m_onePage, {QVariant("030 5555555")});
    QTRY_VERIFY_WITH_TIMEOUT(job->isTrafficTimerActive(), kJobTimeoutMs);
    // The job's only QTimer child is the status timer.
    const QList<QTimer*> timers = job->findChildren<QTimer*>();
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.constFirst()->intervalAsDuration(), 4000ms);

    // Ends without waiting for the next tick.
    fixSession(job->sessionID(), QStringLiteral("sent"));
    // Asks for the status at once instead of waiting up to 4000 ms.
    job->loadTrafficData();
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);
}

void TestFaxConnection::nationalNumbersDialledInTheLinesCountry_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("line"); // "localUri"; empty: none stored
    QTest::addColumn<QVariant>("recipient");
    QTest::addColumn<QString>("number"); // the recorded E.164 number; empty: refused (-10)

    // QLocale::c() has no country, so only the line or an international number can decide the
    // country code.
    const QLocale noCountry = QLocale::c(); // LANG=C.UTF-8
    const QVariantMap entry{
        {"unifiedPhoneNumber", "03055504411"}, {"uniqueID", "tel-1"}, {"ABRecordID", "person-1"}};
    // The line's country code, 49, turns "030 1234567" into "+49301234567".
    QTest::newRow("no country, German line, typed number")
        << noCountry << "4930555000100" << QVariant("030 1234567") << "+49301234567";
    QTest::newRow("no country, German line, address-book entry")
        << noCountry << "4930555000100" << QVariant(entry) << "+493055504411";
    // A line written with '+' gives the same result.
    QTest::newRow("no country, line written with +")
        << noCountry << "+4930555000100" << QVariant("030 1234567") << "+49301234567";
    // The line wins over a US locale.
    QTest::newRow("US locale, German line")
        << QLocale(QLocale::English, QLocale::UnitedStates) << "4930555000100"
        << QVariant("030 1234567") << "+49301234567";
    QTest::newRow("no country, no line: the locale decides, and has none")
        << noCountry << "" << QVariant("030 1234567") << "";
    // A line whose country cannot be found leaves the national number undialable.
    QTest::newRow("no country, line the parser places nowhere")
        << noCountry << "999" << QVariant("030 1234567") << "";
    // An international number needs neither line nor locale.
    QTest::newRow("no country, international number")
        << noCountry << "" << QVariant("+44 20 7946 0000") << "+442079460000";
}

void TestFaxConnection::nationalNumbersDialledInTheLinesCountry()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, line);
    QFETCH(QVariant, recipient);
    QFETCH(QString, number);
    // Setting the locale and the guard that restores German keep the other tests on the German
    // default, even if a check fails.
    QLocale::setDefault(locale);
    const auto restoreLocale =
        qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); });
    // An empty line column means no "localUri" is stored, and init removed any earlier one.
    if (!line.isEmpty())
        UserDefaults::standardUserDefaults().setObject(line, QStringLiteral("localUri"));

    startJob(m_onePage, {recipient});
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);
    const QList<Event> outcomes = m_recorder.outcomes();
    QCOMPARE(outcomes.size(), 1);
    if (number.isEmpty()) {
        QCOMPARE(outcomes.constFirst().state, VLFaxProgressStateFailed);
        // Refused numbers fail with kInvalidDestination.
        QCOMPARE(outcomes.constFirst().reason,
                 QVariant(VLFaxConnectionReason::kInvalidDestination));
    } else {
        QCOMPARE(outcomes.constFirst().state, VLFaxProgressStateSent);
        QCOMPARE(outcomes.constFirst().fax->number(), number);
    }
}

void TestFaxConnection::closesWithoutSending_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("blockCopy");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("recordedNumber");
    QTest::addColumn<QString>("fileNumber");
    // -1 keeps the renderer's default time per page.
    QTest::addColumn<int>("pageTimeLimitMs"); // -1: the renderer's default
    // The page count expected on a fax whose rendering failed.
    QTest::addColumn<int>("recordedPages");   // for a failed rendering

    const QByteArray onePage = makePdf(1);
    // Enough drawing operations for the renderer to look at its clock.
    const QByteArray busyPage =
        TestDocuments::makePdf({QSizeF(595, 842)}, [](QPainter& painter, const QSizeF&, int) {
            // 200 squares, 20 per row in 10 rows, enough drawing for the time check to apply.
            for (int i = 0; i < 200; ++i)
                painter.fillRect(QRectF(50 + i % 20 * 20, 50 + i / 20 * 20, 10, 10), Qt::black);
        });
    // Slashes in the destination become underscores in the file name: "no/../number" gives
    // "no_.._number". The number itself is recorded unchanged.
    QTest::newRow("unreadable destination")
        << onePage << "no/../number" << false << VLFaxConnectionReason::kInvalidDestination
        << "no/../number"
        << "no_.._number" << -1 << 0;
    // An empty destination fails the same way, with empty recorded number and file number.
    QTest::newRow("empty destination")
        << onePage << "" << false << VLFaxConnectionReason::kInvalidDestination << ""
        << "" << -1 << 0;
    // Bytes that are not a PDF render no pages and fail as kRenderingFailed.
    QTest::newRow("rendering without pages")
        << QByteArray("not a pdf") << "030 1234567" << false
        << VLFaxConnectionReason::kRenderingFailed << "+49301234567"
        << "+49301234567" << -1 << 0;
    // The page is left blank when its time runs out: no blank page goes out as sent.
    QTest::newRow("page left blank") << busyPage << "030 1234567" << false
                                     << VLFaxConnectionReason::kRenderingFailed << "+49301234567"
                                     << "+49301234567" << 0 << 1;
    // blockCopy makes the kept copy fail to write, which gives kCopyFailed.
    QTest::newRow("copy cannot be written")
        << onePage << "030 1234567" << true << VLFaxConnectionReason::kCopyFailed << "+49301234567"
        << "+49301234567" << -1 << 0;
}

void TestFaxConnection::closesWithoutSending()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, destination);
    QFETCH(bool, blockCopy);
    QFETCH(qint64, code);
    QFETCH(QString, recordedNumber);
    QFETCH(QString, fileNumber);
    QFETCH(int, pageTimeLimitMs);
    QFETCH(int, recordedPages);
    // A limit of 0 ms leaves the busy page blank. The guard restores the default even if a check
    // fails.
    VLPDFGenerator::setPageTimeLimit(std::chrono::milliseconds(pageTimeLimitMs));
    const auto restoreTimeLimit =
        qScopeGuard([] { VLPDFGenerator::setPageTimeLimit(std::chrono::milliseconds(-1)); });

    // A link into a folder that does not exist, where the copy would go, makes the write fail.
    QStringList blockers;
    if (blockCopy) {
        const QDateTime now = QDateTime::currentDateTime();
        // Names from one second before now up to 59 seconds after. Whichever second the copy is
        // named in, that path is already a dangling link.
        for (int second = -1; second < 60; ++second) {
            const QString name =
                QLocale().toString(now.addSecs(second), QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                QLatin1Char('-') + recordedNumber + QStringLiteral(".pdf");
            blockers.append(VLFaxFileManager::filePathForTemporarySendFaxFile(name));
            QVERIFY(QFile::link(QStringLiteral("/nonexistent-folder-of-the-test/copy.pdf"),
                                blockers.constLast()));
        }
    }

    // The recipient that cannot be sent is followed by one that can.
    QPointer<VLFaxConnection> job = startJob(pdf, {QVariant(destination), QVariant("030 7654321")});
    // Starting delivers nothing synchronously.
    QVERIFY(m_recorder.events.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);
    // The links are removed before any check can return early.
    for (const QString& blocker : std::as_const(blockers))
        QFile::remove(blocker);

    const QList<Event> outcomes = m_recorder.outcomes();
    QCOMPARE(outcomes.size(), 2);
    const Event& failed = outcomes.constFirst();
    QCOMPARE(failed.state, VLFaxProgressStateFailed);
    QCOMPARE(failed.number, destination);
    QCOMPARE(failed.reason, QVariant(code));
    QCOMPARE(failed.errorTitle, QStringLiteral("Error Code: %1").arg(code));
    // The failed recipient gets its report and -1 with no progress message before them.
    QVERIFY(m_recorder.sequence().startsWith(QLatin1String("report -1 ")));
    // The very first message belongs to the failed fax.
    QCOMPARE(m_recorder.events.constFirst().fax.data(), failed.fax.data());

    const Fax* fax = failed.fax;
    QVERIFY(fax);
    QCOMPARE(fax->number(), recordedNumber);
    QVERIFY(fax->file().endsWith(QLatin1Char('-') + fileNumber + QStringLiteral(".pdf")));
    // The stored name has no folder part: bareFileName leaves it as it is.
    QCOMPARE(VLFaxFileManager::bareFileName(fax->file()), fax->file());
    const Connection* connection = fax->connections().constFirst();
    QCOMPARE(connection->reason(), QString::number(code));
    QVERIFY(connection->finishDate().isValid());
    QVERIFY(connection->sessionID().isEmpty());
    if (code == VLFaxConnectionReason::kInvalidDestination)
        QVERIFY(QFile::exists(copyPath(fax)));
    if (code == VLFaxConnectionReason::kRenderingFailed)
        QCOMPARE(fax->pages(), std::optional<qint32>(recordedPages));

    // Only the second recipient reached the service, unless its rendering failed as well.
    const bool secondSendable = code != VLFaxConnectionReason::kRenderingFailed;
    QCOMPARE(requestedMethods().count(QStringLiteral("rondexa.SessionInitiate")),
             secondSendable ? 1 : 0);
    QCOMPARE(outcomes.at(1).number, QStringLiteral("030 7654321"));
    QCOMPARE(outcomes.at(1).state,
             secondSendable ? VLFaxProgressStateSent : VLFaxProgressStateFailed);
}

// The service carries out the session start, then the connection closes before its answer:
// that session is a fax on its way, so the request must not go out again. The transmission
// closes as a connection failure.
void TestFaxConnection::sessionStartReachesTheServiceOnce()
{
    // "count": 1 and "dropAnswer" make the service carry out the first session start but send no
    // answer.
    QVERIFY(addSwitches(m_sim, QStringLiteral(
                                   R"({"method": "rondexa.SessionInitiate", "count": 1,
                                       "dropAnswer": true})")));
    startJob(m_onePage, {QVariant("030 1234567")});
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);

    // The session start was not repeated after the lost answer.
    QCOMPARE(requestedMethods().count(QStringLiteral("rondexa.SessionInitiate")), 1);
    const QList<Event> outcomes = m_recorder.outcomes();
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.constFirst().state, int(VLFaxProgressStateFailed));
    // The outcome and the connection both carry CVErrorCodes::kTransportFailure.
    QCOMPARE(outcomes.constFirst().reason, QVariant(CVErrorCodes::kTransportFailure));
    const Fax* fax = outcomes.constFirst().fax;
    QVERIFY(fax);
    QCOMPARE(fax->connections().constFirst()->reason(),
             QString::number(CVErrorCodes::kTransportFailure));
}

// The disk fills up while the session runs: the fax is sent, but its record cannot be saved,
// and the outcome says so instead of a plain "Fax sent".
void TestFaxConnection::sentButNotRecordedIsToldSo()
{
    // Sessions stay queued until told otherwise.
    QVERIFY(m_sim.control(QStringLiteral("step"), json(QStringLiteral(R"({"stepMs": 3600000})"))));
    startJob(m_onePage, {QVariant("030 1234567")});
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.count(VLFaxProgressStateQueued) > 0, kJobTimeoutMs);
    {
        // The disk stays full only within this block, which covers the whole close of the session.
        const FullDisk fullDisk;
        QVERIFY(fullDisk.isActive());
        fixSession(m_recorder.job->sessionID(), QStringLiteral("sent"));
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder.done(), kJobTimeoutMs);
    }

    const QList<Event> outcomes = m_recorder.outcomes();
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.constFirst().state, int(VLFaxProgressStateSent));
    const QString notRecorded = TableInBundle::coreLocalizedString("fax_sent_not_recorded");
    // The text must differ from its key, so the comparison below checks a real text.
    QVERIFY(notRecorded != QLatin1String("fax_sent_not_recorded"));
    QCOMPARE(outcomes.constFirst().title, notRecorded);
}

// Many jobs at once wait for the render lock; meanwhile other work on Qt's global pool (the
// preview, report drawing) must still run.
void TestFaxConnection::waitingRenderingsLeaveTheGlobalPoolFree()
{
    QThreadPool* global = QThreadPool::globalInstance();
    const int threads = global->maxThreadCount();
    const auto restore = qScopeGuard([global, threads] { global->setMaxThreadCount(threads); });
    // Two threads: if each of the four waiting renderings held a global-pool thread, the task
    // below could not run.
    global->setMaxThreadCount(2);

    QList<QPointer<VLFaxConnection>> jobs;
    {
        // Holding the render lock makes every job's rendering wait until the block ends.
        QMutexLocker lock(&VLPDFGenerator::renderLock());
        for (int i = 0; i < 4; ++i)
            jobs.append(startJob(m_onePage, {QVariant("030 1234567")}));
        // While every rendering waits for the lock, the main thread stays free and the global
        // pool takes other work.
        QFuture<int> other = QtConcurrent::run([] { return 7; });
        QTRY_VERIFY(other.isFinished());
        QCOMPARE(other.result(), 7);
        // Nothing can be sent while the lock is held.
        QCOMPARE(m_recorder.count(VLFaxProgressStateSent), 0);
    }
    // One all-done per job. m_recorder.job points only at the last job started, so done() cannot
    // tell the four apart.
    QTRY_COMPARE_WITH_TIMEOUT(
        int(std::count_if(m_recorder.events.cbegin(), m_recorder.events.cend(),
                          [](const Event& event) { return event.kind == Event::AllDone; })),
        4, kJobTimeoutMs);
    QCOMPARE(m_recorder.count(VLFaxProgressStateSent), 4);
    // Each job deleted itself after its all-done message.
    for (const QPointer<VLFaxConnection>& job : std::as_const(jobs))
        QTRY_VERIFY(job.isNull());
}

// Creates the application and runs the private slots in their declared order, each between init
// and cleanup.
QTEST_MAIN(TestFaxConnection)
#include "tst_faxconnection.moc"
