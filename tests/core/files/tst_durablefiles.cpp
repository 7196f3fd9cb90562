// The working files survive a kill at the worst moment and a write that fails part-way: the
// user's document is never lost, shortened or replaced by an empty file.
#include "core/files/OBApplicationHelper.h"
#include "core/files/OBUserDefaults.h"
#include "core/files/VLFaxFileManager.h"
#include "platform/SecurityScopedBookmark.h"
#include "support/TestDocuments.h"

#include <poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file never matches the
// non-empty contents the tests compare against.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives -1 for a file Poppler cannot load or that is locked, so a cut-short PDF fails every
// page-count comparison instead of counting as zero pages.
int pageCount(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(path));
    return document && !document->isLocked() ? document->numPages() : -1;
}

// A document of `pages` pages whose content does not compress away, so its size is known.
QByteArray document(int pages)
{
    return TestDocuments::makePdf(QList<QSizeF>(pages, QSizeF(300, 300)),
                                  [](QPainter& painter, const QSizeF& size, int page) {
                                      painter.drawText(QRectF(QPointF(), size), Qt::AlignCenter,
                                                       QStringLiteral("page %1").arg(page + 1));
                                  });
}

// These defaults, NormalExit with code -1, are also what runChild returns when the child does not
// finish in time, so a hung child fails on the exit code checks.
struct ChildOutcome
{
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
};

// Runs the child with `arguments` and waits for it; it inherits this test's folders.
ChildOutcome runChild(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A sanitizer's runtime must not complain that the child's rename() comes first.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The new options are appended to any the environment already holds and do not replace them.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":verify_asan_link_order=0:detect_leaks=0"));
    child.setProcessEnvironment(environment);
    // DURABLE_WRITE_CHILD names the child program, and the wait below allows it two minutes.
    child.start(QStringLiteral(DURABLE_WRITE_CHILD), arguments);
    if (!child.waitForFinished(120000))
        return {};
    return {child.exitStatus(), child.exitCode()};
}

// A small tmpfs mounted for the test; only root may mount one.
class SmallDisk
{
public:
    // Mounts a tmpfs of the given size over folder, for example size=64k for 64. Without root, or
    // when mount exits non-zero, isMounted() stays false and the destructor does nothing.
    explicit SmallDisk(const QString& folder, int kibibytes) : m_folder(folder)
    {
        if (::geteuid() != 0)
            return;
        m_mounted =
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=%1k").arg(kibibytes), QStringLiteral("tmpfs"),
                               folder}) == 0;
    }
    // Unmounts only what this object mounted. Callers declare it after their QTemporaryDir, so it
    // is destroyed first and the folder is unmounted before the temporary folder is removed.
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    [[nodiscard]] bool isMounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace

class TestDurableFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void killWhileReplacingKeepsDocument();
    void failedWriteKeepsTarget_data();
    void failedWriteKeepsTarget();
    void failedJoinKeepsDocument();
    void failedRenderingLeavesNoShortFile();
    void fullDiskIsTold_data();
    void fullDiskIsTold();
    void failedFinalRenameIsTold_data();
    void failedFinalRenameIsTold();
    void replaceAcrossFileSystems();
    void uniqueSendFaxFileName();
    void leftoverTemporaryFilesRemoved();

private:
    QString m_support;
};

// Each test starts from an empty support folder and with no report folder stored, which the
// file-list comparisons and the send-fax name checks rely on.
void TestDurableFiles::init()
{
    m_support = OBApplicationHelper::applicationSupportFolder();
    QDir(m_support).removeRecursively();
    QVERIFY(QDir().mkpath(m_support));
    OBUserDefaults::userDefaults().removeObjectForKey(QStringLiteral("faxReportSavePathData"));
}

