// The main window when the working document cannot be written: the user is told, and the
// document stays as it was.
#include "app/base/AppStrings.h"
#include "app/delegate/AppDelegate.h"
#include "core/files/OBApplicationHelper.h"
#include "core/files/VLFaxFileManager.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "support/TestDocuments.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAppFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fullDiskIsTold();

private:
    QString m_support;
    bool m_mounted = false;
};

void TestAppFiles::initTestCase()
{
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    m_support = OBApplicationHelper::applicationSupportFolder();
    QVERIFY(QDir().mkpath(m_support));
    if (::geteuid() != 0)
        QSKIP("a full disk is a small tmpfs, which needs root to mount it");
    // A disk of its own for the application support folder, before the store opens there.
    m_mounted =
        QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=2m"), QStringLiteral("tmpfs"), m_support}) == 0;
    if (!m_mounted)
        QSKIP("no tmpfs could be mounted");
}

void TestAppFiles::cleanupTestCase()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_support});
}

void TestAppFiles::fullDiskIsTold()
{
    AppDelegate delegate;
    delegate.window->show();
    const QString working = VLFaxFileManager::filePathForOriginale();
    const QByteArray first = TestDocuments::makePdf({QSizeF(595, 842)});
    QTemporaryDir documents;
    const QString firstPath = documents.filePath(QStringLiteral("first.pdf"));
    const QString secondPath = documents.filePath(QStringLiteral("second.pdf"));
    QVERIFY(VLFaxFileManager::writeFileAtomically(firstPath, first));
    // Larger than what is left on the disk once it is nearly full, within Qt's write buffer.
    QByteArray second = TestDocuments::makePdf(QList<QSizeF>(3, QSizeF(595, 842)));
    second.append(QByteArray(12000, ' '));
    QVERIFY(VLFaxFileManager::writeFileAtomically(secondPath, second));

    delegate.processFaxFileForPath(firstPath, false);
    QTRY_VERIFY(!delegate.isRenderingPreview()); // read and written on a worker
    QCOMPARE(readFile(working), first);
    QVERIFY(!delegate.window->findChild<QMessageBox*>(QStringLiteral("writeFailureSheet")));

    // The disk fills up, to about 4 KiB.
    QFile filler(QDir(m_support).filePath(QStringLiteral("filler")));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - 4096)));

    delegate.processFaxFileForPath(secondPath, false);
    QMessageBox* sheet = nullptr;
    QTRY_VERIFY(
        (sheet = delegate.window->findChild<QMessageBox*>(QStringLiteral("writeFailureSheet"))));
    QTRY_VERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->text(), AppStrings::localized("write_error_header"));
    QCOMPARE(sheet->informativeText(), AppStrings::localized("write_error_disk_full"));
    // The document taken in before is still there, whole.
    QCOMPARE(readFile(working), first);
    // Under a real display, the screen as the user sees it now.
    const QString screenshot = qEnvironmentVariable("ORMELIND_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        sheet->repaint();
        QApplication::sync();
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"), screenshot});
    }
    sheet->accept();
    QTRY_VERIFY(!delegate.window->findChild<QMessageBox*>(QStringLiteral("writeFailureSheet")));
    QVERIFY(filler.remove());
}

QTEST_MAIN(TestAppFiles)
#include "tst_app_files.moc"
