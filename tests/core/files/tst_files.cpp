/*
 * Checks where the file manager puts its working files and what its helpers do with them, against
 * a support folder under XDG_DATA_HOME that init empties and recreates before every test. Paths
 * come from static VLFaxFileManager methods and are compared as plain strings. Removals are
 * checked with QFile::exists and through the log lines read from a LogCapture made just before the
 * call. The stored report-folder bookmark decides between a chosen report folder and a Documents
 * folder inside the support folder. TableInBundle is looked up through a resource folder named by
 * an environment variable.
 */
#include "core/files/OBApplicationHelper.h"
#include "core/files/OBUserDefaults.h"
#include "core/files/TableInBundle.h"
#include "core/files/VLFaxFileManager.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Writes content, "x" by default, and truncates any earlier file. A failed open is reported by
// QVERIFY, which returns only from this helper.
void touch(const QString& path, const QByteArray& content = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void supportFolderFollowsDataHome();
    void workingFilePaths_data();
    void workingFilePaths();
    void writesReplaceWholeFile();
    void deleteAllTempFilesRemovesOnlyWorkingFiles();
    void deleteAllTempFilesLogsFailureAndGoesOn();
    void deleteAllTempFilesPassesOverUndeletable();
    void deleteFaxCoverFile();
    void reportPlace_data();
    void reportPlace();
    void namesCannotLeaveTheirFolder_data();
    void namesCannotLeaveTheirFolder();
    void bundleWithName();

private:
    QString support() const { return OBApplicationHelper::applicationSupportFolder(); }
};

void TestFiles::init()
{
    // The bookmark is removed first so that no earlier test's report folder decides where send-fax
    // files go.
    OBUserDefaults::userDefaults().removeObjectForKey(QStringLiteral("faxReportSavePathData"));
    QDir(support()).removeRecursively();
    QVERIFY(QDir().mkpath(support()));
}

void TestFiles::supportFolderFollowsDataHome()
{
    QCOMPARE(OBApplicationHelper::applicationBundleName(), QStringLiteral("Ormelind"));
    // The folder is the cleaned XDG_DATA_HOME plus the bundle name, so the test run must set that
    // variable.
    QCOMPARE(support(),
             QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME")) + QStringLiteral("/Ormelind"));
}

void TestFiles::workingFilePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("originale") << VLFaxFileManager::filePathForOriginale() << "_orgfile.pdf";
    QTest::newRow("processed") << VLFaxFileManager::filePathForProcessedFaxFile()
                               << "_processedFaxFile.pdf";
    QTest::newRow("cover") << VLFaxFileManager::filePathForFaxCover() << "_cover.pdf";
    QTest::newRow("append") << VLFaxFileManager::filePathForFaxAppend() << "_append.pdf";
    QTest::newRow("merge") << VLFaxFileManager::filePathForFaxMerge() << "_merge.pdf";
    QTest::newRow("report") << VLFaxFileManager::filePathForReport() << "_report.pdf";
    QTest::newRow("scanned") << VLFaxFileManager::filePathForScanned() << "_scanned.pdf";
    QTest::newRow("originale url")
        << VLFaxFileManager::fileURLForOriginale().toLocalFile() << "_orgfile.pdf";
    QTest::newRow("merge url") << VLFaxFileManager::fileURLForFaxMerge().toLocalFile()
                               << "_merge.pdf";
    QTest::newRow("kept copy") << VLFaxFileManager::filePathForTemporarySendFaxFile(
                                      QStringLiteral("2026-01-02_03-04-05-+4930123.pdf"))
                               << "2026-01-02_03-04-05-+4930123.pdf";
}

void TestFiles::workingFilePaths()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    // Every working file sits directly in the support folder, including the kept copy of a
    // send-fax file, which keeps its own name.
    QCOMPARE(path, support() + QLatin1Char('/') + name);
}