void TestDurableFiles::killWhileReplacingKeepsDocument()
{
    const QString working = VLFaxFileManager::filePathForOriginale();
    // Three pages, so that removing page 2 leaves two, a count pageCount can tell apart from the
    // original.
    const QByteArray before = document(3);
    QVERIFY(VLFaxFileManager::writeFileAtomically(working, before));

    // Killed the moment the new document is moved into place: the old one is still there.
    const ChildOutcome killed = runChild({"--kill-at-move", "remove-page", "2"});
    QCOMPARE(killed.status, QProcess::CrashExit);
    QCOMPARE(readFile(working), before);

    // Not killed: the page is gone, and nothing is left beside the document.
    const ChildOutcome done = runChild({"remove-page", "2"});
    QCOMPARE(done.status, QProcess::NormalExit);
    QCOMPARE(done.code, 0);
    QCOMPARE(pageCount(working), 2);
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForFaxMerge()));
}

void TestDurableFiles::failedWriteKeepsTarget_data()
{
    QTest::addColumn<int>("bytes");
    // Qt holds up to 16 KiB in its buffer before it writes; a failure inside shows only later.
    QTest::newRow("within the write buffer") << 8000;
    QTest::newRow("just below a full buffer") << 16000;
    QTest::newRow("beyond the write buffer") << 100000;
}

void TestDurableFiles::failedWriteKeepsTarget()
{
    QFETCH(int, bytes);
    const QString target = QDir(m_support).filePath(QStringLiteral("_processedFaxFile.pdf"));
    const QByteArray before("the previous rendering");
    QVERIFY(VLFaxFileManager::writeFileAtomically(target, before));

    const ChildOutcome outcome =
        runChild({"--fsize", "4096", "write", target, QString::number(bytes)});
    QCOMPARE(outcome.status, QProcess::NormalExit);
    QCOMPARE(outcome.code, 3); // reported as failed
    QCOMPARE(readFile(target), before);
    // Only the target remains, so a failed write leaves none of its temporary files in the folder.
    QCOMPARE(QDir(m_support).entryList(QDir::Files), QStringList{"_processedFaxFile.pdf"});
}

void TestDurableFiles::failedJoinKeepsDocument()
{
    const QString working = VLFaxFileManager::filePathForOriginale();
    const QByteArray before = document(3);
    // The size bounds keep the case meaningful. The document is above the 2000 passed as --fsize,
    // so the new document cannot be written, yet below the 16 KiB buffer, so the failure shows
    // only when the buffer is written out.
    QVERIFY(before.size() > 3000 && before.size() < 16000);
    QVERIFY(VLFaxFileManager::writeFileAtomically(working, before));

    const ChildOutcome outcome = runChild({"--fsize", "2000", "remove-page", "2"});
    QCOMPARE(outcome.status, QProcess::NormalExit);
    QCOMPARE(outcome.code, 3);
    QCOMPARE(readFile(working), before);
    QCOMPARE(pageCount(working), 3);
}

void TestDurableFiles::failedRenderingLeavesNoShortFile()
{
    QVERIFY(VLFaxFileManager::writeFileAtomically(VLFaxFileManager::filePathForOriginale(),
                                                  document(1)));
    const QString rendering = VLFaxFileManager::filePathForProcessedFaxFile();

    const ChildOutcome outcome = runChild({"--fsize", "1000", "render"});
    QCOMPARE(outcome.status, QProcess::NormalExit);
    QCOMPARE(outcome.code, 3);
    // Either no rendering or a whole one; never a shortened file that looks like one.
    QVERIFY2(!QFile::exists(rendering) || pageCount(rendering) == 1,
             qPrintable(QStringLiteral("%1 bytes").arg(QFileInfo(rendering).size())));

    // A run without the --fsize limit must still render the whole document, which shows that the
    // failed run left nothing in the way.
    const ChildOutcome whole = runChild({"render"});
    QCOMPARE(whole.code, 0);
    QCOMPARE(pageCount(rendering), 1);
}

void TestDurableFiles::fullDiskIsTold_data()
{
    QTest::addColumn<int>("bytes");
    QTest::newRow("within the write buffer") << 12000;
    QTest::newRow("beyond the write buffer") << 200000;
}

