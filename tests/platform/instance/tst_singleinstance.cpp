/*
 * Tests SingleInstance, whose start registers the service name on the bus, forwards the command
 * line and working folder to the instance that owns it, or reports why it could not. init builds
 * the service name from the process id and test function, and cleanup disconnects each connection
 * recorded in m_connections. handOverOnlyToOwnUser starts a private dbus-daemon and the
 * name_holder helper as a separate process, possibly under another user, to check that a hand-over
 * goes only to a process of the same user.
 */
#include "platform/instance/SingleInstance.h"

#include "platform/NativeFileName.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

// Each "start" is a connection of its own to the test's session bus, so one process plays
// the running instance and the later starts. The name is the test's own, so tests running
// at the same time on one bus do not meet.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstStartRegisters();
    void laterStartForwards_data();
    void laterStartForwards();
    void handOverWithoutAbsoluteFolderRefused_data();
    void handOverWithoutAbsoluteFolderRefused();
    void nameFreedWhenInstanceEnds();
    void noSessionBus();
    void ownerThatDoesNotAnswer();
    void handOverOnlyToOwnUser_data();
    void handOverOnlyToOwnUser();

private:
    // Opens a session bus connection under the given name and records the name so cleanup
    // disconnects it.
    QDBusConnection connection(const QString& name);

    // Set fresh by init before each test, so a name left owned by one test cannot meet the next.
    QString m_service;
    // Names of the connections to disconnect in cleanup, including ones added by hand for buses
    // other than the session bus.
    QStringList m_connections;
};

void TestSingleInstance::init()
{
    // With process id 4242 in firstStartRegisters, the name ends in Test4242xfirstStartRegisters.
    m_service = QStringLiteral("com.calnivo.Ormelind.Test%1x%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(QString::fromLatin1(QTest::currentTestFunction()));
}

void TestSingleInstance::cleanup()
{
    // Each recorded connection is disconnected and the list cleared, so the next test starts with
    // none of them.
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_connections.clear();
}

QDBusConnection TestSingleInstance::connection(const QString& name)
{
    m_connections << name;
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

// The first start on a free name must register it, and the bus must report this connection's
// unique name as the owner.
void TestSingleInstance::firstStartRegisters()
{
    QDBusConnection bus = connection(QStringLiteral("first"));
    QVERIFY(bus.isConnected());
    SingleInstance first(nullptr, bus, m_service);
    QCOMPARE(first.start({QStringLiteral("ormelind")}, QStringLiteral("/")),
             SingleInstance::Outcome::Registered);
    QVERIFY(bus.interface()->isServiceRegistered(m_service));
    QCOMPARE(bus.interface()->serviceOwner(m_service).value(), bus.baseService());
}

void TestSingleInstance::laterStartForwards_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("workingDirectory");

    // Each row's arguments and folder must reach the running instance unchanged: no arguments, a
    // path after --, non-ASCII text, names that are not UTF-8 carried as raw-byte strings, and
    // text that looks like an option.
    QTest::newRow("no arguments") << QStringList{QStringLiteral("ormelind")} << "/home/u";
    QTest::newRow("path after --") << QStringList{QStringLiteral("ormelind"), QStringLiteral("--"),
                                                  QStringLiteral("/tmp/print job (1).pdf")}
                                   << "/tmp";
    QTest::newRow("relative path, non-ASCII")
        << QStringList{QStringLiteral("ormelind"), QStringLiteral("Rechnung März.pdf")}
        << QStringLiteral("/home/jürgen");
    QTest::newRow("file name and folder not UTF-8")
        << QStringList{QStringLiteral("ormelind"), NativeFileName::decode("\xe9t\xe9.pdf"),
                       QStringLiteral("--fax"), NativeFileName::decode("/tmp/caf\xe9/b.pdf")}
        << NativeFileName::decode("/home/r\xe9sum\xe9");
    QTest::newRow("option-like text")
        << QStringList{QStringLiteral("ormelind"), QStringLiteral("--dial"),
                       QStringLiteral("0301234")}
        << "/";
}

void TestSingleInstance::laterStartForwards()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, workingDirectory);

    SingleInstance first(nullptr, connection(QStringLiteral("first")), m_service);
    QCOMPARE(first.start({QStringLiteral("ormelind")}, QStringLiteral("/")),
             SingleInstance::Outcome::Registered);
    // The spy exists before the later start, so the forwarded call cannot arrive unseen.
    QSignalSpy received(&first, &SingleInstance::commandLineReceived);

    SingleInstance later(nullptr, connection(QStringLiteral("later")), m_service);
    QCOMPARE(later.start(arguments, workingDirectory), SingleInstance::Outcome::Forwarded);
    // The forwarded call is delivered through the event loop, which QTRY_COMPARE runs until the
    // signal has arrived once.
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toStringList(), arguments);
    QCOMPARE(received.at(0).at(1).toString(), workingDirectory);
}

