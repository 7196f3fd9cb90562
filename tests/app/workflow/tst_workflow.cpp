#include "app/workflow/RealHomeDirectory.h"
#include "app/workflow/TWPDFServices.h"
#include "platform/LocalizedStrings.h"
#include "platform/ResourceFolder.h"
#include "platform/SystemLog.h"
#include "support/FakeCupsClients.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>

using namespace Qt::StringLiterals;

namespace {

// The folder name the workflow is kept under, both in the resource folder and where it is
// installed; executableName is the script inside it.
const QString workflowName = QStringLiteral("calnivo Ormelind.workflow");
const QString executableName = QStringLiteral("open-document");
// Relative to the home folder; installedPath joins it with workflowName.
const QString servicesFolder = QStringLiteral("Library/PDF Services");

// Returns false on any failed step: parent folders, open, write or permissions.
bool makeFile(const QString& path, const QByteArray& content = {},
              QFileDevice::Permissions permissions = {})
{
    // mkpath also succeeds when the parent folder already exists.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    // A short write counts as a failure, not only a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    // An empty Permissions, the default, means that setPermissions is skipped and the file keeps
    // the permissions it was created with.
    return permissions == QFileDevice::Permissions() || file.setPermissions(permissions);
}

// A stand-in for the application: records its arguments, each ended by a zero byte.
bool makeRecordingApplication(const QString& path)
{
    // printf '%s\0' ends every argument with a zero byte, so arguments holding blanks, quotes or
    // newlines stay apart. The '>' truncates the file, so the record holds only the last run, and
    // it exists only if the application ran.
    return makeFile(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ORMELIND_TEST_RECORD\"\n",
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Reads back what makeRecordingApplication wrote.
QStringList recordedArguments(const QString& recordPath)
{
    QFile record(recordPath);
    // A missing record means the application never ran; the marker string makes a failed
    // comparison show that.
    if (!record.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not run>")};
    QStringList arguments;
    // Every argument ends in a zero byte, so the split gives one empty part after the last
    // argument, and the loop stops before it. For example, "--\0/d/a.pdf\0" splits into "--",
    // "/d/a.pdf" and "", which yields two arguments. An empty record yields none.
    const QList<QByteArray> parts = record.readAll().split('\0');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        arguments << QString::fromUtf8(parts.at(i));
    return arguments;
}

// The workflow script as a program that calls it directly keeps it: a copy in `folder`.
bool copyWorkflow(const QString& folder)
{
    // Only the executable is copied. QFile::copy does not overwrite, so an existing target makes
    // this return false. Copying the source's permissions keeps the script executable.
    const QString source = ResourceFolder::path() + u'/' + workflowName + u'/' + executableName;
    const QString target = folder + u'/' + workflowName + u'/' + executableName;
    return QDir().mkpath(QFileInfo(target).path()) && QFile::copy(source, target) &&
           QFile::setPermissions(target, QFile::permissions(source));
}

} // namespace

class TestWorkflow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void install_data();
    void install();
    void cupsAnswersReadUnderAnyLanguage();
    void installWithoutDescription();
    void privilegedProgramsNotFromEnvironment();
    void installedPlacesAreFixed();
    void uninstall_data();
    void uninstall();
    void homeWithoutPasswordEntry();
    void workflowHandsOverDocument_data();
    void workflowHandsOverDocument();
    void workflowRefuses_data();
    void workflowRefuses();

private:
    // Created fresh in init and deleted in cleanup, which removes everything a test installed into
    // it.
    std::unique_ptr<QTemporaryDir> m_home;
    // HOME as it was before init, put back in cleanup.
    QByteArray m_savedHome;

    QString home(const QString& relative = {}) const
    {
        // With no argument, this returns the temporary home folder itself.
        return relative.isEmpty() ? m_home->path() : m_home->filePath(relative);
    }
    // Where the workflow is installed under the temporary home.
    QString installedPath() const { return home(servicesFolder + u'/' + workflowName); }
};

void TestWorkflow::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // HOME and the override both point at the temporary folder, so either way of finding the home
    // lands there.
    m_savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home->path()));
    RealHomeDirectoryDetail::setOverrideForTesting(m_home->path());
}

