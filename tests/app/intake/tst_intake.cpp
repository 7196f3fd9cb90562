// Document intake and the fax-look preview, driven through the application delegate's entry
// points on the real main window (offscreen).
#include "app/base/AppStrings.h"
#include "app/delegate/AppDelegate.h"
#include "app/delegate/OBFaxCommand.h"
#include "app/models/TWPDFThumbnailModel.h"
#include "app/models/WorkingDocument.h"
#include "app/roles/CoverSheet.h"
#include "app/roles/Preview.h"
#include "app/roles/PrintDeliveries.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/PopupBubble.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/views/TokenSearchField.h"
#include "app/windows/UserNotices.h"
#include "app/workflow/DocumentIntake.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"
#include "core/service/CVHttpsPost.h"
#include "core/service/CVURLSession.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "platform/scripting/ScriptingService.h"
#include "platform/workspace/Workspace.h"
#include "support/TestDocuments.h"
#include "support/ThumbnailDrops.h"

#include <poppler-qt6.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A page per entry, each with its number written large, so pages can be told apart.
QByteArray numberedPdf(int pages)
{
    QList<QSizeF> sizes;
    for (int i = 0; i < pages; ++i)
        sizes.append(QSizeF(595, 842));
    return TestDocuments::makePdf(sizes, [](QPainter& painter, const QSizeF& size, int page) {
        QFont font = painter.font();
        font.setPixelSize(200);
        painter.setFont(font);
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, QString::number(page + 1));
    });
}

int pageCountOf(const QString& path)
{
    QPdfDocument document;
    return document.load(path) == QPdfDocument::Error::None ? document.pageCount() : -1;
}

// A rendering without its trailer's /ID, which qpdf draws anew for every file written.
QByteArray withoutFileID(QByteArray pdf)
{
    static const QRegularExpression id(QStringLiteral("/ID \\[[^\\]]*\\]"));
    return QString::fromLatin1(pdf).remove(id).toLatin1();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pages `first` to `first + count - 1` of a set of `total`: page i black over the top
// (i + 1) / (total + 1) of its height, so each page is known again in any rendering of it.
QByteArray barredPdf(int total, int first = 0, int count = -1)
{
    if (count < 0)
        count = total - first;
    QList<QSizeF> sizes;
    for (int i = 0; i < count; ++i)
        sizes.append(QSizeF(595, 842));
    return TestDocuments::makePdf(
        sizes, [total, first](QPainter& painter, const QSizeF& size, int page) {
            const double share = double(first + page + 1) / (total + 1);
            painter.fillRect(QRectF(0, 0, size.width(), size.height() * share), Qt::black);
        });
}

// The pages of barredPdf(3), written by hand with a page tree whose root claims `count` pages:
// the first two pages sit in an inner node, and every page takes its size from the root.
QByteArray falselyCountedPdf(int count)
{
    constexpr int total = 3;
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count " +
                                  QByteArray::number(count) + " /MediaBox [0 0 595 842] >>",
                              "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2 >>"};
    for (int page = 0; page < total; ++page) {
        const int height = 842 * (page + 1) / (total + 1);
        const QByteArray content = "0 0 0 rg 0 " + QByteArray::number(842 - height) + " 595 " +
                                   QByteArray::number(height) + " re f";
        const int parent = page < 2 ? 3 : 2;
        objects << "<< /Type /Page /Parent " + QByteArray::number(parent) + " 0 R /Contents " +
                       QByteArray::number(objects.size() + 2) + " 0 R >>"
                << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                       "\nendstream";
    }
    return TestDocuments::pdfFromObjects(objects);
}

// The page of barredPdf() an image shows; -1 for a page without a bar (a cover page).
int barOf(const QImage& picture, int total)
{
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    qint64 dark = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* line = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            dark += line[x] < 128 ? 1 : 0;
    }
    const double share = double(dark) / (qint64(gray.width()) * gray.height());
    return share < 0.5 / (total + 1) ? -1 : qRound(share * (total + 1)) - 1;
}

QList<int> barsOfPdf(const QByteArray& pdf, int total)
{
    QList<int> bars;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document)
        return {-99};
    // A page the document counts and cannot give (-96) or draw (-95) fails the comparison.
    for (int i = 0; i < document->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        const QImage image = page ? page->renderToImage(24, 24) : QImage();
        bars.append(!page ? -96 : image.isNull() ? -95 : barOf(image, total));
    }
    return bars;
}

// The thumbnails' images, asked for now, in position order.
QList<int> barsOfThumbnails(TWPDFCollectionView* view, int total)
{
    TWPDFThumbnailModel* items = view->items();
    for (int row = 0; row < items->rowCount(); ++row)
        (void)items->data(items->index(row), Qt::DecorationRole);
    if (!QTest::qWaitFor([items] { return items->pendingImageCount() == 0; }))
        return {-98};
    QList<int> bars;
    for (int row = 0; row < items->rowCount(); ++row) {
        const QImage image = items->cachedImageAt(row);
        bars.append(image.isNull() ? -97 : barOf(image, total));
    }
    return bars;
}

} // namespace

class TestIntake : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void printPathResetsAndShowsPages();
    void dropKeepsNumberAndRecipients();
    void secondDropWhileFirstIsTakenIn();
    void overtakenIntakeIsNotAnswered();
    void formerRenderingNotShownAfterDrop();
    void dropOfTextFileGivesNoPages_data();
    void dropOfTextFileGivesNoPages();
    void dropOfRemoteAddressIsIgnored();
    void addPageFirstTakesThenAppends();
    void addPageAfterMenuResetTakesDocument();
    void addPDFPanelIsTitledForItsTask();
    void addPageUnreadableChangesNothing();
    void deletePage_data();
    void deletePage();
    void documentTypeAndThreshold();
    void thresholdWithoutDocumentShowsNoPages();
    void notConfiguredWritesButDoesNotRender();
    void requestDuringRenderingRunsAfterWithCurrentValues();
    void previewWaitsForRenderLock();
    void blankPagesAreShown();
    void falsePageCount_data();
    void falsePageCount();
    void firstPagesShownWhileLaterPagesRender();
    void partlyShownPagesAreNotMoved();

    void moveDuringRendering_data();
    void moveDuringRendering();
    void pageStaysInViewAcrossRendering();
    void deleteRemovesSelectionOrClickedPage();
    void deletingCoverPageClearsCoverFlag();
    void newFaxEmptiesCoverFields();
    void newFaxForgetsLastDocument();

    void dialResetsWithNumberAndBubble();
    void faxdWithoutNumberTakesDocument();
    void faxdWithNumberSetsNumber();
    void printedCopyLeavesOnceTaken();
    void unreadablePathShowsSheet_data();
    void unreadablePathShowsSheet();
    void laterDocumentClosesSheetAndCountsItsPages();
    void sheetSecondButtonOnlyCloses();
    void unknownCodeWritesLogLine();

    void commandLine_data();
    void commandLine();
    void commandLineUnreadableFileSaysWhy_data();
    void commandLineUnreadableFileSaysWhy();

    void scriptingOverSessionBus();

private:
    void configure();
    AppDelegate& delegate() { return *m_delegate; }
    QString writeFile(const QString& name, const QByteArray& bytes);
    void waitForPreview();
    QMessageBox* sheet() const;

    std::shared_ptr<InMemoryKeychain> m_keychain;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<QTemporaryDir> m_files;
    QList<QUrl> m_opened;
};

void TestIntake::initTestCase()
{
    m_keychain = std::make_shared<InMemoryKeychain>();
    KeychainAccess::setStore(m_keychain);
    // The balance requests of a new fax go to a closed local port.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("127.0.0.1:9"),
                                                   QStringLiteral("serviceXmlRpcHost"));
    Workspace::setOpenHandlerForTesting([this](const QUrl& url) {
        m_opened.append(url);
        return true;
    });
}

void TestIntake::configure()
{
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("tester"),
                                                   QStringLiteral("username"));
    m_keychain->storePassword(QStringLiteral("secret"),
                              QLatin1String(KeychainAccess::kPasswordAccount),
                              QLatin1String(KeychainAccess::kFaxService));
}