// No row gives an absolute working folder: one is relative, one is a dot, one is empty and one is
// relative with raw bytes.
void TestSingleInstance::handOverWithoutAbsoluteFolderRefused_data()
{
    QTest::addColumn<QString>("workingDirectory");
    QTest::newRow("relative folder") << QStringLiteral("home/u");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("none") << QString();
    QTest::newRow("relative folder not UTF-8") << NativeFileName::decode("home/r\xe9sum\xe9");
}

// A relative path would be read from wherever the running instance happens to run.
void TestSingleInstance::handOverWithoutAbsoluteFolderRefused()
{
    QFETCH(QString, workingDirectory);
    SingleInstance first(nullptr, connection(QStringLiteral("first")), m_service);
    QCOMPARE(first.start({QStringLiteral("ormelind")}, QStringLiteral("/")),
             SingleInstance::Outcome::Registered);
    QSignalSpy received(&first, &SingleInstance::commandLineReceived);

    SingleInstance later(nullptr, connection(QStringLiteral("later")), m_service);
    // The later start fails with an error naming the need for an absolute folder.
    QCOMPARE(later.start({QStringLiteral("ormelind"), QStringLiteral("doc.pdf")}, workingDirectory),
             SingleInstance::Outcome::Failed);
    QVERIFY2(later.errorMessage().contains(QStringLiteral("absolute")),
             qPrintable(later.errorMessage()));
    // A start that follows with its folder named outright is taken.
    SingleInstance next(nullptr, connection(QStringLiteral("next")), m_service);
    QCOMPARE(
        next.start({QStringLiteral("ormelind"), QStringLiteral("doc.pdf")}, QStringLiteral("/tmp")),
        SingleInstance::Outcome::Forwarded);
    // Only one call arrives, and it carries /tmp, so the refused start forwarded nothing.
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(1).toString(), QStringLiteral("/tmp"));
}

// Destroying the instance at the end of the inner block must release the name, so a new connection
// can register it; an empty command line and folder do not stop a start that registers.
void TestSingleInstance::nameFreedWhenInstanceEnds()
{
    QDBusConnection bus = connection(QStringLiteral("first"));
    {
        SingleInstance first(nullptr, bus, m_service);
        QCOMPARE(first.start({}, QString()), SingleInstance::Outcome::Registered);
    }
    QVERIFY(!bus.interface()->isServiceRegistered(m_service));
    SingleInstance next(nullptr, connection(QStringLiteral("next")), m_service);
    QCOMPARE(next.start({}, QString()), SingleInstance::Outcome::Registered);
}

// A bus address to a path that does not exist gives an unconnected connection, for which start
// must report NoSessionBus rather than Failed. The name is recorded by hand because connection()
// opens only the session bus.
void TestSingleInstance::noSessionBus()
{
    const QString name = QStringLiteral("nowhere");
    m_connections << name;
    QDBusConnection bus =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name);
    QVERIFY(!bus.isConnected());
    SingleInstance alone(nullptr, bus, m_service);
    QCOMPARE(alone.start({}, QString()), SingleInstance::Outcome::NoSessionBus);
}

// The squatter's connection owns the name with no object registered behind it, so the later start
// finds an owner, cannot hand over, and must fail with an error text.
void TestSingleInstance::ownerThatDoesNotAnswer()
{
    // Something owns the name but offers no such object.
    QDBusConnection squatter = connection(QStringLiteral("squatter"));
    QVERIFY(squatter.registerService(m_service));
    SingleInstance later(nullptr, connection(QStringLiteral("later")), m_service);
    QCOMPARE(later.start({QStringLiteral("ormelind")}, QStringLiteral("/")),
             SingleInstance::Outcome::Failed);
    QVERIFY(!later.errorMessage().isEmpty());
}

