/*
 * Drives CVJSONConnection's login against a local fax service simulator and checks what the
 * delegate receives, on which thread, what request reached the server and what was logged. init
 * resets the simulator, points the service at it and stores the simulator's account, with the
 * password kept in an in-memory keychain installed once for the whole run. Each login goes through
 * loginAndWait, which expects exactly one queued delegate message and the client deleting itself
 * afterwards. Failures are produced by sending the simulator control objects for its token method,
 * or by pointing the API host at a second simulator or a closed port.
 */
#include "core/service/CVErrorCodes.h"
#include "core/service/CVJSONConnection.h"
#include "platform/InstallationSettings.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "support/FaxServiceSim.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

namespace {

// Records each token and error code it is given, and whether the latest callback ran on the
// application's main thread. messages() counts both kinds.
struct RecordingDelegate : CVJSONConnectionDelegate
{
    void didReceiveLoginToken(const QString& token) override
    {
        tokens.append(token);
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    void didFailLoginWithErrorCode(qint64 code) override
    {
        codes.append(code);
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    [[nodiscard]] int messages() const { return int(tokens.size() + codes.size()); }

    QStringList tokens;
    QList<qint64> codes;
    bool onMainThread = false;
};

// HTTP header names are case-insensitive, so they are compared that way. An absent header gives a
// null QString, which requestForm checks for Authorization.
QString headerValue(const QJsonObject& headers, const QString& name)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    }
    return {};
}

} // namespace

class TestJSONConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void deliversTokenOnMainQueue();
    void requestForm_data();
    void requestForm();
    void failures_data();
    void failures();
    void redirectsAreNotFollowed_data();
    void redirectsAreNotFollowed();
    void loginFromWorkerThread();
    void loginFromWorkerWhileAnswering();

private:
    void setAccount(const QString& username, const std::optional<QString>& password);
    // Logs in once and waits for the one delegate message.
    void loginAndWait(RecordingDelegate& delegate);

    // m_sim answers the logins, while m_stranger serves only as an API host whose certificate is
    // not trusted.
    FaxServiceSim m_sim;
    FaxServiceSim m_stranger;
    // It is handed to KeychainAccess in initTestCase, so setAccount clears and fills the same
    // store the client's password lookups go through.
    std::shared_ptr<InMemoryKeychain> m_keychain = std::make_shared<InMemoryKeychain>();
};

void TestJSONConnection::initTestCase()
{
    QVERIFY(m_sim.start());
    QVERIFY(m_stranger.start());
    KeychainAccess::setStore(m_keychain);
}

void TestJSONConnection::init()
{
    m_sim.reset();
    m_sim.useForService();
    setAccount(FaxServiceSim::username(), FaxServiceSim::password());
}

void TestJSONConnection::setAccount(const QString& username, const std::optional<QString>& password)
{
    UserDefaults::standardUserDefaults().setObject(username, QStringLiteral("username"));
    // Cleared first so that a row without a password keeps no password from the previous test.
    m_keychain->clear();
    if (password)
        m_keychain->storePassword(*password, QLatin1String(KeychainAccess::kPasswordAccount),
                                  QLatin1String(KeychainAccess::kFaxService));
}

void TestJSONConnection::loginAndWait(RecordingDelegate& delegate)
{
    QPointer<CVJSONConnection> client = new CVJSONConnection;
    client->setDelegate(&delegate);
    client->login();
    QCOMPARE(delegate.messages(), 0); // queued, never delivered inside login()
    QTRY_COMPARE(delegate.messages(), 1);
    // The client goes once its reply has been handled.
    QTRY_VERIFY(client.isNull());
}

void TestJSONConnection::deliversTokenOnMainQueue()
{
    RecordingDelegate delegate;
    loginAndWait(delegate);
    QCOMPARE(delegate.tokens, QStringList{QStringLiteral("sim-token-for-user")});
    QVERIFY(delegate.codes.isEmpty());
    QVERIFY(delegate.onMainThread);
}

void TestJSONConnection::requestForm_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<std::optional<QString>>("password");

    QTest::newRow("plain account")
        << QStringLiteral("user") << std::optional<QString>(QStringLiteral("secret"));
    // Characters that JSON must escape, together with non-ASCII text, must still parse back to
    // exactly these values.
    QTest::newRow("quotes, backslash, control and non-ASCII")
        << QStringLiteral("J\u00fcrgen \"Q\"")
        << std::optional<QString>(QStringLiteral("pa\"ss\\wo:rd\n\u20ac/"));
    // With no password stored, the body carries an empty password.
    QTest::newRow("no account stored") << QString() << std::optional<QString>();
}