void TestWorkflow::cleanup()
{
    // Cleared first; homeWithoutPasswordEntry also clears it while it runs.
    RealHomeDirectoryDetail::setOverrideForTesting({});
    qputenv("HOME", m_savedHome);
    // Deleting the QTemporaryDir removes the folder with all it holds.
    m_home.reset();
}

// Each row sets what the fake clients answer. Take "no rights, authorised": lpadmin fails for lack
// of rights, MayPrompt allows pkexec and the fake grants it, so lpadmin then pkexec are called. In
// "CUPS not running", prompting is allowed and would be granted, yet only lpadmin is called, and
// the reason contains "does not run".
void TestWorkflow::install_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("hasRights");
    QTest::addColumn<bool>("mayPrompt");
    QTest::addColumn<bool>("promptGrants");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("problem");      // part of the one-line reason; empty on success
    QTest::addColumn<QStringList>("programs"); // the clients called, in order

    const QStringList own{u"lpstat"_s, u"lpadmin"_s};
    QTest::newRow("own rights") << true << true << false << false << true << QString()
                                << QStringList{u"lpadmin"_s};
    QTest::newRow("no rights, no prompt at start-up")
        << true << false << false << false << false << u"group lpadmin"_s
        << QStringList{u"lpadmin"_s};
    QTest::newRow("no rights, authorised") << true << false << true << true << true << QString()
                                           << QStringList{u"lpadmin"_s, u"pkexec"_s};
    QTest::newRow("no rights, authorisation dismissed")
        << true << false << true << false << false << u"was not given"_s
        << QStringList{u"lpadmin"_s, u"pkexec"_s};
    QTest::newRow("CUPS not running")
        << false << true << true << true << false << u"does not run"_s << QStringList{u"lpadmin"_s};
}

void TestWorkflow::install()
{
    QFETCH(bool, running);
    QFETCH(bool, hasRights);
    QFETCH(bool, mayPrompt);
    QFETCH(bool, promptGrants);
    QFETCH(bool, expected);
    QFETCH(QString, problem);
    QFETCH(QStringList, programs);

    // The fake's fields decide how each client call answers, and the fake records every call.
    FakeCupsClients cups;
    cups.running = running;
    cups.hasRights = hasRights;
    cups.promptGrants = promptGrants;
    QString why;
    // The reason written to why must also be what lastProblem returns afterwards.
    QCOMPARE(TWPDFServices::installPDFService(mayPrompt
                                                  ? TWPDFServices::Authorisation::MayPrompt
                                                  : TWPDFServices::Authorisation::WithoutPrompt,
                                              &why),
             expected);
    // The fake marks the queue as existing only when the install really created it.
    QCOMPARE(cups.queueExists, expected);
    QCOMPARE(TWPDFServices::isPDFServiceInstalled(), expected);
    QCOMPARE(why, TWPDFServices::lastProblem());
    // A failure reason must contain the row's phrase and fit on one line.
    if (expected)
        QVERIFY(why.isEmpty());
    else
        QVERIFY2(why.contains(problem) && !why.contains(u'\n'), qPrintable(why));

    // lpstat calls are left out because their number is not fixed by any row; only the program
    // name, the first '|' field, is kept.
    QStringList called;
    for (const QString& call : cups.calls)
        if (!call.startsWith(u"lpstat|"_s))
            called << call.section(u'|', 0, 0);
    QCOMPARE(called, programs);
    // One fixed vector: the queue from our backend and description, private to this computer,
    // jobs only from authenticated users, and an undeliverable job ends instead of the queue.
    const QString ppd = ResourceFolder::path() + u"/ormelind.ppd"_s;
    // Built in the same '|' form the fake records, with the description taken from the resource
    // folder.
    const QString vector = u"-p|Ormelind|-E|-v|ormelind:/|-P|"_s + ppd +
                           u"|-D|Ormelind (fax)|-o|printer-is-shared=false|-o|"
                           u"printer-error-policy=abort-job|-o|printer-op-policy=authenticated"_s;
    // The first lpadmin call must carry the full vector, whether or not it succeeds.
    QCOMPARE(cups.calls.filter(QRegularExpression(u"^lpadmin\\|"_s)).value(0),
             u"lpadmin|"_s + vector);
    // Through pkexec, the absolute path of lpadmin is run with the same vector.
    if (programs.contains(u"pkexec"_s))
        QVERIFY(cups.calls.contains(u"pkexec|/usr/sbin/lpadmin|"_s + vector));
}

