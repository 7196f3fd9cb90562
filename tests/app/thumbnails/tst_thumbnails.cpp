/*
 * Exercises the page thumbnail column of a fax window with Qt Test. It covers the model that keeps
 * thumbnails in a page order, the rule that turns a dragged set and a drop index into a new order,
 * and the qpdf-based rewrite of a PDF into that order. It also covers the thumbnail maker, item
 * and label geometry, the collection view beside a QPdfView, and the application delegate that
 * writes the working and preview files. Small PDFs are built whose page widths encode a letter, so
 * any file or model reads back as a string such as "ADBCE" and can be compared. Fixtures show real
 * widgets, so many checks wait with QTRY for asynchronous loads, renders and moves, while cleanup
 * empties the working folder after every function.
 */
#include "app/base/AppStrings.h"
#include "app/delegate/AppDelegate.h"
#include "app/models/PageMoveJob.h"
#include "app/models/PageReorder.h"
#include "app/models/TWPDFPageToImageValueTransformer.h"
#include "app/models/TWPDFThumbnailModel.h"
#include "app/models/ThumbnailPDF.h"
#include "app/roles/CoverSheet.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/views/TWPDFSelectionTextFieldCell.h"
#include "app/views/TWPDFSelectionView.h"
#include "app/views/TWPDFThumbnailItem.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"
#include "platform/SystemLog.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "support/FullDisk.h"
#include "support/TestDocuments.h"
#include "support/ThumbnailDrops.h"

#include <poppler-qt6.h>

#ifndef POINTERHOLDER_TRANSITION
// Defined before qpdf's header so its PointerHolder setting applies when that header is read; a
// value the build already gives is kept as it is.
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMutexLocker>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Pages A, B, C, ... told apart by their widths: 200, 220, 240, ... points, 300 high.
constexpr int kHeight = 300;

// Width grows 20 points per page index: page 0 (A) is 200 wide and page 3 (D) is 260. lettersOf
// inverts this with (width - 200) / 20, so every page reads back as its letter.
QSizeF pageSize(int page)
{
    return QSizeF(200 + 20 * page, kHeight);
}

// `height`: the fax look's copies of the pages are made taller than the working document's,
// so a file holding the one where the other belongs is seen.
QByteArray lettersPdf(const QString& letters, int height = kHeight)
{
    // Each letter's width comes from its offset from 'A', so "CAB" gives widths 240, 200 and 220
    // at the requested height; the height never changes which letter is read back.
    QList<QSizeF> sizes;
    for (QChar letter : letters)
        sizes.append(QSizeF(pageSize(letter.unicode() - 'A').width(), height));
    return TestDocuments::makePdf(sizes);
}

// Page height of the preview file in the delegate tests, set against kHeight for the working
// document, so heightsOf can tell the two files apart after a move.
constexpr int kPreviewHeight = 400;

QList<int> heightsOf(const QByteArray& pdf)
{
    // Rounded page heights as Poppler reads them; an unreadable file gives an empty list, because
    // the loop condition checks the document before asking for pages.
    QList<int> heights;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    for (int i = 0; document && i < document->numPages(); ++i)
        heights.append(qRound(document->page(i)->pageSizeF().height()));
    return heights;
}

// What a strict reader of the file finds wrong with it (qpdf's check without recovery: a
// cross-reference chain that loops, offsets that miss their objects, pages it cannot reach).
QString strictCheck(const QByteArray& pdf)
{
    // An empty string means qpdf found nothing wrong; otherwise it returns the exception text or
    // "warnings".
    try {
        QPDF reader;
        // Without recovery, a broken cross-reference table throws here instead of being rebuilt
        // quietly and passing.
        reader.setAttemptRecovery(false);
        reader.setSuppressWarnings(true);
        reader.processMemoryFile("check", pdf.constData(), size_t(pdf.size()));
        // Resolving every object forces each one to be read at its recorded offset, so an offset
        // that misses throws; walking all pages afterwards catches a page tree that cannot be
        // reached.
        for (QPDFObjectHandle object : reader.getAllObjects())
            (void)object.unparseResolved();
        (void)reader.getAllPages();
        // Suppressed warnings are still counted, so a file qpdf had to patch up quietly still
        // fails the check.
        if (reader.anyWarnings())
            return QStringLiteral("warnings");
        return {};
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

QString lettersOf(const QByteArray& pdf)
{
    // Maps each page width back to its letter: a page 260 wide gives (260 - 200) / 20 = 3, so 'D'.
    // A file Poppler cannot open reads as "<unreadable>", which never equals an expected order.
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document)
        return QStringLiteral("<unreadable>");
    QString letters;
    for (int i = 0; i < document->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        letters.append(QChar('A' + (qRound(page->pageSizeF().width()) - 200) / 20));
    }
    return letters;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unopenable file reads as empty bytes, so a comparison fails instead of
    // throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TWPDFIndexSet indexSet(std::initializer_list<quint64> positions)
{
    return TWPDFIndexSet(positions);
}

// Loads `data` into `document` as the page view's loader does.
void loadDocument(QPdfDocument* document, const QByteArray& data)
{
    // The bytes are recorded on the document first, before loading starts;
    // TWPDFCollectionView::documentData later returns them. The QBuffer is parented to the
    // document so it outlives the asynchronous load and is freed together with it.
    TWPDFCollectionView::setDocumentData(document, data);
    auto* buffer = new QBuffer(document);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    document->load(buffer);
}

// The model's labels and pages in row order as letters.
QString modelLetters(const TWPDFThumbnailModel& model)
{
    QString letters;
    // originalPageAt gives the page index a row came from, so after the fourth page moves to the
    // front the string starts with 'D'.
    for (int row = 0; row < model.rowCount(); ++row)
        letters.append(QChar('A' + model.originalPageAt(row)));
    return letters;
}

QStringList modelLabels(const TWPDFThumbnailModel& model)
{
    QStringList labels;
    // Labels are read through LabelRole exactly as a view would ask for them.
    for (int row = 0; row < model.rowCount(); ++row)
        labels.append(model.data(model.index(row), TWPDFThumbnailModel::LabelRole).toString());
    return labels;
}

// Expected labels "1" up to count: after any move the labels still follow row position, not the
// page that moved.
QStringList labelsOneTo(int count)
{
    QStringList labels;
    for (int i = 1; i <= count; ++i)
        labels.append(QString::number(i));
    return labels;
}

// A page view and the thumbnails beside it, shown, as in the main window.
struct Pane
{
    QWidget window;
    QPdfView* pdfView = nullptr;
    TWPDFCollectionView* view = nullptr;
    QPdfDocument* document = nullptr;

    // The window is sized and shown so the view lays out its items; visualRect, viewport hit
    // points and context menus in later tests need real geometry.
    Pane()
    {
        auto* layout = new QHBoxLayout(&window);
        view = new TWPDFCollectionView(&window);
        // A narrow fixed column keeps the thumbnails stacked one above another, which the
        // between-thumbnails and below-the-last points rely on.
        view->setFixedWidth(200);
        pdfView = new QPdfView(&window);
        layout->addWidget(view);
        layout->addWidget(pdfView);
        document = new QPdfDocument(&window);
        // Tying the view to the page view is what lets a document set on the page view fill the
        // thumbnail list (see viewFollowsDocument).
        view->setPdfView(pdfView);
        window.resize(700, 500);
        window.show();
    }
};

} // namespace

// Each private slot is one Qt Test function; every *_data slot supplies rows for the function of
// the same name, and cleanup runs after each function.
class TestThumbnails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void reorder_data();
    void reorder();
    void reorderAgainAndAgain();
    void reorderOutsideTheList();
    void modelFollowsDocument();
    void imagesFillInAndFollowMoves();

    void thumbnailSize_data();
    void thumbnailSize();
    void thumbnailFailures();

    void imageFit_data();
    void imageFit();
    void selectionGeometry();
    void labelShrinksToFit();
    void labelPill_data();
    void labelPill();
    void constrainRect_data();
    void constrainRect();

    void viewFollowsDocument();
    void selectionAndPageViewFollowEachOther();
    void contextClick();
    void outsideDragRefused();
    void dragRulesWithoutDelegate();
    void dropReordersThumbnailsAndShownDocument();

    void delegateCoverRules();
    void delegateOnePageDocument();
    void dropWritesWorkingFiles_data();
    void dropWritesWorkingFiles();
    void dropBehindCoverPage();
    void dropWhileRenderingHoldsPreviewFile();
    void dropWithUnreadableWorkingDocument_data();
    void dropWithUnreadableWorkingDocument();
    void dropThatCannotBeWrittenIsTold();
    void moveWorkRunsOffTheMainThread();
    void newDocumentDuringMove();
    void moveNotWrittenIsNotShownAsMade();

private:
    // Kept for the whole run so the store handed to KeychainAccess in initTestCase stays alive.
    std::shared_ptr<InMemoryKeychain> m_keychain;
};

