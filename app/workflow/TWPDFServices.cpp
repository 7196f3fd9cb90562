#include "app/workflow/TWPDFServices.h"

#include "app/workflow/RealHomeDirectory.h"
#include "platform/LocalizedStrings.h"
#include "platform/ResourceFolder.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

#include <optional>

#include <unistd.h>

namespace {

constexpr int kQueryTimeoutMs = 5000;
// lpadmin is quick; an authorisation dialog waits for the user.
constexpr int kAdminTimeoutMs = 20000;
constexpr int kPromptTimeoutMs = 300000;

QMutex& stateMutex()
{
    static QMutex mutex;
    return mutex;
}

TWPDFServices::CommandRunner& testRunner()
{
    static TWPDFServices::CommandRunner runner;
    return runner;
}

std::optional<TWPDFServices::SystemPrograms>& testPrograms()
{
    static std::optional<TWPDFServices::SystemPrograms> programs;
    return programs;
}

TWPDFServices::SystemPrograms programs()
{
    QMutexLocker lock(&stateMutex());
    return testPrograms() ? *testPrograms() : TWPDFServices::SystemPrograms::installed();
}

// A text of the application's catalog (the problems are shown in the preferences).
QString localized(const char* key)
{
    return LocalizedStrings::text(ResourceFolder::path(), QStringLiteral("Localizable"), key);
}

QString& lastProblemText()
{
    static QString text;
    return text;
}

void setLastProblem(const QString& problem, QString* out)
{
    {
        QMutexLocker lock(&stateMutex());
        lastProblemText() = problem;
    }
    if (out)
        *out = problem;
}

TWPDFServices::CommandResult runCommand(const QString& program, const QStringList& arguments,
                                        int timeoutMs)
{
    TWPDFServices::CommandRunner runner;
    {
        QMutexLocker lock(&stateMutex());
        runner = testRunner();
    }
    if (runner)
        return runner(program, arguments);

    TWPDFServices::CommandResult result;
    const QString& path = program;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // No terminal to ask a password on: lpadmin started from a terminal would wait there.
    process.setChildProcessModifier([] { ::setsid(); });
    // The answers are told apart by their English wording, whatever the user's language.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.remove(QStringLiteral("LANGUAGE"));
    process.setProcessEnvironment(environment);
    process.start(path, arguments);
    if (!process.waitForStarted())
        return result;
    result.started = true;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("%1 did not answer").arg(QFileInfo(program).fileName());
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAll()).trimmed();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

enum class Failure
{
    None,
    Rights,
    Other
};

Failure classify(const TWPDFServices::CommandResult& result)
{
    if (result.started && result.exitCode == 0)
        return Failure::None;
    const QString text = result.output.toLower();
    if (text.contains(QLatin1String("forbidden")) || text.contains(QLatin1String("unauthorized")) ||
        text.contains(QLatin1String("not authorized")) || text.contains(QLatin1String("password")))
        return Failure::Rights;
    return Failure::Other;
}

QString lastLine(const QString& output)
{
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.constLast().trimmed();
}

QString describe(const TWPDFServices::CommandResult& result, const QString& program, bool prompted)
{
    if (!result.started)
        return localized("print_problem_no_client").arg(program);
    const QString text = result.output.toLower();
    if (text.contains(QLatin1String("unable to connect")) ||
        text.contains(QLatin1String("bad file descriptor")) ||
        text.contains(QLatin1String("connection refused")))
        return localized("print_problem_cups_down");
    if (text.contains(QLatin1String("device-uri")))
        return localized("print_problem_no_backend");
    if (classify(result) == Failure::Rights || (prompted && result.exitCode == 126) ||
        (prompted && result.exitCode == 127))
        return localized(prompted ? "print_problem_not_authorised" : "print_problem_no_rights");
    const QString detail = lastLine(result.output);
    return detail.isEmpty() ? localized("print_problem_refused")
                            : localized("print_problem_refused_detail").arg(detail);
}

// lpadmin with the user's rights; where those are missing and a prompt is allowed, once more
// through the desktop's authorisation (pkexec asks an administrator's password).
// Both programs are named by their fixed system places: what root runs must never be found
// through the user's PATH, which any program of the user can put a folder of its own on.
bool administer(const TWPDFServices::SystemPrograms& programs, const QStringList& arguments,
                TWPDFServices::Authorisation authorisation, QString* problem)
{
    TWPDFServices::CommandResult result = runCommand(programs.lpadmin, arguments, kAdminTimeoutMs);
    bool prompted = false;
    if (result.started && classify(result) == Failure::Rights &&
        authorisation == TWPDFServices::Authorisation::MayPrompt) {
        bool faked = false;
        {
            QMutexLocker lock(&stateMutex());
            faked = bool(testRunner());
        }
        if (faked || QFileInfo(programs.pkexec).isExecutable()) {
            result = runCommand(programs.pkexec, QStringList{programs.lpadmin} + arguments,
                                kPromptTimeoutMs);
            prompted = true;
        }
    }
    if (result.started && result.exitCode == 0) {
        setLastProblem(QString(), problem);
        return true;
    }
    const QString why = describe(result, QStringLiteral("lpadmin"), prompted);
    systemLog(QStringLiteral("Print queue %1 not changed: %2 (%3)")
                  .arg(QLatin1String(TWPDFServices::kQueueName), why, lastLine(result.output)));
    setLastProblem(why, problem);
    return false;
}

} // namespace