void TestIntake::init()
{
    configure();
    m_files = std::make_unique<QTemporaryDir>();
    m_opened.clear();
    // One delegate for the whole run, as in the program: balance requests of a new fax may
    // still be under way when a test ends, and they answer the delegate that asked.
    if (!m_delegate)
        m_delegate = std::make_unique<AppDelegate>();
    AppDelegate& d = *m_delegate;
    d.window->show();
    d.openFaxWindow(this);
    d.preview()->setDocumentType(0);
    d.documentTypeControl->button(0)->setChecked(true);
    d.preview()->setDocumentTypeThreshold(2);
    d.thresholdControl->blockSignals(true);
    d.thresholdControl->setValue(2);
    d.thresholdControl->blockSignals(false);
    d.thresholdPopover->hide();
    d.preview()->setOriginalDocument({});
    d.setOpenPanelChooser({});
    d.collectionView->setRightClickedItemIndex(TWPDFCollectionView::NoIndex);
    if (d.popup)
        d.popup->hide();
    d.statusPagesLabel->clear();
}

void TestIntake::cleanup()
{
    if (m_delegate) {
        QTRY_VERIFY(!m_delegate->isRenderingPreview());
        if (QMessageBox* box = sheet())
            box->close();
    }
    VLFaxFileManager::deleteAllTempFiles();
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("username"));
    m_keychain->clear();
}

void TestIntake::cleanupTestCase()
{
    // Balance requests of the last resets end (refused) before the delegate goes.
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("username"));
    QTRY_VERIFY(CVURLSession::posts()->findChildren<CVHttpsPost*>().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TestIntake::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_files->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestIntake::waitForPreview()
{
    QTRY_VERIFY(!delegate().isRenderingPreview());
}

QMessageBox* TestIntake::sheet() const
{
    auto* box = m_delegate->window->findChild<QMessageBox*>(QStringLiteral("pluginErrorSheet"));
    return box && box->isVisible() ? box : nullptr;
}

void TestIntake::printPathResetsAndShowsPages()
{
    AppDelegate& d = delegate();
    d.destinationNumber = QStringLiteral("030 1234");
    d.O_callNumberTextField->setObjectValue({QStringLiteral("030 1234")});
    d.receiverNumbers = {QStringLiteral("030 1234")};
    const QByteArray pdf = numberedPdf(2);
    {
        // Held, so the rendering indicator stays on while the test looks for it: unheld, the
        // two pages render faster than a poll's interval.
        QMutexLocker hold(&VLPDFGenerator::renderLock());
        QVERIFY(d.applicationOpenFile(writeFile(QStringLiteral("printed.pdf"), pdf)));

        QCOMPARE(d.destinationNumber, QString());
        QVERIFY(d.O_callNumberTextField->objectValue().isEmpty());
        QVERIFY(d.receiverNumbers.isEmpty());
        QVERIFY(!d.popup); // the reset of an intake shows no bubble
        // The document is read and written on a worker, then rendered.
        QTRY_VERIFY(d.sffProgressIndicator->isVisible());
        QCOMPARE(d.documentPath(), VLFaxFileManager::fileURLForOriginale());
        QCOMPARE(fileBytes(VLFaxFileManager::filePathForOriginale()), pdf);
    }
    waitForPreview();
    QVERIFY(!d.sffProgressIndicator->isVisible());
    QVERIFY(d.pdfView->document());
    QCOMPARE(d.pdfView->document()->pageCount(), 2);
    QCOMPARE(d.statusPagesLabel->text(), QStringLiteral("2 pages"));
    // The fax look: every page 595 x 842 points, whatever the input.
    QCOMPARE(d.pdfView->document()->pagePointSize(0).toSize(), QSize(595, 842));
    QVERIFY(d.pdfView->notice().isEmpty());
    QVERIFY(d.sendFaxMenuItem->isEnabled() == false); // no recipient yet
}

void TestIntake::dropKeepsNumberAndRecipients()
{
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("first.pdf"), numberedPdf(3)));
    waitForPreview();
    d.coverSheet()->setHasCoverSheet(true);
    d.destinationNumber = QStringLiteral("030 1234");
    d.O_callNumberTextField->setObjectValue({QStringLiteral("030 1234")});
    d.receiverNumbers = {QStringLiteral("030 1234")};
    d.coverSheet()->useCoverSheet()->setChecked(false);

    const QByteArray dropped = numberedPdf(1);
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(writeFile(QStringLiteral("dropped.pdf"), dropped))});
    QWidget* target = d.pdfView->viewport();
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    waitForPreview(); // the document is read and written on a worker

    QCOMPARE(d.destinationNumber, QStringLiteral("030 1234"));
    QCOMPARE(d.O_callNumberTextField->objectValue(), QVariantList{QStringLiteral("030 1234")});
    QCOMPARE(d.receiverNumbers.size(), 1);
    QVERIFY(!d.coverSheet()->useCoverSheet()->isChecked()); // no reset: the cover switch stays
    QVERIFY(!d.coverSheet()->hasCoverSheet());
    QCOMPARE(fileBytes(VLFaxFileManager::filePathForOriginale()), dropped);
    waitForPreview();
    QCOMPARE(d.pdfView->document()->pageCount(), 1);
    QCOMPARE(d.statusPagesLabel->text(), QStringLiteral("1 page"));
    QVERIFY(d.sendBtn->isEnabled());
    delete mime;
}

// A document is read and written on a worker: the window takes its events meanwhile, and a
// second drop while the first is under way wins: its pages are the working document and are
// shown, none of the first's.
void TestIntake::secondDropWhileFirstIsTakenIn()
{
    AppDelegate& d = delegate();
    const QByteArray old = numberedPdf(2);
    d.applicationOpenFile(writeFile(QStringLiteral("old.pdf"), old));
    waitForPreview();
    QSemaphore entered;
    QSemaphore release;
    std::atomic<bool> onMainThread{true};
    DocumentIntake::setWorkHook([&] {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        entered.release();
        if (!onMainThread) // held on a worker only: the main thread would never be released
            release.acquire();
    });
    auto resetHook = qScopeGuard([&release] {
        release.release(2);
        DocumentIntake::setWorkHook({});
    });
    const QByteArray second = numberedPdf(1);
    d.processFaxFileForPath(writeFile(QStringLiteral("first.pdf"), numberedPdf(3)), false);
    QVERIFY(entered.tryAcquire(1, 30000));
    QVERIFY(!onMainThread);
    QCoreApplication::processEvents();
    QVERIFY(d.isRenderingPreview());
    QCOMPARE(fileBytes(VLFaxFileManager::filePathForOriginale()), old);
    d.processFaxFileForPath(writeFile(QStringLiteral("second.pdf"), second), false);
    release.release(2);
    waitForPreview();
    QCOMPARE(fileBytes(VLFaxFileManager::filePathForOriginale()), second);
    QCOMPARE(d.pdfView->document()->pageCount(), 1);
    QCOMPARE(d.statusPagesLabel->text(), QStringLiteral("1 page"));
    QCOMPARE(d.collectionView->items()->rowCount(), 1);
}

// Of intakes asked for one after another, only the last is answered: an overtaken one is
// neither shown nor rendered, not even for a moment.
void TestIntake::overtakenIntakeIsNotAnswered()
{
    DocumentIntake intake(1024 * 1024);
    QStringList answered;
    connect(&intake, &DocumentIntake::finished, this,
            [&answered](const DocumentIntake::Result& result) { answered.append(result.path); });
    QSemaphore entered;
    QSemaphore release;
    DocumentIntake::setWorkHook([&] {
        entered.release();
        release.acquire();
    });
    auto resetHook = qScopeGuard([&] {
        release.release(2);
        DocumentIntake::setWorkHook({});
        intake.finish();
    });
    const QString first = writeFile(QStringLiteral("first.pdf"), numberedPdf(1));
    const QString second = writeFile(QStringLiteral("second.pdf"), numberedPdf(2));
    intake.start(first);
    QVERIFY(entered.tryAcquire(1, 30000));
    intake.start(second);
    release.release(2);
    // The answers come in the order the intakes were asked for: once the last is answered,
    // an answer to the first would have come.
    QTRY_VERIFY(!intake.isRunning());
    QCOMPARE(answered, QStringList{second});
    QCOMPARE(fileBytes(VLFaxFileManager::filePathForOriginale()), fileBytes(second));
}