void TestThumbnails::initTestCase()
{
    // Test mode sends QStandardPaths locations to test-only folders, so working and temporary
    // files stay away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    m_keychain = std::make_shared<InMemoryKeychain>();
    KeychainAccess::setStore(m_keychain);
    // The working file's folder is created up front so the first write into it has somewhere to
    // go.
    QDir().mkpath(QFileInfo(VLFaxFileManager::filePathForOriginale()).absolutePath());
}

void TestThumbnails::cleanup()
{
    // Removing the working and preview files after each function keeps one test's files out of the
    // next; dropWritesWorkingFiles lists the folder and expects only its own two files.
    VLFaxFileManager::deleteAllTempFiles();
}

// --- the reorder rule ----------------------------------------------------------------------

void TestThumbnails::reorder_data()
{
    QTest::addColumn<TWPDFIndexSet>("dragged");
    QTest::addColumn<quint64>("toIndex");
    QTest::addColumn<QString>("order");

    // Rows read as dragged positions (0-based), the drop index and the expected letters. A single
    // item moved up starts at the index: D from 3 to 1 gives ADBCE.
    QTest::newRow("4th to 1: block starts at the index") << indexSet({3}) << quint64(1) << "ADBCE";
    // Moved down, the block ends at the index: A from 0 to 2 lands third, giving BCADE.
    QTest::newRow("1st to 2: block ends at the index") << indexSet({0}) << quint64(2) << "BCADE";
    // B and C to 4: once they are taken out, D and E come before the block, so ADEBC.
    QTest::newRow("2nd and 3rd to 4") << indexSet({1, 2}) << quint64(4) << "ADEBC";
    QTest::newRow("4th and 5th to 0") << indexSet({3, 4}) << quint64(0) << "DEABC";
    QTest::newRow("onto itself") << indexSet({2}) << quint64(2) << "ABCDE";
    QTest::newRow("first to 0") << indexSet({0}) << quint64(0) << "ABCDE";
    QTest::newRow("last to last") << indexSet({4}) << quint64(4) << "ABCDE";
    // A set before and behind the index: the block follows the item at the index.
    QTest::newRow("both sides, 2nd and 4th to 2") << indexSet({1, 3}) << quint64(2) << "ACBDE";
    // A and E around index 2: the item at index 2 is C, so the block A E follows C, giving B C A E
    // D.
    QTest::newRow("both sides, 1st and 5th to 2") << indexSet({0, 4}) << quint64(2) << "BCAED";
    // A set that begins at the index: the block starts there.
    QTest::newRow("begins at the index, 3rd and 5th to 2")
        << indexSet({2, 4}) << quint64(2) << "ABCED";
    QTest::newRow("begins at the index, 2nd and 3rd to 1")
        << indexSet({1, 2}) << quint64(1) << "ABCDE";
    // Behind the last thumbnail: the block ends the list.
    QTest::newRow("behind the last, 1st") << indexSet({0}) << quint64(5) << "BCDEA";
    QTest::newRow("behind the last, 2nd and 3rd") << indexSet({1, 2}) << quint64(5) << "ADEBC";
    QTest::newRow("behind the last, all") << indexSet({0, 1, 2, 3, 4}) << quint64(5) << "ABCDE";
    QTest::newRow("far behind the last") << indexSet({1}) << quint64(99) << "ACDEB";
}

// Thumbnails, the shown document and a document read with qpdf end in the same order, and
// every label reads its position.
void TestThumbnails::reorder()
{
    QFETCH(TWPDFIndexSet, dragged);
    QFETCH(quint64, toIndex);
    QFETCH(QString, order);

    TWPDFThumbnailModel model;
    // The tester checks every change the model signals against QAbstractItemModel's rules and
    // fails the test on any breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Empty bytes with a count of 5: order and labels are checked without a real file behind them.
    model.setDocument(QByteArray(), 5);
    QVERIFY(model.moveItemsAtIndexes(dragged, toIndex));
    QCOMPARE(modelLetters(model), order);
    QCOMPARE(modelLabels(model), labelsOneTo(5));
    // PageRole gives the row's current position, not the page that came from elsewhere.
    for (int row = 0; row < 5; ++row)
        QCOMPARE(model.data(model.index(row), TWPDFThumbnailModel::PageRole).toInt(), row);

    QString error;
    const QByteArray plain = lettersPdf("ABCDE");
    // The same move applied to a real file must give the order the model shows.
    const QByteArray pages = PageReorder::reorderedPdfData(plain, dragged, toIndex, &error);
    QVERIFY2(!pages.isEmpty(), qPrintable(error));
    QCOMPARE(lettersOf(pages), order);
    // The plain file keeps its bytes and gets the new order appended.
    QVERIFY(pages.startsWith(plain));

    // A file that only opens by recovery is written anew.
    QByteArray damaged = plain;
    // Pointing startxref at a wrong offset leaves the file readable only by recovery, since no
    // cross-reference table starts there.
    const qsizetype at = damaged.lastIndexOf("startxref");
    damaged.replace(at, damaged.size() - at, "startxref\n12\n%%EOF\n");
    const QByteArray rewritten = PageReorder::reorderedPdfData(damaged, dragged, toIndex, &error);
    QVERIFY2(!rewritten.isEmpty(), qPrintable(error));
    // Not starting with the original bytes shows the file was written out whole rather than
    // appended to.
    QVERIFY(!rewritten.startsWith(plain));
    QCOMPARE(lettersOf(rewritten), order);
}

// Moves on moves: each appends to the last; both page libraries read the outcome.
void TestThumbnails::reorderAgainAndAgain()
{
    // Each round moves the first page behind the last, so ABCDE rotates by one each time: BCDEA,
    // CDEAB, DEABC.
    QByteArray data = lettersPdf("ABCDE");
    for (const QString& expected :
         {QStringLiteral("BCDEA"), QStringLiteral("CDEAB"), QStringLiteral("DEABC")}) {
        const QByteArray previous = data;
        data = PageReorder::reorderedPdfData(data, indexSet({0}), 5);
        // Each move is an update appended to the file as it was, and the file stays sound.
        QVERIFY(data.startsWith(previous));
        QCOMPARE(strictCheck(data), QString());
        QCOMPARE(lettersOf(data), expected);
        // The second reader is Qt's own PDF engine, loaded from the same bytes the way the page
        // view would load them.
        QPdfDocument document;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
        // QPdfDocument loads asynchronously, so its status is polled until Ready before pages are
        // read.
        QTRY_COMPARE(document.status(), QPdfDocument::Status::Ready);
        QString shown;
        for (int page = 0; page < document.pageCount(); ++page)
            shown.append(QChar('A' + (qRound(document.pagePointSize(page).width()) - 200) / 20));
        QCOMPARE(shown, expected);
    }
}