void TestFiles::writesReplaceWholeFile()
{
    // Writing 1000 bytes and then 5 shows that the second write replaces the file: had it been
    // written over in place, 995 'a's would follow "short".
    const QString path = VLFaxFileManager::writeOriginaleFileForData(QByteArray(1000, 'a'));
    QCOMPARE(path, VLFaxFileManager::filePathForOriginale());
    VLFaxFileManager::writeOriginaleFileForData("short");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("short"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(support()).entryList(QDir::Files), QStringList{QStringLiteral("_orgfile.pdf")});
}

void TestFiles::deleteAllTempFilesRemovesOnlyWorkingFiles()
{
    touch(VLFaxFileManager::filePathForFaxCover());
    touch(VLFaxFileManager::filePathForReport());
    const QString kept = VLFaxFileManager::filePathForTemporarySendFaxFile(
        QStringLiteral("2026-01-02_03-04-05-+4930123.pdf"));
    touch(kept);
    LogCapture log;
    // Files that were never created, such as _merge.pdf here, are passed over without a log line,
    // and the kept copy of a send-fax file does not count as a working file.
    VLFaxFileManager::deleteAllTempFiles();
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForFaxCover()));
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForReport()));
    QVERIFY(QFile::exists(kept));
    QVERIFY(log.lines().isEmpty());
}

void TestFiles::deleteAllTempFilesLogsFailureAndGoesOn()
{
    // A folder in place of "_merge.pdf" cannot be removed as a file; the files after it in
    // the order still go.
    QVERIFY(QDir().mkpath(VLFaxFileManager::filePathForFaxMerge() + QStringLiteral("/inner")));
    touch(VLFaxFileManager::filePathForOriginale());
    touch(VLFaxFileManager::filePathForScanned());
    LogCapture log;
    VLFaxFileManager::deleteAllTempFiles();
    // Exactly one line, for the folder; the missing working files add none.
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(QStringLiteral("Error removing file at path: ")));
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForOriginale()));
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForScanned()));
}

void TestFiles::deleteAllTempFilesPassesOverUndeletable()
{
    if (::geteuid() == 0)
        QSKIP("root may delete any file, so nothing is undeletable here");
    touch(VLFaxFileManager::filePathForFaxCover());
    // Without write permission on the folder, no file in it can be unlinked. The permission is
    // given back before any check, so a failing check cannot leave the folder undeletable for the
    // next init.
    QFile::setPermissions(support(), QFile::ReadOwner | QFile::ExeOwner);
    LogCapture log;
    VLFaxFileManager::deleteAllTempFiles();
    QFile::setPermissions(support(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(QFile::exists(VLFaxFileManager::filePathForFaxCover()));
    // A refused removal of this kind is passed over without the log line the folder case produces.
    QVERIFY(log.lines().isEmpty());
}

void TestFiles::deleteFaxCoverFile()
{
    touch(VLFaxFileManager::filePathForFaxCover());
    touch(VLFaxFileManager::filePathForOriginale());
    VLFaxFileManager::deleteFaxCoverFile();
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForFaxCover()));
    QVERIFY(QFile::exists(VLFaxFileManager::filePathForOriginale()));
}

void TestFiles::reportPlace_data()
{
    QTest::addColumn<QString>("bookmark"); // "", "existing", "gone", "missing-folder"
    QTest::addColumn<bool>("inReportFolder");
    QTest::addColumn<QStringList>("logLines");
    QTest::newRow("no bookmark") << "" << false << QStringList();
    QTest::newRow("bookmark of an existing folder") << "existing" << true << QStringList();
    QTest::newRow("bookmark that no longer resolves") << "gone" << false << QStringList();
    QTest::newRow("unreadable bookmark") << "garbage" << false << QStringList();
}