// A drop takes the shown document away: its rendering, still under way, is not shown when it
// ends. The dropped file cannot be read, so the working document is still the one rendered.
void TestIntake::formerRenderingNotShownAfterDrop()
{
    AppDelegate& d = delegate();
    QSignalSpy requested(d.preview(), &Preview::renderingRequested);
    {
        // The former document's rendering waits for the lock until after the drop.
        QMutexLocker hold(&VLPDFGenerator::renderLock());
        d.applicationOpenFile(writeFile(QStringLiteral("former.pdf"), numberedPdf(2)));
        QVERIFY(requested.wait(60000));
        QVERIFY(d.isRenderingPreview());
        d.processFaxFileForPath(m_files->filePath(QStringLiteral("gone.pdf")), false);
        QVERIFY(!d.pdfView->document());
    }
    waitForPreview();
    QVERIFY(!d.pdfView->document());
    QCOMPARE(d.collectionView->items()->rowCount(), 0);
    QCOMPARE(d.statusPagesLabel->text(), QString());
}

void TestIntake::dropOfTextFileGivesNoPages_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("noticeKey");

    QTest::newRow("text") << QByteArray("just some words, no PDF\n") << "document_not_pdf";
    QTest::newRow("empty") << QByteArray() << "document_empty";
    QTest::newRow("PDF header, no pages") << QByteArray("%PDF-1.4\n%%EOF\n") << "document_no_pages";
}

void TestIntake::dropOfTextFileGivesNoPages()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, noticeKey);
    AppDelegate& d = delegate();
    d.processFaxFileForPath(writeFile(QStringLiteral("notes.txt"), content), false);
    waitForPreview();
    QCOMPARE(fileBytes(VLFaxFileManager::filePathForOriginale()), content);
    QCOMPARE(d.documentPath(), VLFaxFileManager::fileURLForOriginale());
    waitForPreview();
    // No count of no pages; the page view says why there are none.
    QCOMPARE(d.statusPagesLabel->text(), QString());
    QTRY_COMPARE(d.pdfView->notice(), AppStrings::localized(noticeKey));
    QVERIFY(!d.pdfView->document() || d.pdfView->document()->pageCount() == 0);
    QVERIFY(!sheet());
}

void TestIntake::dropOfRemoteAddressIsIgnored()
{
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/etc/passwd"))});
    QCOMPARE(DragDropPDFView::droppedFilePath(&remote), QString());
    QMimeData text;
    text.setText(QStringLiteral("/etc/passwd"));
    QCOMPARE(DragDropPDFView::droppedFilePath(&text), QString());
    QMimeData local;
    local.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf"))});
    QCOMPARE(DragDropPDFView::droppedFilePath(&local), QStringLiteral("/tmp/a b.pdf"));
}

void TestIntake::addPageFirstTakesThenAppends()
{
    AppDelegate& d = delegate();
    QString next = writeFile(QStringLiteral("one.pdf"), numberedPdf(1));
    int asked = 0;
    d.setOpenPanelChooser([&](QWidget*) {
        ++asked;
        return next;
    });

    d.addPage();
    QCOMPARE(asked, 1);
    waitForPreview(); // the first document is taken in on a worker
    QCOMPARE(d.documentPath(), VLFaxFileManager::fileURLForOriginale());
    waitForPreview();
    QCOMPARE(d.statusPagesLabel->text(), QStringLiteral("1 page"));

    next = writeFile(QStringLiteral("two.pdf"), numberedPdf(2));
    d.addPage();
    waitForPreview(); // appended on the working document's worker, then rendered
    QCOMPARE(pageCountOf(VLFaxFileManager::filePathForOriginale()), 3);
    QCOMPARE(d.pdfView->document()->pageCount(), 3);
    QCOMPARE(d.statusPagesLabel->text(), QStringLiteral("3 pages"));

    // Cancelled: nothing changes.
    next.clear();
    d.addPage();
    QCOMPARE(pageCountOf(VLFaxFileManager::filePathForOriginale()), 3);
    QVERIFY(!d.isRenderingPreview());
}

// The Add PDF panel is titled for its task.
void TestIntake::addPDFPanelIsTitledForItsTask()
{
    AppDelegate& d = delegate();
    QString title;
    QTimer::singleShot(0, qApp, [&title] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(panel);
        title = panel->windowTitle();
        panel->reject();
    });
    QAction* add = d.window->findChild<QAction*>(QStringLiteral("actionAddPDF"));
    QVERIFY(add);
    add->trigger();
    QCOMPARE(title, AppStrings::localized("add_pdf_title"));
}

void TestIntake::addPageAfterMenuResetTakesDocument()
{
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("old.pdf"), numberedPdf(2)));
    waitForPreview();
    d.openFaxWindow(d.window->findChild<QAction*>(QStringLiteral("actionNewFax")));
    QVERIFY(d.documentPath().isEmpty());
    QVERIFY(!d.pdfView->document());
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForOriginale()));
    QVERIFY(d.popup && d.popup->isVisible());

    d.setOpenPanelChooser(
        [&](QWidget*) { return writeFile(QStringLiteral("new.pdf"), numberedPdf(1)); });
    d.addPage();
    waitForPreview();
    QCOMPARE(pageCountOf(VLFaxFileManager::filePathForOriginale()), 1);
    waitForPreview();
    QCOMPARE(d.pdfView->document()->pageCount(), 1);
}

void TestIntake::addPageUnreadableChangesNothing()
{
    AppDelegate& d = delegate();
    const QByteArray pdf = numberedPdf(2);
    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), pdf));
    waitForPreview();
    d.setOpenPanelChooser([&](QWidget*) { return m_files->filePath(QStringLiteral("gone.pdf")); });
    d.addPage();
    QSignalSpy rendering(d.preview(), &Preview::renderingRequested);
    d.preview()->workingDocument()->settle(); // read (or not) on the working document's worker
    QCOMPARE(fileBytes(VLFaxFileManager::filePathForOriginale()), pdf);
    QVERIFY(!d.isRenderingPreview());
    QCOMPARE(rendering.count(), 0);
    QCOMPARE(d.pdfView->document()->pageCount(), 2);
    QVERIFY(!sheet());
}

void TestIntake::deletePage_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<quint64>("index");
    QTest::addColumn<int>("expected");
    QTest::newRow("page 2 of 3") << 3 << quint64(1) << 2;
    QTest::newRow("page 1 of 2") << 2 << quint64(0) << 1;
    QTest::newRow("one page") << 1 << quint64(0) << 1;
    QTest::newRow("no thumbnail hit") << 3 << TWPDFCollectionView::NoIndex << 3;
}

void TestIntake::deletePage()
{
    QFETCH(int, pages);
    QFETCH(quint64, index);
    QFETCH(int, expected);
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), numberedPdf(pages)));
    waitForPreview();
    d.collectionView->setRightClickedItemIndex(index);
    QCOMPARE(d.rightClickedItemIndex(), index);

    d.deletePage(d.contextDeletePageItem);
    waitForPreview(); // written on the working document's worker, then rendered
    QCOMPARE(pageCountOf(VLFaxFileManager::filePathForOriginale()), expected);
    QCOMPARE(d.pdfView->document()->pageCount(), expected);
    if (expected < pages) // rendered again with the shown document as argument
        QCOMPARE(d._originalPDFDocument().isEmpty(), false);
    if (pages == 3 && expected == 2) {
        // Page 3 is now page 2: the text "3" survives, "2" is gone.
        QPdfDocument original;
        QBuffer buffer;
        buffer.setData(fileBytes(VLFaxFileManager::filePathForOriginale()));
        buffer.open(QIODevice::ReadOnly);
        original.load(&buffer);
        QTRY_COMPARE(original.status(), QPdfDocument::Status::Ready);
        QCOMPARE(original.getAllText(1).text().trimmed(), QStringLiteral("3"));
    }
}