void TestThumbnails::reorderOutsideTheList()
{
    TWPDFThumbnailModel model;
    model.setDocument(QByteArray(), 3);
    // Position 3 does not exist among three rows, and an empty set names nothing: both are refused
    // and the order stays ABC.
    QVERIFY(!model.moveItemsAtIndexes(indexSet({3}), 0));
    QVERIFY(!model.moveItemsAtIndexes(TWPDFIndexSet(), 0));
    QCOMPARE(modelLetters(model), QStringLiteral("ABC"));

    QString error;
    // The file rewrite refuses the same way: empty bytes and a filled-in error for a page past the
    // end, and empty bytes for data that is not a PDF.
    QVERIFY(PageReorder::reorderedPdfData(lettersPdf("ABC"), indexSet({5}), 0, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(PageReorder::reorderedPdfData("no pdf", indexSet({0}), 1, &error).isEmpty());

    // Cross-reference offsets at the end of the 64-bit range are refused, not added to (the
    // sanitizer pass sees the overflow). Trailing bytes that a reader takes for no offset at
    // all leave the file readable without recovery; the move writes it anew.
    for (const char* offset : {"9223372036854775807x", "9223372036854775805x"}) {
        // A second startxref with a huge offset is tacked onto a sound file; the strict check
        // still passes, so the move must handle that tail without overflow and produce a file that
        // passes too.
        const QByteArray far = lettersPdf("ABC") + "startxref " + offset + "\n";
        QCOMPARE(strictCheck(far), QString());
        const QByteArray moved = PageReorder::reorderedPdfData(far, indexSet({2}), 0, &error);
        QVERIFY2(!moved.isEmpty(), qPrintable(error));
        // C at position 2 moved to 0 gives CAB.
        QCOMPARE(lettersOf(moved), QStringLiteral("CAB"));
        QCOMPARE(strictCheck(moved), QString());
    }
}

void TestThumbnails::modelFollowsDocument()
{
    TWPDFThumbnailModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The role names are the keys a QML or role-based view would use to reach these values.
    QCOMPARE(model.roleNames().value(TWPDFThumbnailModel::LabelRole), QByteArray("label"));
    QCOMPARE(model.roleNames().value(TWPDFThumbnailModel::PageRole), QByteArray("page"));

    model.setDocument(lettersPdf("ABCDEFG"), 7);
    QCOMPARE(modelLabels(model), labelsOneTo(7));
    // This move is then discarded by the next setDocument: the two-page file reads AB in order,
    // with nothing carried over from the reorder.
    model.moveItemsAtIndexes(indexSet({6}), 0);
    model.setDocument(lettersPdf("AB"), 2);
    QCOMPARE(modelLabels(model), labelsOneTo(2));
    QCOMPARE(modelLetters(model), QStringLiteral("AB"));
    // clear leaves no rows at all.
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

void TestThumbnails::imagesFillInAndFollowMoves()
{
    TWPDFThumbnailModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDocument(lettersPdf("ABC"), 3);
    // imageArrived fires once per finished page image; an image is made only after it is first
    // asked for.
    QSignalSpy arrived(&model, &TWPDFThumbnailModel::imageArrived);
    for (int row = 0; row < 3; ++row)
        QVERIFY(model.data(model.index(row), Qt::DecorationRole).value<QImage>().isNull());
    // The first DecorationRole requests above returned no image yet and started the three renders
    // this waits for.
    QTRY_COMPARE(arrived.size(), 3);
    QCOMPARE(model.pendingImageCount(), 0);
    // Each page's image has its page's shape: 160 high, width by the page's width.
    for (int row = 0; row < 3; ++row) {
        const QImage image = model.data(model.index(row), Qt::DecorationRole).value<QImage>();
        // Worked example: row 0 is 200 wide and 300 high, so its image is 200 * 160 / 300 =
        // 106.67, rounded to 107 wide.
        QCOMPARE(image.height(), 160);
        QCOMPARE(image.width(), qRound(pageSize(row).width() * 160.0 / kHeight));
    }
    // A move carries the images along and makes none again.
    model.moveItemsAtIndexes(indexSet({2}), 0);
    // setDocumentDataAfterMove hands over bytes already in the new order while keeping the cache,
    // so row 0 keeps C's image, 240 * 160 / 300 = 128 wide, and nothing is queued.
    model.setDocumentDataAfterMove(lettersPdf("CAB"));
    QCOMPARE(model.cachedImageAt(0).width(), qRound(pageSize(2).width() * 160.0 / kHeight));
    QCOMPARE(model.pendingImageCount(), 0);
    QVERIFY(!model.data(model.index(0), Qt::DecorationRole).value<QImage>().isNull());
    QCOMPARE(model.pendingImageCount(), 0);
    // Another document drops them.
    model.setDocument(lettersPdf("AB"), 2);
    QVERIFY(model.cachedImageAt(0).isNull());

    // Images first asked for after a move show the page now at their position.
    model.setDocument(lettersPdf("ABC"), 3);
    model.moveItemsAtIndexes(indexSet({2}), 0);
    model.setDocumentDataAfterMove(lettersPdf("CAB"));
    arrived.clear();
    for (int row = 0; row < 3; ++row)
        (void)model.data(model.index(row), Qt::DecorationRole);
    QTRY_COMPARE(arrived.size(), 3);
    // Rows now read C, A, B, so the widths are 128, 107 and 117, rendered from the moved file.
    for (int row = 0; row < 3; ++row)
        QCOMPARE(model.cachedImageAt(row).width(),
                 qRound(pageSize(QStringLiteral("CAB").at(row).unicode() - 'A').width() * 160.0 /
                        kHeight));
}

// --- thumbnail images ----------------------------------------------------------------------

void TestThumbnails::thumbnailSize_data()
{
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("expected");
    // The longer side is scaled to the size: 612 x 792 at 160 gives 612 * 160 / 792 = 123.6, so
    // 124 x 160.
    QTest::newRow("letter") << QSizeF(612, 792) << 160 << QSize(124, 160);
    QTest::newRow("letter landscape") << QSizeF(792, 612) << 160 << QSize(160, 124);
    QTest::newRow("A4 fax page") << QSizeF(595, 842) << 160 << QSize(113, 160);
    // A page smaller than the size is scaled up until its longer side reaches it: 100 x 50 becomes
    // 160 x 80.
    QTest::newRow("small page, never past the size") << QSizeF(100, 50) << 160 << QSize(160, 80);
    // At 64 the same letter page gives 612 * 64 / 792 = 49.45, so 49 x 64.
    QTest::newRow("other size") << QSizeF(612, 792) << 64 << QSize(49, 64);
}

void TestThumbnails::thumbnailSize()
{
    QFETCH(QSizeF, page);
    QFETCH(int, size);
    QFETCH(QSize, expected);
    ThumbnailPDF maker;
    // The image is both returned and kept on the maker, and imageSize records the size that was
    // asked for.
    const QImage image = maker.thumbnailFromData(TestDocuments::makePdf({page}), size);
    QCOMPARE(image.size(), expected);
    QCOMPARE(maker.myThumbnailImage().size(), expected);
    QCOMPARE(maker.imageSize(), size);
    // Filled black by the maker of the document.
    QCOMPARE(qGray(image.pixel(image.width() / 2, image.height() / 2)), 0);
}

void TestThumbnails::thumbnailFailures()
{
    // LogCapture collects the error lines written while it is alive, so each step below can check
    // its own.
    LogCapture log;
    ThumbnailPDF maker;
    // A fresh maker has size 0, page 0 and no data.
    QCOMPARE(maker.imageSize(), 0);
    QCOMPARE(maker.indexPage(), 0);
    QVERIFY(maker.data().isEmpty());

    QVERIFY(maker.thumbnailFromData("not a pdf", 160).isNull());
    QCOMPARE(log.errorLines(), QStringList{"Image Source is NULL"});

    log.clear();
    // Page index 2 of a two-page file is out of range (only pages 0 and 1 exist): no image and two
    // error lines, while indexPage still records the request.
    QVERIFY(maker.thumbnailFromData(lettersPdf("AB"), 160, 2).isNull());
    QCOMPARE(maker.indexPage(), 2);
    QCOMPARE(log.errorLines(),
             (QStringList{"Thumbnail not created because indexPage it's not valid.",
                          "Thumbnail image not created from image source."}));

    log.clear();
    // Page 1 is B, 220 wide: 220 * 160 / 300 = 117.3, so 117, with no error logged.
    QCOMPARE(maker.thumbnailFromData(lettersPdf("AB"), 160, 1).width(),
             qRound(pageSize(1).width() * 160.0 / kHeight));
    QVERIFY(log.errorLines().isEmpty());

    // Nothing handed to the transformer gives nothing.
    QVERIFY(TWPDFPageToImageValueTransformer().transformedValue(QByteArray(), 0).isNull());
    QVERIFY(!TWPDFPageToImageValueTransformer::allowsReverseTransformation());

    // In the background: the completion comes on the main thread with the maker.
    ThumbnailPDF background;
    QObject context;
    bool called = false;
    // The handler receives the maker and a finished flag; QTRY_VERIFY runs the event loop so a
    // completion queued to the main thread can arrive.
    background.startWithCompletionHandler(TestDocuments::makePdf({QSizeF(612, 792)}), 160, &context,
                                          [&](ThumbnailPDF* done, bool finished) {
                                              QCOMPARE(QThread::currentThread(), qApp->thread());
                                              QCOMPARE(done, &background);
                                              QVERIFY(finished);
                                              called = true;
                                          });
    QTRY_VERIFY(called);
    QCOMPARE(background.myThumbnailImage().size(), QSize(124, 160));
}

// --- geometry --------------------------------------------------------------------------------

void TestThumbnails::imageFit_data()
{
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QSizeF>("bounds");
    QTest::addColumn<float>("reduction");
    QTest::addColumn<QRectF>("rect");
    // The expected values scale by the smaller ratio and centre: 100 / 124 = 0.81 and 120 / 160 =
    // 0.75, so 0.75 gives 93 x 120, and (100 - 93) / 2 = 3.5 gives an x of 4.
    QTest::newRow("reduced") << QSizeF(124, 160) << QSizeF(100, 120) << 0.75f
                             << QRectF(4, 0, 93, 120);
    // Never scaled up: 124 x 160 stays that size and is centred at (38, 20) inside 200 x 200.
    QTest::newRow("smaller both ways")
        << QSizeF(124, 160) << QSizeF(200, 200) << 1.0f << QRectF(38, 20, 124, 160);
    QTest::newRow("as high, narrower")
        << QSizeF(100, 160) << QSizeF(120, 160) << 1.0f << QRectF(10, 0, 100, 160);
    // An empty image collapses to the centre point of the bounds with factor 1.
    QTest::newRow("no image") << QSizeF(0, 0) << QSizeF(100, 120) << 1.0f << QRectF(50, 60, 0, 0);
}

void TestThumbnails::imageFit()
{
    QFETCH(QSizeF, image);
    QFETCH(QSizeF, bounds);
    QFETCH(float, reduction);
    QFETCH(QRectF, rect);
    QCOMPARE(TWPDFThumbnailItem::imageReduction(image, bounds), reduction);
    QCOMPARE(TWPDFThumbnailItem::imageRectInImageView(image, bounds), rect);
}

void TestThumbnails::selectionGeometry()
{
    TWPDFThumbnailItem item;
    QImage image(124, 160, QImage::Format_RGB32);
    item.setRepresentedObject(image, QSizeF(), QStringLiteral("1"));
    // A 100 x 120 frame at (10, 30): the image fits at 0.75 as 93 x 120, 4 points in, so the
    // selection starts at (14, 30).
    item.setThumbnailFrame(QRectF(10, 30, 100, 120));
    QCOMPARE(item.imageReduction(), 0.75f);
    item.setSelected(true);
    QCOMPARE(item.view().selectionOrigin(), QPointF(14, 30));
    QCOMPARE(item.view().selectionSize(), QSizeF(93, 120));
    // The drawn rectangle surrounds the selection by 9 points on each side: 14 - 9 = 5, 30 - 9 =
    // 21, 93 + 18 = 111, 120 + 18 = 138.
    QCOMPARE(item.view().selectionRect(), QRectF(5, 21, 111, 138));
    QVERIFY(item.view().selected());
    QVERIFY(item.textFieldCell().selected());
    item.setSelected(false);
    QVERIFY(!item.view().selected());
    QVERIFY(!item.textFieldCell().selected());

    // Drawn: gray at 0.3 inside the rounded rectangle, nothing outside or when not selected.
    item.setSelected(true);
    QImage canvas(130, 170, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        item.view().drawRect(painter);
    }
    // An alpha of 0.3 is 76.5, rounded to 77; (8, 60) lies inside the left edge, away from the
    // rounded corners.
    QCOMPARE(qAlpha(canvas.pixel(8, 60)), qRound(0.3 * 255));
    QCOMPARE(qAlpha(canvas.pixel(5, 21)), 0); // cut off by the corner radius
    // x = 120 is right of 5 + 111 = 116, so it lies outside the rectangle.
    QCOMPARE(qAlpha(canvas.pixel(120, 60)), 0);
    item.setSelected(false);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        item.view().drawRect(painter);
    }
    QCOMPARE(qAlpha(canvas.pixel(8, 60)), 0);
}

void TestThumbnails::labelShrinksToFit()
{
    // 10 units wide per character per point, 1.2 high per point.
    const auto measure = [](const QString& text, double pointSize) {
        return QSizeF(text.size() * pointSize, pointSize * 1.2);
    };
    // The frame's height of 20 allows sizes up to 16 points at 1.2 per point, so the width of 24
    // decides each case below.
    const QRectF frame(0, 0, 24, 20);
    // "12" at 13 points is 26 wide: 12 points fit.
    QCOMPARE(
        TWPDFSelectionTextFieldCell::layoutFor("12", 13.0, Qt::AlignHCenter, false, frame, measure)
            .pointSize,
        12.0);
    // "1234" needs 6 points; a fractional size starts from its whole part.
    QCOMPARE(TWPDFSelectionTextFieldCell::layoutFor("1234", 13.5, Qt::AlignHCenter, false, frame,
                                                    measure)
                 .pointSize,
             6.0);
    // Nothing fits: 1 point.
    QCOMPARE(TWPDFSelectionTextFieldCell::layoutFor(QString(100, '9'), 13.0, Qt::AlignHCenter,
                                                    false, frame, measure)
                 .pointSize,
             1.0);
    // Fits at once: unchanged.
    QCOMPARE(
        TWPDFSelectionTextFieldCell::layoutFor("1", 13.0, Qt::AlignHCenter, false, frame, measure)
            .pointSize,
        13.0);
}

void TestThumbnails::labelPill_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QRectF>("pill");
    // Frame (10, 5, 100, 20); text 20 x 12.
    QTest::newRow("centred, selected")
        << int(Qt::AlignHCenter) << true << QPointF(50, 9) << QRectF(47, 11, 26, 18);
    QTest::newRow("centred") << int(Qt::AlignHCenter) << false << QPointF(50, 9) << QRectF();
    // Right-aligned, x = 10 + 100 - 20 = 90; left-aligned, it is the frame's left edge, 10;
    // neither gets a pill even when selected.
    QTest::newRow("right, selected") << int(Qt::AlignRight) << true << QPointF(90, 9) << QRectF();
    QTest::newRow("left, selected") << int(Qt::AlignLeft) << true << QPointF(10, 9) << QRectF();
}

void TestThumbnails::labelPill()
{
    QFETCH(int, alignment);
    QFETCH(bool, selected);
    QFETCH(QPointF, origin);
    QFETCH(QRectF, pill);
    const auto measure = [](const QString&, double) { return QSizeF(20, 12); };
    const auto layout = TWPDFSelectionTextFieldCell::layoutFor(
        "7", 13.0, Qt::Alignment(alignment), selected, QRectF(10, 5, 100, 20), measure);
    QCOMPARE(layout.textOrigin, origin);
    QCOMPARE(layout.pill, pill);
}

void TestThumbnails::constrainRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QRectF>("expected");
    // Too tall for the bounds, the rect is cut to their height and moved inside: a height of 300
    // becomes 200 at y 0, and x -5 moves to 0.
    QTest::newRow("shrunk and moved in")
        << QRectF(-5, 10, 50, 300) << QRectF(0, 0, 100, 200) << QRectF(0, 0, 50, 200);
    // 80 + 50 overruns the right edge at 100, so x moves back to 50 with the size unchanged.
    QTest::newRow("moved back from the right")
        << QRectF(80, 10, 50, 20) << QRectF(0, 0, 100, 200) << QRectF(50, 10, 50, 20);
    QTest::newRow("inside") << QRectF(10, 10, 20, 20) << QRectF(0, 0, 100, 200)
                            << QRectF(10, 10, 20, 20);
    // The bounds end at 100 + 200 = 300, so a rect 40 high must start at 260; x already fits.
    QTest::newRow("below, offset bounds")
        << QRectF(20, 290, 30, 40) << QRectF(10, 100, 50, 200) << QRectF(20, 260, 30, 40);
}

