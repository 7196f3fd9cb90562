// The application makes the session state poller at start-up, so that a transmission a
// previous run left open is closed once the service tells that its session ended.
#include "app/delegate/AppDelegate.h"
#include "core/send/CVFaxSessionStateQueue.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "support/FaxServiceSim.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <limits>
#include <memory>

// Checks that the app delegate starts the session state queue. The first test saves a Fax and a
// Connection with a session the simulated service reports as "sending", then launches the delegate
// and waits until the service is asked for that session's status. It then has the session reported
// "sent" and waits for the connection's reason to become "0". The second, data-driven test stores
// assorted "sessionPollInterval" values and reads the resulting interval back from the queue.
// initTestCase starts the simulator, routes the service to it, and supplies the username and
// password through an in-memory keychain and user defaults.
class SessionPollerStartTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // QVERIFY returns on failure, so none of the later setup runs if the simulator cannot
        // start.
        QVERIFY(m_sim.start());
        m_sim.useForService();
        auto keychain = std::make_shared<InMemoryKeychain>();
        keychain->storePassword(FaxServiceSim::password(),
                                QLatin1String(KeychainAccess::kPasswordAccount),
                                QLatin1String(KeychainAccess::kFaxService));
        KeychainAccess::setStore(keychain);
        UserDefaults::standardUserDefaults().setObject(FaxServiceSim::username(),
                                                       QStringLiteral("username"));
    }

    void cleanupTestCase() { KeychainAccess::setStore(nullptr); }

    // A session still running at start-up stays open; once it has ended, the next update, a
    // "sessionPollInterval" later rather than a minute, closes it.
    void startUpClosesTransmissionLeftOpen()
    {
        VLManagedObjectContext* context =
            VLCoreDataController::sharedInstance()->managedObjectContext();
        QVERIFY(context);
        const QString sessionID = QStringLiteral("sim-left-open-by-a-killed-run");
        setSession(sessionID, QStringLiteral("sending"));
        auto* fax = context->insertNewObject<Fax>();
        fax->setNumber(QStringLiteral("+4930555001234"));
        fax->setDate(QDateTime::currentDateTimeUtc());
        fax->setPages(2);
        // A QPointer becomes null if the Connection is deleted, so the later QVERIFY(connection)
        // fails cleanly instead of reading a dangling pointer.
        QPointer<Connection> connection = context->insertNewObject<Connection>();
        connection->setFax(fax);
        connection->setSessionID(sessionID);
        connection->setBeginDate(QDateTime::currentDateTimeUtc());
        connection->setPageRange(QStringLiteral("1-2"));
        QVERIFY(context->save());

        // Set before launching, and one second keeps the second poll well inside the 15-second
        // wait below.
        UserDefaults::standardUserDefaults().setObject(1, QStringLiteral("sessionPollInterval"));
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();

        // QTRY_VERIFY retries until its default timeout. One status request while the session is
        // still "sending", plus an empty reason, shows the poller ran but left the connection
        // open.
        QTRY_VERIFY(statusRequests(sessionID) >= 1);
        QVERIFY(connection);
        QVERIFY(connection->reason().isEmpty());

        setSession(sessionID, QStringLiteral("sent"));
        QTRY_COMPARE_WITH_TIMEOUT(connection->reason(), QStringLiteral("0"), 15000);
    }

    // The interval is kept within one second and one day: Qt's timer counts milliseconds in a
    // signed 32-bit number, and a larger value would never fire or fire at once.
    void pollIntervalBounded_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<qint64>("expectedSeconds");
        QTest::newRow("unset") << QVariant() << qint64(60);
        QTest::newRow("ten seconds") << QVariant(10) << qint64(10);
        QTest::newRow("text") << QVariant(QStringLiteral("30")) << qint64(30);
        QTest::newRow("zero") << QVariant(0) << qint64(60);
        QTest::newRow("negative") << QVariant(-5) << qint64(60);
        // 2147484 s is 2,147,484,000 ms, just above 2,147,483,647, the largest signed 32-bit
        // value.
        QTest::newRow("past the timer's range") << QVariant(qint64(2147484)) << qint64(86400);
        // 4294968 s is 4,294,968,000 ms. Subtracting 2^32 (4,294,967,296) leaves 704 ms.
        QTest::newRow("wraps to 0.7 s") << QVariant(qint64(4294968)) << qint64(86400);
        QTest::newRow("largest number")
            << QVariant(std::numeric_limits<qint64>::max()) << qint64(86400);
    }

    void pollIntervalBounded()
    {
        QFETCH(QVariant, setting);
        QFETCH(qint64, expectedSeconds);
        // An invalid QVariant marks the "unset" row. The key is removed so a value left by an
        // earlier row cannot leak into it.
        if (setting.isValid())
            UserDefaults::standardUserDefaults().setObject(setting,
                                                           QStringLiteral("sessionPollInterval"));
        else
            UserDefaults::standardUserDefaults().removeObjectForKey(
                QStringLiteral("sessionPollInterval"));
        AppDelegate delegate;
        delegate.startSessionStateQueue();
        // findChild only succeeds if the queue is created as a QObject child of the delegate.
        auto* queue = delegate.findChild<CVFaxSessionStateQueue*>();
        QVERIFY(queue);
        // duration_cast truncates toward zero, so any fraction of a second is dropped before the
        // comparison.
        QCOMPARE(
            qint64(std::chrono::duration_cast<std::chrono::seconds>(queue->interval()).count()),
            expectedSeconds);
    }

private:
    void setSession(const QString& sessionID, const QString& status)
    {
        // A failed QVERIFY here returns only from this helper. The failure is recorded, but the
        // calling test keeps running.
        QVERIFY(m_sim.control(QStringLiteral("session"), {{QStringLiteral("SessionID"), sessionID},
                                                          {QStringLiteral("status"), status}}));
    }

    int statusRequests(const QString& sessionID)
    {
        int count = 0;
        // Counts each logged request whose body text contains both "SessionStatusGet" and the
        // session ID, using plain substring matching.
        for (const QJsonValue& request : m_sim.requests()) {
            const QString body = request.toObject().value(QStringLiteral("body")).toString();
            if (body.contains(QStringLiteral("SessionStatusGet")) && body.contains(sessionID))
                ++count;
        }
        return count;
    }

    // One simulator serves every test in the class, and nothing here clears its request log
    // between tests.
    FaxServiceSim m_sim;
};

QTEST_MAIN(SessionPollerStartTest)
#include "tst_app_sessionpoller.moc"