void TestFiles::reportPlace()
{
    QFETCH(QString, bookmark);
    QFETCH(bool, inReportFolder);
    QFETCH(QStringList, logLines);

    QTemporaryDir scratch;
    const QString reportFolder = scratch.filePath(QStringLiteral("Reports"));
    QVERIFY(QDir().mkpath(reportFolder));
    QByteArray data = SecurityScopedBookmark::bookmarkDataForFolder(reportFolder);
    // The bookmark is made while the folder exists and the folder is then removed, so the stored
    // data points nowhere.
    if (bookmark == QLatin1String("gone"))
        QVERIFY(QDir(reportFolder).removeRecursively());
    if (bookmark == QLatin1String("garbage"))
        data = "not a bookmark";
    // The empty row stores nothing and relies on init having removed the key.
    if (!bookmark.isEmpty())
        OBUserDefaults::userDefaults().setObject(data, QStringLiteral("faxReportSavePathData"));

    const QString documents = support() + QStringLiteral("/Documents");
    LogCapture log;
    const QString path = VLFaxFileManager::filePathForSendFaxFile(QStringLiteral("fax.pdf"));
    QCOMPARE(log.lines(), logLines);
    // Only a bookmark that still resolves selects the report folder, and then the Documents
    // fallback is not created. Every other row falls back to support/Documents, which is made on
    // demand. No row expects a log line.
    if (inReportFolder) {
        QCOMPARE(path, reportFolder + QStringLiteral("/fax.pdf"));
        QVERIFY(!QFileInfo::exists(documents));
    } else {
        QCOMPARE(path, documents + QStringLiteral("/fax.pdf"));
        QVERIFY(QFileInfo(documents).isDir());
    }
    QCOMPARE(VLFaxFileManager::fileURLForSendFaxFile(QStringLiteral("fax.pdf")).toLocalFile(),
             path);
}

void TestFiles::namesCannotLeaveTheirFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("plain") << "a.pdf"
                           << "a.pdf";
    QTest::newRow("parent path") << "../../etc/passwd"
                                 << "passwd";
    QTest::newRow("absolute path") << "/tmp/x.pdf"
                                   << "x.pdf";
    QTest::newRow("dot dot") << ".."
                             << "";
    QTest::newRow("dot") << "."
                         << "";
}

void TestFiles::namesCannotLeaveTheirFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, expectedName);
    // Only the last path component is kept, so "../../etc/passwd" gives "passwd". "." and ".."
    // leave an empty name, and the path ends at the folder and its slash.
    QCOMPARE(VLFaxFileManager::filePathForTemporarySendFaxFile(name),
             support() + QLatin1Char('/') + expectedName);
    // With no stored bookmark, send-fax files go to support/Documents.
    QCOMPARE(VLFaxFileManager::filePathForSendFaxFile(name),
             support() + QStringLiteral("/Documents/") + expectedName);
}

void TestFiles::bundleWithName()
{
    QTemporaryDir resources;
    QVERIFY(QDir(resources.path()).mkdir(QStringLiteral("CalnivoCoreBundle.bundle")));
    // The bundle is looked up in the folder named by the variable set here, which is cleared at
    // the end so that later tests do not see it.
    qputenv("ORMELIND_RESOURCE_DIR", resources.path().toLocal8Bit());
    const auto bundle = TableInBundle::bundleWithName(QStringLiteral("CalnivoCoreBundle.bundle"));
    QVERIFY(bundle.has_value());
    QCOMPARE(bundle->bundlePath(), resources.path() + QStringLiteral("/CalnivoCoreBundle.bundle"));
    // A name with no folder of that name gives no bundle.
    QVERIFY(!TableInBundle::bundleWithName(QStringLiteral("Other.bundle")).has_value());
    // A text missing from the table shows its key.
    QCOMPARE(bundle->localizedStringForKey("no_such_key"), QStringLiteral("no_such_key"));

    QVERIFY(QDir(resources.path()).rmdir(QStringLiteral("CalnivoCoreBundle.bundle")));
    // Once the bundle folder is gone, a core string comes back empty, not as its key.
    QCOMPARE(TableInBundle::coreLocalizedString("failed"), QString());
    qunsetenv("ORMELIND_RESOURCE_DIR");
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