// The printing system's clients answer in the user's language; their answers are read in one.
void TestWorkflow::cupsAnswersReadUnderAnyLanguage()
{
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString lpadmin = bin.filePath(u"lpadmin"_s);
    QFile script(lpadmin);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "if [ \"$LC_ALL\" = C ]; then echo 'lpadmin: Unable to connect to server: Bad "
                 "file descriptor'\n"
                 "else echo 'lpadmin: Kann nicht mit dem Server verbinden'; fi\n"
                 "exit 1\n");
    script.close();
    QFile::setPermissions(lpadmin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("LC_ALL", "de_DE.UTF-8");
    TWPDFServices::setCommandRunnerForTesting({});
    TWPDFServices::SystemPrograms programs = TWPDFServices::SystemPrograms::installed();
    programs.lpadmin = lpadmin;
    programs.description = ResourceFolder::path() + u"/ormelind.ppd"_s;
    TWPDFServices::setSystemProgramsForTesting(programs);
    QString why;
    const bool installed =
        TWPDFServices::installPDFService(TWPDFServices::Authorisation::WithoutPrompt, &why);
    TWPDFServices::setSystemProgramsForTesting(std::nullopt);
    // The expected reason is the Localizable "cups down" text. The English connection error must
    // therefore be recognised as the printing system not running.
    const QString cupsDown =
        LocalizedStrings::text(ResourceFolder::path(), u"Localizable"_s, "print_problem_cups_down");
    qunsetenv("LC_ALL");
    QVERIFY(!installed);
    QCOMPARE(why, cupsDown);
}

void TestWorkflow::installWithoutDescription()
{
    QTemporaryDir emptyResources;
    QVERIFY(emptyResources.isValid());
    FakeCupsClients cups;
    TWPDFServices::SystemPrograms programs = TWPDFServices::SystemPrograms::installed();
    // The path lies in an empty folder, so the description file is absent.
    programs.description = emptyResources.filePath(u"ormelind.ppd"_s);
    TWPDFServices::setSystemProgramsForTesting(programs);
    QString why;
    const bool installed =
        TWPDFServices::installPDFService(TWPDFServices::Authorisation::WithoutPrompt, &why);
    QVERIFY(!installed);
    // The install must fail naming the missing file, and it must do so before any client is
    // called.
    QVERIFY(why.contains(u"ormelind.ppd"_s));
    QVERIFY(cups.calls.isEmpty());
}

