/*
 * Tests the keychain stores: storing, replacing and reading a password for an account and service,
 * telling an absent item from an unreachable store, and the process-wide store that KeychainAccess
 * forwards to. makeStore picks a store by name for the data-driven tests, and the Secret Service
 * rows appear only when ORMELIND_TEST_PRIVATE_SESSION is set.
 */
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "platform/keychain/SecretServiceKeychain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QtTest>

using namespace Qt::StringLiterals;

// The same cases run against the in-memory double and, inside a D-Bus session with an
// unlocked keyring, against the Secret Service.
class KeychainTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storeAndRead_data();
    void storeAndRead();
    void failingDoubleReadsAsAbsent();
    void storeReachesTheInstalledStore();
    void readTellsAbsentFromUnavailable_data();
    void readTellsAbsentFromUnavailable();
    // Last: it leaves the private keyring locked.
    void lockedKeyringIsNotAnAbsentPassword();

private:
    static std::shared_ptr<KeychainStore> makeStore(const QString& kind);
};

// Any kind other than memory gives the Secret Service store.
std::shared_ptr<KeychainStore> KeychainTest::makeStore(const QString& kind)
{
    if (kind == u"memory")
        return std::make_shared<InMemoryKeychain>();
    return std::make_shared<SecretServiceKeychain>();
}

void KeychainTest::storeAndRead_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("password");

    // Without the private session only the in-memory rows are added, so a plain run tests the
    // double alone.
    const bool haveSession = !qEnvironmentVariableIsEmpty("ORMELIND_TEST_PRIVATE_SESSION");
    for (const QString& store : {u"memory"_s, u"secret-service"_s}) {
        if (store == u"secret-service" && !haveSession)
            continue;
        // The store name prefixes each data tag, which keeps the two row sets apart in output and
        // in the service name built from the tag.
        const QByteArray prefix = store.toLatin1() + ": ";
        QTest::newRow(prefix + "plain") << store << u"secret"_s;
        QTest::newRow(prefix + "colon and quotes") << store << u"a:b\"c'd"_s;
        QTest::newRow(prefix + "non-ASCII") << store << u"pässwörd €"_s;
        // An empty password must read back as an empty string, not as nullopt.
        QTest::newRow(prefix + "empty password is a password") << store << QString();
    }
}

void KeychainTest::storeAndRead()
{
    QFETCH(QString, store);
    QFETCH(QString, password);
    const auto keychain = makeStore(store);
    // Each row and run gets its own service name, so no two share an item.
    const QString service = u"calnivo Fax test %1 %2"_s.arg(QCoreApplication::applicationPid())
                                .arg(QString::fromLatin1(QTest::currentDataTag()));

    // A fresh service holds no item, so the first read is nullopt.
    QCOMPARE(keychain->passwordForAccount(u"password"_s, service), std::nullopt);

    QVERIFY(keychain->storePassword(u"first"_s, u"password"_s, service));
    // Storing again for the same account and service replaces the value; the reads below check
    // that both the account and the service must match.
    QVERIFY(keychain->storePassword(password, u"password"_s, service)); // replaces
    QCOMPARE(keychain->passwordForAccount(u"password"_s, service), std::optional(password));
    QCOMPARE(keychain->passwordForAccount(u"other"_s, service), std::nullopt);
    QCOMPARE(keychain->passwordForAccount(u"password"_s, service + u" other"_s), std::nullopt);
}

// setFailing makes the double fail reads and stores without losing what it holds:
// passwordForAccount turns the failure into nullopt, and the earlier value reads back once failing
// stops.
void KeychainTest::failingDoubleReadsAsAbsent()
{
    InMemoryKeychain keychain;
    QVERIFY(keychain.storePassword(u"secret"_s, u"password"_s, u"calnivo Fax"_s));
    keychain.setFailing(true);
    QCOMPARE(keychain.passwordForAccount(u"password"_s, u"calnivo Fax"_s), std::nullopt);
    QVERIFY(!keychain.storePassword(u"new"_s, u"password"_s, u"calnivo Fax"_s));
    keychain.setFailing(false);
    QCOMPARE(keychain.passwordForAccount(u"password"_s, u"calnivo Fax"_s),
             std::optional(u"secret"_s));
}