QString TWPDFServices::realHomeDirectory()
{
    return RealHomeDirectory();
}

bool TWPDFServices::isPDFServiceInstalled()
{
    const CommandResult result = runCommand(
        programs().lpstat, {QStringLiteral("-v"), QLatin1String(kQueueName)}, kQueryTimeoutMs);
    return result.started && result.exitCode == 0 &&
           result.output.contains(QLatin1String(kQueueName));
}

bool TWPDFServices::installPDFService(Authorisation authorisation, QString* problem)
{
    const SystemPrograms fixed = programs();
    // The installation's own description: root reads it, so the environment's resource folder
    // may not stand in for it.
    const QString& description = fixed.description;
    if (!QFileInfo(description).isFile()) {
        // The installation is what is broken here, and the catalog lives there too.
        const QString text = localized("print_problem_no_ppd");
        setLastProblem(text != QLatin1String("print_problem_no_ppd")
                           ? text
                           : QStringLiteral("The print queue's description ormelind.ppd is "
                                            "missing from Ormelind's installation."),
                       problem);
        return false;
    }
    // Jobs only from authenticated local users (the owner is whom the job goes to), never
    // shared, and a job that cannot be delivered ends instead of stopping the queue.
    return administer(fixed,
                      {QStringLiteral("-p"), QLatin1String(kQueueName), QStringLiteral("-E"),
                       QStringLiteral("-v"), QLatin1String(kDeviceUri), QStringLiteral("-P"),
                       description, QStringLiteral("-D"), QStringLiteral("Ormelind (fax)"),
                       QStringLiteral("-o"), QStringLiteral("printer-is-shared=false"),
                       QStringLiteral("-o"), QStringLiteral("printer-error-policy=abort-job"),
                       QStringLiteral("-o"), QStringLiteral("printer-op-policy=authenticated")},
                      authorisation, problem);
}

bool TWPDFServices::uninstallPDFService(Authorisation authorisation, QString* problem)
{
    if (!isPDFServiceInstalled())
        return false;
    return administer(programs(), {QStringLiteral("-x"), QLatin1String(kQueueName)}, authorisation,
                      problem);
}

QString TWPDFServices::lastProblem()
{
    QMutexLocker lock(&stateMutex());
    return lastProblemText();
}

TWPDFServices::SystemPrograms TWPDFServices::SystemPrograms::installed()
{
    // The resources of the installation whose program runs: found from the kernel's own link to
    // the executable, never from the environment or the command line's program name. Without
    // that link there is no description, and nothing is installed.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString description =
        executable.isEmpty() ? QString()
                             : QDir::cleanPath(QFileInfo(executable).path() + QLatin1Char('/') +
                                               QLatin1String(ORMELIND_RESOURCE_RELPATH) +
                                               QStringLiteral("/ormelind.ppd"));
    return {QStringLiteral("/usr/bin/lpstat"), QStringLiteral("/usr/sbin/lpadmin"),
            QStringLiteral("/usr/bin/pkexec"), description};
}

void TWPDFServices::setSystemProgramsForTesting(std::optional<SystemPrograms> programs)
{
    QMutexLocker lock(&stateMutex());
    testPrograms() = std::move(programs);
}

void TWPDFServices::setCommandRunnerForTesting(CommandRunner runner)
{
    QMutexLocker lock(&stateMutex());
    testRunner() = std::move(runner);
}
