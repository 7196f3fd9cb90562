#include "platform/scripting/ScriptingService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kServiceName = QStringLiteral("com.calnivo.Ormelind");

QByteArray threePagePdfLike()
{
    return QByteArrayLiteral("%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n");
}

QString currentUserName()
{
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

struct Outcome
{
    int exitCode = -1;
    QString errors; // standard error
};

} // namespace

// Each run of the backend is as CUPS makes it: job-id user title copies options [file], the
// document on standard input when no file is named. The owner's "runtime folder" and session
// bus are the test's own; the test itself plays Ormelind on that bus.
class TestPrintBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void deliversJob_data();
    void deliversJob();
    void refusesJob_data();
    void refusesJob();
    void becomesTheOwner();

private:
    Outcome runBackend(const QStringList& arguments, const QByteArray& standardInput,
                       const QString& runtimeRoot);
    QString runtimeFolder() const { return m_runtimeRoot + u'/' + QString::number(getuid()); }
    QString deliveryFolder() const { return runtimeFolder() + QStringLiteral("/ormelind-print"); }
    QStringList deliveredFiles() const
    {
        return QDir(deliveryFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir m_root;
    QString m_runtimeRoot;
    QString m_workFolder;
    QProcess m_busDaemon;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<ScriptingService> m_service;
    QList<ScriptCommand> m_commands;
};

void TestPrintBackend::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(QFileInfo(QStringLiteral(ORMELIND_BACKEND_PATH)).isExecutable());
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("needs dbus-daemon (package dbus)");
    m_runtimeRoot = m_root.filePath(QStringLiteral("run"));
    m_workFolder = m_root.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(runtimeFolder()) && QDir().mkpath(m_workFolder));
    QVERIFY(QFile::setPermissions(
        runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // A session bus at "<runtime>/bus" that can start nothing.
    const QString config = m_root.filePath(QStringLiteral("bus.conf"));
    QFile configFile(config);
    QVERIFY(configFile.open(QIODevice::WriteOnly));
    configFile.write(
        QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=%1/bus</listen>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(runtimeFolder())
            .toUtf8());
    configFile.close();
    m_busDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config,
                       QStringLiteral("--print-address=1")});
    QVERIFY(m_busDaemon.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_busDaemon.canReadLine(), 20000);
    const QString address = QString::fromUtf8(m_busDaemon.readLine()).trimmed();

    m_bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("print-test")));
    QVERIFY(m_bus->isConnected());
    m_service = std::make_unique<ScriptingService>(
        [this](const ScriptCommand& command) { m_commands.append(command); });
    QVERIFY(m_service->registerOn(*m_bus));
}

void TestPrintBackend::cleanupTestCase()
{
    m_service.reset();
    if (m_bus)
        QDBusConnection::disconnectFromBus(QStringLiteral("print-test"));
    m_busDaemon.terminate();
    m_busDaemon.waitForFinished();
}

void TestPrintBackend::init()
{
    m_commands.clear();
    QDir(deliveryFolder()).removeRecursively();
    QVERIFY(m_bus->registerService(kServiceName));
}

Outcome TestPrintBackend::runBackend(const QStringList& arguments, const QByteArray& standardInput,
                                     const QString& runtimeRoot)
{
    QProcess backend;
    QProcessEnvironment environment;
    // What CUPS hands a backend, and no session of the caller's.
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("DEVICE_URI"), QStringLiteral("ormelind:/"));
    environment.insert(QStringLiteral("PRINTER"), QStringLiteral("Ormelind"));
    environment.insert(QStringLiteral("ORMELIND_BACKEND_RUNTIME_ROOT"), runtimeRoot);
    backend.setProcessEnvironment(environment);
    backend.setWorkingDirectory(m_workFolder);
    QSignalSpy finished(&backend, &QProcess::finished);
    backend.start(QStringLiteral(ORMELIND_BACKEND_PATH), arguments);
    backend.write(standardInput);
    backend.closeWriteChannel();
    // The event loop runs while waiting: this process answers the backend's call.
    if (!finished.wait(60000))
        return {};
    return {backend.exitStatus() == QProcess::NormalExit ? backend.exitCode() : -1,
            QString::fromUtf8(backend.readAllStandardError())};
}

