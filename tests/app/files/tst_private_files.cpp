/*
 * Checks that what the application writes in its data folder and settings can be read only by its
 * owner, with files at 0600 and folders at 0700. This holds under umask 022 in a home that other
 * users may traverse, while reports in a folder the user picked keep the modes the umask gives.
 * init sets the umask, points XDG_DATA_HOME into a fresh 0755 temporary home and clears the saved
 * report folder, and cleanup undoes all three. Modes are read with lstat and compared through
 * CHECK_MODE, which reports the path and both octal modes on a mismatch. The last test reads the
 * files as the user nobody.
 */
#include "core/files/OBApplicationHelper.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "core/store/VLManagedObjectContext.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/UserDefaults.h"
#include "support/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// lstat reads a symlink's own mode, not its target's. A missing path gives -1, which never equals
// a wanted mode, so CHECK_MODE reports it. The 07777 mask keeps the permission and special bits
// and drops the file type.
int modeOf(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QString octal(int mode)
{
    // For example, 384 becomes "0600".
    return u"0"_s + QString::number(mode, 8);
}

// Why `path` does not have `mode`; empty when it has.
QString modeProblem(const QString& path, int mode)
{
    // For example, a file found at 0644 when 0600 is wanted gives "path: 0644 instead of 0600".
    const int found = modeOf(path);
    return found == mode ? QString()
                         : path + u": "_s + octal(found) + u" instead of "_s + octal(mode);
}

} // namespace

// The do-while(false) wrapper makes the macro one statement, so it works after an if without
// braces, as in writtenFilesAreOwnersOnly.
#define CHECK_MODE(path, mode)                                                                     \
    do {                                                                                           \
        const QString problem = modeProblem(path, mode);                                           \
        QVERIFY2(problem.isEmpty(), qPrintable(problem));                                          \
    } while (false)

// What Ormelind writes in its data folder and its settings, under the usual umask 022, in a data
// home that every local user may pass through (as useradd -m makes homes): only the owner reads
// it.
class TestPrivateFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void writtenFilesAreOwnersOnly_data();
    void writtenFilesAreOwnersOnly();
    void storeAndSettingsAreOwnersOnly();
    void earlierOpenFolderIsClosed();
    void chosenReportFolderKeepsUsualModes();
    void otherUserReadsNothing();

private:
    // Recreated for each test, so files from one test do not remain for the next.
    std::unique_ptr<QTemporaryDir> m_home;
    mode_t m_savedUmask = 0;
};