// Real programs: a lpadmin and a pkexec of the user's own put first on PATH, and a description
// in the environment's resource folder, are never run nor handed over; the fixed ones are.
void TestWorkflow::privilegedProgramsNotFromEnvironment()
{
    // The fixed programs live in root/sbin and root/bin and the user's copies in root/userbin.
    // Each script appends a line to the record, so the record shows which ones ran and in what
    // order.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString record = root.filePath(u"record"_s);
    const auto script = [&](const QString& relative, const QByteArray& body) {
        return makeFile(root.filePath(relative), "#!/bin/sh\n" + body,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    // The fixed lpadmin lacks the rights until the fixed pkexec runs it.
    QVERIFY(script(u"sbin/lpadmin"_s,
                   "echo \"fixed-lpadmin $*\" >> \"$ORMELIND_TEST_RECORD\"\n"
                   "[ -n \"$GRANTED\" ] && exit 0\necho 'lpadmin: Forbidden'; exit 1\n"));
    // The fixed pkexec runs its arguments with GRANTED set, so the second run of the fixed lpadmin
    // succeeds.
    QVERIFY(script(u"bin/pkexec"_s, "echo \"fixed-pkexec $*\" >> \"$ORMELIND_TEST_RECORD\"\n"
                                    "GRANTED=1 exec \"$@\"\n"));
    // The user's copies only record "PATH-" lines; any such line makes the final comparison fail.
    for (const QString& name : {u"lpadmin"_s, u"pkexec"_s, u"lpstat"_s})
        QVERIFY(script(u"userbin/"_s + name,
                       "echo \"PATH-" + name.toUtf8() + " $*\" >> \"$ORMELIND_TEST_RECORD\"\n"));
    // One description is in the fixed place and one in the folder ORMELIND_RESOURCE_DIR points at.
    // Only the fixed path may appear among the arguments.
    QVERIFY(makeFile(root.filePath(u"share/ormelind.ppd"_s), "*PPD-Adobe: \"4.3\"\n"));
    QVERIFY(makeFile(root.filePath(u"userresources/ormelind.ppd"_s), "*PPD-Adobe: \"4.3\"\n"));

    TWPDFServices::setCommandRunnerForTesting({});
    TWPDFServices::setSystemProgramsForTesting(TWPDFServices::SystemPrograms{
        root.filePath(u"bin/lpstat"_s), root.filePath(u"sbin/lpadmin"_s),
        root.filePath(u"bin/pkexec"_s), root.filePath(u"share/ormelind.ppd"_s)});
    const QByteArray path = qgetenv("PATH");
    // The user's folder goes first on PATH, so a lookup by name would find the user's copies.
    qputenv("PATH", QFile::encodeName(root.filePath(u"userbin"_s)) + ':' + path);
    qputenv("ORMELIND_RESOURCE_DIR", QFile::encodeName(root.filePath(u"userresources"_s)));
    qputenv("ORMELIND_TEST_RECORD", QFile::encodeName(record));
    QString why;
    const bool installed =
        TWPDFServices::installPDFService(TWPDFServices::Authorisation::MayPrompt, &why);
    // Restored before the checks, so a failure does not leak the changed environment into later
    // tests.
    qputenv("PATH", path);
    qunsetenv("ORMELIND_RESOURCE_DIR");
    qunsetenv("ORMELIND_TEST_RECORD");
    TWPDFServices::setSystemProgramsForTesting(std::nullopt);

    QVERIFY2(installed, qPrintable(why));
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QString arguments =
        u"-p Ormelind -E -v ormelind:/ -P "_s + root.filePath(u"share/ormelind.ppd"_s) +
        u" -D Ormelind (fax) -o printer-is-shared=false -o "
        u"printer-error-policy=abort-job -o printer-op-policy=authenticated"_s;
    // The fixed lpadmin fails, the fixed pkexec gets the absolute path of the fixed lpadmin with
    // the same arguments, and that lpadmin then succeeds. The scripts record "$*", so the
    // arguments appear joined by blanks.
    QCOMPARE(lines,
             (QStringList{u"fixed-lpadmin "_s + arguments,
                          u"fixed-pkexec "_s + root.filePath(u"sbin/lpadmin"_s) + u' ' + arguments,
                          u"fixed-lpadmin "_s + arguments}));
}

// The places an installed program uses, whatever PATH and the resource folder's variable say.
void TestWorkflow::installedPlacesAreFixed()
{
    // Both variables point elsewhere only while installed() works out the places.
    qputenv("ORMELIND_RESOURCE_DIR", "/tmp/elsewhere");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/tmp/elsewhere");
    const TWPDFServices::SystemPrograms programs = TWPDFServices::SystemPrograms::installed();
    qputenv("PATH", path);
    qunsetenv("ORMELIND_RESOURCE_DIR");
    QCOMPARE(programs.lpadmin, u"/usr/sbin/lpadmin"_s);
    QCOMPARE(programs.pkexec, u"/usr/bin/pkexec"_s);
    QCOMPARE(programs.lpstat, u"/usr/bin/lpstat"_s);
    // Beside this very executable, as share/ormelind beside an installation's bin/.
    QCOMPARE(programs.description,
             QDir::cleanPath(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                             u"/../share/ormelind/ormelind.ppd"_s));
    QVERIFY(QFileInfo(programs.description).isFile());
}

// The expected result is true only when a queue existed and the removal had the rights to succeed.
void TestWorkflow::uninstall_data()
{
    QTest::addColumn<bool>("queueExists");
    QTest::addColumn<bool>("hasRights");
    QTest::addColumn<bool>("expected");
    QTest::newRow("nothing installed") << false << true << false;
    QTest::newRow("installed") << true << true << true;
    QTest::newRow("installed, no rights") << true << false << false;
}

void TestWorkflow::uninstall()
{
    QFETCH(bool, queueExists);
    QFETCH(bool, hasRights);
    QFETCH(bool, expected);
    FakeCupsClients cups;
    cups.queueExists = queueExists;
    cups.hasRights = hasRights;
    QCOMPARE(TWPDFServices::uninstallPDFService(), expected);
    // The queue remains only when it existed and its removal failed.
    QCOMPARE(cups.queueExists, queueExists && !expected);
    if (!queueExists) // nothing to remove: nothing is changed
        QCOMPARE(cups.calls, QStringList{u"lpstat|-v|Ormelind"_s});
    else
        QVERIFY(cups.calls.contains(u"lpadmin|-x|Ormelind"_s));
}

void TestWorkflow::homeWithoutPasswordEntry()
{
    // Searches upward from a high uid for one with no password entry.
    uid_t unknown = 2147480000;
    while (getpwuid(unknown))
        ++unknown;
    LogCapture log;
    // Without an entry, the result is the temporary home, which both the override and HOME point
    // at, and one log line names it.
    QCOMPARE(RealHomeDirectoryDetail::homeDirectoryOfUser(unknown), home());
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().constFirst().contains(home()));

    // With the override cleared, the user's own home comes from the password entry, or else from
    // HOME, which still names the temporary folder.
    RealHomeDirectoryDetail::setOverrideForTesting({});
    const passwd* own = getpwuid(getuid());
    if (own)
        QCOMPARE(TWPDFServices::realHomeDirectory(), QString::fromUtf8(own->pw_dir));
    else
        QCOMPARE(TWPDFServices::realHomeDirectory(), home());
}

// The finder is "environment" through ORMELIND_APPLICATION, "path" through PATH, or "resource
// folder" through an installation's layout. In the shell-syntax row, a file "ran" appears if any
// part of the name is evaluated.
void TestWorkflow::workflowHandsOverDocument_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("finder"); // how the application is found
    QTest::addColumn<bool>("relative");  // the argument is relative to the working folder
    const QString plain = QStringLiteral("Printed.pdf");
    QTest::newRow("blanks quotes leading dash") << QStringLiteral("-n \"Quoted\" 'single' name.pdf")
                                                << QStringLiteral("environment") << false;
    QTest::newRow("relative leading dash")
        << QStringLiteral("-rf --help.pdf") << QStringLiteral("environment") << true;
    QTest::newRow("shell syntax is not run")
        << QStringLiteral("$(touch ran) `touch ran`; touch ran | x & y * ? \\ .pdf")
        << QStringLiteral("environment") << true;
    QTest::newRow("newline and non-ascii")
        << QStringLiteral("Rechnung\nM\u00e4rz.pdf") << QStringLiteral("environment") << false;
    QTest::newRow("on PATH") << plain << QStringLiteral("path") << false;
    QTest::newRow("beside the resource folder")
        << QStringLiteral("a b.pdf") << QStringLiteral("resource folder") << false;
}