void TestPrintBackend::deliversJob_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("fileName"); // empty: the job comes on standard input

    const QString shell = QStringLiteral("\"quoted' $(touch RAN) `touch RAN`; touch RAN | x & y");
    QTest::newRow("quotes and command substitution")
        << shell << QStringLiteral("media=A4 title='$(touch RAN)' x=\"`touch RAN`\"")
        << QStringLiteral("job \"$(touch RAN)\" 'x'.pdf");
    QTest::newRow("newlines") << QStringLiteral("Letter\nERROR: forged\nATTR: marker-levels=1")
                              << QStringLiteral("a=b\nERROR: forged")
                              << QStringLiteral("line\nbreak.pdf");
    QTest::newRow("300 characters")
        << QString(300, u'T') << QString(300, u'o') << QString(200, u'f') + QStringLiteral(".pdf");
    QTest::newRow("standard input") << shell << shell << QString();
    QTest::newRow("dash and path characters")
        << QStringLiteral("-rf ../../etc/passwd") << QStringLiteral("--help")
        << QStringLiteral("-n ..pdf");
}

void TestPrintBackend::deliversJob()
{
    QFETCH(QString, title);
    QFETCH(QString, options);
    QFETCH(QString, fileName);

    const QByteArray document = threePagePdfLike();
    QStringList arguments{QStringLiteral("42"), currentUserName(), title, QStringLiteral("1"),
                          options};
    if (!fileName.isEmpty()) {
        QFile spool(m_workFolder + u'/' + fileName);
        QVERIFY(spool.open(QIODevice::WriteOnly));
        spool.write(document);
        spool.close();
        arguments << spool.fileName();
    }
    const Outcome outcome =
        runBackend(arguments, fileName.isEmpty() ? document : QByteArray(), m_runtimeRoot);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.errors));
    QVERIFY2(!outcome.errors.contains(QLatin1String("ERROR")), qPrintable(outcome.errors));

    QCOMPARE(m_commands.size(), 1);
    const ScriptCommand command = m_commands.constFirst();
    QCOMPARE(command.code, QStringLiteral("fado"));
    QVERIFY(command.arguments.isEmpty());
    const QFileInfo handed(command.directParameter);
    QCOMPARE(handed.path(), deliveryFolder());
    QVERIFY2(handed.fileName().startsWith(QLatin1String("job-42-")) &&
                 handed.fileName().endsWith(QLatin1String(".pdf")),
             qPrintable(handed.fileName()));
    QFile delivered(handed.filePath());
    QVERIFY(delivered.open(QIODevice::ReadOnly));
    QCOMPARE(delivered.readAll(), document);
    struct stat fileInfo
    {};
    struct stat folderInfo
    {};
    QCOMPARE(::stat(QFile::encodeName(handed.filePath()).constData(), &fileInfo), 0);
    QCOMPARE(::stat(QFile::encodeName(deliveryFolder()).constData(), &folderInfo), 0);
    QCOMPARE(fileInfo.st_mode & 07777, mode_t(0600));
    QCOMPARE(folderInfo.st_mode & 07777, mode_t(0700));
    QCOMPARE(fileInfo.st_uid, getuid());
    QCOMPARE(deliveredFiles(), QStringList{handed.fileName()});

    // Nothing of the job's text ran, and the spool file is the scheduler's: left alone.
    QVERIFY(!QFileInfo::exists(m_workFolder + QStringLiteral("/RAN")));
    QVERIFY(!QFileInfo::exists(deliveryFolder() + QStringLiteral("/RAN")));
    if (!fileName.isEmpty())
        QVERIFY(QFileInfo::exists(m_workFolder + u'/' + fileName));
}

void TestPrintBackend::refusesJob_data()
{
    QTest::addColumn<QString>("user"); // "<me>": the user running the test
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("session");
    QTest::addColumn<bool>("ormelindOnBus");
    QTest::addColumn<QString>("message");

    const QByteArray pdf = threePagePdfLike();
    QTest::newRow("empty job") << QStringLiteral("<me>") << QByteArray() << true << true
                               << QStringLiteral("the job is empty");
    QTest::newRow("not a PDF") << QStringLiteral("<me>")
                               << QByteArrayLiteral("Hello\n%!PS-Adobe-3.0\n") << true << true
                               << QStringLiteral("not a PDF document");
    QTest::newRow("unknown user, forged lines")
        << QStringLiteral("nobody-here-\nERROR: forged\nATTR: x=1") << pdf << true << true
        << QStringLiteral("is not a user of this computer");
    QTest::newRow("user without a session")
        << QStringLiteral("<me>") << pdf << false << true << QStringLiteral("no running session");
    QTest::newRow("Ormelind not on the bus") << QStringLiteral("<me>") << pdf << true << false
                                             << QStringLiteral("Ormelind is not installed");
}

