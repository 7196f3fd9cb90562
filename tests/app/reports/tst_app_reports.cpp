/*
 * Drives the fax report features end to end through AppDelegate and the shared managed object
 * context. It covers the FaxHistoryModel list and its search field, the report writer queue,
 * ReportJoin, export, delete, and the report window's menus and segments. Helpers at the top
 * insert Fax records, each with a Connection and a kept PDF copy, read back written PDFs with
 * Poppler, and answer the modal folder panel and the delete question. initTestCase sets up test
 * paths, a private address book, an in-memory keychain and an open handler that records URLs in
 * m_opened. init empties the store and Documents and builds a fresh AppDelegate for each test,
 * which cleanup destroys before the next.
 */
#include "app/base/AppStrings.h"
#include "app/delegate/AppDelegate.h"
#include "app/models/FaxHistoryModel.h"
#include "app/roles/ReportFileWriter.h"
#include "app/roles/ReportWindowController.h"
#include "app/views/DesktopManners.h"
#include "app/views/PopupBubble.h"
#include "app/workflow/ReportJoin.h"
#include "core/files/OBApplicationHelper.h"
#include "core/files/VLFaxFileManager.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "platform/workspace/Workspace.h"
#include "support/TestDocuments.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QBrush>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <poppler-qt6.h>

#include <memory>

namespace {

// Every helper and test goes through this one shared context, so the faxes inserted here are the
// ones the delegate's model and report writer see.
VLManagedObjectContext* context()
{
    return VLCoreDataController::sharedInstance()->managedObjectContext();
}

// Fetches every Fax entity. A failed fetch yields an empty list rather than an error, so size
// checks then see zero.
QList<Fax*> allFaxes()
{
    return context()
        ->fetchObjects<Fax>(VLFetchRequest(QLatin1String(Fax::kEntityName)))
        .value_or(QList<Fax*>());
}

// The reference timestamp. Tests set the list order by adding days or seconds to it; for example,
// kBase.addDays(1) sorts above kBase because rows are newest first.
const QDateTime kBase(QDate(2024, 3, 5), QTime(14, 7, 9));

// A fax as the send job records it: its kept copy holds `pages` pages of one grey.
Fax* makeFax(const QString& number, const QDateTime& date,
             const QString& reason = QStringLiteral("0"), int pages = 1,
             const QColor& shade = Qt::white)
{
    Fax* fax = context()->insertNewObject<Fax>();
    fax->setNumber(number);
    fax->setDate(date);
    fax->setPages(pages);
    // The file name is the C-locale date followed by the number. For example, kBase and +49301
    // give 2024-03-05_14-07-09-+49301.pdf. An invalid QDateTime formats as an empty string, so
    // undated faxes get only the dash and the number.
    fax->setFile(QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                 QLatin1Char('-') + number + QStringLiteral(".pdf"));
    // Each fax gets one Connection whose reason carries the outcome. Tests pass 503 to make a
    // failed fax and rely on the default of 0 for a sent one.
    auto* connection = context()->insertNewObject<Connection>();
    connection->setFax(fax);
    connection->setReason(reason);
    // Every page is A4 in points (595 by 842) and filled with the one shade, so pageGrey can tell
    // one fax's kept pages from another's after they are joined into a report.
    const QByteArray copy =
        TestDocuments::makePdf(QList<QSizeF>(pages, QSizeF(595, 842)),
                               [shade](QPainter& painter, const QSizeF& size, int) {
                                   painter.fillRect(QRectF(QPointF(), size), shade);
                               });
    // The copy is written at the send job's temporary path. The delete tests check that this exact
    // path goes away together with the fax's report.
    VLFaxFileManager::writeFileAtomically(
        VLFaxFileManager::filePathForTemporarySendFaxFile(fax->file()), copy);
    return fax;
}

int pageCount(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(path));
    // Returns -1 when Poppler cannot load the file. Tests use this to assert that no readable
    // report exists at a path.
    return document ? document->numPages() : -1;
}

// The mean grey of a page, rasterised small.
double pageGrey(const QString& path, int page)
{
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(path));
    // A missing file or an out-of-range page also gives -1, which is below any real grey value. A
    // check such as > 240 therefore fails instead of passing by accident.
    if (!document || page >= document->numPages())
        return -1;
    // Poppler's arguments here are resolutions in dots per inch, so an A4 page renders at about
    // 198 by 281 pixels. Converting to 8-bit grey makes each pixel a single byte from 0 (black) to
    // 255 (white).
    const QImage image = std::unique_ptr<Poppler::Page>(document->page(page))
                             ->renderToImage(24, 24)
                             .convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += image.constScanLine(y)[x];
    // The mean over all pixels. A white page scores close to 255, and Qt::darkGray (128) scores
    // close to 128; the tests split these cases at 240 and 200.
    return sum / (image.width() * image.height());
}

QString documentsFolder()
{
    // Reports written without a chosen folder are expected here, under the application support
    // folder. init removes the folder so that no test inherits report files from another.
    return QDir(OBApplicationHelper::applicationSupportFolder())
        .filePath(QStringLiteral("Documents"));
}