void TestThumbnails::constrainRect()
{
    QFETCH(QRectF, rect);
    QFETCH(QRectF, bounds);
    QFETCH(QRectF, expected);
    QCOMPARE(constrainRectToBounds(rect, bounds), expected);
}

// --- the view ------------------------------------------------------------------------------

void TestThumbnails::viewFollowsDocument()
{
    Pane pane;
    TWPDFThumbnailModel* items = pane.view->items();
    // Before any click the index is the largest signed 64-bit value.
    QCOMPARE(pane.view->rightClickedItemIndex(), quint64(9223372036854775807ULL));
    QCOMPARE(items->rowCount(), 0);

    loadDocument(pane.document, lettersPdf("ABCDE"));
    pane.pdfView->setDocument(pane.document);
    // Rows appear only after the asynchronous load has finished, hence QTRY.
    QTRY_COMPARE(items->rowCount(), 5);
    QCOMPARE(modelLabels(*items), labelsOneTo(5));
    // The visible thumbnails fill in.
    QTRY_VERIFY(!items->cachedImageAt(0).isNull());

    // The same document object loads other bytes: rebuilt, images dropped.
    loadDocument(pane.document, lettersPdf("CAB"));
    QTRY_COMPARE(items->rowCount(), 3);
    QCOMPARE(modelLabels(*items), labelsOneTo(3));
    // Row 0 is now C: 240 * 160 / 300 = 128 wide, which shows the old A image was dropped and not
    // reused.
    QTRY_COMPARE(items->cachedImageAt(0).width(), qRound(pageSize(2).width() * 160.0 / kHeight));

    // Another document replaces it.
    QPdfDocument other;
    loadDocument(&other, lettersPdf("ABCDEFGH"));
    pane.pdfView->setDocument(&other);
    QTRY_COMPARE(items->rowCount(), 8);
    QCOMPARE(modelLabels(*items), labelsOneTo(8));

    pane.pdfView->setDocument(nullptr);
    // With no document the list empties at once, with no wait.
    QCOMPARE(items->rowCount(), 0);
}