void TestJSONConnection::requestForm()
{
    QFETCH(QString, username);
    QFETCH(std::optional<QString>, password);
    setAccount(username, password);

    RecordingDelegate delegate;
    loginAndWait(delegate);

    const QJsonArray requests = m_sim.requests();
    QCOMPARE(requests.size(), 1);
    const QJsonObject request = requests.first().toObject();
    QCOMPARE(request.value(QLatin1String("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(request.value(QLatin1String("path")).toString(),
             QStringLiteral("/v1/authorization/token"));
    const QJsonObject headers = request.value(QLatin1String("headers")).toObject();
    QCOMPARE(headerValue(headers, QStringLiteral("Content-Type")),
             QStringLiteral("application/json"));
    QCOMPARE(headerValue(headers, QStringLiteral("Accept")), QStringLiteral("application/json"));
    // isNull, not isEmpty: the header must be absent, not merely empty.
    QVERIFY(headerValue(headers, QStringLiteral("Authorization")).isNull());

    const QByteArray body = request.value(QLatin1String("body")).toString().toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject expected{{QStringLiteral("username"), username},
                               {QStringLiteral("password"), password.value_or(QString())}};
    QCOMPARE(document.object(), expected);
    // Compact: the only white space is the one inside the values.
    QCOMPARE(body, QJsonDocument(expected).toJson(QJsonDocument::Compact));
}

void TestJSONConnection::failures_data()
{
    QTest::addColumn<QJsonObject>("injection"); // empty: none
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host"); // empty: the stand-in
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QStringList>("log");

    // Builds a control object that applies key and value to the simulator's token method.
    const auto inject = [](const char* key, const QJsonValue& value) {
        return QJsonObject{{QStringLiteral("method"), QStringLiteral("token")},
                           {QLatin1String(key), value}};
    };
    const QString right = FaxServiceSim::password();
    const QStringList none;

    // Only HTTP error statuses are logged, and then only the status code. In this row the wrong
    // password alone causes the 401.
    QTest::newRow("wrong password: 401 and its line")
        << QJsonObject() << QStringLiteral("wrong") << QString() << qint64(401)
        << QStringList{QStringLiteral("Some error occurred. response status code 401")};
    QTest::newRow("status 503") << inject("httpStatus", 503) << right << QString() << qint64(503)
                                << QStringList{QStringLiteral(
                                       "Some error occurred. response status code 503")};
    QTest::newRow("object without token")
        << inject("rawBody", QStringLiteral("{\"auth\":\"sim-secret-token\"}")) << right
        << QString() << CVErrorCodes::kNoReadableValue << none;
    QTest::newRow("token not a text")
        << inject("rawBody", QStringLiteral("{\"token\":42}")) << right << QString()
        << CVErrorCodes::kNoReadableValue << none;
    QTest::newRow("JSON list") << inject("rawBody", QStringLiteral("[{\"token\":\"t\"}]")) << right
                               << QString() << CVErrorCodes::kNoReadableValue << none;
    QTest::newRow("bare JSON text") << inject("rawBody", QStringLiteral("\"token\"")) << right
                                    << QString() << CVErrorCodes::kNoReadableValue << none;
    QTest::newRow("not JSON") << inject("rawBody",
                                        QStringLiteral("<html>token sim-secret-token</html>"))
                              << right << QString() << CVErrorCodes::kNoReadableValue << none;
    // Empty, cut-short and dropped replies count as transport failures, like certificate and
    // connection errors, and not as unreadable answers.
    QTest::newRow("status 200, empty body") << inject("emptyBody", true) << right << QString()
                                            << CVErrorCodes::kTransportFailure << none;
    // Status 200 with a body cut short: no answer, whatever of it arrived.
    QTest::newRow("truncated reply") << inject("truncate", true) << right << QString()
                                     << CVErrorCodes::kTransportFailure << none;
    QTest::newRow("dropped connection")
        << inject("drop", true) << right << QString() << CVErrorCodes::kTransportFailure << none;
    // A second stand-in, whose certificate no trusted authority has signed.
    QTest::newRow("untrusted certificate") << QJsonObject() << right << QStringLiteral("stranger")
                                           << CVErrorCodes::kTransportFailure << none;
    // Port 1 on loopback has no listener: the connection is refused.
    QTest::newRow("refused connection") << QJsonObject() << right << QStringLiteral("127.0.0.1:1")
                                        << CVErrorCodes::kTransportFailure << none;
}

void TestJSONConnection::failures()
{
    QFETCH(QJsonObject, injection);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(qint64, code);
    QFETCH(QStringList, log);

    setAccount(FaxServiceSim::username(), password);
    if (!injection.isEmpty())
        QVERIFY(m_sim.control(QString(), injection));
    auto& defaults = UserDefaults::standardUserDefaults();
    // The "stranger" marker becomes the second server's real host, which is known only once that
    // server has started.
    if (host == QLatin1String("stranger"))
        host = m_stranger.host();
    // Setting kJsonApiHostKey points the client at another host; an empty column keeps the host
    // init chose.
    if (!host.isEmpty())
        defaults.setObject(host, QLatin1String(InstallationSettings::kJsonApiHostKey));

    LogCapture capture;
    RecordingDelegate delegate;
    loginAndWait(delegate);
    QCOMPARE(delegate.codes, QList<qint64>{code});
    QVERIFY(delegate.tokens.isEmpty());
    QVERIFY(delegate.onMainThread);
    // Nothing of the reply body, the token or the password reaches the log.
    QCOMPARE(capture.lines(), log);
}

void TestJSONConnection::redirectsAreNotFollowed_data()
{
    QTest::addColumn<int>("status");
    for (const int status : {301, 302, 307, 308})
        QTest::addRow("%d", status) << status;
}

// The body carries the password: it must never go to the host a redirect names.
void TestJSONConnection::redirectsAreNotFollowed()
{
    QFETCH(int, status);
    // A second listening port on the simulator, which is where the redirect points.
    const quint16 elsewhere = m_sim.openListener();
    QVERIFY(elsewhere != 0);
    // The control object sets the redirect status, a count of 1 and a Location on that other port.
    QVERIFY(m_sim.control(
        QString(),
        {{QStringLiteral("method"), QStringLiteral("token")},
         {QStringLiteral("httpStatus"), status},
         {QStringLiteral("count"), 1},
         {QStringLiteral("location"),
          QStringLiteral("https://127.0.0.1:%1/v1/authorization/token").arg(elsewhere)}}));

    RecordingDelegate delegate;
    loginAndWait(delegate);
    // The redirect status itself reaches the delegate as the error code.
    QCOMPARE(delegate.codes, QList<qint64>{status});
    QVERIFY(delegate.tokens.isEmpty());

    const QJsonArray requests = m_sim.requests();
    QCOMPARE(requests.size(), 1);
    // One request, on m_sim's own port, so the other listener received none.
    QCOMPARE(requests.at(0)[QStringLiteral("port")].toInt(), int(m_sim.port()));
}

void TestJSONConnection::loginFromWorkerThread()
{
    RecordingDelegate delegate;
    QPointer<CVJSONConnection> client;
    // The client is made and logged in on a worker thread that ends as soon as login() returns.
    std::unique_ptr<QThread> worker(QThread::create([&delegate, &client] {
        auto* made = new CVJSONConnection;
        client = made;
        made->setDelegate(&delegate);
        made->login();
    }));
    worker->start();
    QVERIFY(worker->wait());
    QTRY_COMPARE(delegate.tokens, QStringList{QStringLiteral("sim-token-for-user")});
    // The reply still reaches the delegate on the main thread, and the client is still deleted.
    QVERIFY(delegate.onMainThread);
    QTRY_VERIFY(client.isNull());
}

void TestJSONConnection::loginFromWorkerWhileAnswering()
{
    // The second login is issued from another thread while the first token is being delivered,
    // so the first request is done before the second has reached the main thread.
    struct Relogin : RecordingDelegate
    {
        // Runs on the main thread during delivery of the first token and blocks it until the
        // worker's login() has returned.
        void didReceiveLoginToken(const QString& token) override
        {
            RecordingDelegate::didReceiveLoginToken(token);
            // Only the first token starts a new login; without this check every token would start
            // another one.
            if (tokens.size() != 1)
                return;
            std::unique_ptr<QThread> worker(QThread::create([this] { client->login(); }));
            worker->start();
            worker->wait();
        }
        QPointer<CVJSONConnection> client;
    };

    Relogin delegate;
    delegate.client = new CVJSONConnection;
    delegate.client->setDelegate(&delegate);
    QPointer<CVJSONConnection> client = delegate.client;
    client->login();
    // Both logins deliver a token, and the client they share is deleted afterwards.
    QTRY_COMPARE(delegate.tokens.size(), 2);
    QTRY_VERIFY(client.isNull());
}

QTEST_GUILESS_MAIN(TestJSONConnection)
#include "tst_jsonconnection.moc"