// Answers the next modal folder panel with `folder` (OK), or cancels it when empty.
void answerFolderPanel(const QString& folder)
{
    // The answer runs from a zero-delay timer. exportReport blocks in the modal panel's own event
    // loop, so a timer queued before the call fires while the panel is open.
    QTimer::singleShot(0, qApp, [folder] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(panel);
        // Fails unless the panel is set up to pick a folder rather than a file.
        QCOMPARE(panel->fileMode(), QFileDialog::Directory);
        // An empty folder stands for the user pressing Cancel.
        if (folder.isEmpty()) {
            panel->reject();
            return;
        }
        // The folder is both the current directory and the selected entry, so accepting in
        // Directory mode returns that folder.
        panel->setDirectory(folder);
        panel->selectFile(folder);
        QMetaObject::invokeMethod(panel, "accept");
    });
}

// Answers the question that Delete asks, a sheet on the report window: Delete, or Cancel.
void answerDeleteQuestion(QWidget* reportWindow, bool remove)
{
    // The sheet is found by object name. It must already exist as a child of the report window,
    // which means this may only be called after a Delete action has been triggered.
    auto* question = reportWindow->findChild<QMessageBox*>(QStringLiteral("deleteQuestion"));
    QVERIFY(question);
    // The sheet may become visible only after the event loop runs, so QTRY polls until it shows.
    QTRY_VERIFY(question->isVisible());
    QCOMPARE(question->windowModality(), Qt::WindowModal);
    QCOMPARE(question->parentWidget(), reportWindow);
    // Cancel is the default: Return alone deletes nothing.
    QVERIFY(question->defaultButton());
    QCOMPARE(question->buttonRole(question->defaultButton()), QMessageBox::RejectRole);
    // Clicks the first button whose role matches the wanted answer: DestructiveRole to delete,
    // RejectRole to cancel.
    for (QAbstractButton* button : question->buttons()) {
        const QMessageBox::ButtonRole role = question->buttonRole(button);
        if (role == (remove ? QMessageBox::DestructiveRole : QMessageBox::RejectRole)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    // Reached only when the sheet has no button with the wanted role.
    QFAIL("no such button");
}

} // namespace

// One test object serves every slot. m_delegate is rebuilt by init for each test, while m_opened
// and the address book folder last for the whole run.
class TestAppReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void modelFollowsTheStore();
    void search_data();
    void search();
    void reportJoinReadsBackWhatItWrote_data();
    void reportJoinReadsBackWhatItWrote();
    void reportsWaitTheirTurn();
    void reportFolderAndDocuments();
    void exportReport_data();
    void exportReport();
    void deleteReport_data();
    void deleteReport();
    void deleteAsksFirst();
    void numbersShownFormattedWithName();
    void contextMenuActsOnClickedRow();
    void contextMenuKeepsClickedFax();
    void segments();
    void showSendReportClosesBubble();
    void newestReportIsNeverAnUndatedFax();
    void failedFaxIsToldNotOnlyByColour();

private:
    // Renders a one-heading HTML report for the fax, then waits until the delegate has no reports
    // left to write, so the report file exists when this returns.
    void writeReport(Fax* fax);
    // Loads the report window first so that the table exists, then selects a row. Row 0 is the
    // newest fax.
    void select(int row);

    // Owned per test: init creates it and cleanup resets it, so windows and queued work never
    // outlive their test.
    std::unique_ptr<AppDelegate> m_delegate;
    // URLs that the Workspace open handler received in place of actually opening them. init clears
    // it before each test.
    QList<QUrl> m_opened;
    // The folder that holds the vCard. It lives as long as the test object, so the addressBookPath
    // default stays valid for every test.
    QTemporaryDir m_addressBook;
};

void TestAppReports::initTestCase()
{
    // Test mode points QStandardPaths locations at test-only folders, so the user's real data is
    // not touched.
    QStandardPaths::setTestModeEnabled(true);
    // An address book of its own, with the person that one of the numbers belongs to.
    QVERIFY(m_addressBook.isValid());
    UserDefaults::standardUserDefaults().setObject(m_addressBook.path(),
                                                   QStringLiteral("addressBookPath"));
    QFile card(QDir(m_addressBook.path()).filePath(QStringLiteral("hartmann.vcf")));
    QVERIFY(card.open(QIODevice::WriteOnly));
    // One card whose work fax number, written with spaces, is the number +493055501234 used by the
    // search and naming tests. This is where the list gets the person's name.
    card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:hartmann\r\nN:Hartmann;Anna;;;\r\n"
               "ORG:Kanzlei Hartmann\r\nTEL;TYPE=WORK,FAX:+49 30 55501234\r\nEND:VCARD\r\n");
    card.close();
    // An in-memory keychain keeps credentials out of the system keychain for the whole run.
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    // Opening the context here makes the whole run fail early if the store cannot be opened.
    QVERIFY(context());
    // Every open or reveal request is recorded and reported as successful, so tests can compare
    // the exact sequence of URLs the delegate asked to open.
    Workspace::setOpenHandlerForTesting([this](const QUrl& url) {
        m_opened.append(url);
        return true;
    });
}

void TestAppReports::init()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Every test starts with saveSendDocument on.
    defaults.setObject(true, QStringLiteral("saveSendDocument"));
    // With no saved report folder, reports go to Documents unless a test stores a bookmark.
    defaults.removeObjectForKey(QStringLiteral("faxReportSavePathData"));
    // Faxes left by earlier tests are deleted and the deletion is saved before the delegate is
    // built, so its model starts from an empty store.
    for (Fax* fax : allFaxes())
        context()->deleteObject(fax);
    QVERIFY(context()->save());
    QDir(documentsFolder()).removeRecursively();
    m_opened.clear();
    // Built last, so the delegate sees the cleared store and the reset defaults.
    m_delegate = std::make_unique<AppDelegate>();
}