void TestThumbnails::selectionAndPageViewFollowEachOther()
{
    Pane pane;
    loadDocument(pane.document, lettersPdf("ABCDEFGHIJ"));
    pane.pdfView->setDocument(pane.document);
    QTRY_COMPARE(pane.view->items()->rowCount(), 10);
    QPdfPageNavigator* navigator = pane.pdfView->pageNavigator();

    // Going to page 6 in the page view selects row 6 alone and scrolls it fully into the viewport;
    // the failure message prints both rectangles.
    navigator->jump(6, QPointF(), navigator->currentZoom());
    QTRY_COMPARE(pane.view->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(pane.view->selectionModel()->selectedRows().first().row(), 6);
    const QRect seventh = pane.view->visualRect(pane.view->items()->index(6));
    QVERIFY2(pane.view->viewport()->rect().contains(seventh),
             qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                            .arg(seventh.x())
                            .arg(seventh.y())
                            .arg(seventh.width())
                            .arg(seventh.height())
                            .arg(pane.view->viewport()->width())
                            .arg(pane.view->viewport()->height())));

    // The other direction: selecting row 2 moves the page view to page 2.
    pane.view->selectionModel()->select(pane.view->items()->index(2),
                                        QItemSelectionModel::ClearAndSelect);
    QTRY_COMPARE(navigator->currentPage(), 2);
}

void TestThumbnails::contextClick()
{
    Pane pane;
    // An action added to the view is expected to appear in the context menu it builds.
    QAction deletePage(QStringLiteral("Delete Page"));
    pane.view->addAction(&deletePage);
    // Spacing leaves a gap between thumbnails for the between point to aim at.
    pane.view->setSpacing(6);
    loadDocument(pane.document, lettersPdf("ABCDE"));
    pane.pdfView->setDocument(pane.document);
    QTRY_COMPARE(pane.view->items()->rowCount(), 5);
    pane.view->selectionModel()->select(pane.view->items()->index(0),
                                        QItemSelectionModel::ClearAndSelect);

    const QRect third = pane.view->visualRect(pane.view->items()->index(2));
    // menuForEvent records the clicked row without changing the selection, which stays on row 0.
    QVERIFY(pane.view->menuForEvent(third.center()) != nullptr);
    QCOMPARE(pane.view->rightClickedItemIndex(), quint64(2));
    QCOMPARE(pane.view->selectionModel()->selectedRows().first().row(), 0);

    // Between two thumbnails: no menu, no index.
    const QRect second = pane.view->visualRect(pane.view->items()->index(1));
    // Halfway between the second's bottom and the third's top, centred horizontally on the second.
    const QPoint between((second.left() + second.right()) / 2, (second.bottom() + third.top()) / 2);
    QVERIFY(!second.contains(between) && !third.contains(between));
    QVERIFY(pane.view->menuForEvent(between) == nullptr);
    QCOMPARE(pane.view->rightClickedItemIndex(), TWPDFCollectionView::NoIndex);

    // A right click on the fourth through the event path: selection stays.
    const QRect fourth = pane.view->visualRect(pane.view->items()->index(3));
    // The press goes to the viewport first; the context menu event is then sent on its own, as the
    // window system would deliver it.
    QTest::mouseClick(pane.view->viewport(), Qt::RightButton, {}, fourth.center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, fourth.center(),
                            pane.view->viewport()->mapToGlobal(fourth.center()));
    QApplication::sendEvent(pane.view->viewport(), &event);
    QCOMPARE(pane.view->rightClickedItemIndex(), quint64(3));
    QCOMPARE(pane.view->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(pane.view->selectionModel()->selectedRows().first().row(), 0);
    // The menu is created as a child of the view; QTRY waits until it is shown.
    QMenu* menu = pane.view->findChild<QMenu*>();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->actions().contains(&deletePage));
    menu->close();

    // Another document: the position named a thumbnail that is gone.
    loadDocument(pane.document, lettersPdf("ABCDEF"));
    QTRY_COMPARE(pane.view->items()->rowCount(), 6);
    // The remembered position is cleared once the list is rebuilt.
    QCOMPARE(pane.view->rightClickedItemIndex(), TWPDFCollectionView::NoIndex);
}