void TestDurableFiles::fullDiskIsTold()
{
    QFETCH(int, bytes);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The disk holds 64 KiB in all, and the 56 KiB filler below leaves no room for the target's
    // new content in either row.
    const SmallDisk disk(folder.path(), 64);
    if (!disk.isMounted())
        QSKIP("a small disk needs root to mount it");
    const QString target = folder.filePath(QStringLiteral("_orgfile.pdf"));
    QVERIFY(VLFaxFileManager::writeFileAtomically(target, "the document"));
    // Leaves about 4 KiB free.
    QVERIFY(VLFaxFileManager::writeFileAtomically(folder.filePath(QStringLiteral("filler")),
                                                  QByteArray(56 * 1024, 'f')));

    // It starts as None, so the comparison below proves that the call itself set DiskFull.
    VLFaxFileManager::WriteFailure failure = VLFaxFileManager::WriteFailure::None;
    QString error;
    QVERIFY(
        !VLFaxFileManager::writeFileAtomically(target, QByteArray(bytes, 'x'), &failure, &error));
    QCOMPARE(failure, VLFaxFileManager::WriteFailure::DiskFull);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(target), QByteArray("the document"));
    // The temporary file that ran out of room is gone too, and only the two files written earlier
    // are left.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), (QStringList{"_orgfile.pdf", "filler"}));
}

void TestDurableFiles::failedFinalRenameIsTold_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("file");
    QTest::newRow("working document") << "write"
                                      << "_orgfile.pdf";
    QTest::newRow("rendering") << "render"
                               << "_processedFaxFile.pdf";
}

// Every byte is written and only the last step, the rename onto the file's name, fails: the
// write is told as failed, and no earlier content passes for the new one.
void TestDurableFiles::failedFinalRenameIsTold()
{
    QFETCH(QString, operation);
    QFETCH(QString, file);
    const QString target = QDir(m_support).filePath(file);
    const QByteArray before = document(1);
    QVERIFY(VLFaxFileManager::writeFileAtomically(target, before));
    // --fail-move-onto names the file whose final rename the child fails, here the same name as
    // target.
    QStringList arguments{"--fail-move-onto", file, operation};
    if (operation == QLatin1String("write")) {
        arguments << target << QStringLiteral("3000");
    } else {
        // The render operation needs a working document, so a two-page one is written first.
        QVERIFY(VLFaxFileManager::writeFileAtomically(VLFaxFileManager::filePathForOriginale(),
                                                      document(2)));
    }

    const ChildOutcome outcome = runChild(arguments);
    QCOMPARE(outcome.status, QProcess::NormalExit);
    QCOMPARE(outcome.code, 3);
    if (operation == QLatin1String("write")) {
        QCOMPARE(readFile(target), before);
    } else {
        // An older rendering is not left to be sent as this one.
        QVERIFY(!QFile::exists(target));
    }
    // Nothing left beside the files.
    for (const QString& name : QDir(m_support).entryList(QDir::Files))
        QVERIFY2(!name.startsWith(file + QLatin1Char('.')), qPrintable(name));
}

void TestDurableFiles::replaceAcrossFileSystems()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The destination sits on a second file system, and a plain rename cannot move a file from one
    // file system to another. replaceFile must still end with the new content in place and the
    // source gone.
    const SmallDisk disk(folder.path(), 256);
    if (!disk.isMounted())
        QSKIP("a second file system needs root to mount it");
    const QString source = QDir(m_support).filePath(QStringLiteral("_merge.pdf"));
    const QString destination = folder.filePath(QStringLiteral("report.pdf"));
    QVERIFY(VLFaxFileManager::writeFileAtomically(source, "new"));
    QVERIFY(VLFaxFileManager::writeFileAtomically(destination, "old"));
    QVERIFY(VLFaxFileManager::replaceFile(source, destination));
    QCOMPARE(readFile(destination), QByteArray("new"));
    QVERIFY(!QFile::exists(source));
}