void TestAppReports::cleanup()
{
    // The delegate is destroyed, then posted events and deferred deletions are flushed, so its
    // windows and queued calls cannot act on the next test's store.
    m_delegate.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestAppReports::writeReport(Fax* fax)
{
    // The HTML becomes only the report's own page. writeReport's caller relies on the result being
    // a file on disk at reportFilePathForFax.
    m_delegate->renderPDFReport(QStringLiteral("<h1>Report %1</h1>").arg(fax->number()), fax);
    // Report writing is asynchronous, so QTRY polls until the delegate's queue has drained.
    QTRY_VERIFY(!m_delegate->isWritingReports());
}

void TestAppReports::select(int row)
{
    m_delegate->loadReportWindow();
    m_delegate->reportWindowController()->tableView()->selectRow(row);
}

void TestAppReports::modelFollowsTheStore()
{
    // older is dated kBase and newest kBase plus one day, so the model lists newest first.
    Fax* older = makeFax(QStringLiteral("+49301"), kBase);
    Fax* newest = makeFax(QStringLiteral("+49302"), kBase.addDays(1));
    QVERIFY(context()->save());

    FaxHistoryModel model(context());
    // The tester checks the model's structural rules after every change signal for the rest of
    // this test and reports failures through QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.faxes(), (QList<Fax*>{newest, older}));

    // A fax of the same date as another comes before it; an undated one goes last.
    Fax* sameDate = makeFax(QStringLiteral("+49303"), kBase);
    Fax* undated = makeFax(QStringLiteral("+49304"), QDateTime());
    // These inserts are not saved yet, so QTRY waits for the context's change notice to reach the
    // model.
    QTRY_COMPARE(model.rowCount(), 4);
    QCOMPARE(model.faxes(), (QList<Fax*>{newest, sameDate, older, undated}));
    // A reload gives the same order.
    QVERIFY(context()->save());
    model.reload();
    QCOMPARE(model.faxes(), (QList<Fax*>{newest, sameDate, older, undated}));

    // Failed faxes carry their colour; sent ones keep the palette's.
    QVERIFY(
        !model.data(model.index(0, FaxHistoryModel::NumberColumn), Qt::ForegroundRole).isValid());
    // The spies separate in-place row updates from full resets; the test ends by requiring that no
    // reset happened at all.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The reason is changed on the connection, not on the fax, yet the fax's row must still
    // refresh.
    newest->connections().constFirst()->setReason(QStringLiteral("503"));
    QTRY_VERIFY(!changed.isEmpty());
    QCOMPARE(changed.constFirst().at(0).toModelIndex().row(), 0);
    QCOMPARE(model.data(model.index(0, FaxHistoryModel::NumberColumn), Qt::ForegroundRole)
                 .value<QBrush>()
                 .color(),
             newest->sentStateColor());
    // FaxRole hands back the Fax object itself, so callers can reach the record behind a row.
    QCOMPARE(model.data(model.index(0, 0), FaxHistoryModel::FaxRole).value<QObject*>(), newest);

    // A changed date moves the row; a deletion removes it.
    older->setDate(kBase.addDays(2));
    // Now dated kBase plus two days, older must move to row 0 without a reset.
    QTRY_COMPARE(model.faxes().constFirst(), older);
    context()->deleteObject(sameDate);
    QVERIFY(context()->save());
    QTRY_COMPARE(model.rowCount(), 3);
    QCOMPARE(model.faxes(), (QList<Fax*>{older, newest, undated}));
    QCOMPARE(reset.count(), 0);
}

void TestAppReports::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers");
    // search() makes four faxes, and results are compared in model order, newest first. Only
    // +3312345 lacks the digits 49, so it is the one left out.
    QTest::newRow("digits 49") << "49" << QStringList{"+493055501234", "+4940555", "+4930123"};
    QTest::newRow("no match") << "x" << QStringList{};
    // The first six characters of the date text the list shows for the +33 fax, dated kBase plus
    // three days. Only that fax is expected to match.
    QTest::newRow("date as listed")
        << FaxHistoryModel::dateText(kBase.addDays(3)).left(6) << QStringList{"+3312345"};
    // With an empty search text, all four faxes are listed, newest first.
    QTest::newRow("empty lists all")
        << "" << QStringList{"+3312345", "+493055501234", "+4940555", "+4930123"};
    // What the list and the report show, not only the number as stored.
    QTest::newRow("international form") << "+49 30 555" << QStringList{"+493055501234"};
    QTest::newRow("national form") << "030 5550" << QStringList{"+493055501234"};
    QTest::newRow("written with a dash") << "030-555 01" << QStringList{"+493055501234"};
    QTest::newRow("the person's name") << "Hartmann" << QStringList{"+493055501234"};
    QTest::newRow("the name in any case") << "anna" << QStringList{"+493055501234"};
    // Every word must match the same fax. The name and 030 both belong to +493055501234, while 040
    // in the next row belongs to none of that fax's texts, so that row matches nothing.
    QTest::newRow("name and number") << "Hartmann 030" << QStringList{"+493055501234"};
    QTest::newRow("words of different faxes") << "Hartmann 040" << QStringList{};
    QTest::newRow("the date's day")
        << FaxHistoryModel::dateText(kBase.addDays(2)) << QStringList{"+493055501234"};
}