void TestThumbnails::outsideDragRefused()
{
    Pane pane;
    loadDocument(pane.document, lettersPdf("ABC"));
    pane.pdfView->setDocument(pane.document);
    QTRY_COMPARE(pane.view->items()->rowCount(), 3);

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/some.pdf"))});
    // A local file URL, as a file manager would offer, is not accepted on entry.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &file, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(pane.view->viewport(), &enter);
    QVERIFY(!enter.isAccepted());

    // The private type, but not from this view's own drag: refused as well.
    QMimeData positions;
    // The view writes positions under its private type, and that type is the only format in the
    // data.
    pane.view->collectionViewWriteItemsAtIndexes(indexSet({0}), &positions);
    QCOMPARE(positions.formats(), QStringList{TWPDFCollectionView::kDragDropType});
    QVERIFY(TWPDFCollectionView::kDragDropType.endsWith(".ThumbnailView.DragDropType"));
    QDragEnterEvent foreign(QPoint(20, 20), Qt::MoveAction, &positions, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(pane.view->viewport(), &foreign);
    QVERIFY(!foreign.isAccepted());

    // Data without the type moves nothing.
    QVERIFY(!pane.view->collectionViewAcceptDrop(&file, 0, TWPDFDropOperation::On));
    QCOMPARE(modelLetters(*pane.view->items()), QStringLiteral("ABC"));
}

void TestThumbnails::dragRulesWithoutDelegate()
{
    Pane pane;
    // Dragging starts enabled; one page alone cannot be dragged, two can, and turning dragging off
    // refuses any.
    QVERIFY(pane.view->draggingEnabled());
    loadDocument(pane.document, lettersPdf("A"));
    pane.pdfView->setDocument(pane.document);
    QTRY_COMPARE(pane.view->items()->rowCount(), 1);
    QVERIFY(!pane.view->collectionViewCanDragItemsAtIndexes(indexSet({0}), nullptr));

    loadDocument(pane.document, lettersPdf("AB"));
    QTRY_COMPARE(pane.view->items()->rowCount(), 2);
    QVERIFY(pane.view->collectionViewCanDragItemsAtIndexes(indexSet({0}), nullptr));
    pane.view->setDraggingEnabled(false);
    QVERIFY(!pane.view->collectionViewCanDragItemsAtIndexes(indexSet({0}), nullptr));

    quint64 index = 0;
    TWPDFDropOperation operation = TWPDFDropOperation::On;
    // With no delegate and no drag info, any drop index is accepted as a move and left as
    // proposed.
    QCOMPARE(pane.view->collectionViewValidateDrop(nullptr, index, operation), Qt::MoveAction);
    QCOMPARE(index, quint64(0));
    QCOMPARE(operation, TWPDFDropOperation::On);

    // Drop positions: on a thumbnail its index, below the last the count.
    const QRect second = pane.view->visualRect(pane.view->items()->index(1));
    // On the second thumbnail the proposed index is 1; five points below it, past the last of two,
    // it is 2, the count.
    QCOMPARE(pane.view->proposedDropIndexAt(second.center()).first, quint64(1));
    QCOMPARE(pane.view->proposedDropIndexAt(QPoint(10, second.bottom() + 5)).first, quint64(2));
}

void TestThumbnails::dropReordersThumbnailsAndShownDocument()
{
    Pane pane;
    loadDocument(pane.document, lettersPdf("ABCDE"));
    pane.pdfView->setDocument(pane.document);
    TWPDFThumbnailModel* items = pane.view->items();
    QTRY_COMPARE(items->rowCount(), 5);
    // Let the images arrive, so we can see that the drop makes none.
    for (int row = 0; row < 5; ++row)
        (void)items->data(items->index(row), Qt::DecorationRole);
    QTRY_COMPARE(items->pendingImageCount(), 0);
    // Counting resets shows that the drop moves rows instead of rebuilding the model.
    QSignalSpy reset(items, &QAbstractItemModel::modelReset);

    QMimeData data;
    pane.view->collectionViewWriteItemsAtIndexes(indexSet({3}), &data);
    // pageMoveFinished carries whether the move succeeded; the move completes asynchronously, so
    // the test waits for it.
    QSignalSpy finished(pane.view, &TWPDFCollectionView::pageMoveFinished);
    // D from position 3 to index 1 gives ADBCE.
    QVERIFY(pane.view->collectionViewAcceptDrop(&data, 1, TWPDFDropOperation::On));
    QVERIFY(finished.wait());
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(modelLetters(*items), QStringLiteral("ADBCE"));
    QCOMPARE(modelLabels(*items), labelsOneTo(5));
    QTRY_COMPARE(pane.document->status(), QPdfDocument::Status::Ready);
    QCOMPARE(pane.document->pageCount(), 5);
    QCOMPARE(lettersOf(TWPDFCollectionView::documentData(pane.document)), QStringLiteral("ADBCE"));
    // Page 1 of the shown document is D, 260 wide.
    QCOMPARE(qRound(pane.document->pagePointSize(1).width()), qRound(pageSize(3).width()));
    QCOMPARE(reset.size(), 0);
    QCOMPARE(items->pendingImageCount(), 0);
    QCOMPARE(items->rowCount(), 5);
    // The moved page stays selected and is shown.
    QCOMPARE(pane.view->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(pane.view->selectionModel()->selectedRows().first().row(), 1);
    QTRY_COMPARE(pane.pdfView->pageNavigator()->currentPage(), 1);

    // A document loaded later by someone else still rebuilds the list.
    loadDocument(pane.document, lettersPdf("AB"));
    QTRY_COMPARE(items->rowCount(), 2);
    QCOMPARE(modelLetters(*items), QStringLiteral("AB"));

    // Images asked for only after a move show the pages at their new positions.
    loadDocument(pane.document, lettersPdf("ABCDE"));
    QTRY_COMPARE(items->rowCount(), 5);
    // The same mime data still names position 3, so the move again gives ADBCE, this time before
    // any image was asked for.
    QVERIFY(pane.view->collectionViewAcceptDrop(&data, 1, TWPDFDropOperation::On));
    QVERIFY(finished.wait());
    QSignalSpy arrived(items, &TWPDFThumbnailModel::imageArrived);
    for (int row = 0; row < 5; ++row)
        (void)items->data(items->index(row), Qt::DecorationRole);
    QTRY_COMPARE(items->pendingImageCount(), 0);
    // Widths for A, D, B, C, E: 107, 139, 117, 128 and 149, each from its width times 160 / 300.
    for (int row = 0; row < 5; ++row)
        QCOMPARE(items->cachedImageAt(row).width(),
                 qRound(pageSize(QStringLiteral("ADBCE").at(row).unicode() - 'A').width() * 160.0 /
                        kHeight));
}

// --- the application delegate ----------------------------------------------------------------

namespace {

// The main window with a working document and its preview written and shown.
struct MainWindowFixture
{
    // The delegate whose window, page view and collection view every test below works through.
    AppDelegate app;

    void show(const QString& workingLetters, const QString& previewLetters)
    {
        // The working file gets 300-high pages and the preview 400-high ones, so heightsOf can
        // tell the two files apart after a move.
        VLFaxFileManager::writeOriginaleFileForData(lettersPdf(workingLetters));
        const QByteArray preview = lettersPdf(previewLetters, kPreviewHeight);
        VLFaxFileManager::writeProcessedFaxFileForData(preview);
        // Parented to the window so the shown document lives as long as the window does.
        auto* document = new QPdfDocument(static_cast<QObject*>(app.window));
        loadDocument(document, preview);
        app.pdfView->setDocument(document);
    }

    bool drop(const TWPDFIndexSet& indexes, quint64 toIndex)
    {
        // Returns whether the drop was carried out, as dropThumbnails reports it.
        return dropThumbnails(app.collectionView, indexes, toIndex);
    }
};

} // namespace

void TestThumbnails::delegateCoverRules()
{
    MainWindowFixture fixture;
    AppDelegate& app = fixture.app;
    QVERIFY(app.collectionView->dragDelegate());
    TWPDFCollectionView* view = app.collectionView;

    // With a cover sheet the first page may not be dragged, whether alone or within a set, and
    // nothing may be dropped at 0.
    app.coverSheet()->setHasCoverSheet(true);
    QVERIFY(!app.collectionViewCanDragItemsAtIndexes(view, indexSet({0}), nullptr));
    QVERIFY(!app.collectionViewCanDragItemsAtIndexes(view, indexSet({0, 2}), nullptr));
    QVERIFY(app.collectionViewCanDragItemsAtIndexes(view, indexSet({1, 2}), nullptr));
    quint64 index = 0;
    TWPDFDropOperation operation = TWPDFDropOperation::Before;
    // A refused drop leaves the proposed index and operation as they were.
    QCOMPARE(app.collectionViewValidateDrop(view, nullptr, index, operation), Qt::IgnoreAction);
    QCOMPARE(index, quint64(0));
    QCOMPARE(operation, TWPDFDropOperation::Before);
    index = 1;
    // Index 1, behind the cover, is allowed.
    QCOMPARE(app.collectionViewValidateDrop(view, nullptr, index, operation), Qt::MoveAction);

    app.coverSheet()->setHasCoverSheet(false);
    QVERIFY(app.collectionViewCanDragItemsAtIndexes(view, indexSet({0}), nullptr));
    index = 0;
    QCOMPARE(app.collectionViewValidateDrop(view, nullptr, index, operation), Qt::MoveAction);
    // Through the view, the delegate's answers win.
    app.coverSheet()->setHasCoverSheet(true);
    QVERIFY(!view->collectionViewCanDragItemsAtIndexes(indexSet({0}), nullptr));
    // The view asks the delegate, so its own answers are overruled.
    QCOMPARE(view->collectionViewValidateDrop(nullptr, index, operation), Qt::IgnoreAction);
}

void TestThumbnails::delegateOnePageDocument()
{
    MainWindowFixture fixture;
    fixture.show("A", "A");
    TWPDFCollectionView* view = fixture.app.collectionView;
    QTRY_COMPARE(view->items()->rowCount(), 1);
    // The delegate lets one page be dragged; dropping it at 0 changes nothing.
    QVERIFY(fixture.drop(indexSet({0}), 0));
    QCOMPARE(modelLabels(*view->items()), labelsOneTo(1));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForOriginale())), QStringLiteral("A"));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForProcessedFaxFile())),
             QStringLiteral("A"));
}

void TestThumbnails::dropWritesWorkingFiles_data()
{
    QTest::addColumn<TWPDFIndexSet>("dragged");
    QTest::addColumn<quint64>("toIndex");
    QTest::addColumn<QString>("order");
    QTest::newRow("4th to 1") << indexSet({3}) << quint64(1) << "ADBCE";
    QTest::newRow("1st to 2") << indexSet({0}) << quint64(2) << "BCADE";
    QTest::newRow("both sides") << indexSet({1, 3}) << quint64(2) << "ACBDE";
    // A and B behind the last of five give CDEAB.
    QTest::newRow("behind the last") << indexSet({0, 1}) << quint64(5) << "CDEAB";
}