void TestPrintBackend::refusesJob()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, document);
    QFETCH(bool, session);
    QFETCH(bool, ormelindOnBus);
    QFETCH(QString, message);

    if (!ormelindOnBus)
        QVERIFY(m_bus->unregisterService(kServiceName));
    const QString owner = user == QLatin1String("<me>") ? currentUserName() : user;
    const QString runtimeRoot = session ? m_runtimeRoot : m_root.filePath(QStringLiteral("none"));
    const Outcome outcome = runBackend({QStringLiteral("7"), owner, QStringLiteral("$(touch RAN)"),
                                        QStringLiteral("1"), QString()},
                                       document, runtimeRoot);

    QCOMPARE(outcome.exitCode, 1); // CUPS_BACKEND_FAILED: the queue's policy aborts the job
    // One message for the scheduler, on one line of its own: nothing forged gets through
    // (debug lines only reach the scheduler's debug log).
    const QStringList lines = outcome.errors.split(u'\n', Qt::SkipEmptyParts)
                                  .filter(QRegularExpression(QStringLiteral("^(?!DEBUG: )")));
    QVERIFY2(lines.size() == 1, qPrintable(outcome.errors));
    QVERIFY2(lines.constFirst().startsWith(QLatin1String("ERROR: ")) &&
                 lines.constFirst().contains(message),
             qPrintable(outcome.errors));
    QVERIFY(m_commands.isEmpty());
    QVERIFY2(deliveredFiles().isEmpty(), qPrintable(deliveredFiles().join(u',')));
    QVERIFY(!QFileInfo::exists(m_workFolder + QStringLiteral("/RAN")));
}

// Run as root (as CUPS runs it), the backend becomes the job's owner before it touches the
// owner's runtime folder: what it makes there is the owner's.
void TestPrintBackend::becomesTheOwner()
{
    if (geteuid() != 0)
        QSKIP("needs root: only a backend running as root changes to the job's owner");
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0)
        QSKIP("needs the user nobody");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    // "<root>/<uid>" of nobody's, reachable through folders anyone may pass.
    QTemporaryDir root(QStringLiteral("/tmp/ormelind-backend-XXXXXX"));
    QVERIFY(root.isValid());
    QVERIFY(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ExeOther |
                                                   QFileDevice::ExeGroup));
    const QString runtime = root.path() + u'/' + QString::number(uid);
    QVERIFY(QDir().mkdir(runtime));
    QCOMPARE(::chown(QFile::encodeName(runtime).constData(), uid, gid), 0);
    QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    // A socket of nobody's where the bus would be, with no bus behind it.
    const QByteArray busPath = QFile::encodeName(runtime + QStringLiteral("/bus"));
    const int notABus = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, busPath.constData(), size_t(busPath.size()) + 1);
    QCOMPARE(::bind(notABus, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(notABus);
    QCOMPARE(::chown(busPath.constData(), uid, gid), 0);

    const Outcome outcome = runBackend({QStringLiteral("9"), QStringLiteral("nobody"),
                                        QStringLiteral("t"), QStringLiteral("1"), QString()},
                                       threePagePdfLike(), root.path());
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.errors.contains(QLatin1String("ERROR: cannot reach the session bus")),
             qPrintable(outcome.errors));
    struct stat folder
    {};
    QCOMPARE(
        ::stat(QFile::encodeName(runtime + QStringLiteral("/ormelind-print")).constData(), &folder),
        0);
    QCOMPARE(folder.st_uid, uid);
    QCOMPARE(folder.st_gid, gid);
    QCOMPARE(
        QDir(runtime + QStringLiteral("/ormelind-print")).entryList(QDir::Files | QDir::Hidden),
        QStringList()); // the job's file went with the failure
}

QTEST_GUILESS_MAIN(TestPrintBackend)
#include "tst_print_backend.moc"