void TestAppReports::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    makeFax(QStringLiteral("+4930123"), kBase);
    makeFax(QStringLiteral("+4940555"), kBase.addDays(1));
    makeFax(QStringLiteral("+493055501234"), kBase.addDays(2));
    makeFax(QStringLiteral("+3312345"), kBase.addDays(3));
    QVERIFY(context()->save());
    m_delegate->loadReportWindow();
    QLineEdit* field = m_delegate->reportWindowController()->searchField();
    // A text that matches nothing must empty the list at once, which shows the field filters
    // without waiting.
    field->setText(QStringLiteral("zz"));
    QCOMPARE(m_delegate->reportWindowController()->model()->rowCount(), 0);

    // Typed by the user.
    field->clear();
    field->setFocus();
    // keyClicks types one character at a time, so the filter runs after each keystroke as it would
    // for a user.
    QTest::keyClicks(field, text);
    QCOMPARE(field->text(), text);
    QStringList listed;
    for (const Fax* fax : m_delegate->reportWindowController()->model()->faxes())
        listed.append(fax->number());
    QCOMPARE(listed, numbers);
    // New faxes that do not match stay out of the list.
    makeFax(QStringLiteral("+1555"), kBase.addDays(9));
    // The fax dated kBase plus nine days joins the list only when the search text is empty, adding
    // one row. Otherwise the count stays at the number of matches.
    QCoreApplication::processEvents();
    QCOMPARE(m_delegate->reportWindowController()->model()->rowCount(),
             numbers.size() + (text.isEmpty() ? 1 : 0));
}

void TestAppReports::reportJoinReadsBackWhatItWrote_data()
{
    QTest::addColumn<QByteArray>("reportPages");
    QTest::addColumn<bool>("keptPages");
    QTest::addColumn<bool>("destinationWritable");
    QTest::addColumn<int>("pages"); // of the report file; 0: told as not saved
    // One drawn A4 page as a valid PDF. With the two kept pages the joined report has 1 + 2 = 3
    // pages; alone it has 1.
    const QByteArray drawn = TestDocuments::makePdf({QSizeF(595, 842)});
    QTest::newRow("report and sent pages") << drawn << true << true << 3;
    QTest::newRow("report alone") << drawn << false << true << 1;
    // The join finds no page: no report file is written.
    QTest::newRow("report pages unreadable") << QByteArray("no PDF") << false << true << 0;
    // Even with valid pages, a failed move into place must give 0, meaning the report is not told
    // as saved.
    QTest::newRow("destination cannot be written") << drawn << true << false << 0;
}