void TestIntake::documentTypeAndThreshold()
{
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), numberedPdf(1)));
    waitForPreview();
    QCOMPARE(d._documentType(), qint64(0));

    // Text → mixed: rendered again, no popover.
    d.documentTypeControl->button(1)->click();
    QCOMPARE(d._documentType(), qint64(1));
    QVERIFY(d.isRenderingPreview());
    QVERIFY(!d.thresholdPopover->isVisible());
    QVERIFY(d.documentTypeMixedItem->isChecked());
    waitForPreview();

    // Mixed → text: popover and a new rendering.
    d.documentTypeControl->button(0)->click();
    QCOMPARE(d._documentType(), qint64(0));
    QVERIFY(d.thresholdPopover->isVisible());
    QVERIFY(d.isRenderingPreview());
    waitForPreview();
    d.thresholdPopover->hide();

    // Text while text: the popover only.
    d.documentTypeTextItem->trigger();
    QVERIFY(d.thresholdPopover->isVisible());
    QVERIFY(!d.isRenderingPreview());
    QCOMPARE(d.thresholdControl->value(), 2);

    // A new level renders with it.
    const QByteArray before = fileBytes(VLFaxFileManager::filePathForProcessedFaxFile());
    d.thresholdControl->setValue(4);
    QCOMPARE(d._documentTypeThreshold(), qint64(4));
    QVERIFY(d.isRenderingPreview());
    waitForPreview();
    QVERIFY(fileBytes(VLFaxFileManager::filePathForProcessedFaxFile()) != before);
}

void TestIntake::thresholdWithoutDocumentShowsNoPages()
{
    AppDelegate& d = delegate();
    QVERIFY(!d.pdfView->document());
    d.thresholdControl->setValue(1);
    QCOMPARE(d._documentTypeThreshold(), qint64(1));
    waitForPreview();
    QVERIFY(d.pdfView->document());
    QCOMPARE(d.pdfView->document()->pageCount(), 0);
    QCOMPARE(d.statusPagesLabel->text(), QString());
    QCOMPARE(d.pdfView->notice(), QString()); // nothing was asked for, so nothing went wrong
}

void TestIntake::notConfiguredWritesButDoesNotRender()
{
    m_keychain->clear();
    AppDelegate& d = delegate();
    const QByteArray pdf = numberedPdf(1);
    d.processFaxFileForPath(writeFile(QStringLiteral("doc.pdf"), pdf), false);
    waitForPreview(); // the document is taken in on a worker; no rendering follows
    QCOMPARE(fileBytes(VLFaxFileManager::filePathForOriginale()), pdf);
    QVERIFY(!d.isRenderingPreview());
    QVERIFY(!d.sffProgressIndicator->isVisible());
    QVERIFY(!d.pdfView->document());
}

void TestIntake::requestDuringRenderingRunsAfterWithCurrentValues()
{
    AppDelegate& d = delegate();
    {
        // Held, so the first rendering waits and the later requests find it running.
        QMutexLocker hold(&VLPDFGenerator::renderLock());
        d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), numberedPdf(2)));
        QVERIFY(d.isRenderingPreview());
        d.preview()->setDocumentType(1);
        d.processSFFForData(QByteArray());
        d.preview()->setDocumentTypeThreshold(4);
        d.processSFFForData(QByteArray());
        QVERIFY(d.isRenderingPreview());
    }
    waitForPreview();
    const QByteArray shown = fileBytes(VLFaxFileManager::filePathForProcessedFaxFile());
    QByteArray expected;
    VLPDFGenerator::generatePDFWithData(fileBytes(VLFaxFileManager::filePathForOriginale()),
                                        QString(), 1, 4, &expected);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(withoutFileID(shown), withoutFileID(expected));
    QCOMPARE(d.pdfView->document()->pageCount(), 2);
}

void TestIntake::previewWaitsForRenderLock()
{
    AppDelegate& d = delegate();
    QMutexLocker sendRendering(&VLPDFGenerator::renderLock());
    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), numberedPdf(1)));
    // The event loop keeps running while the preview waits for the lock.
    QTest::qWait(0);
    QVERIFY(d.isRenderingPreview());
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForProcessedFaxFile()));
    sendRendering.unlock();
    waitForPreview();
    QCOMPARE(d.pdfView->document()->pageCount(), 1);
}

void TestIntake::blankPagesAreShown()
{
    VLPDFGenerator::setPageTimeLimit(std::chrono::milliseconds(0));
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), numberedPdf(2)));
    waitForPreview();
    VLPDFGenerator::setPageTimeLimit(std::chrono::milliseconds(-1));
    QCOMPARE(d.pdfView->notice(),
             AppStrings::localized("pages_left_blank_time_limit").arg(QStringLiteral("1, 2")) +
                 QLatin1Char(' ') + AppStrings::localized("pages_left_blank_incomplete"));
    d.processSFFForData(QByteArray());
    waitForPreview();
    QVERIFY(d.pdfView->notice().isEmpty());

    // A page whose image claims 2,000,000 x 2,000,000 pixels is named for its size, and the
    // preview of the other page arrives.
    d.applicationOpenFile(writeFile(QStringLiteral("huge.pdf"), TestDocuments::hugeImagePdf()));
    waitForPreview();
    QCOMPARE(d.pdfView->document()->pageCount(), 2);
    QCOMPARE(d.pdfView->notice(),
             AppStrings::localized("pages_left_blank_unusable_size").arg(QStringLiteral("1")) +
                 QLatin1Char(' ') + AppStrings::localized("pages_left_blank_incomplete"));
}

// A new document shows its pages as they are done, in page order, with its page count and
// thumbnails; moves and deletes wait for the whole rendering.
void TestIntake::firstPagesShownWhileLaterPagesRender()
{
    constexpr int total = 6;
    AppDelegate& d = delegate();
    // Several workers, so pages are done out of order.
    VLPDFGenerator::setMaximumRenderThreads(3);
    VLPDFGenerator::setPagesPerWorker(1);
    QMutex mutex;
    QSet<int> handedOver;
    QSemaphore firstPage;
    QSemaphore lastPage;
    AppDelegate::setPreviewPageHook([&](int page) {
        {
            QMutexLocker lock(&mutex);
            handedOver.insert(page);
        }
        if (page == 0)
            firstPage.acquire();
        else if (page == total - 1)
            lastPage.acquire();
    });
    // Also when a check fails: no page stays held, and no later rendering meets the hook.
    const auto release = qScopeGuard([&] {
        AppDelegate::setPreviewPageHook({});
        firstPage.release(total);
        lastPage.release(total);
        VLPDFGenerator::setMaximumRenderThreads(0);
        VLPDFGenerator::setPagesPerWorker(0);
        // Not a QTRY: after a failed check it would not wait, and the next test would meet
        // this rendering.
        QVERIFY(QTest::qWaitFor([&] { return !d.isRenderingPreview(); }, 60000));
    });
    const auto arrived = [&] {
        QMutexLocker lock(&mutex);
        return handedOver;
    };
    const auto shownPages = [&] {
        QPdfDocument* document = d.pdfView->document();
        return document ? document->pageCount() : 0;
    };

    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), barredPdf(total)));
    // Pages after the first are done, the first is not: nothing can be shown in order.
    QTRY_VERIFY(arrived().contains(QSet<int>{0, 1, 2, 3, 4}));
    QCoreApplication::processEvents();
    QCOMPARE(shownPages(), 0);

    firstPage.release();
    QTRY_COMPARE(shownPages(), total - 1);
    QVERIFY(d.isRenderingPreview());
    const QList<int> firstPages{0, 1, 2, 3, 4};
    QCOMPARE(barsOfPdf(TWPDFCollectionView::documentData(d.pdfView->document()), total),
             firstPages);
    QCOMPARE(barsOfThumbnails(d.collectionView, total), firstPages);
    QCOMPARE(d.statusPagesLabel->text(),
             QStringLiteral("5 %1").arg(AppStrings::localized("pages")));
    QVERIFY(d.pdfView->notice().isEmpty());

    // The working document keeps its pages until the rendering is complete and shown.
    QVERIFY(!dropThumbnails(d.collectionView, {3}, 0));
    d.collectionView->setRightClickedItemIndex(1);
    d.deletePage(d.contextDeletePageItem);
    const QList<int> allPages{0, 1, 2, 3, 4, 5};
    QCOMPARE(barsOfPdf(fileBytes(VLFaxFileManager::filePathForOriginale()), total), allPages);

    lastPage.release();
    waitForPreview();
    QCOMPARE(shownPages(), total);
    QCOMPARE(barsOfPdf(TWPDFCollectionView::documentData(d.pdfView->document()), total), allPages);
    QCOMPARE(barsOfThumbnails(d.collectionView, total), allPages);
    QCOMPARE(d.statusPagesLabel->text(),
             QStringLiteral("6 %1").arg(AppStrings::localized("pages")));
    QVERIFY(dropThumbnails(d.collectionView, {3}, 0));
    QCOMPARE(barsOfPdf(fileBytes(VLFaxFileManager::filePathForOriginale()), total),
             (QList<int>{3, 0, 1, 2, 4, 5}));
}