void TestWorkflow::workflowHandsOverDocument()
{
    QFETCH(QString, fileName);
    QFETCH(QString, finder);
    QFETCH(bool, relative);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // Canonical, as the workflow sees its working folder.
    QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("docs"))));
    // For example, the relative "-rf --help.pdf" must arrive as documents + "/-rf --help.pdf".
    const QString documents = QDir(scratch.filePath(QStringLiteral("docs"))).canonicalPath();
    const QString document = documents + u'/' + fileName;
    QVERIFY(makeFile(document, "%PDF-1.4\n"));
    const QString record = scratch.filePath(QStringLiteral("record"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORMELIND_TEST_RECORD"), record);
    environment.remove(QStringLiteral("ORMELIND_APPLICATION"));
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));

    QString executable = installedPath() + u'/' + executableName;
    if (finder == QLatin1String("resource folder")) {
        // An installation's layout: bin/ormelind beside share/ormelind, run from there.
        const QString resources = scratch.filePath(QStringLiteral("prefix/share/ormelind"));
        QVERIFY(QDir().mkpath(resources + QStringLiteral("/CalnivoCoreBundle.bundle")));
        QVERIFY(copyWorkflow(resources));
        QVERIFY(makeRecordingApplication(scratch.filePath(QStringLiteral("prefix/bin/ormelind"))));
        executable = resources + u'/' + workflowName + u'/' + executableName;
    } else {
        QVERIFY(copyWorkflow(home(servicesFolder)));
        // The blank in "app bin" checks that the application's path is quoted.
        const QString application = scratch.filePath(QStringLiteral("app bin/ormelind"));
        QVERIFY(makeRecordingApplication(application));
        if (finder == QLatin1String("environment"))
            environment.insert(QStringLiteral("ORMELIND_APPLICATION"), application);
        else
            environment.insert(QStringLiteral("PATH"),
                               QFileInfo(application).path() + QStringLiteral(":/usr/bin:/bin"));
    }

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(documents);
    // QProcess passes the argument straight to the script, with no shell in between.
    process.start(executable, {relative ? fileName : document});
    QVERIFY2(process.waitForFinished(), qPrintable(process.errorString()));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());

    // The application gets "--", which ends its options, and then the absolute document path, so
    // names with a leading dash are never read as options.
    QCOMPARE(recordedArguments(record), (QStringList{QStringLiteral("--"), document}));
    // No "ran" file: none of the shell syntax in the name was evaluated.
    QVERIFY(!QFileInfo::exists(documents + QStringLiteral("/ran")));
    // Only the document is left in the folder, so nothing was created or renamed there.
    QCOMPARE(QDir(documents).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{fileName});
}