// A report is told as saved only when the file it was written to reads back as a document.
void TestAppReports::reportJoinReadsBackWhatItWrote()
{
    QFETCH(QByteArray, reportPages);
    QFETCH(bool, keptPages);
    QFETCH(bool, destinationWritable);
    QFETCH(int, pages);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString destination = folder.filePath(QStringLiteral("report.pdf"));
    if (!destinationWritable) {
        // Its folder is a file: the joined report cannot be moved there.
        QFile blocker(folder.filePath(QStringLiteral("not a folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // The report path now runs through a regular file, so no report file can be created or
        // moved there.
        destination = QDir(blocker.fileName()).filePath(QStringLiteral("report.pdf"));
    }
    ReportJoin::Job job;
    job.reportPages = reportPages;
    if (keptPages) {
        const QString kept = folder.filePath(QStringLiteral("sent.pdf"));
        QVERIFY(VLFaxFileManager::writeFileAtomically(
            kept, TestDocuments::makePdf(QList<QSizeF>(2, QSizeF(595, 842)))));
        // Two A4 pages stand in for the kept copy of the faxed pages.
        job.keptPages = {kept};
    }
    job.destination = QUrl::fromLocalFile(destination);
    job.written = destination;

    // The result must agree with what is on disk. A report of 3 or 1 pages means true; 0 means
    // false, and pageCount then gives -1 because no readable file exists.
    QCOMPARE(ReportJoin::writeReport(job), pages > 0);
    QCOMPARE(pageCount(destination), pages > 0 ? pages : -1);
}

void TestAppReports::reportsWaitTheirTurn()
{
    // first keeps two white pages and second three dark grey pages, one second apart, so their
    // reports can be told apart by page count and by grey.
    Fax* first = makeFax(QStringLiteral("+49301"), kBase, QStringLiteral("0"), 2, Qt::white);
    Fax* second =
        makeFax(QStringLiteral("+49302"), kBase.addSecs(1), QStringLiteral("0"), 3, Qt::darkGray);
    // Dated a day before first, shown sorts below both others, so it is row 2.
    Fax* shown = makeFax(QStringLiteral("+49309"), kBase.addDays(-1));
    QVERIFY(context()->save());
    writeReport(shown);
    const QString shownPath = AppDelegate::reportFilePathForFax(shown);
    select(2);
    QCOMPARE(m_delegate->reportWindowController()->model()->faxAtRow(2), shown);
    // shown has one kept page, so its displayed report has 1 + 1 = 2 pages.
    QCOMPARE(m_delegate->reportWindowController()->pdfView()->document()->pageCount(), 2);

    // Two reports handed over in one turn, as a send hands over one per closed transmission.
    m_delegate->renderPDFReport(QStringLiteral("<p>first</p>"), first);
    m_delegate->renderPDFReport(QStringLiteral("<p>second</p>"), second);
    // Both calls return at once. The test expects one report to be waiting while the other is
    // already being written.
    QCOMPARE(m_delegate->pendingReportCount(), 1);
    QTRY_VERIFY(!m_delegate->isWritingReports());

    const QString firstPath = AppDelegate::reportFilePathForFax(first);
    const QString secondPath = AppDelegate::reportFilePathForFax(second);
    // Each report is one page followed by the fax's kept pages: 1 + 2 = 3 for first and 1 + 3 = 4
    // for second.
    QCOMPARE(pageCount(firstPath), 3);
    QCOMPARE(pageCount(secondPath), 4);
    // Page 1 is the first kept page. White scores above 240 and dark grey below 200, so each
    // report got its own fax's pages and not the other's.
    QVERIFY(pageGrey(firstPath, 1) > 240);
    QVERIFY(pageGrey(secondPath, 1) < 200);
    // The selected fax's report is still the one shown.
    QCOMPARE(m_delegate->reportWindowController()->pdfView()->document()->pageCount(),
             pageCount(shownPath));
    // Once the queue is empty, the writer still names the last fax it handled.
    QCOMPARE(m_delegate->reportWriter()->currentFax(), second);
}

void TestAppReports::reportFolderAndDocuments()
{
    QTemporaryDir folder;
    Fax* before = makeFax(QStringLiteral("+49301"), kBase);
    QVERIFY(context()->save());
    writeReport(before);
    // A folder chosen later: new reports go there; the earlier fax is still found in Documents.
    const QByteArray bookmark = SecurityScopedBookmark::bookmarkDataForFolder(folder.path());
    UserDefaults::standardUserDefaults().setObject(bookmark,
                                                   QStringLiteral("faxReportSavePathData"));
    Fax* after = makeFax(QStringLiteral("+49302"), kBase.addDays(1));
    // The fax carries the folder it was written to, so its path follows the bookmark, while
    // before, having none, falls back to Documents.
    after->setFileURL(bookmark);
    QVERIFY(context()->save());
    writeReport(after);

    QCOMPARE(AppDelegate::reportFilePathForFax(before),
             QDir(documentsFolder()).filePath(before->file()));
    QCOMPARE(AppDelegate::reportFilePathForFax(after), QDir(folder.path()).filePath(after->file()));
    QVERIFY(QFile::exists(AppDelegate::reportFilePathForFax(before)));
    QVERIFY(QFile::exists(AppDelegate::reportFilePathForFax(after)));

    // Row 0 is after and row 1 is before. For each, the report is opened and then revealed.
    for (int row = 0; row < 2; ++row) {
        select(row);
        QCOMPARE(m_delegate->reportWindowController()->pdfView()->document()->status(),
                 QPdfDocument::Status::Ready);
        m_delegate->openReportFile(nullptr);
        m_delegate->revealReportInFinder(nullptr);
    }
    // Without a file manager service, revealing opens the folder.
    QCOMPARE(m_opened, (QList<QUrl>{QUrl::fromLocalFile(AppDelegate::reportFilePathForFax(after)),
                                    QUrl::fromLocalFile(folder.path()),
                                    QUrl::fromLocalFile(AppDelegate::reportFilePathForFax(before)),
                                    QUrl::fromLocalFile(documentsFolder())}));
}

void TestAppReports::exportReport_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("occupied");
    QTest::addColumn<bool>("copied");
    QTest::newRow("into an empty folder") << true << false << true;
    // The file there stays; the copy goes under a name of its own, and the user is told which.
    QTest::newRow("folder holds that name") << true << true << true;
    QTest::newRow("no row selected") << false << false << false;
}

void TestAppReports::exportReport()
{
    QFETCH(bool, selected);
    QFETCH(bool, occupied);
    QFETCH(bool, copied);
    Fax* fax = makeFax(QStringLiteral("+49301"), kBase);
    QVERIFY(context()->save());
    writeReport(fax);
    QTemporaryDir target;
    const QString targetFile = QDir(target.path()).filePath(fax->file());
    if (occupied) {
        QFile existing(targetFile);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
    }
    m_delegate->loadReportWindow();
    if (selected)
        select(0);

    // LogCapture collects log lines for as long as it lives. A successful copy must log nothing.
    LogCapture log;
    // The answer is queued before exportReport because the panel is modal and the call returns
    // only once the panel has closed.
    answerFolderPanel(target.path());
    m_delegate->exportReport(nullptr);
    // When the name is taken, the copy is expected under the base name plus " 2.pdf". For example,
    // 2024-03-05_14-07-09-+49301.pdf becomes 2024-03-05_14-07-09-+49301 2.pdf.
    const QString copyFile =
        occupied
            ? QDir(target.path()).filePath(QFileInfo(fax->file()).completeBaseName() + " 2.pdf")
            : targetFile;
    QFile result(copyFile);
    if (copied) {
        QVERIFY(result.open(QIODevice::ReadOnly));
        QVERIFY(result.readAll().startsWith("%PDF"));
        QVERIFY(log.lines().isEmpty());
        // Where the file went is said in a sheet on the report window.
        auto* notice =
            m_delegate->reportWindowController()->window()->findChild<QMessageBox*>("noticeSheet");
        QVERIFY(notice);
        // The path in the sheet uses native separators, so it is compared in that form.
        QVERIFY2(notice->text().contains(QDir::toNativeSeparators(copyFile)),
                 qPrintable(notice->text()));
        // The next file dialog starts in the folder chosen.
        QCOMPARE(DesktopManners::fileDialogFolder(), QDir(target.path()).absolutePath());
    } else {
        QVERIFY(!result.exists());
    }
    if (occupied) {
        QFile existing(targetFile);
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("keep me"));
    }

    // A cancelled panel copies nothing.
    QFile::remove(targetFile);
    answerFolderPanel(QString());
    m_delegate->exportReport(nullptr);
    QVERIFY(!QFile::exists(targetFile));
}

void TestAppReports::deleteReport_data()
{
    QTest::addColumn<bool>("reportFolder");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("Documents") << false << true << QStringList{};
    // Only a missing report in Documents is expected to log a line. A missing file in a chosen
    // report folder passes silently.
    QTest::newRow("Documents, file missing")
        << false << false << QStringList{"Faxreport konnte nicht gelöscht werden"};
    QTest::newRow("report folder") << true << true << QStringList{};
    QTest::newRow("report folder, file missing") << true << false << QStringList{};
}

void TestAppReports::deleteReport()
{
    QFETCH(bool, reportFolder);
    QFETCH(bool, fileExists);
    QFETCH(QStringList, logged);
    QTemporaryDir folder;
    if (reportFolder) {
        UserDefaults::standardUserDefaults().setObject(
            SecurityScopedBookmark::bookmarkDataForFolder(folder.path()),
            QStringLiteral("faxReportSavePathData"));
    }
    Fax* kept = makeFax(QStringLiteral("+49301"), kBase);
    Fax* fax = makeFax(QStringLiteral("+49302"), kBase.addDays(1));
    // The fax stores the same folder bookmark, so its report is written into that folder.
    if (reportFolder)
        fax->setFileURL(SecurityScopedBookmark::bookmarkDataForFolder(folder.path()));
    QVERIFY(context()->save());
    writeReport(fax);
    // The path is taken before deleting, while the fax record still exists to compute it.
    const QString path = AppDelegate::reportFilePathForFax(fax);
    QVERIFY(QFile::exists(path));
    if (!fileExists)
        QVERIFY(QFile::remove(path));

    m_delegate->loadReportWindow();
    // Without a selected row nothing happens.
    m_delegate->deleteReport(nullptr);
    QCOMPARE(allFaxes().size(), 2);

    // Row 0 is fax, dated a day after kept.
    select(0);
    const QString keptCopy = VLFaxFileManager::filePathForTemporarySendFaxFile(fax->file());
    const QString otherCopy = VLFaxFileManager::filePathForTemporarySendFaxFile(kept->file());
    QVERIFY(QFile::exists(keptCopy));
    LogCapture log;
    // deleteReport only opens the question sheet. Files and the record go only once
    // answerDeleteQuestion clicks the destructive button.
    m_delegate->deleteReport(nullptr);
    answerDeleteQuestion(m_delegate->reportWindowController()->window(), true);
    QCOMPARE(log.lines(), logged);
    QVERIFY(!QFile::exists(path));
    // The copy of the faxed pages goes with its report; another fax's stays.
    QVERIFY(!QFile::exists(keptCopy));
    QVERIFY(QFile::exists(otherCopy));
    QCOMPARE(allFaxes(), QList<Fax*>{kept});
    // The model drops the row when the store's change notice arrives, so QTRY waits for it.
    QTRY_COMPARE(m_delegate->reportWindowController()->model()->rowCount(), 1);
    QCOMPARE(m_delegate->reportWindowController()->model()->faxAtRow(0), kept);
}

// Delete asks first; Cancel keeps the report, its pages and its record.
void TestAppReports::deleteAsksFirst()
{
    Fax* fax = makeFax(QStringLiteral("+493055501234"), kBase);
    QVERIFY(context()->save());
    writeReport(fax);
    const QString path = AppDelegate::reportFilePathForFax(fax);
    const QString keptCopy = VLFaxFileManager::filePathForTemporarySendFaxFile(fax->file());
    m_delegate->showReportWindow();
    QWidget* window = m_delegate->reportWindowController()->window();
    // The window must be exposed before the key press and the window-modal sheet can reach it.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    select(0);

    // The Delete key in the list, as the user presses it.
    QTableView* table = m_delegate->reportWindowController()->tableView();
    table->setFocus();
    // The key goes to the table with row 0 selected, as a user pressing Delete in the list would
    // send it.
    QTest::keyClick(table, Qt::Key_Delete);
    auto* question = window->findChild<QMessageBox*>(QStringLiteral("deleteQuestion"));
    QVERIFY(question);
    // The question names the fax as the list shows it.
    QVERIFY2(question->text().contains(QStringLiteral("Anna Hartmann")),
             qPrintable(question->text()));
    QVERIFY2(question->text().contains(QStringLiteral("+49 30 55501234")),
             qPrintable(question->text()));
    // After Cancel, processEvents lets any queued handling run before the test checks that nothing
    // was removed.
    answerDeleteQuestion(window, false);
    QCoreApplication::processEvents();
    QCOMPARE(allFaxes(), QList<Fax*>{fax});
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(keptCopy));

    // The Delete button, then the answer Delete.
    auto* button = window->findChild<QToolButton*>(QStringLiteral("deleteSegment"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    answerDeleteQuestion(window, true);
    QTRY_VERIFY(allFaxes().isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(keptCopy));
}

// The list shows the number formatted and, where the address book has it, the person's name;
// the store keeps the number as sent.
void TestAppReports::numbersShownFormattedWithName()
{
    makeFax(QStringLiteral("+493055501234"), kBase.addDays(1));
    // This number has no card in the address book, so it shows formatted without a name.
    makeFax(QStringLiteral("+494055501234"), kBase);
    QVERIFY(context()->save());
    m_delegate->loadReportWindow();
    FaxHistoryModel* model = m_delegate->reportWindowController()->model();
    QCOMPARE(model->rowCount(), 2);
    // Row 0, the fax with a card, shows the name followed by the formatted number in parentheses.
    QCOMPARE(model->index(0, FaxHistoryModel::NumberColumn).data().toString(),
             QStringLiteral("Anna Hartmann (+49 30 55501234)"));
    QCOMPARE(model->index(1, FaxHistoryModel::NumberColumn).data().toString(),
             QStringLiteral("+49 40 55501234"));
    QCOMPARE(model->faxAtRow(0)->number(), QStringLiteral("+493055501234"));
}

void TestAppReports::contextMenuActsOnClickedRow()
{
    Fax* newer = makeFax(QStringLiteral("+49302"), kBase.addDays(1));
    makeFax(QStringLiteral("+49301"), kBase);
    QVERIFY(context()->save());
    m_delegate->loadReportWindow();
    QTableView* table = m_delegate->reportWindowController()->tableView();
    m_delegate->reportWindowController()->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_delegate->reportWindowController()->window()));
    // No row is selected, which is what makes the clicked row the only target.
    QVERIFY(!table->selectionModel()->hasSelection());

    const QPoint rowZero =
        table->visualRect(m_delegate->reportWindowController()->model()->index(0, 1)).center();
    // The signal is emitted directly with a viewport position, without a click, so no row gets
    // selected.
    Q_EMIT table->customContextMenuRequested(rowZero);
    auto* menu = table->findChild<QMenu*>();
    QVERIFY(menu);
    // Four actions, of which index 0 opens and index 3 deletes, as the triggers below rely on.
    QCOMPARE(menu->actions().size(), 4);
    // Open acts on the clicked row without a selection; delete needs a selected row.
    menu->actions().at(0)->trigger();
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(AppDelegate::reportFilePathForFax(newer))});
    // Without a selection, Delete does nothing: both faxes stay and no question sheet appears to
    // answer.
    menu->actions().at(3)->trigger();
    QCOMPARE(allFaxes().size(), 2);
    menu->close();
}