void TestPrivateFiles::init()
{
    // 022 is the usual umask, so a 0600 or 0700 result comes from the application's own code and
    // not from a strict environment; the previous umask is restored in cleanup.
    m_savedUmask = ::umask(022);
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // 0755: every local user may pass through the home, as in a home made by useradd -m.
    QVERIFY(QFile::setPermissions(
        m_home->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Set before any test asks for the application support folder, so that folder resolves under
    // the temporary home.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath(u".local/share"_s)));
    // Cleared so the report path falls back to its default rather than a folder picked in an
    // earlier test.
    UserDefaults::standardUserDefaults().removeObjectForKey(u"faxReportSavePathData"_s);
}

void TestPrivateFiles::cleanup()
{
    UserDefaults::standardUserDefaults().removeObjectForKey(u"faxReportSavePathData"_s);
    m_home.reset();
    ::umask(m_savedUmask);
}

void TestPrivateFiles::writtenFilesAreOwnersOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("earlierFileOpen"); // a file of that name was there with 0644
    // Eight kinds, each once fresh and once over an existing 0644 file, for 16 rows.
    for (const bool earlier : {false, true}) {
        const char* suffix = earlier ? ", replacing an open one" : "";
        for (const char* kind : {"working document", "fax-look rendering", "cover", "appended",
                                 "report pages", "kept copy", "join", "report in Documents"})
            QTest::addRow("%s%s", kind, suffix) << QString::fromLatin1(kind) << earlier;
    }
}

void TestPrivateFiles::writtenFilesAreOwnersOnly()
{
    QFETCH(QString, kind);
    QFETCH(bool, earlierFileOpen);
    const QByteArray pdf = TestDocuments::makePdf({QSizeF(595, 842)});
    const QString support = OBApplicationHelper::applicationSupportFolder();
    // "join" and "working document" share a path and differ only in how they are written: "join"
    // goes through combinePDFURLs.
    const QHash<QString, QString> paths{
        {u"working document"_s, VLFaxFileManager::filePathForOriginale()},
        {u"fax-look rendering"_s, VLFaxFileManager::filePathForProcessedFaxFile()},
        {u"cover"_s, VLFaxFileManager::filePathForFaxCover()},
        {u"appended"_s, VLFaxFileManager::filePathForFaxAppend()},
        {u"report pages"_s, VLFaxFileManager::filePathForReport()},
        {u"kept copy"_s,
         VLFaxFileManager::filePathForTemporarySendFaxFile(u"2026-12-15_10-00-00-0301234.pdf"_s)},
        {u"join"_s, VLFaxFileManager::filePathForOriginale()},
        {u"report in Documents"_s,
         VLFaxFileManager::filePathForSendFaxFile(u"2026-12-15_10-00-00-0301234.pdf"_s)},
    };
    const QString path = paths.value(kind);
    if (earlierFileOpen) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(pdf);
        earlier.close();
        // 0644 on the earlier file checks that modes are narrowed even when an existing file is
        // replaced.
        QVERIFY(earlier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }

    if (kind == u"working document"_s)
        VLFaxFileManager::writeOriginaleFileForData(pdf);
    else if (kind == u"fax-look rendering"_s)
        VLFaxFileManager::writeProcessedFaxFileForData(pdf);
    else if (kind == u"cover"_s)
        VLFaxFileManager::writeFaxCoverFileForData(pdf);
    else if (kind == u"appended"_s)
        VLFaxFileManager::writeFaxAppendFileForData(pdf);
    else if (kind == u"report pages"_s)
        VLFaxFileManager::writeReportFileForData(pdf);
    else if (kind == u"kept copy"_s)
        QVERIFY(VLFaxFileManager::writeFileAtomically(path, pdf));
    else {
        // Through the scratch file of every join, moved onto its destination.
        const QString source = m_home->filePath(u"source.pdf"_s);
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
        file.close();
        // The third argument is false only for "join" and true for "report in Documents".
        QCOMPARE(VLPDFGenerator::combinePDFURLs({QUrl::fromLocalFile(source)},
                                                QUrl::fromLocalFile(path), kind != u"join"_s),
                 VLFaxFileManager::WriteFailure::None);
    }
    QVERIFY(QFile::exists(path));
    // The data folder must be 0700 whichever kind was written.
    CHECK_MODE(support, 0700);
    CHECK_MODE(path, 0600);
    // When no folder was picked, the folder holding the reports must be private too.
    if (kind == u"report in Documents"_s)
        CHECK_MODE(QFileInfo(path).path(), 0700);
}

// The history store with its write-ahead log and shared memory, and the settings file.
void TestPrivateFiles::storeAndSettingsAreOwnersOnly()
{
    {
        // The controller is scoped so the store closes at the brace; the log and shared-memory
        // files are checked while it is still open.
        VLCoreDataController controller;
        VLManagedObjectContext* context = controller.managedObjectContext();
        QVERIFY(context);
        context->insertNewObject<Fax>();
        QVERIFY(controller.saveMainContext());
        const QString store =
            OBApplicationHelper::applicationSupportFolder() + u"/Velcaro.sqlite"_s;
        CHECK_MODE(OBApplicationHelper::applicationSupportFolder(), 0700);
        CHECK_MODE(store, 0600);
        // The log and the shared memory live while the store is open.
        QVERIFY(QFile::exists(store + u"-wal"_s));
        CHECK_MODE(store + u"-wal"_s, 0600);
        CHECK_MODE(store + u"-shm"_s, 0600);
    }

    // setObject takes the value first and then the key, so "user" is stored under "username", as
    // read back below.
    UserDefaults::standardUserDefaults().setObject(u"user"_s, u"username"_s);
    // Qt fixes the settings' folder at its first use: the test's own configuration home.
    const QString settings = QSettings(u"calnivo"_s, u"Ormelind"_s).fileName();
    QCOMPARE(UserDefaults::standardUserDefaults().objectForKey(u"username"_s).toString(),
             u"user"_s);
    CHECK_MODE(settings, 0600);
    CHECK_MODE(QFileInfo(settings).path(), 0700);
}

// A data folder, store and settings that an earlier version left open become private.
void TestPrivateFiles::earlierOpenFolderIsClosed()
{
    const QString support = OBApplicationHelper::applicationSupportFolder();
    QVERIFY(QDir().mkpath(support));
    // The folder starts at 0705, open to others, and opening the store must narrow it to 0700.
    QVERIFY(QFile::setPermissions(support, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther));
    {
        VLCoreDataController controller;
        QVERIFY(controller.managedObjectContext());
        QVERIFY(controller.saveMainContext());
    }
    CHECK_MODE(support, 0700);
    const QString store = support + u"/Velcaro.sqlite"_s;
    // The store is widened to 0644 and then reopened, which must bring it back to 0600.
    QVERIFY(QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadOther));
    {
        VLCoreDataController controller;
        QVERIFY(controller.managedObjectContext());
    }
    CHECK_MODE(store, 0600);
}