// The expected exit codes are 2 for a wrong command line, 1 for a missing file and 127 when no
// application is found; message is looked for in standard error.
void TestWorkflow::workflowRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("applicationFound");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no argument") << QStringList{} << true << 2 << QStringLiteral("usage");
    QTest::newRow("two arguments") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << true
                                   << 2 << QStringLiteral("usage");
    QTest::newRow("empty argument")
        << QStringList{QString()} << true << 2 << QStringLiteral("usage");
    QTest::newRow("missing file") << QStringList{QStringLiteral("absent.pdf")} << true << 1
                                  << QStringLiteral("no such file");
    QTest::newRow("application not found")
        << QStringList{QStringLiteral("doc.pdf")} << false << 127 << QStringLiteral("not found");
}

void TestWorkflow::workflowRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, applicationFound);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(makeFile(scratch.filePath(QStringLiteral("doc.pdf")), "%PDF-1.4\n"));
    const QString record = scratch.filePath(QStringLiteral("record"));
    const QString application = scratch.filePath(QStringLiteral("ormelind"));
    QVERIFY(makeRecordingApplication(application));
    QVERIFY(copyWorkflow(home(servicesFolder)));

    // A PATH of the test's own, holding only what the script runs: an Ormelind installed on
    // the machine must not be found for the row that finds none.
    const QString tools = scratch.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(tools));
    // If dirname is not found, the link fails and so does the test.
    QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("dirname")),
                        tools + QStringLiteral("/dirname")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORMELIND_TEST_RECORD"), record);
    environment.insert(QStringLiteral("PATH"), tools);
    environment.remove(QStringLiteral("ORMELIND_APPLICATION"));
    if (applicationFound)
        environment.insert(QStringLiteral("ORMELIND_APPLICATION"), application);

    QProcess process;
    process.setProcessEnvironment(environment);
    // The script runs in the scratch folder, where "doc.pdf" exists and "absent.pdf" does not.
    process.setWorkingDirectory(scratch.path());
    process.start(installedPath() + u'/' + executableName, arguments);
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(message));
    // No record: in no refusing row did the application start.
    QVERIFY(!QFileInfo::exists(record));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestWorkflow)
#include "tst_workflow.moc"