void TestAppReports::contextMenuKeepsClickedFax()
{
    Fax* clicked = makeFax(QStringLiteral("+49302"), kBase.addDays(1));
    Fax* older = makeFax(QStringLiteral("+49301"), kBase);
    QVERIFY(context()->save());
    writeReport(clicked);
    m_delegate->loadReportWindow();
    QTableView* table = m_delegate->reportWindowController()->tableView();
    m_delegate->reportWindowController()->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_delegate->reportWindowController()->window()));

    // The user selects the newest fax and opens the context menu on it.
    const QPoint rowZero =
        table->visualRect(m_delegate->reportWindowController()->model()->index(0, 1)).center();
    // A real click selects row 0, then a context menu event is sent to the viewport as a right
    // click would send it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowZero);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rowZero,
                                table->viewport()->mapToGlobal(rowZero));
    QCoreApplication::sendEvent(table->viewport(), &menuEvent);
    auto* menu = table->findChild<QMenu*>();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());

    // A send records a fax meanwhile; it takes row 0.
    Fax* recorded = makeFax(QStringLiteral("+49303"), kBase.addDays(2));
    QVERIFY(context()->save());
    writeReport(recorded);
    QTRY_COMPARE(m_delegate->reportWindowController()->model()->faxAtRow(0), recorded);

    const QString clickedReport = AppDelegate::reportFilePathForFax(clicked);
    const QString recordedReport = AppDelegate::reportFilePathForFax(recorded);
    QVERIFY(QFile::exists(clickedReport));
    // Delete must act on the fax under the click when the menu opened, not on whatever now sits in
    // row 0.
    menu->actions().at(3)->trigger(); // Delete
    menu->close();
    answerDeleteQuestion(m_delegate->reportWindowController()->window(), true);
    QCOMPARE(allFaxes().size(), 2);
    QVERIFY(allFaxes().contains(recorded));
    QVERIFY(allFaxes().contains(older));
    QVERIFY(!QFile::exists(clickedReport));
    QVERIFY(QFile::exists(recordedReport));
}