// Pages of a rendering under way stand for the working document only once the rendering is
// complete, even where the document did not change: no page is moved or deleted before.
void TestIntake::partlyShownPagesAreNotMoved()
{
    constexpr int total = 6;
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), barredPdf(total)));
    waitForPreview();
    QVERIFY(d.shownPagesMatchWorkingDocument());
    // A dropped file that cannot be read takes the shown pages away and leaves the working
    // document as it was; a new threshold then renders it anew, page by page.
    d.processFaxFileForPath(m_files->filePath(QStringLiteral("gone.pdf")), false);
    waitForPreview();
    QVERIFY(!d.pdfView->document());

    QSemaphore lastPage;
    AppDelegate::setPreviewPageHook([&](int page) {
        if (page == total - 1)
            lastPage.acquire();
    });
    const auto release = qScopeGuard([&] {
        AppDelegate::setPreviewPageHook({});
        lastPage.release(total);
        QVERIFY(QTest::qWaitFor([&] { return !d.isRenderingPreview(); }, 60000));
    });
    const auto shownPages = [&] {
        QPdfDocument* document = d.pdfView->document();
        return document ? document->pageCount() : 0;
    };
    d.thresholdControl->setValue(3);
    // Five pages drawn in the fax look: slow under the sanitizers on a busy machine.
    QTRY_COMPARE_WITH_TIMEOUT(shownPages(), total - 1, 60000);
    QVERIFY(d.isRenderingPreview());

    QVERIFY(!d.shownPagesMatchWorkingDocument());
    QVERIFY(!dropThumbnails(d.collectionView, {3}, 0));
    d.collectionView->setRightClickedItemIndex(1);
    d.deletePage(d.contextDeletePageItem);
    const QList<int> allPages{0, 1, 2, 3, 4, 5};
    QCOMPARE(barsOfPdf(fileBytes(VLFaxFileManager::filePathForOriginale()), total), allPages);

    lastPage.release();
    waitForPreview();
    QCOMPARE(shownPages(), total);
    QVERIFY(d.shownPagesMatchWorkingDocument());
}

void TestIntake::moveDuringRendering_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QList<int>>("pages");
    // The shown pages stand for the working document: the move is made, and the rendering
    // under way (old order) is done again in the new order.
    QTest::newRow("threshold change") << "threshold" << true << QList<int>{3, 0, 1, 2, 4, 5};
    // The shown pages are older than the working document: no move until they are renewed.
    QTest::newRow("add page") << "add page" << false << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("cover sheet OK") << "cover" << false << QList<int>{-1, 0, 1, 2, 3, 4, 5};
}

// Whatever a rendering under way does, page view, thumbnails and working document end in one
// order: the one that will be sent.
void TestIntake::moveDuringRendering()
{
    QFETCH(QString, change);
    QFETCH(bool, moved);
    QFETCH(QList<int>, pages);
    constexpr int total = 8;
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), barredPdf(total, 0, 6)));
    waitForPreview();
    QCOMPARE(barsOfThumbnails(d.collectionView, total), (QList<int>{0, 1, 2, 3, 4, 5}));

    if (change == QLatin1String("threshold")) {
        d.thresholdControl->setValue(3);
    } else if (change == QLatin1String("add page")) {
        const QString added = writeFile(QStringLiteral("added.pdf"), barredPdf(total, 6, 2));
        d.setOpenPanelChooser([added](QWidget*) { return added; });
        d.addPage();
    } else {
        d.coverSheet()->useCoverSheet()->setChecked(true);
        d.coverSheet()->tmpCoverTo()->setPlainText(QStringLiteral("Someone"));
        d.coverSheetOK();
    }
    QVERIFY(d.isRenderingPreview());
    // Before the rendering's result can be taken up on this thread.
    QCOMPARE(dropThumbnails(d.collectionView, {3}, 0), moved);
    waitForPreview();

    QCOMPARE(barsOfPdf(TWPDFCollectionView::documentData(d.pdfView->document()), total), pages);
    QCOMPARE(barsOfThumbnails(d.collectionView, total), pages);
    QCOMPARE(barsOfPdf(fileBytes(VLFaxFileManager::filePathForOriginale()), total), pages);
    QCOMPARE(barsOfPdf(fileBytes(VLFaxFileManager::filePathForProcessedFaxFile()), total), pages);

    // Once the pages are renewed, moves are made again.
    QVERIFY(dropThumbnails(d.collectionView, {2}, 1));
    std::swap(pages[1], pages[2]);
    QCOMPARE(barsOfThumbnails(d.collectionView, total), pages);
    QCOMPARE(barsOfPdf(fileBytes(VLFaxFileManager::filePathForOriginale()), total), pages);
    QVERIFY(!d.isRenderingPreview());
}

void TestIntake::pageStaysInViewAcrossRendering()
{
    AppDelegate& d = delegate();
    d.window->resize(900, 700);
    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), barredPdf(6)));
    waitForPreview();
    QPdfPageNavigator* navigator = d.pdfView->pageNavigator();
    navigator->jump(4, QPointF(), navigator->currentZoom());
    QTRY_COMPARE(navigator->currentPage(), 4);

    d.thresholdControl->setValue(1);
    waitForPreview();
    QCOMPARE(navigator->currentPage(), 4);
    d.documentTypeControl->button(1)->click();
    waitForPreview();
    QCOMPARE(navigator->currentPage(), 4);
    QVERIFY(d.pdfView->verticalScrollBar()->value() > 0);

    // Another document starts at its first page.
    d.processFaxFileForPath(writeFile(QStringLiteral("other.pdf"), barredPdf(6)), false);
    waitForPreview();
    QCOMPARE(navigator->currentPage(), 0);
    QCOMPARE(d.pdfView->verticalScrollBar()->value(), d.pdfView->verticalScrollBar()->minimum());
}

// The toolbar's trash, the menu's item and its key remove the selected pages; the context
// menu's item the page clicked on. A context click is forgotten with the document.
void TestIntake::deleteRemovesSelectionOrClickedPage()
{
    constexpr int total = 7;
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), barredPdf(total)));
    waitForPreview();
    TWPDFCollectionView* view = d.collectionView;
    const auto rectOf = [view](int row) { return view->visualRect(view->items()->index(row)); };
    const auto order = [&] {
        return barsOfPdf(fileBytes(VLFaxFileManager::filePathForOriginale()), total);
    };

    // Right click on page 4, the menu closed with Escape, page 1 selected: the trash takes page 1.
    QContextMenuEvent click(QContextMenuEvent::Mouse, rectOf(3).center(),
                            view->viewport()->mapToGlobal(rectOf(3).center()));
    QApplication::sendEvent(view->viewport(), &click);
    QCOMPARE(view->rightClickedItemIndex(), quint64(3));
    auto* menu = view->findChild<QMenu*>();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rectOf(0).center());
    QCOMPARE(view->selectedPositions(), TWPDFIndexSet{0});
    auto* trash = d.window->findChild<QAction*>(QStringLiteral("toolbarItemDeletePage"));
    QVERIFY(trash);
    trash->trigger();
    waitForPreview();
    QCOMPARE(order(), (QList<int>{1, 2, 3, 4, 5, 6}));
    // The clicked position went with the pages it was clicked among.
    QCOMPARE(view->rightClickedItemIndex(), TWPDFCollectionView::NoIndex);

    // Two pages selected with a click and a shift-click, the menu's item: both go.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rectOf(1).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, rectOf(2).center());
    QCOMPARE(view->selectedPositions(), (TWPDFIndexSet{1, 2}));
    d.deletePageMenuItem->trigger();
    waitForPreview();
    QCOMPARE(order(), (QList<int>{1, 4, 5, 6}));

    // The Delete key, with the thumbnails in focus, takes the selected page.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rectOf(1).center());
    QApplication::setActiveWindow(d.window);
    view->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Delete);
    waitForPreview();
    QCOMPARE(order(), (QList<int>{1, 5, 6}));

    // The context menu's item takes the page clicked on, whatever is selected.
    view->selectionModel()->select(view->items()->index(0), QItemSelectionModel::ClearAndSelect);
    QContextMenuEvent onLast(QContextMenuEvent::Mouse, rectOf(2).center(),
                             view->viewport()->mapToGlobal(rectOf(2).center()));
    QApplication::sendEvent(view->viewport(), &onLast);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->actions().contains(d.contextDeletePageItem));
    d.contextDeletePageItem->trigger();
    menu->close();
    waitForPreview();
    QCOMPARE(order(), (QList<int>{1, 5}));

    // Every page selected: the last one stays.
    view->selectAll();
    d.deletePageMenuItem->trigger();
    QVERIFY(!d.isRenderingPreview());
    QCOMPARE(order(), (QList<int>{1, 5}));

    // A move forgets the clicked position too.
    view->setRightClickedItemIndex(1);
    QVERIFY(dropThumbnails(view, {1}, 0));
    QCOMPARE(view->rightClickedItemIndex(), TWPDFCollectionView::NoIndex);
    d.contextDeletePageItem->trigger();
    QCOMPARE(order(), (QList<int>{5, 1}));
}