void TestSingleInstance::handOverOnlyToOwnUser_data()
{
    QTest::addColumn<bool>("otherUser");
    QTest::addColumn<SingleInstance::Outcome>("outcome");
    QTest::newRow("same user") << false << SingleInstance::Outcome::Forwarded;
    QTest::newRow("another user") << true << SingleInstance::Outcome::OwnedByOtherUser;
}

// A bus that admits every user, as a shared session bus does: the name is owned by a real
// process, of this user or of "nobody". The command line goes only to this user's.
void TestSingleInstance::handOverOnlyToOwnUser()
{
    // Running a process as another user needs root; the test also skips when there is no nobody
    // user or that user is root.
    QFETCH(bool, otherUser);
    QFETCH(SingleInstance::Outcome, outcome);
    if (::getuid() != 0)
        QSKIP("needs root to run a process as another user");
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0)
        QSKIP("needs the user nobody");
    const uid_t uid = otherUser ? nobody->pw_uid : ::getuid();
    const gid_t gid = otherUser ? nobody->pw_gid : ::getgid();

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The owner may write; group and others may read and enter, so a holder running as nobody can
    // reach the folder and run the copy placed in it.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup;
    QVERIFY(QFile::setPermissions(folder.path(), open));
    // The holder runs from here: the build tree need not be open to nobody.
    const QString holder = folder.filePath(QStringLiteral("name_holder"));
    QVERIFY(QFile::copy(QStringLiteral(ORMELIND_NAME_HOLDER), holder));
    QVERIFY(QFile::setPermissions(holder, open));
    const QString socket = folder.filePath(QStringLiteral("bus"));
    const QString config = folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bus listens on a socket in the test folder, lets every user connect and own any name,
    // and authenticates by EXTERNAL, so the bus knows each peer's user.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path=" +
               QFile::encodeName(socket) +
               "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n");
    file.close();

    QProcess daemon;
    // --print-address=1 writes the bus address to standard output, read below as the first line.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                  QStringLiteral("--config-file=") + config});
    // The scope guards kill the daemon and the holder on any return, a failed QVERIFY included.
    const auto stopDaemon = qScopeGuard([&daemon] {
        daemon.kill();
        daemon.waitForFinished();
    });
    QVERIFY2(daemon.waitForStarted(), "dbus-daemon is missing");
    while (!daemon.canReadLine())
        QVERIFY2(daemon.waitForReadyRead(10000), daemon.readAllStandardError().constData());
    const QString address = QString::fromUtf8(daemon.readLine().trimmed());
    // The socket also gets write for group and others, so a process running as nobody can connect
    // to it.
    QVERIFY(
        QFile::setPermissions(socket, open | QFileDevice::WriteOther | QFileDevice::WriteGroup));

    QProcess owner;
    // Runs in the child between fork and exec: groups are dropped and the group set before the
    // user, since once setuid drops root the group can no longer change; exit code 125 marks a
    // failed switch.
    owner.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(125);
    });
    owner.start(holder, {address, m_service});
    const auto stopOwner = qScopeGuard([&owner] {
        owner.kill();
        owner.waitForFinished();
    });
    QVERIFY(owner.waitForStarted());
    while (!owner.canReadLine())
        QVERIFY2(owner.waitForReadyRead(10000), owner.readAllStandardError().constData());
    // The holder prints ready only after it owns the name, so the start below finds an owner.
    QCOMPARE(owner.readLine().trimmed(), QByteArray("ready"));

    const QString name = QStringLiteral("shared");
    m_connections << name;
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    QVERIFY(bus.isConnected());
    SingleInstance later(nullptr, bus, m_service);
    const QStringList arguments{QStringLiteral("ormelind"), QStringLiteral("--fax"),
                                QStringLiteral("/home/u/private.pdf")};
    // The same user gets Forwarded; another user gets OwnedByOtherUser, with an error text that
    // says so.
    QCOMPARE(later.start(arguments, QStringLiteral("/home/u")), outcome);
    if (otherUser)
        QVERIFY2(later.errorMessage().contains(QStringLiteral("another user")),
                 qPrintable(later.errorMessage()));

    // A hand-over is answered once the owner has it: all it received is out when it ends.
    owner.closeWriteChannel();
    QVERIFY(owner.waitForFinished(10000));
    const QByteArray received = owner.readAllStandardOutput();
    // The path reaches the holder's output only when the holder runs as this user.
    QCOMPARE(received.contains("private.pdf"), !otherUser);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