void TestAppReports::segments()
{
    makeFax(QStringLiteral("+49301"), kBase);
    QVERIFY(context()->save());
    select(0);
    // Indexes outside the segment range, 3 and -1, must do nothing: nothing is opened and nothing
    // is deleted.
    m_delegate->handleReportAction(3, nullptr);
    m_delegate->handleReportAction(-1, nullptr);
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(allFaxes().size(), 1);
    // Segment 0 opens the selected report; segment 2 then asks the delete question.
    m_delegate->handleReportAction(0, nullptr);
    QCOMPARE(m_opened.size(), 1);
    m_delegate->handleReportAction(2, nullptr);
    answerDeleteQuestion(m_delegate->reportWindowController()->window(), true);
    QVERIFY(allFaxes().isEmpty());
}

void TestAppReports::showSendReportClosesBubble()
{
    makeFax(QStringLiteral("+49301"), kBase);
    Fax* newest = makeFax(QStringLiteral("+49302"), kBase.addDays(1));
    QVERIFY(context()->save());
    writeReport(newest);
    // The older fax in row 1 is selected first, so seeing the selection move to row 0 shows that
    // showSendReport picks the newest fax.
    select(1);
    m_delegate->window->show();
    auto* bubble = new PopupBubble(new QLabel(QStringLiteral("sent")), QPointF(100, 100),
                                   m_delegate->window, 10, 5.0);
    // popup is set so that showSendReport can find the bubble; afterwards the test expects the
    // pointer cleared and the bubble hidden.
    m_delegate->popup = bubble;
    bubble->makeKeyAndOrderFront();
    QVERIFY(bubble->isVisible());

    m_delegate->showSendReport(nullptr);
    QVERIFY(!m_delegate->popup);
    QVERIFY(!bubble->isVisible());
    QVERIFY(m_delegate->reportWindowController()->window()->isVisible());
    QCOMPARE(
        m_delegate->reportWindowController()->tableView()->selectionModel()->selectedRows().size(),
        1);
    QCOMPARE(m_delegate->reportWindowController()
                 ->tableView()
                 ->selectionModel()
                 ->selectedRows()
                 .constFirst()
                 .row(),
             0);
    // Ready shows that the newest fax's written report is actually loaded in the view.
    QCOMPARE(m_delegate->reportWindowController()->pdfView()->document()->status(),
             QPdfDocument::Status::Ready);
}

