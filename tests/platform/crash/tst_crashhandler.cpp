#include "platform/crash/CrashHandler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `crash` in a child process with the handler installed for `folder`; returns the
// child's wait status.
template<class Crash> int crashInChild(const QString& folder, Crash crash)
{
    const pid_t child = fork();
    if (child == 0) {
        // The child writes its report to stderr too; keep the test's output readable.
        freopen("/dev/null", "w", stderr);
        CrashHandler::install(folder);
        crash();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

[[gnu::noinline]] void crashByNullWrite()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

class TestCrashHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesBacktrace_data();
    void writesBacktrace();
    void appendsReports();
    void folderThatCannotBeMade();
};

void TestCrashHandler::writesBacktrace_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("abort") << SIGABRT;
    QTest::newRow("segmentation fault") << SIGSEGV;
    QTest::newRow("bus error") << SIGBUS;
}

void TestCrashHandler::writesBacktrace()
{
    QFETCH(int, signal);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps segmentation faults to itself and reports them on its own.
    if (signal == SIGSEGV)
        QSKIP("the sanitizer handles segmentation faults");
#endif
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Ormelind"));

    const int status = crashInChild(folder, [signal] {
        if (signal == SIGSEGV)
            crashByNullWrite();
        raise(signal);
    });
    // The process still ends through the signal, as it would have without the handler.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signal);

    QFile log(QDir(folder).filePath(QLatin1String(CrashHandler::kLogFileName)));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString report = QString::fromLocal8Bit(log.readAll());
    QVERIFY2(report.startsWith(QStringLiteral("Ormelind crashed: signal %1 (").arg(signal)),
             qPrintable(report));
    // backtrace_symbols_fd writes one line per frame: the binary and an address.
    QVERIFY2(report.count(QStringLiteral("[0x")) >= 2, qPrintable(report));
    QCOMPARE(log.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

void TestCrashHandler::appendsReports()
{
    QTemporaryDir folder;
    crashInChild(folder.path(), [] { raise(SIGABRT); });
    crashInChild(folder.path(), [] { raise(SIGABRT); });
    QFile log(QDir(folder.path()).filePath(QLatin1String(CrashHandler::kLogFileName)));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(log.readAll()).count(QStringLiteral("Ormelind crashed")), 2);
}

void TestCrashHandler::folderThatCannotBeMade()
{
    QTemporaryDir folder;
    QFile blocker(folder.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const int status =
        crashInChild(folder.filePath(QStringLiteral("file/sub")), [] { raise(SIGABRT); });
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGABRT);
}

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