void TestIntake::deletingCoverPageClearsCoverFlag()
{
    constexpr int total = 4;
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), barredPdf(total)));
    waitForPreview();
    d.coverSheet()->useCoverSheet()->setChecked(true);
    d.coverSheet()->tmpCoverTo()->setPlainText(QStringLiteral("Someone"));
    d.coverSheetOK();
    waitForPreview();
    QVERIFY(d.coverSheet()->hasCoverSheet());

    d.collectionView->setRightClickedItemIndex(0);
    d.contextDeletePageItem->trigger();
    waitForPreview();
    QVERIFY(!d.coverSheet()->hasCoverSheet());
    // The document's own first page can be moved again, and a new cover goes in front of it.
    QVERIFY(d.collectionViewCanDragItemsAtIndexes(d.collectionView, {0}, nullptr));
    d.coverSheetOK();
    waitForPreview();
    QCOMPARE(barsOfPdf(fileBytes(VLFaxFileManager::filePathForOriginale()), total),
             (QList<int>{-1, 0, 1, 2, 3}));
}

void TestIntake::newFaxEmptiesCoverFields()
{
    AppDelegate& d = delegate();
    d.coverSheet()->tmpCoverTo()->setPlainText(QStringLiteral("Someone"));
    d.coverSheet()->tmpCoverFrom()->setPlainText(QStringLiteral("Me"));
    d.coverSheet()->tmpCoverSubject()->setPlainText(QStringLiteral("Last subject"));
    d.coverSheet()->tmpCoverTextView()->setPlainText(QStringLiteral("Last message"));
    d.coverSheet()->useCoverSheet()->setChecked(true);
    d.coverSheetOK();
    waitForPreview();
    d.coverSheet()->useCoverSheet()->setChecked(false);

    d.openFaxWindow(d.window->findChild<QAction*>(QStringLiteral("actionNewFax")));
    for (QTextEdit* field : {d.coverSheet()->tmpCoverTo(), d.coverSheet()->tmpCoverFrom(),
                             d.coverSheet()->tmpCoverSubject(), d.coverSheet()->tmpCoverTextView()})
        QVERIFY2(field->toPlainText().isEmpty(), qPrintable(field->toPlainText()));
    QVERIFY(d.coverSheet()->useCoverSheet()->isChecked());
    QVERIFY(!d.coverSheet()->hasCoverSheet());
}

void TestIntake::newFaxForgetsLastDocument()
{
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("Angebot März.pdf"), numberedPdf(2)));
    waitForPreview();
    QCOMPARE(d.statusPagesLabel->text(), QStringLiteral("2 pages"));
    QCOMPARE(d.window->windowTitle(), QStringLiteral("Angebot März.pdf – Ormelind"));
    d.statusLabel->setText(QStringLiteral("Fax sent")); // the outcome of a send of that document

    d.openFaxWindow(d.window->findChild<QAction*>(QStringLiteral("actionNewFax")));
    waitForPreview();
    QCOMPARE(d.statusPagesLabel->text(), QString());
    QCOMPARE(d.statusLabel->text(), QString());
    QCOMPARE(d.pdfView->notice(), QString());
    QCOMPARE(d.window->windowTitle(), QStringLiteral("Ormelind"));
}

void TestIntake::dialResetsWithNumberAndBubble()
{
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("doc.pdf"), numberedPdf(1)));
    waitForPreview();
    LogCapture log;
    OBFaxCommand(QStringLiteral("dial"), QStringLiteral("dial"), QStringLiteral("+49 30 1234"))
        .performDefaultImplementation();
    QCOMPARE(d.destinationNumber, QStringLiteral("+49 30 1234"));
    QCOMPARE(d.O_callNumberTextField->objectValue(), QVariantList{QStringLiteral("+49 30 1234")});
    QVERIFY(d.documentPath().isEmpty());
    QVERIFY(!d.pdfView->document());
    auto* bubble = qobject_cast<PopupBubble*>(d.popup.data());
    QVERIFY(bubble && bubble->isVisible());
    QCOMPARE(bubble->side(), 11);
    // As tall as its text at the bubble's width, not the old fixed 150 (the text's layout is
    // checked with the others of the desktop's manners).
    auto* text = bubble->contentView()->findChild<QLabel*>(QStringLiteral("textLabel"));
    QVERIFY(text);
    QVERIFY(text->height() >= text->heightForWidth(text->width()));
    QVERIFY(bubble->contentView()->height() < 150);
    QVERIFY(log.lines().filter(QStringLiteral("unknown command")).isEmpty());

    // An empty number does nothing.
    d.destinationNumber = QStringLiteral("kept");
    OBFaxCommand(QStringLiteral("dial"), QStringLiteral("dial"), QString())
        .performDefaultImplementation();
    QCOMPARE(d.destinationNumber, QStringLiteral("kept"));
}

void TestIntake::faxdWithoutNumberTakesDocument()
{
    AppDelegate& d = delegate();
    d.destinationNumber = QStringLiteral("030 1");
    const QString path = writeFile(QStringLiteral("doc.pdf"), numberedPdf(2));
    OBFaxCommand(QStringLiteral("faxd"), QStringLiteral("faxd"), path)
        .performDefaultImplementation();
    waitForPreview();
    QCOMPARE(d.destinationNumber, QString());
    QVERIFY(d.O_callNumberTextField->objectValue().isEmpty());
    QCOMPARE(d.documentPath(), VLFaxFileManager::fileURLForOriginale());
    waitForPreview();
    QCOMPARE(d.statusPagesLabel->text(), QStringLiteral("2 pages"));
    QVERIFY(!sheet());
}

void TestIntake::faxdWithNumberSetsNumber()
{
    AppDelegate& d = delegate();
    const QString path = writeFile(QStringLiteral("doc.pdf"), numberedPdf(1));
    OBFaxCommand(QStringLiteral("fado"), QStringLiteral("fado"), path,
                 {{QStringLiteral("numb"), QStringLiteral("030 999")}})
        .performDefaultImplementation();
    QCOMPARE(d.destinationNumber, QStringLiteral("030 999"));
    QCOMPARE(d.O_callNumberTextField->objectValue(), QVariantList{QStringLiteral("030 999")});
    waitForPreview();
    QCOMPARE(d.pdfView->document()->pageCount(), 1);
}