void KeychainTest::storeReachesTheInstalledStore()
{
    const auto keychain = std::make_shared<InMemoryKeychain>();
    // KeychainAccess forwards to the store installed here; it is set back to nullptr at the end so
    // later tests find none.
    KeychainAccess::setStore(keychain);
    const QString service = QLatin1String(KeychainAccess::kFaxService);
    const QString account = QLatin1String(KeychainAccess::kPasswordAccount);
    QCOMPARE(service, u"calnivo Fax"_s);
    QCOMPARE(account, u"password"_s);

    // The password stored through KeychainAccess lands in the double, and reads back both from the
    // double and through KeychainAccess.
    QVERIFY(KeychainAccess::storePassword(u"secret"_s, account, service));
    QCOMPARE(keychain->passwordForAccount(account, service), std::optional(u"secret"_s));
    QCOMPARE(KeychainAccess::passwordForAccount(account, service), std::optional(u"secret"_s));
    KeychainAccess::setStore(nullptr);
}

void KeychainTest::readTellsAbsentFromUnavailable_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("memory") << u"memory"_s;
    if (!qEnvironmentVariableIsEmpty("ORMELIND_TEST_PRIVATE_SESSION"))
        QTest::newRow("secret-service") << u"secret-service"_s;
}

// readPassword tells NotFound from Unavailable and leaves the output untouched when it finds
// nothing; only the double can be made to fail on demand, hence the dynamic_cast.
void KeychainTest::readTellsAbsentFromUnavailable()
{
    QFETCH(QString, store);
    const auto keychain = makeStore(store);
    const QString service = u"calnivo Fax read %1"_s.arg(QCoreApplication::applicationPid());
    QString password = u"untouched"_s;
    QCOMPARE(keychain->readPassword(u"password"_s, service, &password),
             KeychainStore::ReadStatus::NotFound);
    QCOMPARE(password, u"untouched"_s);
    QVERIFY(keychain->storePassword(u"s3cret"_s, u"password"_s, service));
    QCOMPARE(keychain->readPassword(u"password"_s, service, &password),
             KeychainStore::ReadStatus::Found);
    QCOMPARE(password, u"s3cret"_s);

    if (auto* memory = dynamic_cast<InMemoryKeychain*>(keychain.get())) {
        memory->setFailing(true);
        QCOMPARE(keychain->readPassword(u"password"_s, service, &password),
                 KeychainStore::ReadStatus::Unavailable);
    }
}

void KeychainTest::lockedKeyringIsNotAnAbsentPassword()
{
    if (qEnvironmentVariableIsEmpty("ORMELIND_TEST_PRIVATE_SESSION"))
        QSKIP("needs the private D-Bus session and keyring that tests/run-isolated gives");
    SecretServiceKeychain keychain;
    const QString service = u"calnivo Fax locked %1"_s.arg(QCoreApplication::applicationPid());
    QVERIFY(keychain.storePassword(u"s3cret"_s, u"password"_s, service));

    // Locked as the desktop locks it, over the Secret Service; no prompt can be shown here.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString secrets = u"org.freedesktop.secrets"_s;
    const QString root = u"/org/freedesktop/secrets"_s;
    const QString serviceInterface = u"org.freedesktop.Secret.Service"_s;
    QDBusMessage readAlias =
        QDBusMessage::createMethodCall(secrets, root, serviceInterface, u"ReadAlias"_s);
    readAlias << u"default"_s;
    // ReadAlias returns the default collection's path, and a path of / would mean there is no
    // default collection to lock.
    const QDBusReply<QDBusObjectPath> collection = bus.call(readAlias);
    QVERIFY2(collection.isValid(), qPrintable(collection.error().message()));
    QVERIFY(collection.value().path() != u"/"_s);
    QDBusMessage lock = QDBusMessage::createMethodCall(secrets, root, serviceInterface, u"Lock"_s);
    // Lock takes a list of object paths, here just the default collection.
    lock << QVariant::fromValue(QList<QDBusObjectPath>{collection.value()});
    const QDBusMessage locked = bus.call(lock);
    QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));

    QString password = u"untouched"_s;
    // While the keyring is locked, a stored item reads as Unavailable and the output stays
    // untouched.
    QCOMPARE(keychain.readPassword(u"password"_s, service, &password),
             KeychainStore::ReadStatus::Unavailable);
    QCOMPARE(password, u"untouched"_s);
    // Whether an item the keyring has never held exists cannot be known while it is locked.
    QCOMPARE(keychain.readPassword(u"password"_s, service + u" never stored"_s, &password),
             KeychainStore::ReadStatus::Unavailable);
    // passwordForAccount turns Unavailable into nullopt, the same answer it gives for an absent
    // item.
    QCOMPARE(keychain.passwordForAccount(u"password"_s, service), std::nullopt);
}

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
