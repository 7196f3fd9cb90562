#include "app/workflow/RealHomeDirectory.h"
#include "app/workflow/TWPDFServices.h"
#include "platform/ResourceFolder.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>

namespace {

const QString workflowName = QStringLiteral("calnivo Ormelind.workflow");
const QString executableName = QStringLiteral("open-document");
const QString servicesFolder = QStringLiteral("Library/PDF Services");

bool makeFile(const QString& path, const QByteArray& content = {},
              QFileDevice::Permissions permissions = {})
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return permissions == QFileDevice::Permissions() || file.setPermissions(permissions);
}

// A stand-in for the application: records its arguments, each ended by a zero byte.
bool makeRecordingApplication(const QString& path)
{
    return makeFile(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ORMELIND_TEST_RECORD\"\n",
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QStringList recordedArguments(const QString& recordPath)
{
    QFile record(recordPath);
    if (!record.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not run>")};
    QStringList arguments;
    const QList<QByteArray> parts = record.readAll().split('\0');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        arguments << QString::fromUtf8(parts.at(i));
    return arguments;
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
    void installWithoutResource();
    void installed_data();
    void installed();
    void uninstall_data();
    void uninstall();
    void homeWithoutPasswordEntry();
    void workflowHandsOverDocument_data();
    void workflowHandsOverDocument();
    void workflowRefuses_data();
    void workflowRefuses();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_savedHome;

    QString home(const QString& relative = {}) const
    {
        return relative.isEmpty() ? m_home->path() : m_home->filePath(relative);
    }
    QString installedPath() const { return home(servicesFolder + u'/' + workflowName); }
};

void TestWorkflow::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home->path()));
    RealHomeDirectoryDetail::setOverrideForTesting(m_home->path());
}

void TestWorkflow::cleanup()
{
    RealHomeDirectoryDetail::setOverrideForTesting({});
    qputenv("HOME", m_savedHome);
    m_home.reset();
}

void TestWorkflow::install_data()
{
    QTest::addColumn<QStringList>("existing"); // files (or folders, ending in "/") made first
    QTest::addColumn<QString>("folder");       // argument, relative to home; "" for the default
    QTest::addColumn<bool>("expected");
    const QString old = servicesFolder + u'/' + workflowName;
    QTest::newRow("default folder made")
        << QStringList{QStringLiteral("Library/")} << QString() << true;
    QTest::newRow("existing PDF Services folder")
        << QStringList{servicesFolder + u'/', servicesFolder + QStringLiteral("/other.pdf")}
        << QString() << true;
    QTest::newRow("existing workflow replaced")
        << QStringList{old + QStringLiteral("/stale"), old + u'/' + executableName} << QString()
        << true;
    QTest::newRow("plain file in the way replaced") << QStringList{old} << QString() << true;
    QTest::newRow("missing parent of the default folder") << QStringList{} << QString() << false;
    QTest::newRow("given folder") << QStringList{} << QStringLiteral("elsewhere") << true;
    QTest::newRow("given folder without parent")
        << QStringList{} << QStringLiteral("missing/elsewhere") << false;
}

void TestWorkflow::install()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, folder);
    QFETCH(bool, expected);
    for (const QString& item : existing)
        QVERIFY(item.endsWith(u'/') ? QDir().mkpath(home(item)) : makeFile(home(item), "old"));

    const QString argument = folder.isEmpty() ? QString() : home(folder);
    const QString target =
        (folder.isEmpty() ? home(servicesFolder) : argument) + u'/' + workflowName;
    QCOMPARE(TWPDFServices::installPDFService(argument), expected);

    if (!expected) {
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(QFileInfo(target).path()));
        return;
    }
    const QString source = ResourceFolder::path() + u'/' + workflowName;
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    const QFileInfo executable(target + u'/' + executableName);
    QVERIFY(executable.isExecutable());
    QCOMPARE(executable.size(), QFileInfo(source + u'/' + executableName).size());
    for (const QString& item : existing) // unrelated items stay
        if (!item.startsWith(servicesFolder + u'/' + workflowName))
            QVERIFY(QFileInfo::exists(home(item)));
    QCOMPARE(TWPDFServices::isPDFServiceInstalled(), folder.isEmpty());
}

void TestWorkflow::installWithoutResource()
{
    QTemporaryDir emptyResources;
    QVERIFY(emptyResources.isValid());
    qputenv("ORMELIND_RESOURCE_DIR", QFile::encodeName(emptyResources.path()));
    QVERIFY(makeFile(installedPath() + QStringLiteral("/stale"), "old"));

    const bool installed = TWPDFServices::installPDFService({});
    qunsetenv("ORMELIND_RESOURCE_DIR");

    QVERIFY(!installed);
    // The old workflow is gone (it is removed before the copy) and no copy is left.
    QVERIFY(!QFileInfo::exists(installedPath()));
    QVERIFY(QFileInfo(home(servicesFolder)).isDir());
}