// The working document and the preview file end in the thumbnails' order; the preview file
// is the shown document's bytes (its pages keep their own sizes: nothing was rendered).
void TestThumbnails::dropWritesWorkingFiles()
{
    QFETCH(TWPDFIndexSet, dragged);
    QFETCH(quint64, toIndex);
    QFETCH(QString, order);

    MainWindowFixture fixture;
    fixture.show("ABCDE", "ABCDE");
    TWPDFCollectionView* view = fixture.app.collectionView;
    QTRY_COMPARE(view->items()->rowCount(), 5);
    // A context-click index set before the drop, so the test can see it cleared.
    view->setRightClickedItemIndex(2);
    QVERIFY(fixture.drop(dragged, toIndex));
    QCOMPARE(modelLetters(*view->items()), order);
    QCOMPARE(modelLabels(*view->items()), labelsOneTo(5));
    QCOMPARE(lettersOf(TWPDFCollectionView::documentData(fixture.app.pdfView->document())), order);
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForOriginale())), order);
    const QByteArray preview = readFile(VLFaxFileManager::filePathForProcessedFaxFile());
    QCOMPARE(lettersOf(preview), order);
    // Each file keeps its own pages: the working document is not the fax look.
    QCOMPARE(heightsOf(readFile(VLFaxFileManager::filePathForOriginale())), QList<int>(5, kHeight));
    QCOMPARE(heightsOf(preview), QList<int>(5, kPreviewHeight));
    // A context click is forgotten with the move: it named a page now elsewhere.
    QCOMPARE(view->rightClickedItemIndex(), TWPDFCollectionView::NoIndex);
    // The preview file and the shown document hold identical bytes.
    QCOMPARE(preview, TWPDFCollectionView::documentData(fixture.app.pdfView->document()));
    // No scratch file was left beside them.
    const QDir folder = QFileInfo(VLFaxFileManager::filePathForOriginale()).absoluteDir();
    // Only the two working files, by these names; cleanup keeps files from earlier tests out.
    QCOMPARE(folder.entryList({QStringLiteral("*.pdf")}, QDir::Files),
             (QStringList{"_orgfile.pdf", "_processedFaxFile.pdf"}));
}

void TestThumbnails::dropBehindCoverPage()
{
    MainWindowFixture fixture;
    fixture.show("ABCDE", "ABCDE");
    fixture.app.coverSheet()->setHasCoverSheet(true);
    TWPDFCollectionView* view = fixture.app.collectionView;
    QTRY_COMPARE(view->items()->rowCount(), 5);
    // With a cover sheet, moving page 0 or dropping at 0 is refused and the order stays ABCDE.
    QVERIFY(!fixture.drop(indexSet({0}), 3));
    QVERIFY(!fixture.drop(indexSet({3, 4}), 0));
    QCOMPARE(modelLetters(*view->items()), QStringLiteral("ABCDE"));
    // D and E to index 1 give ADEBC, and both files follow.
    QVERIFY(fixture.drop(indexSet({3, 4}), 1));
    QCOMPARE(modelLetters(*view->items()), QStringLiteral("ADEBC"));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForOriginale())),
             QStringLiteral("ADEBC"));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForProcessedFaxFile())),
             QStringLiteral("ADEBC"));
}

// A rendering holds the preview file (another thread has the render lock): the drop is
// carried out at once, without waiting for it.
void TestThumbnails::dropWhileRenderingHoldsPreviewFile()
{
    MainWindowFixture fixture;
    fixture.show("ABCDE", "ABCDE");
    TWPDFCollectionView* view = fixture.app.collectionView;
    QTRY_COMPARE(view->items()->rowCount(), 5);
    QSemaphore locked;
    QSemaphore release;
    // The thread takes the render lock, reports that it holds it and keeps it until told to let
    // go; the drop runs in between.
    std::thread rendering([&] {
        QMutexLocker lock(&VLPDFGenerator::renderLock());
        locked.release();
        release.acquire();
    });
    locked.acquire();
    // If the drop waited for the render lock this call would never return, since release is only
    // given after it.
    const bool dropped = fixture.drop(indexSet({3}), 1);
    release.release();
    rendering.join();
    QVERIFY(dropped);
    QCOMPARE(modelLetters(*view->items()), QStringLiteral("ADBCE"));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForOriginale())),
             QStringLiteral("ADBCE"));
}

void TestThumbnails::dropWithUnreadableWorkingDocument_data()
{
    QTest::addColumn<QByteArray>("working");
    // Bytes that are not a PDF at all.
    QTest::newRow("damaged") << QByteArray("damaged");
    QTest::newRow("fewer pages") << lettersPdf("AB");
    // Six pages where the rendering showed five: positions would name other pages.
    QTest::newRow("more pages") << lettersPdf("ABCDEF");
    // Five pages for the renderer's library, which believes the page tree's count; four for
    // the one that moves pages, which walks the tree.
    QByteArray disputed = lettersPdf("ABCD");
    // Replaces exactly the 8 characters of "/Count 4"; if the text is not found the file stays as
    // built.
    const qsizetype count = disputed.indexOf("/Count 4");
    if (count >= 0)
        disputed.replace(count, 8, "/Count 5");
    QTest::newRow("page count in dispute") << disputed;
}

// A move the working document cannot take is refused in the window too, with a message: the
// fax would otherwise go out in an order the window does not show.
void TestThumbnails::dropWithUnreadableWorkingDocument()
{
    QFETCH(QByteArray, working);
    // For the disputed row, first confirm the file really splits the two libraries: Poppler counts
    // 5 pages, qpdf 4.
    if (QByteArrayView(QTest::currentDataTag()) == "page count in dispute") {
        const std::unique_ptr<Poppler::Document> document =
            Poppler::Document::loadFromData(working);
        QVERIFY(document);
        QCOMPARE(document->numPages(), 5);
        QPDF reader;
        // Recovery stays on here, unlike strictCheck, since only the page count is compared.
        reader.setSuppressWarnings(true);
        reader.processMemoryFile("working", working.constData(), size_t(working.size()));
        QCOMPARE(reader.getAllPages().size(), size_t(4));
    }
    MainWindowFixture fixture;
    fixture.show("ABCDE", "ABCDE");
    TWPDFCollectionView* view = fixture.app.collectionView;
    QTRY_COMPARE(view->items()->rowCount(), 5);
    // The working file is replaced after the window showed ABCDE, so the shown pages and the file
    // on disk disagree.
    VLFaxFileManager::writeOriginaleFileForData(working);
    const QByteArray preview = readFile(VLFaxFileManager::filePathForProcessedFaxFile());
    LogCapture log;
    // E to the front is refused; the model, the shown bytes and both files keep their state.
    QVERIFY(!fixture.drop(indexSet({4}), 0));
    QCOMPARE(modelLetters(*view->items()), QStringLiteral("ABCDE"));
    QCOMPARE(lettersOf(TWPDFCollectionView::documentData(fixture.app.pdfView->document())),
             QStringLiteral("ABCDE"));
    QCOMPARE(readFile(VLFaxFileManager::filePathForOriginale()), working);
    QCOMPARE(readFile(VLFaxFileManager::filePathForProcessedFaxFile()), preview);
    // Exactly one log line, which names the refusal.
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith("Page move: the working document was not reordered"));
    QMessageBox* sheet = nullptr;
    // The message box is found by object name and may appear only later, hence QTRY.
    QTRY_VERIFY((sheet = fixture.app.window->findChild<QMessageBox*>(
                     QStringLiteral("pageMoveRefusedSheet"))) &&
                sheet->isVisible());
    sheet->close();
}