void TestAppReports::newestReportIsNeverAnUndatedFax()
{
    // Recorded after the dated ones, as a fax whose date could not be stored would be.
    Fax* dated = makeFax(QStringLiteral("+49301"), kBase);
    makeFax(QStringLiteral("+49309"), QDateTime());
    QVERIFY(context()->save());
    Fax* newest = makeFax(QStringLiteral("+49302"), kBase.addDays(1));
    makeFax(QStringLiteral("+49308"), QDateTime());
    QVERIFY(context()->save());

    // The list made from the store, and the list that followed the insertions.
    for (const bool fetched : {true, false}) {
        m_delegate = std::make_unique<AppDelegate>();
        if (!fetched) {
            m_delegate->loadReportWindow();
            makeFax(QStringLiteral("+49307"), QDateTime());
            QVERIFY(context()->save());
            // Five rows: two dated faxes and three undated ones.
            QTRY_COMPARE(m_delegate->reportWindowController()->model()->rowCount(), 5);
        }
        m_delegate->showSendReport(nullptr);
        const QModelIndexList selected =
            m_delegate->reportWindowController()->tableView()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(
            m_delegate->reportWindowController()->model()->faxAtRow(selected.constFirst().row()),
            newest);
        // Undated faxes sort last, so the older dated fax sits right below newest, in row 1.
        QCOMPARE(m_delegate->reportWindowController()->model()->faxAtRow(1), dated);
    }
}

// QTEST_MAIN creates the QApplication that the widget tests need and runs every private slot in
// declaration order, with init and cleanup around each one.
QTEST_MAIN(TestAppReports)
#include "tst_app_reports.moc"

void TestAppReports::failedFaxIsToldNotOnlyByColour()
{
    makeFax(QStringLiteral("+49301"), kBase);
    // Reason 503 marks this newer fax as failed, and being newest it is row 0.
    makeFax(QStringLiteral("+49302"), kBase.addDays(1), QStringLiteral("503"));
    QVERIFY(context()->save());
    m_delegate->showReportWindow();
    QTableView* table = m_delegate->reportWindowController()->tableView();
    QTRY_COMPARE(table->model()->rowCount(), 2);
    // The failure word must not be empty; otherwise the contains checks below could pass on an
    // empty string.
    const QString failed = AppStrings::localized("report_failed");
    QVERIFY(!failed.isEmpty());

    // Selected, the row loses its colour; the mark and the word stay.
    table->selectRow(0);
    // The accessible interface exposes the table cells' names for assistive tools, and the failed
    // cell's name must carry the failure word too.
    QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(table);
    QVERIFY(cells && cells->tableInterface());
    for (int row = 0; row < 2; ++row) {
        const QModelIndex number = table->model()->index(row, FaxHistoryModel::NumberColumn);
        const bool isFailed = row == 0;
        // Only the failed row has an icon and a tooltip, so a failure is told without relying on
        // colour.
        QCOMPARE(!number.data(Qt::DecorationRole).value<QIcon>().isNull(), isFailed);
        QCOMPARE(number.data(Qt::ToolTipRole).toString(), isFailed ? failed : QString());
        const QString read = cells->tableInterface()
                                 ->cellAt(row, FaxHistoryModel::NumberColumn)
                                 ->text(QAccessible::Name);
        // The accessible name must contain the text the cell shows, including the formatted
        // number.
        QVERIFY2(read.contains(number.data().toString()), qPrintable(read));
        QCOMPARE(read.contains(failed), isFailed);
        // The other columns say only what they show.
        const QModelIndex date = table->model()->index(row, FaxHistoryModel::DateColumn);
        QVERIFY(date.data(Qt::DecorationRole).isNull());
    }
    QVERIFY(table->selectionModel()->isRowSelected(0, QModelIndex()));
}