// A printed job's copy in the runtime folder goes once it is the working document; a file of
// the same name elsewhere is the user's own and stays. Announced a second time (found at start
// and called over the bus), the job that was taken changes nothing and shows no sheet.
void TestIntake::printedCopyLeavesOnceTaken()
{
    AppDelegate& d = delegate();
    const QString folder = PrintDeliveries::folder();
    QVERIFY(QDir().mkpath(folder));
    const QString delivered = folder + QStringLiteral("/job-7-abc123.pdf");
    QFile file(delivered);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(numberedPdf(2));
    file.close();
    const QString elsewhere = writeFile(QStringLiteral("job-8-abc123.pdf"), numberedPdf(1));

    OBFaxCommand(QStringLiteral("fado"), QStringLiteral("fado"), elsewhere)
        .performDefaultImplementation();
    QTRY_COMPARE(d.statusPagesLabel->text(), QStringLiteral("1 page"));
    waitForPreview();
    QVERIFY(QFileInfo::exists(elsewhere));

    OBFaxCommand(QStringLiteral("fado"), QStringLiteral("fado"), delivered)
        .performDefaultImplementation();
    QTRY_VERIFY(!QFileInfo::exists(delivered));
    QTRY_COMPARE(d.statusPagesLabel->text(), QStringLiteral("2 pages"));
    waitForPreview();

    OBFaxCommand(QStringLiteral("fado"), QStringLiteral("fado"), delivered)
        .performDefaultImplementation();
    // Nothing was cleared for an intake.
    QVERIFY(!d.isRenderingPreview());
    QVERIFY(d.pdfView->document());
    QCOMPARE(d.pdfView->document()->pageCount(), 2);
    QVERIFY(!sheet());
    QCOMPARE(d.documentPath(), VLFaxFileManager::fileURLForOriginale());
    QCOMPARE(d.window->windowTitle(),
             UserNotices::mainWindowTitle(QStringLiteral("job-7-abc123.pdf")));

    // A job with a title (its document's name) is shown by it.
    const QString titled = folder + QStringLiteral("/job-9-xY7q0Z-Quarterly report.pdf");
    QFile titledFile(titled);
    QVERIFY(titledFile.open(QIODevice::WriteOnly));
    titledFile.write(numberedPdf(1));
    titledFile.close();
    OBFaxCommand(QStringLiteral("fado"), QStringLiteral("fado"), titled)
        .performDefaultImplementation();
    QTRY_VERIFY(!QFileInfo::exists(titled));
    QCOMPARE(d.window->windowTitle(),
             UserNotices::mainWindowTitle(QStringLiteral("Quarterly report")));
    waitForPreview();
}

void TestIntake::unreadablePathShowsSheet_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("several gigabytes") << "huge";
    QTest::newRow("relative") << "relative";
    QTest::newRow("empty") << "empty";
    QTest::newRow("no permission") << "unreadable";
}

void TestIntake::unreadablePathShowsSheet()
{
    QFETCH(QString, kind);
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("earlier.pdf"), numberedPdf(1)));
    waitForPreview();

    QString path = m_files->filePath(kind);
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("huge")) {
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(3) * 1024 * 1024 * 1024)); // sparse: costs no disk
    } else if (kind == QLatin1String("relative")) {
        writeFile(QStringLiteral("relative.pdf"), numberedPdf(1));
        path = QStringLiteral("relative.pdf");
    } else if (kind == QLatin1String("empty")) {
        path.clear();
    } else if (kind == QLatin1String("unreadable")) {
        writeFile(kind, numberedPdf(1));
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        if (::access(QFile::encodeName(path).constData(), R_OK) == 0)
            QSKIP("running with the right to read any file");
    }
    d.destinationNumber = QStringLiteral("030 1");

    OBFaxCommand(QStringLiteral("fado"), QStringLiteral("fado"), path)
        .performDefaultImplementation();
    waitForPreview(); // the file is tried on a worker

    // The reset happened; the earlier document is gone; the sheet is up.
    QCOMPARE(d.destinationNumber, QString());
    QVERIFY(d.documentPath().isEmpty());
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForOriginale()));
    QVERIFY(!d.pdfView->document());
    QVERIFY(!d.isRenderingPreview());
    QMessageBox* box = sheet();
    QVERIFY(box);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->text(), AppStrings::localized("plugin_error_header"));
    QCOMPARE(box->informativeText(), AppStrings::localized("plugin_error_body"));
    QVERIFY(box->text() != QLatin1String("plugin_error_header")); // the catalog has the text
    QCOMPARE(box->buttons().size(), 2);
    QVERIFY(m_opened.isEmpty());

    auto* first = qobject_cast<QAbstractButton*>(box->defaultButton());
    QVERIFY(first);
    first->click();
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(m_opened.first().isLocalFile());
    QCOMPARE(QFileInfo(m_opened.first().toLocalFile()).fileName(),
             QStringLiteral("calnivo Ormelind Plug-In.pkg"));
    QVERIFY(QFileInfo(m_opened.first().toLocalFile()).isFile()); // the package is built
    QTRY_VERIFY(!sheet());
}

void TestIntake::laterDocumentClosesSheetAndCountsItsPages()
{
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("two.pdf"), numberedPdf(2)));
    waitForPreview();
    QCOMPARE(d.statusPagesLabel->text(), QStringLiteral("2 pages"));

    // While the next document renders, the count of the one before is not shown.
    d.applicationOpenFile(writeFile(QStringLiteral("three.pdf"), numberedPdf(3)));
    QVERIFY(d.isRenderingPreview());
    QVERIFY(d.statusPagesLabel->text().isEmpty());
    waitForPreview();
    QCOMPARE(d.statusPagesLabel->text(), QStringLiteral("3 pages"));

    // A document that could not be read, then one that opens fine: its sheet goes.
    d.applicationOpenFile(m_files->filePath(QStringLiteral("missing.pdf")));
    QTRY_VERIFY(sheet());
    d.applicationOpenFile(writeFile(QStringLiteral("one.pdf"), numberedPdf(1)));
    QTRY_VERIFY(!sheet());
    waitForPreview();
    QCOMPARE(d.statusPagesLabel->text(), QStringLiteral("1 page"));
    QVERIFY(m_opened.isEmpty());
}

void TestIntake::sheetSecondButtonOnlyCloses()
{
    AppDelegate& d = delegate();
    d.newFaxForFile(m_files->filePath(QStringLiteral("missing.pdf")), QStringLiteral("030 5"));
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = sheet()));
    // The number of the command is taken all the same.
    QCOMPARE(d.destinationNumber, QStringLiteral("030 5"));
    QAbstractButton* second = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button != box->defaultButton())
            second = button;
    }
    QVERIFY(second);
    second->click();
    QTRY_VERIFY(!sheet());
    QVERIFY(m_opened.isEmpty());
}

void TestIntake::unknownCodeWritesLogLine()
{
    AppDelegate& d = delegate();
    d.destinationNumber = QStringLiteral("kept");
    LogCapture log;
    OBFaxCommand(QStringLiteral("mail"), QStringLiteral("mail"), QStringLiteral("/tmp/x.pdf"))
        .performDefaultImplementation();
    QVERIFY(log.lines().contains(
        QStringLiteral("unknown command . commandName=mail, directparm=/tmp/x.pdf")));
    QCOMPARE(d.destinationNumber, QStringLiteral("kept"));
    QVERIFY(!sheet());
}

// A page tree whose /Count is false: the preview and the working document hold the pages
// really there, in their order.
void TestIntake::falsePageCount_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("too large") << 9;
    QTest::newRow("far too large") << 2000000000;
    QTest::newRow("too small") << 1;
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -3;
}

void TestIntake::falsePageCount()
{
    QFETCH(int, count);
    constexpr int total = 3;
    const QByteArray pdf = falselyCountedPdf(count);
    AppDelegate& d = delegate();
    d.applicationOpenFile(writeFile(QStringLiteral("miscounted.pdf"), pdf));
    waitForPreview();

    QVERIFY(d.pdfView->document());
    QCOMPARE(d.pdfView->document()->pageCount(), total);
    QCOMPARE(barsOfPdf(TWPDFCollectionView::documentData(d.pdfView->document()), total),
             (QList<int>{0, 1, 2}));
    QCOMPARE(d.statusPagesLabel->text(), QStringLiteral("3 pages"));
    QCOMPARE(barsOfPdf(fileBytes(VLFaxFileManager::filePathForOriginale()), total),
             (QList<int>{0, 1, 2}));
    const std::unique_ptr<Poppler::Document> working =
        Poppler::Document::load(VLFaxFileManager::filePathForOriginale());
    QVERIFY(working);
    QCOMPARE(working->numPages(), total);
    for (int i = 0; i < total; ++i)
        QCOMPARE(working->page(i)->pageSizeF(), QSizeF(595, 842)); // still the root's size
    QVERIFY(!sheet());

    // The renderer, as a send uses it, takes the pages there from the false tree itself.
    QByteArray rendering;
    const std::unique_ptr<Poppler::Document> rendered =
        VLPDFGenerator::generatePDFWithData(pdf, QString(), 0, 2, &rendering);
    QVERIFY(rendered);
    QCOMPARE(rendered->numPages(), total);
    QCOMPARE(barsOfPdf(rendering, total), (QList<int>{0, 1, 2}));
}