// The working document cannot take the new order (the disk is full): the user is told, the
// working document keeps its order, and the shown pages no longer count as its pages.
void TestThumbnails::dropThatCannotBeWrittenIsTold()
{
    MainWindowFixture fixture;
    fixture.show("ABCDE", "ABCDE");
    AppDelegate& app = fixture.app;
    QTRY_COMPARE(app.collectionView->items()->rowCount(), 5);
    // Before the drop the delegate sees its shown pages as the working document's pages.
    QVERIFY(app.shownPagesMatchWorkingDocument());
    {
        // The full disk lasts only for this block, so the files are read back after it ends.
        const FullDisk fullDisk;
        QVERIFY(fullDisk.isActive());
        (void)fixture.drop(indexSet({3}), 1);
    }
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForOriginale())),
             QStringLiteral("ABCDE"));
    // After the failed write the shown pages are no longer counted as the working document's.
    QVERIFY(!app.shownPagesMatchWorkingDocument());
    QMessageBox* sheet = nullptr;
    QTRY_VERIFY(
        (sheet = app.window->findChild<QMessageBox*>(QStringLiteral("writeFailureSheet"))) &&
        sheet->isVisible());
    // The sheet's text is the localized write-error header.
    QCOMPARE(sheet->text(), AppStrings::localized("write_error_header"));
    sheet->close();
}

namespace {

// Holds every move's work on its worker until released.
struct HeldMoveWork
{
    // entered is released each time the hook runs; release lets a held worker continue.
    QSemaphore entered;
    QSemaphore release;
    // Written on the worker and read on the main thread, hence atomic.
    std::atomic<bool> onMainThread{true};

    HeldMoveWork()
    {
        // PageMoveJob calls this hook during a move's work, on whichever thread runs it.
        PageMoveJob::setWorkHook([this] {
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            entered.release();
            if (!onMainThread) // held on a worker only: the main thread would never be released
                release.acquire();
        });
    }
    // Clearing the hook on destruction lets later moves run without stopping.
    ~HeldMoveWork() { PageMoveJob::setWorkHook({}); }
};

} // namespace

// The move's work runs on a worker: meanwhile the window takes its events, thumbnails, shown
// document and files stay as they were, and another move or a deletion is refused; then all
// of them are in the new order at once.
void TestThumbnails::moveWorkRunsOffTheMainThread()
{
    MainWindowFixture fixture;
    fixture.show("ABCDE", "ABCDE");
    AppDelegate& app = fixture.app;
    TWPDFCollectionView* view = app.collectionView;
    QTRY_COMPARE(view->items()->rowCount(), 5);
    HeldMoveWork held;
    QMimeData data;
    view->collectionViewWriteItemsAtIndexes(indexSet({3}), &data);
    QSignalSpy finished(view, &TWPDFCollectionView::pageMoveFinished);
    QVERIFY(view->collectionViewAcceptDrop(&data, 1, TWPDFDropOperation::On));
    // If a check below fails and the function returns early, the guard still releases the worker
    // so it does not hang; it is dismissed before the normal release so no second permit is given.
    auto released = qScopeGuard([&held] { held.release.release(); });
    // Up to 30 seconds for the work to start; it must then be off the main thread.
    QVERIFY(held.entered.tryAcquire(1, 30000));
    QVERIFY(!held.onMainThread);

    // Events are processed while the worker is held: the window stays responsive and the move is
    // still in progress.
    QCoreApplication::processEvents();
    QVERIFY(view->isMovingPages());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(modelLetters(*view->items()), QStringLiteral("ABCDE"));
    QCOMPARE(lettersOf(TWPDFCollectionView::documentData(app.pdfView->document())),
             QStringLiteral("ABCDE"));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForOriginale())),
             QStringLiteral("ABCDE"));
    // During the move, dragging, dropping and deleting are refused, and the shown pages are not
    // counted as matching the file.
    QVERIFY(!view->collectionViewCanDragItemsAtIndexes(indexSet({0}), nullptr));
    QVERIFY(!view->collectionViewAcceptDrop(&data, 0, TWPDFDropOperation::On));
    QVERIFY(!app.shownPagesMatchWorkingDocument());
    view->selectionModel()->select(view->items()->index(0), QItemSelectionModel::ClearAndSelect);
    // Deleting with row 0 selected is refused while the move runs, so 5 rows remain.
    app.deletePage(nullptr);
    QCOMPARE(view->items()->rowCount(), 5);

    released.dismiss();
    held.release.release();
    QVERIFY(finished.wait());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(modelLetters(*view->items()), QStringLiteral("ADBCE"));
    QCOMPARE(lettersOf(TWPDFCollectionView::documentData(app.pdfView->document())),
             QStringLiteral("ADBCE"));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForOriginale())),
             QStringLiteral("ADBCE"));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForProcessedFaxFile())),
             QStringLiteral("ADBCE"));
    // D, moved to index 1, is the selected row.
    QCOMPARE(view->selectionModel()->selectedRows().first().row(), 1);
    QVERIFY(app.shownPagesMatchWorkingDocument());
    // Moves are taken again.
    PageMoveJob::setWorkHook({});
    // A from 0 to 4 in ADBCE gives DBCEA.
    QVERIFY(fixture.drop(indexSet({0}), 4));
    QCOMPARE(modelLetters(*view->items()), QStringLiteral("DBCEA"));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForOriginale())),
             QStringLiteral("DBCEA"));
}

// A document taken in while a move's work is under way: the move's files come first, the
// new document after them, and it stays.
void TestThumbnails::newDocumentDuringMove()
{
    MainWindowFixture fixture;
    fixture.show("ABCDE", "ABCDE");
    AppDelegate& app = fixture.app;
    TWPDFCollectionView* view = app.collectionView;
    QTRY_COMPARE(view->items()->rowCount(), 5);
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                             .filePath(QStringLiteral("ormelind-next-document.pdf"));
    const QByteArray next = lettersPdf("XY");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(next);
    }
    // The temporary file is removed however the function ends.
    auto removed = qScopeGuard([&path] { QFile::remove(path); });
    // Optional so the hook can be removed at a chosen point with reset.
    std::optional<HeldMoveWork> held;
    held.emplace();
    QMimeData data;
    view->collectionViewWriteItemsAtIndexes(indexSet({3}), &data);
    QSignalSpy finished(view, &TWPDFCollectionView::pageMoveFinished);
    QVERIFY(view->collectionViewAcceptDrop(&data, 1, TWPDFDropOperation::On));
    QVERIFY(held->entered.tryAcquire(1, 30000));
    // The worker is let go, but its result is not yet taken up, since no events have run on this
    // thread.
    held->release.release();
    // The new document arrives before the move's result could be taken up on this thread.
    app.processFaxFileForPath(path, false);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!view->isMovingPages());
    // Waits for the new document's preview render; the working file then holds the new document's
    // bytes, not the moved ABCDE.
    QTRY_VERIFY(!app.isRenderingPreview());
    QCOMPARE(readFile(VLFaxFileManager::filePathForOriginale()), next);
    held.reset();
    // Running the queue afterwards brings no second finish and does not overwrite the new
    // document.
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(readFile(VLFaxFileManager::filePathForOriginale()), next);
}

// The new order cannot be written (the disk is full): the move is not shown as made, the
// thumbnails and the page view keep the order the working document has, and the user is told.
void TestThumbnails::moveNotWrittenIsNotShownAsMade()
{
    MainWindowFixture fixture;
    fixture.show("ABCDE", "ABCDE");
    TWPDFCollectionView* view = fixture.app.collectionView;
    QTRY_COMPARE(view->items()->rowCount(), 5);
    // Starts true so the check below shows that the drop itself returned false.
    bool made = true;
    {
        const FullDisk fullDisk;
        QVERIFY(fullDisk.isActive());
        made = fixture.drop(indexSet({3}), 1);
    }
    QVERIFY(!made);
    // The thumbnails, the shown bytes and the working file all keep ABCDE.
    QCOMPARE(modelLetters(*view->items()), QStringLiteral("ABCDE"));
    QCOMPARE(lettersOf(TWPDFCollectionView::documentData(fixture.app.pdfView->document())),
             QStringLiteral("ABCDE"));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForOriginale())),
             QStringLiteral("ABCDE"));
    QMessageBox* sheet = nullptr;
    QTRY_VERIFY((sheet = fixture.app.window->findChild<QMessageBox*>(
                     QStringLiteral("writeFailureSheet"))) &&
                sheet->isVisible());
    QCOMPARE(sheet->text(), AppStrings::localized("write_error_header"));
    sheet->close();
}

// Builds the QApplication the widgets need and runs every test function in turn; the included moc
// file supplies the slot table Qt Test walks.
QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