void TestDurableFiles::uniqueSendFaxFileName()
{
    const QString name = QStringLiteral("2026-01-02_03-04-05-+4930123.pdf");
    QCOMPARE(VLFaxFileManager::uniqueSendFaxFileName(name), name);
    // Taken by a kept copy, by a report file, by a record: each gets the next free suffix.
    QVERIFY(VLFaxFileManager::writeFileAtomically(
        VLFaxFileManager::filePathForTemporarySendFaxFile(name), "copy"));
    QCOMPARE(VLFaxFileManager::uniqueSendFaxFileName(name),
             QStringLiteral("2026-01-02_03-04-05-+4930123-2.pdf"));
    // This file lands in the Documents folder, since init removed any stored report folder, and
    // takes the -2 name.
    QVERIFY(VLFaxFileManager::writeFileAtomically(
        VLFaxFileManager::filePathForSendFaxFile(
            QStringLiteral("2026-01-02_03-04-05-+4930123-2.pdf")),
        "report"));
    // The predicate marks -3 as taken. With -2 and -3 both taken, the search ends at -4.
    const auto recorded = [](const QString& candidate) {
        return candidate == QLatin1String("2026-01-02_03-04-05-+4930123-3.pdf");
    };
    QCOMPARE(VLFaxFileManager::uniqueSendFaxFileName(name, recorded),
             QStringLiteral("2026-01-02_03-04-05-+4930123-4.pdf"));
}

void TestDurableFiles::leftoverTemporaryFilesRemoved()
{
    QTemporaryDir reportFolder;
    QVERIFY(reportFolder.isValid());
    // Storing a bookmark for reportFolder makes it the report folder, so leftovers there are
    // searched too.
    OBUserDefaults::userDefaults().setObject(
        SecurityScopedBookmark::bookmarkDataForFolder(reportFolder.path()),
        QStringLiteral("faxReportSavePathData"));
    const QString documents = QDir(m_support).filePath(QStringLiteral("Documents"));
    QVERIFY(QDir().mkpath(documents));
    // Most leftovers are a known name followed by a dot and six characters. _merge.pdf and
    // _reportjoin.pdf go by their plain names, and the spool file sits in the system temporary
    // folder.
    const QStringList leftovers{
        QDir(m_support).filePath(QStringLiteral("_orgfile.pdf.Ab3dE9")),
        QDir(m_support).filePath(QStringLiteral("_processedFaxFile.pdf.x0x0x0")),
        QDir(m_support).filePath(QStringLiteral("_merge.pdf")),
        // A report's pages and its join, of a report cut short.
        QDir(m_support).filePath(QStringLiteral("_report.pdf.k7P2qZ")),
        QDir(m_support).filePath(QStringLiteral("_reportjoin.pdf")),
        QDir(m_support).filePath(QStringLiteral("2026-01-02_03-04-05-+4930123.pdf.QwErTy")),
        QDir(documents).filePath(QStringLiteral("2026-01-02_03-04-05-+4930123.pdf.zzzzzz")),
        reportFolder.filePath(QStringLiteral("2026-01-02_03-04-05-+4930123-2.pdf.A1b2C3")),
        QDir(QDir::tempPath()).filePath(QStringLiteral("ormelind-fax-Zy9Xw8.spool")),
    };
    // In the report folder only suffixed copies of fax-named files go. letter.pdf.Ab3dE9 has a
    // suffix of the same form and must stay, as must notes.pdf.backup.
    const QStringList kept{
        QDir(m_support).filePath(QStringLiteral("_orgfile.pdf")),
        QDir(m_support).filePath(QStringLiteral("2026-01-02_03-04-05-+4930123.pdf")),
        QDir(m_support).filePath(QStringLiteral("Velcaro.sqlite")),
        QDir(documents).filePath(QStringLiteral("2026-01-02_03-04-05-+4930123.pdf")),
        reportFolder.filePath(QStringLiteral("notes.pdf.backup")),
        reportFolder.filePath(QStringLiteral("letter.pdf.Ab3dE9")),
    };
    for (const QString& path : leftovers + kept)
        QVERIFY(VLFaxFileManager::writeFileAtomically(path, "content"));

    VLFaxFileManager::removeLeftoverTemporaryFiles();
    for (const QString& path : leftovers)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    for (const QString& path : kept)
        QVERIFY2(QFile::exists(path), qPrintable(path));
}

// QTEST_MAIN creates a GUI application object, which drawing text into the PDFs of document()
// needs.
QTEST_MAIN(TestDurableFiles)
#include "tst_durablefiles.moc"