// Reports in a folder the user picked are the user's files like any other: the umask decides.
void TestPrivateFiles::chosenReportFolderKeepsUsualModes()
{
    // The store makes the data folder at start-up.
    QVERIFY(OBApplicationHelper::makeApplicationSupportFolder());
    const QString chosen = m_home->filePath(u"Faxes"_s);
    QVERIFY(QDir().mkpath(chosen));
    // Recorded before any write, so the test can check that the report leaves the chosen folder's
    // mode unchanged.
    const int folderMode = modeOf(chosen);
    // Storing a bookmark under the report key makes filePathForSendFaxFile resolve into the chosen
    // folder, as the next check confirms.
    UserDefaults::standardUserDefaults().setObject(
        SecurityScopedBookmark::bookmarkDataForFolder(chosen), u"faxReportSavePathData"_s);
    const QString report =
        VLFaxFileManager::filePathForSendFaxFile(u"2026-12-15_10-00-00-0301234.pdf"_s);
    QCOMPARE(QFileInfo(report).path(), chosen);
    const QString source = m_home->filePath(u"source.pdf"_s);
    QFile file(source);
    const QByteArray pdf = TestDocuments::makePdf({QSizeF(595, 842)});
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    file.close();
    QCOMPARE(VLPDFGenerator::combinePDFURLs({QUrl::fromLocalFile(source)},
                                            QUrl::fromLocalFile(report), true),
             VLFaxFileManager::WriteFailure::None);
    // 0644 is 0666 under umask 022, the mode any ordinary file gets.
    CHECK_MODE(report, 0644);
    CHECK_MODE(chosen, folderMode);
}

// The case as it was seen: a second local user reads the working document of the first.
void TestPrivateFiles::otherUserReadsNothing()
{
    if (::getuid() != 0)
        QSKIP("needs root to run a process as another user");
    const passwd* nobody = getpwnam("nobody");
    // Skips when nobody is missing or maps to uid 0, because the reader must lack root's access.
    if (!nobody || nobody->pw_uid == 0)
        QSKIP("needs the user nobody");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const QByteArray pdf = TestDocuments::makePdf({QSizeF(595, 842)});
    const QString working = VLFaxFileManager::writeOriginaleFileForData(pdf);
    const QString kept =
        VLFaxFileManager::filePathForTemporarySendFaxFile(u"2026-12-15_10-00-00-0301234.pdf"_s);
    QVERIFY(VLFaxFileManager::writeFileAtomically(kept, pdf));
    for (const QString& path : {working, kept}) {
        QProcess reader;
        reader.setChildProcessModifier([uid, gid] {
            // Drops supplementary groups and the group before the user, since setgid fails once
            // root is given up. On any failure the child exits with 125 instead of reading as
            // root, so the exit-code check fails.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(125);
        });
        reader.start(u"/bin/cat"_s, {path});
        QVERIFY(reader.waitForFinished());
        QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
        // cat exits 1 when it cannot open the file, and printing nothing on stdout shows no
        // content got through.
        QCOMPARE(reader.exitCode(), 1); // cat: Permission denied
        QVERIFY(reader.readAllStandardOutput().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