void TestIntake::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("pages"); // -1: no document
    QTest::addColumn<bool>("sheetShown");

    QTest::newRow("plain path") << QStringList{"ormelind", "doc.pdf"} << "" << 2 << false;
    QTest::newRow("after --") << QStringList{"ormelind", "--", "-dash.pdf"} << "" << 1 << false;
    QTest::newRow("file address") << QStringList{"ormelind", "FILEURL"} << "" << 2 << false;
    QTest::newRow("dial") << QStringList{"ormelind", "--dial", "030 77"} << "030 77" << -1 << false;
    QTest::newRow("fax") << QStringList{"ormelind", "--fax", "doc.pdf"} << "" << 2 << false;
    QTest::newRow("fax with number")
        << QStringList{"ormelind", "--fax", "doc.pdf", "--number", "030 88"} << "030 88" << 2
        << false;
    QTest::newRow("number before fax")
        << QStringList{"ormelind", "--number", "030 88", "--fax", "doc.pdf"} << "030 88" << 2
        << false;
    QTest::newRow("missing file") << QStringList{"ormelind", "nothing.pdf"} << "" << -1 << true;
    QTest::newRow("unknown option")
        << QStringList{"ormelind", "--frobnicate"} << "kept" << -1 << false;
    QTest::newRow("dial without number")
        << QStringList{"ormelind", "--dial"} << "kept" << -1 << false;
    QTest::newRow("nothing") << QStringList{"ormelind"} << "kept" << -1 << false;
}

void TestIntake::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, number);
    QFETCH(int, pages);
    QFETCH(bool, sheetShown);
    AppDelegate& d = delegate();
    const QString doc = writeFile(QStringLiteral("doc.pdf"), numberedPdf(2));
    writeFile(QStringLiteral("-dash.pdf"), numberedPdf(1));
    arguments.replaceInStrings(QStringLiteral("FILEURL"), QUrl::fromLocalFile(doc).toString());
    d.destinationNumber = QStringLiteral("kept");

    d.handleCommandLine(arguments, m_files->path());
    waitForPreview(); // files are read and written on a worker

    QCOMPARE(d.destinationNumber, number);
    QCOMPARE(sheet() != nullptr, sheetShown);
    if (pages < 0) {
        QVERIFY(d.documentPath().isEmpty());
        return;
    }
    waitForPreview();
    QCOMPARE(d.pdfView->document()->pageCount(), pages);
}

// A file the user names on the command line that cannot be read: the sheet names it and says
// why; the print plug-in has nothing to do with it.
void TestIntake::commandLineUnreadableFileSaysWhy_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QStringList{"ormelind", "nothing.pdf"}
                             << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("missing, after --") << QStringList{"ormelind", "--", "nothing.pdf"}
                                       << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("a folder") << QStringList{"ormelind", "folder.pdf"} << "a folder";
    QTest::newRow("--fax") << QStringList{"ormelind", "--fax", "nothing.pdf"}
                           << QString::fromLocal8Bit(std::strerror(ENOENT));
    // The kernel's files are regular files, and hold the process's environment and more.
    const QString system = QStringLiteral("a file of the system under /proc, /sys or /dev, not a "
                                          "document");
    QTest::newRow("/proc") << QStringList{"ormelind", "/proc/self/environ"} << system;
    QTest::newRow("a link into /proc")
        << QStringList{"ormelind", "--fax", "environ-link.pdf"} << system;
    QTest::newRow("/sys") << QStringList{"ormelind", "--", "/sys/devices/system/cpu/online"}
                          << system;
}

void TestIntake::commandLineUnreadableFileSaysWhy()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    AppDelegate& d = delegate();
    QVERIFY(QDir().mkpath(m_files->filePath(QStringLiteral("folder.pdf"))));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/environ"),
                        m_files->filePath(QStringLiteral("environ-link.pdf"))));

    d.handleCommandLine(arguments, m_files->path());

    // The document is read on a worker: its sheet comes with the answer.
    QTRY_VERIFY(sheet());
    QMessageBox* box = sheet();
    QCOMPARE(box->text(), AppStrings::localized("plugin_error_header"));
    const QString path = QDir::isAbsolutePath(arguments.constLast())
                             ? arguments.constLast()
                             : m_files->filePath(arguments.constLast());
    QCOMPARE(box->informativeText(),
             AppStrings::localized("document_unreadable_body").arg(path, reason));
    QVERIFY(box->informativeText().contains(path));
    QCOMPARE(box->buttons().size(), 1);
    const QPointer<QMessageBox> closed = box;
    box->buttons().constFirst()->click();
    QTRY_VERIFY(!closed);
    QVERIFY(m_opened.isEmpty());

    // Through the print path the sheet still offers the plug-in.
    OBFaxCommand(QStringLiteral("fado"), QStringLiteral("fado"), path)
        .performDefaultImplementation();
    QTRY_VERIFY(sheet());
    const QPointer<QMessageBox> printPath = sheet();
    QCOMPARE(printPath->informativeText(), AppStrings::localized("plugin_error_body"));
    printPath->close();
    QTRY_VERIFY(!printPath);
}

void TestIntake::scriptingOverSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("no session bus");
    AppDelegate& d = delegate();
    // The start-up registers the name; here the test does.
    const QString service = QLatin1String(ScriptingService::kServiceName);
    QVERIFY(bus.registerService(service));
    // Commands wait for start-up to have finished; here the test says it has.
    d._didLaunch = true;

    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    QVERIFY(client.isConnected());
    const auto call = [&](const QString& code, const QString& direct,
                          const QVariantMap& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, QLatin1String(ScriptingService::kObjectPath),
            QLatin1String(ScriptingService::kInterfaceName), QStringLiteral("PerformCommand"));
        message << code << direct << arguments;
        QDBusPendingCallWatcher watcher(client.asyncCall(message));
        QSignalSpy done(&watcher, &QDBusPendingCallWatcher::finished);
        if (!watcher.isFinished() && !done.wait(10000))
            return QStringLiteral("no answer");
        return watcher.isError() ? watcher.error().message() : QString();
    };

    QCOMPARE(call(QStringLiteral("dial"), QStringLiteral("030 42"), {}), QString());
    QTRY_COMPARE(d.destinationNumber, QStringLiteral("030 42"));

    const QString path = writeFile(QStringLiteral("doc.pdf"), numberedPdf(2));
    QCOMPARE(
        call(QStringLiteral("faxd"), path, {{QStringLiteral("numb"), QStringLiteral("030 43")}}),
        QString());
    QTRY_COMPARE(d.destinationNumber, QStringLiteral("030 43"));
    waitForPreview();
    QCOMPARE(d.pdfView->document()->pageCount(), 2);

    LogCapture log;
    QCOMPARE(call(QStringLiteral("xxxx"), QStringLiteral("param"), {}), QString());
    QTRY_VERIFY(log.lines().contains(
        QStringLiteral("unknown command . commandName=xxxx, directparm=param")));

    // A path given over the bus is read as a document, never run: a shell script is taken in
    // as a working document without pages.
    const QString marker = m_files->filePath(QStringLiteral("ran"));
    const QString script =
        writeFile(QStringLiteral("script.sh"),
                  QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QCOMPARE(call(QStringLiteral("fado"), script, {}), QString());
    QTRY_COMPARE(d.pendingHandOverCount(), 0);
    waitForPreview();
    QCOMPARE(d.statusPagesLabel->text(), QString());
    QCOMPARE(d.pdfView->notice(), AppStrings::localized("document_not_pdf"));
    QVERIFY(!QFile::exists(marker));

    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    bus.unregisterService(service);
}

QTEST_MAIN(TestIntake)
#include "tst_intake.moc"