void TestWorkflow::installed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("expected");
    QTest::newRow("nothing") << QStringLiteral("none") << false;
    QTest::newRow("empty PDF Services folder") << QStringLiteral("folder only") << false;
    QTest::newRow("empty folder") << QStringLiteral("folder") << true;
    QTest::newRow("plain file") << QStringLiteral("file") << true;
    QTest::newRow("dangling link") << QStringLiteral("dangling link") << true;
}

void TestWorkflow::installed()
{
    QFETCH(QString, kind);
    QFETCH(bool, expected);
    if (kind != QLatin1String("none"))
        QVERIFY(QDir().mkpath(home(servicesFolder)));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(installedPath()));
    else if (kind == QLatin1String("file"))
        QVERIFY(makeFile(installedPath()));
    else if (kind == QLatin1String("dangling link"))
        QVERIFY(QFile::link(home(QStringLiteral("gone")), installedPath()));
    QCOMPARE(TWPDFServices::isPDFServiceInstalled(), expected);
}

void TestWorkflow::uninstall_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("expected");
    QTest::newRow("nothing installed") << QStringLiteral("none") << false;
    QTest::newRow("installed copy") << QStringLiteral("installed") << true;
    QTest::newRow("plain file") << QStringLiteral("file") << true;
    QTest::newRow("link to a folder elsewhere") << QStringLiteral("link") << true;
}

void TestWorkflow::uninstall()
{
    QFETCH(QString, kind);
    QFETCH(bool, expected);
    const QString neighbour = home(servicesFolder + QStringLiteral("/other.workflow/x"));
    const QString linkedFile = home(QStringLiteral("kept/content"));
    QVERIFY(makeFile(neighbour, "keep"));
    QVERIFY(makeFile(linkedFile, "keep"));
    if (kind == QLatin1String("installed"))
        QVERIFY(TWPDFServices::installPDFService({}) && QFileInfo::exists(installedPath()));
    else if (kind == QLatin1String("file"))
        QVERIFY(makeFile(installedPath()));
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QFileInfo(linkedFile).path(), installedPath()));

    QCOMPARE(TWPDFServices::uninstallPDFService(), expected);
    QVERIFY(!TWPDFServices::isPDFServiceInstalled());
    QVERIFY(QFileInfo::exists(neighbour));
    QVERIFY(QFileInfo::exists(linkedFile));
}

void TestWorkflow::homeWithoutPasswordEntry()
{
    uid_t unknown = 2147480000;
    while (getpwuid(unknown))
        ++unknown;
    LogCapture log;
    QCOMPARE(RealHomeDirectoryDetail::homeDirectoryOfUser(unknown), home());
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().constFirst().contains(home()));

    RealHomeDirectoryDetail::setOverrideForTesting({});
    const passwd* own = getpwuid(getuid());
    if (own)
        QCOMPARE(TWPDFServices::realHomeDirectory(), QString::fromUtf8(own->pw_dir));
    else
        QCOMPARE(TWPDFServices::realHomeDirectory(), home());
}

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
        QVERIFY(TWPDFServices::installPDFService(resources));
        QVERIFY(makeRecordingApplication(scratch.filePath(QStringLiteral("prefix/bin/ormelind"))));
        executable = resources + u'/' + workflowName + u'/' + executableName;
    } else {
        QVERIFY(QDir().mkpath(home(QStringLiteral("Library"))));
        QVERIFY(TWPDFServices::installPDFService({}));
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
    process.start(executable, {relative ? fileName : document});
    QVERIFY2(process.waitForFinished(), qPrintable(process.errorString()));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());

    QCOMPARE(recordedArguments(record), (QStringList{QStringLiteral("--"), document}));
    QVERIFY(!QFileInfo::exists(documents + QStringLiteral("/ran")));
    QCOMPARE(QDir(documents).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{fileName});
}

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
    QVERIFY(QDir().mkpath(home(QStringLiteral("Library"))));
    QVERIFY(TWPDFServices::installPDFService({}));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORMELIND_TEST_RECORD"), record);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.remove(QStringLiteral("ORMELIND_APPLICATION"));
    if (applicationFound)
        environment.insert(QStringLiteral("ORMELIND_APPLICATION"), application);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(scratch.path());
    process.start(installedPath() + u'/' + executableName, arguments);
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(message));
    QVERIFY(!QFileInfo::exists(record));
}

QTEST_GUILESS_MAIN(TestWorkflow)
#include "tst_workflow.moc"
