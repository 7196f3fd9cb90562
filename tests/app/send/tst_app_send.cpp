/*
 * Drives the application's send path end to end under QtTest: each test gives a fresh delegate a
 * document and recipients, calls sendFax, then checks labels, popup bubbles, stored Fax records,
 * report files and the notifications the application sends over D-Bus. The D-Bus notifications are
 * captured by an object that owns the org.freedesktop.Notifications name on the session bus.
 * Service requests go to m_sim, whose session stepping the tests change to hold sessions queued
 * and to release or finish them at chosen moments. init resets settings, the store and m_sim
 * before every test; cleanup waits for any running send, its reports and open HTTPS posts before
 * the delegate is destroyed. Page content is compared through mean grey levels of small Poppler
 * renders, so page identity and order are checked without parsing the PDFs.
 */
#include "ObjectStreams.h"
#include "app/base/AppStrings.h"
#include "app/delegate/AppDelegate.h"
#include "app/models/FaxHistoryModel.h"
#include "app/models/TWPDFThumbnailModel.h"
#include "app/roles/ReportFileWriter.h"
#include "app/roles/ReportWindowController.h"
#include "app/roles/SendWorkflow.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/PopupBubble.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/views/TokenSearchField.h"
#include "core/files/OBApplicationHelper.h"
#include "core/files/TableInBundle.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLFaxHelper.h"
#include "core/render/VLPDFGenerator.h"
#include "core/send/CVFaxSessionStateQueue.h"
#include "core/service/CVHttpsPost.h"
#include "core/service/CVURLSession.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "platform/InstallationSettings.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "support/FaxServiceSim.h"
#include "support/FullDisk.h"
#include "support/TestDocuments.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QNetworkReply>
#include <QPainter>
#include <QPdfDocument>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <poppler-qt6.h>

#include <functional>
#include <memory>

namespace {

// Upper bound in milliseconds for every QTRY wait on a send, its sessions, reports or balance; a
// send that outlasts it fails the test instead of hanging the run.
constexpr int kSendTimeoutMs = 60000;

// A stand-in notification server on its own connection to the session bus.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One recorded Notify call: the id handed back to the caller, the summary kept as title, then
    // body, action keys, icon name and hints, filled in that order by Notify.
    struct Notification
    {
        uint id = 0;
        QString title;
        QString body;
        QStringList actions;
        QString icon;
        QVariantMap hints;
    };

    // Every Notify call in arrival order; init clears it, so each test counts only its own send's
    // notifications. Calls arrive through the event loop, which is why tests read it inside QTRY
    // waits.
    QList<Notification> notifications;

public Q_SLOTS:
    // Ids are 100 plus the count recorded so far, so a test's first notification gets 100 and
    // later ones stay distinct until the list is cleared; replacesID is ignored, so a replacement
    // is recorded as a new entry.
    uint Notify(const QString& appName, uint replacesID, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(appName)
        Q_UNUSED(replacesID)
        Q_UNUSED(timeout)
        notifications.append(
            {uint(100 + notifications.size()), summary, body, actions, icon, hints});
        return notifications.constLast().id;
    }
    // Reports the actions and body capabilities; the checks below rely on notifications carrying
    // both a body and a default action.
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    // Closing is accepted and ignored, so closed notifications stay in the recorded list.
    void CloseNotification(uint id) { Q_UNUSED(id) }

Q_SIGNALS:
    // Emitted by tests to act as the user's click; exported as a bus signal by ExportAllSignals,
    // carrying the notification id and the action key.
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
};

// Routes the report builder's messages through a hook first.
class HookedDelegate : public AppDelegate
{
public:
    // Records the report HTML and runs the hook before the base class renders, so a hook can
    // change files or the disk the rendering will meet; tests count and search the recorded HTML
    // afterwards.
    void renderPDFReport(const QString& html, Fax* fax) override
    {
        reports.append(html);
        if (beforeReport)
            beforeReport();
        AppDelegate::renderPDFReport(html, fax);
    }
    HookedDelegate()
    {
        // After the delegate's own answer to the send's end.
        connect(sendWorkflow(), &SendWorkflow::finished, this, [this] {
            // Looked up at each emission, so a test may set afterAllDone after construction; an
            // empty function is skipped.
            if (afterAllDone)
                afterAllDone();
        });
    }
    // Run inside renderPDFReport before each report is rendered; empty unless a test sets it.
    std::function<void()> beforeReport;
    // Run on each SendWorkflow::finished; pastQuitTime and quitOnSuccessAfterLastRecipient install
    // their own.
    std::function<void()> afterAllDone;
    // The HTML of every report passed to renderPDFReport, in call order, for the life of this
    // delegate.
    QStringList reports;
};

// A document whose pages carry a black bar; readily told apart from an all-black page.
QByteArray barDocument(int pages)
{
    return TestDocuments::makePdf(
        QList<QSizeF>(pages, QSizeF(595, 842)), [](QPainter& painter, const QSizeF&, int page) {
            // The bar moves down 60 points per page: page 0 at y 80, page 2 at y 200, always 400
            // by 50 on a 595 by 842 page, so each page stays mostly white.
            painter.fillRect(QRectF(60, 80 + 60 * page, 400, 50), Qt::black);
        });
}

// The mean grey (0 black, 255 white) of each page, rasterised small.
QList<double> pageGreys(const QString& path, int firstPage = 0)
{
    QList<double> greys;
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(path));
    // An empty list when Poppler cannot load the file, so callers' size checks fail instead of
    // indexing.
    if (!document)
        return greys;
    // firstPage lets callers skip a report's leading page so the remaining greys line up with the
    // send copy's pages.
    for (int page = firstPage; page < document->numPages(); ++page) {
        const std::unique_ptr<Poppler::Page> pdfPage(document->page(page));
        // The two arguments are the resolution in dpi, so an A4 page renders at about 198 by 281
        // pixels; Grayscale8 gives one byte per pixel, 0 black to 255 white.
        const QImage image =
            pdfPage->renderToImage(24, 24).convertToFormat(QImage::Format_Grayscale8);
        double sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            const uchar* line = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                sum += line[x];
        }
        // Mean over all pixels: one 400 by 50 bar covers about 4% of a 595 by 842 page, giving a
        // grey of roughly 245, far from an all-black page's 0.
        greys.append(sum / (image.width() * image.height()));
    }
    return greys;
}

// Page sizes in points as Poppler reports them, in page order; empty when the file cannot be
// loaded.
QList<QSizeF> pageSizes(const QString& path)
{
    QList<QSizeF> sizes;
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(path));
    if (!document)
        return sizes;
    for (int page = 0; page < document->numPages(); ++page)
        sizes.append(std::unique_ptr<Poppler::Page>(document->page(page))->pageSizeF());
    return sizes;
}

// The store context every test reads and clears; initTestCase checks that it exists before any
// test runs.
VLManagedObjectContext* context()
{
    return VLCoreDataController::sharedInstance()->managedObjectContext();
}

// Every Fax in the store, oldest first by date; a failed fetch yields an empty list, so callers
// compare sizes without a separate error check.
QList<Fax*> allFaxes()
{
    VLFetchRequest request(QLatin1String(Fax::kEntityName));
    request.sortDescriptors = {{QStringLiteral("date"), true}};
    return context()->fetchObjects<Fax>(request).value_or(QList<Fax*>());
}

// The default report location: Documents under the application support folder, joined with a fax's
// file name.
QString documentsPath(const QString& name)
{
    return QDir(OBApplicationHelper::applicationSupportFolder())
        .filePath(QStringLiteral("Documents/") + name);
}

// With ORMELIND_SCREENSHOT_DIR set (a run on a real display), the screen as it is now.
void screenshot(const QString& name)
{
    // Without the variable the function returns at once, so ordinary runs take no screenshots and
    // pay none of the waits below.
    const QString folder = qEnvironmentVariable("ORMELIND_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // Each visible top-level window must be exposed before the grab so the picture shows drawn
    // content.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    QTest::qWait(400); // let the window manager and the compositor catch up
    // grabWindow(0) captures the whole primary screen; a failed save is recorded as a test
    // failure, but the calling test carries on after this helper returns.
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
        QDir(folder).filePath(name + QStringLiteral(".png"))));
}

// Pages told apart by how dark they are: page i carries i + 1 bars.
QByteArray stripedDocument(int pages)
{
    return TestDocuments::makePdf(
        QList<QSizeF>(pages, QSizeF(595, 842)), [](QPainter& painter, const QSizeF&, int page) {
            // Bars are 80 high and 110 apart, so page 3 has four bars reaching from y 80 to 490;
            // each extra bar makes the page clearly darker than the one before.
            for (int bar = 0; bar <= page; ++bar)
                painter.fillRect(QRectF(60, 80 + 110 * bar, 470, 80), Qt::black);
        });
}

// The document the stand-in received with the last session started; empty without one.
QByteArray lastReceivedDocument(FaxServiceSim& sim)
{
    const QJsonArray requests = sim.requests();
    // Searches from the newest request backwards, so with several sends the last SessionInitiate
    // wins.
    for (qsizetype i = requests.size() - 1; i >= 0; --i) {
        const QString body = requests.at(i).toObject().value(QStringLiteral("body")).toString();
        if (!body.contains(QStringLiteral("<methodName>rondexa.SessionInitiate</methodName>")))
            continue;
        // Takes the first string element after the Content member name, up to its closing tag;
        // that text is decoded from base64 below.
        const qsizetype name = body.indexOf(QStringLiteral("<name>Content</name>"));
        const qsizetype open = body.indexOf(QStringLiteral("<string>"), name);
        const qsizetype close = body.indexOf(QStringLiteral("</string>"), open);
        // A SessionInitiate without a Content member ends the search with an empty result instead
        // of falling back to older sessions.
        if (name < 0 || open < 0 || close < 0)
            return {};
        // qstrlen counts the 8 characters of the opening tag, so start points at the first
        // character of the encoded document.
        const qsizetype start = open + qsizetype(qstrlen("<string>"));
        return QByteArray::fromBase64(body.mid(start, close - start).toLatin1());
    }
    return {};
}

} // namespace

// QtTest runs the private slots in declaration order, with init before and cleanup after each one;
// the members below outlive single tests, so each test must leave m_sim and the settings in a
// state init can reset.
class TestAppSend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sheets_data();
    void sheets();
    void invalidRecipientsNamedBeforeSending_data();
    void invalidRecipientsNamedBeforeSending();
    void oneTypedRecipientSent();
    void quitOnSuccessAfterLastRecipient();
    void quitOnSuccessSwitchedOff_data();
    void quitOnSuccessSwitchedOff();
    void failure();
    void unreachableServiceSaidWhereTheBalanceStands();
    void severalRecipientsToldTruly_data();
    void severalRecipientsToldTruly();
    void progressNamesRecipientOfCount();
    void secondSendCountsItsOwnRecipients();
    void connectionFailureToldInWords_data();
    void connectionFailureToldInWords();
    void reportThatCannotBeSavedIsTold();
    void repeatedSendPressesSendOnce_data();
    void repeatedSendPressesSendOnce();
    void twoRecipientsReportTheirOwnPages();
    void reportFile_data();
    void reportFile();
    void notificationClickOpensNewestReport();
    void quitWhileSendingAsks_data();
    void quitWhileSendingAsks();
    void transmissionFinishedAfterRestartIsTold_data();
    void transmissionFinishedAfterRestartIsTold();
    void sentInTheOrderShown_data();
    void sentInTheOrderShown();

private:
    void putDocument(const QByteArray& pdf);
    void waitForSendEnd();
    // The number of SessionInitiate calls m_sim has logged since its last reset.
    [[nodiscard]] int sessionStarts();
    // The stand-in's sessions from the `known`-th on, in the order they started.
    [[nodiscard]] QStringList sessionsFrom(qsizetype known);
    // Raises the step interval so no session advances on its own until the test moves it.
    void holdSessions();
    void fixSession(const QString& sessionID, const QString& status);
    // True once a quit asked for at the end of the send would have come: set by a timer
    // started at the end that runs longer than the application's second.
    [[nodiscard]] std::shared_ptr<bool> pastQuitTime();

    // Lives for the whole run; init resets it and points the service at it before every test.
    FaxServiceSim m_sim;
    // Registered once in initTestCase on its own bus connection; its recorded notifications are
    // cleared per test.
    NotificationServer m_server;
    // Replaced in init and destroyed in cleanup, so every test gets new windows, views and a new
    // send workflow.
    std::unique_ptr<HookedDelegate> m_delegate;
};

void TestAppSend::initTestCase()
{
    // Test mode sends QStandardPaths to test locations, keeping the store, settings and reports of
    // these runs apart from a user's own.
    QStandardPaths::setTestModeEnabled(true);
    // German number formatting gives the decimal comma that the balance checks expect, as in 12,50
    // EUR.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Passwords stored by init go into memory only.
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    QVERIFY(m_sim.start());
    QVERIFY(context());

    // A separate named connection owns the notifications service name, so the application's own
    // session connection reaches m_server over the bus as it would a desktop server.
    QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                           QStringLiteral("notificationServer"));
    QVERIFY2(server.isConnected(), "needs a session bus (scripts/test runs one)");
    // Exported slots and signals make Notify, GetCapabilities and CloseNotification callable and
    // ActionInvoked receivable by the application.
    QVERIFY(
        server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_server,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    // Fails when the name cannot be taken on this bus, which stops the whole test case here.
    QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

void TestAppSend::init()
{
    // Reset first, then point the service at m_sim again, undoing tests that redirected the hosts
    // to a closed port.
    m_sim.reset();
    m_sim.useForService();
    // By default sessions move every 40 ms; holdSessions raises this, and setting 0 lets every
    // session end at its next status request.
    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 40}}));
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(FaxServiceSim::username(), QStringLiteral("username"));
    defaults.setObject(QStringLiteral("sip.test"),
                       QLatin1String(InstallationSettings::kSipDomainKey));
    // Sent pages go into reports unless a test switches this off, as reportFile does per row.
    defaults.setObject(true, QStringLiteral("saveSendDocument"));
    // Removed rather than set, so each test starts with the unset defaults for quitting on success
    // and for the report folder.
    defaults.removeObjectForKey(QStringLiteral("quitOnSuccess"));
    defaults.removeObjectForKey(QStringLiteral("faxReportSavePathData"));
    QVERIFY(KeychainAccess::storePassword(FaxServiceSim::password(), QStringLiteral("password"),
                                          QStringLiteral("calnivo Fax")));
    // Every Fax is deleted and the deletion saved, so allFaxes and the report window see only the
    // current test's faxes.
    for (Fax* fax : allFaxes())
        context()->deleteObject(fax);
    QVERIFY(context()->save());
    m_server.notifications.clear();
    // A new delegate per test; cleanup has already destroyed the previous one.
    m_delegate = std::make_unique<HookedDelegate>();
    m_delegate->window->show();
}

void TestAppSend::cleanup()
{
    // Whatever happens below, the next function starts with a delegate of its own.
    const auto resetDelegate = qScopeGuard([this] {
        // Three passes deliver posted events and the deferred deletions those events may post in
        // turn, before the delegate itself goes.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        m_delegate.reset();
    });
    // A check that failed may have left a session held by the stand-in: every session ends at
    // its next status request, so the send ends instead of outwaiting the watchdog.
    if (QTest::currentTestFailed())
        m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 0}});
    // Only a running send is waited for; waitForSendEnd also waits until its reports are written.
    if (m_delegate && m_delegate->isSending())
        waitForSendEnd();
    // Balance requests answer the delegate: they end, and their answers are delivered, first.
    QTRY_VERIFY_WITH_TIMEOUT(CVURLSession::posts()->findChildren<CVHttpsPost*>().isEmpty(),
                             kSendTimeoutMs);
}

// Writes the bytes where the file manager keeps the original, loads that file into a QPdfDocument
// owned by the delegate, and shows it, as opening a document would.
void TestAppSend::putDocument(const QByteArray& pdf)
{
    const QString path = VLFaxFileManager::writeOriginaleFileForData(pdf);
    auto* document = new QPdfDocument(m_delegate.get());
    // A load error fails the test and returns from this helper before the view gets a document.
    QCOMPARE(document->load(path), QPdfDocument::Error::None);
    m_delegate->pdfView->setDocument(document);
}

int TestAppSend::sessionStarts()
{
    int count = 0;
    // Counts every logged request whose body names the session start method, whichever test step
    // made it.
    for (const QJsonValue& request : m_sim.requests()) {
        if (request.toObject()
                .value(QStringLiteral("body"))
                .toString()
                .contains(QStringLiteral("<methodName>rondexa.SessionInitiate</methodName>")))
            ++count;
    }
    return count;
}

QStringList TestAppSend::sessionsFrom(qsizetype known)
{
    const QJsonArray sessions = m_sim.sessions();
    QStringList ids;
    // Starting at known skips sessions that were already listed before this test's send; a known
    // past the end gives an empty list.
    for (qsizetype i = known; i < sessions.size(); ++i)
        ids.append(sessions.at(i).toObject().value(QStringLiteral("SessionID")).toString());
    return ids;
}

// Sessions stay "queued" until the test moves them.
void TestAppSend::holdSessions()
{
    // 600000 ms is ten minutes per step, far beyond kSendTimeoutMs, so a held session only moves
    // when fixSession or a zero step releases it.
    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 600000}}));
}

void TestAppSend::fixSession(const QString& sessionID, const QString& status)
{
    // Sets one session's status directly; tests use it to finish a held session as sent and to
    // give an invented session id an open status before the application polls it.
    QVERIFY(m_sim.control(QStringLiteral("session"), {{QStringLiteral("SessionID"), sessionID},
                                                      {QStringLiteral("status"), status}}));
}

std::shared_ptr<bool> TestAppSend::pastQuitTime()
{
    // Shared so the flag outlives this call and is written by the timer's lambda long after
    // pastQuitTime has returned.
    auto past = std::make_shared<bool>(false);
    // Replaces any afterAllDone set before; the timer has the delegate as context, so it is
    // dropped if the delegate goes first.
    m_delegate->afterAllDone = [this, past] {
        // Two seconds after the send's end, longer than the application waits before asking to
        // quit, so quit counts read after the flag is set include any late request.
        QTimer::singleShot(2000, m_delegate.get(), [past] { *past = true; });
    };
    return past;
}

void TestAppSend::waitForSendEnd()
{
    // Fails the test after kSendTimeoutMs; as a void helper a failure returns only from here, and
    // the caller's own checks then fail too.
    QTRY_VERIFY_WITH_TIMEOUT(!m_delegate->isSending(), kSendTimeoutMs);
    // The last report is written in a later turn than the all-done message.
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->reportWriter()->receivedReportCount() > 0 &&
                                 !m_delegate->isWritingReports(),
                             kSendTimeoutMs);
}

void TestAppSend::sheets_data()
{
    // Each row leaves out one of the two things a send needs; message and informative hold string
    // keys that the test resolves through AppStrings::localized.
    QTest::addColumn<bool>("withDocument");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("informative");
    QTest::newRow("no document") << false << "error_empty_document_title"
                                 << "error_empty_document";
    QTest::newRow("no recipient") << true << "error"
                                  << "error_empty_number";
}

void TestAppSend::sheets()
{
    QFETCH(bool, withDocument);
    QFETCH(QString, message);
    QFETCH(QString, informative);
    // With a document the recipient is missing, without one a number is given, so exactly one
    // sheet applies per row.
    if (withDocument)
        putDocument(barDocument(1));
    else
        m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0301234567")});

    m_delegate->sendFax(nullptr);
    // The sheet is found by object name under the window; a message box of another name leaves the
    // pointer null and fails the check.
    auto* sheet = m_delegate->window->findChild<QMessageBox*>(QStringLiteral("sendSheet"));
    QVERIFY(sheet);
    QCOMPARE(sheet->text(), AppStrings::localized(message));
    QCOMPARE(sheet->informativeText(), AppStrings::localized(informative));
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->buttons().size(), 1);
    QCOMPARE(sheet->buttons().constFirst()->text(), QStringLiteral("OK"));
    QVERIFY(!m_delegate->isSending());
    QVERIFY(!m_delegate->isInProgressMode());
    // Closing and processing events give a send that might wait on the sheet its chance to start,
    // so the empty store shows none did.
    sheet->close();
    QCoreApplication::processEvents();
    QVERIFY(allFaxes().isEmpty());
}

void TestAppSend::invalidRecipientsNamedBeforeSending_data()
{
    QTest::addColumn<bool>("sendAnyway");
    QTest::newRow("cancelled: nothing is sent") << false;
    QTest::newRow("sent anyway: the job fails them") << true;
}

void TestAppSend::invalidRecipientsNamedBeforeSending()
{
    QFETCH(bool, sendAnyway);
    putDocument(barDocument(1));
    // hello and 1 are refused as numbers and the middle one accepted; the sheet lists the refused
    // entries in the order typed, one per line.
    m_delegate->O_callNumberTextField->setObjectValue(
        {QStringLiteral("hello"), QStringLiteral("0301234567"), QStringLiteral("1")});

    m_delegate->sendFax(nullptr);
    auto* sheet =
        m_delegate->window->findChild<QMessageBox*>(QStringLiteral("invalidRecipientsSheet"));
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->informativeText(), QStringLiteral("hello\n1"));
    QVERIFY(!m_delegate->isSending());
    QVERIFY(!m_delegate->isInProgressMode());
    // Buttons are matched by their localized text; if none matches, nothing is clicked and the
    // checks below fail.
    const QString wanted = AppStrings::localized(sendAnyway ? "send_anyway" : "Cancel");
    for (QAbstractButton* button : sheet->buttons()) {
        if (button->text() == wanted)
            button->click();
    }
    // After Cancel, events are processed so a queued send would show up before the store is
    // checked.
    if (!sendAnyway) {
        QCoreApplication::processEvents();
        QVERIFY(!m_delegate->isSending());
        QVERIFY(allFaxes().isEmpty());
        return;
    }
    QVERIFY(m_delegate->isSending());
    waitForSendEnd();
    // The job's own rule: each invalid recipient fails with -10, the valid one is sent.
    QStringList reasons;
    // Each Fax is expected to carry at least one Connection; the first one's reason is collected.
    for (Fax* fax : allFaxes())
        reasons << fax->connections().constFirst()->reason();
    // Sorted so the comparison does not depend on the date order allFaxes returns for the three
    // faxes.
    reasons.sort();
    QCOMPARE(reasons,
             (QStringList{QStringLiteral("-10"), QStringLiteral("-10"), QStringLiteral("0")}));
}

void TestAppSend::oneTypedRecipientSent()
{
    putDocument(barDocument(1));
    m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0301234567")});
    // Cleared so the balance check further down sees text written after this send, not text left
    // from the delegate's start.
    m_delegate->faxStatusLabel->clear();

    m_delegate->sendFax(nullptr);
    screenshot(QStringLiteral("progress-mode"));
    // The progress line and the status line must both name the number exactly as typed.
    const QString sending = AppStrings::localized("sendFax").arg(QStringLiteral("0301234567"));
    QVERIFY(m_delegate->isInProgressMode());
    QCOMPARE(m_delegate->progressLabelText->text(), sending);
    QCOMPARE(m_delegate->statusLabel->text(), sending);
    // The rendering runs off the main thread: the window is free at once.
    QVERIFY(m_delegate->isSending());

    waitForSendEnd();
    const QString sent = TableInBundle::coreLocalizedString("fax_succeeded");
    QVERIFY(!m_delegate->isInProgressMode());
    QCOMPARE(m_delegate->progressLabelText->text(), sent);
    QCOMPARE(m_delegate->statusLabel->text(), sent);

    // QTRY because the notification reaches m_server through the bus only once events are
    // processed.
    QTRY_COMPARE(m_server.notifications.size(), 1);
    const NotificationServer::Notification& note = m_server.notifications.constFirst();
    // The number as the user reads it elsewhere, not as typed or stored.
    QCOMPARE(note.title, AppStrings::localized("fax_to").arg(QStringLiteral("+49 30 1234567")));
    QCOMPARE(note.body, sent);
    QVERIFY(note.actions.contains(QStringLiteral("default")));
    // The desktop shows the application's icon and files the notification under its entry.
    QCOMPARE(note.icon, QStringLiteral("ormelind"));
    QCOMPARE(note.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("ormelind"));

    // qobject_cast gives null if popup holds some other kind of widget, which fails the check
    // below.
    auto* bubble = qobject_cast<PopupBubble*>(m_delegate->popup.data());
    QVERIFY(bubble);
    QCOMPARE(bubble->side(), 10);
    QVERIFY(bubble->isVisible());
    QVERIFY(m_delegate->sendNotificationView);
    QCOMPARE(bubble->contentView(), m_delegate->sendNotificationView.data());
    screenshot(QStringLiteral("outcome-bubble"));

    // The balance reload puts the stand-in's balance into the balance line.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_delegate->faxStatusLabel->text().contains(QStringLiteral("12,50 EUR")), kSendTimeoutMs);

    const QList<Fax*> faxes = allFaxes();
    QCOMPARE(faxes.size(), 1);
    // The store keeps the number in compact international form, while the notification title
    // showed it spaced.
    QCOMPARE(faxes.constFirst()->number(), QStringLiteral("+49301234567"));
    // The report lies under Documents because init removed faxReportSavePathData.
    QVERIFY(QFile::exists(documentsPath(faxes.constFirst()->file())));
}

void TestAppSend::quitOnSuccessAfterLastRecipient()
{
    UserDefaults::standardUserDefaults().setObject(true, QStringLiteral("quitOnSuccess"));
    putDocument(barDocument(1));
    m_delegate->O_callNumberTextField->setObjectValue(
        {QStringLiteral("030 1111111"), QStringLiteral("030 2222222")});
    // The spy counts termination requests; quitsAtAllDone takes the count inside afterAllDone, and
    // -1 would mean the hook never ran.
    QSignalSpy quit(m_delegate.get(), &AppDelegate::terminationRequestedAfterSuccess);
    int quitsAtAllDone = -1;
    m_delegate->afterAllDone = [&quit, &quitsAtAllDone] { quitsAtAllDone = int(quit.count()); };
    // Held before sendFax so the first session cannot finish before the test has found it.
    holdSessions();
    // Sessions already known to m_sim are skipped through sessionsFrom(known).
    const qsizetype known = m_sim.sessions().size();

    m_delegate->sendFax(nullptr);
    // Waits for the first recipient's session to appear, then ends it as sent.
    QTRY_VERIFY_WITH_TIMEOUT(sessionsFrom(known).size() == 1, kSendTimeoutMs);
    fixSession(sessionsFrom(known).constFirst(), QStringLiteral("sent"));
    // The first outcome leaves progress mode on and asks nothing of the application; the second
    // session is held meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.notifications.size() == 1, kSendTimeoutMs);
    QVERIFY(m_delegate->isSending());
    QVERIFY(m_delegate->isInProgressMode());
    QCOMPARE(quit.count(), 0);

    // A zero step releases every held session at its next status request, letting the second
    // recipient finish.
    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 0}}));
    waitForSendEnd();
    QVERIFY(!m_delegate->isInProgressMode());
    // The quit comes a while after the send has ended, not with it.
    QCOMPARE(quitsAtAllDone, 0);
    // The request follows the end after a delay, so this waits for it instead of comparing at
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, kSendTimeoutMs);
    QCOMPARE(m_server.notifications.size(), 2);
    // Only the last success says that the program quits.
    QCOMPARE(m_server.notifications.at(0).body,
             TableInBundle::coreLocalizedString("fax_succeeded"));
    QCOMPARE(m_server.notifications.at(1).body, AppStrings::localized("fax_succeeded_quit"));
    QCOMPARE(m_server.notifications.at(1).title,
             AppStrings::localized("fax_to").arg(QStringLiteral("+49 30 2222222")));
    // No bubble with "quitOnSuccess".
    QVERIFY(!m_delegate->popup);
}

void TestAppSend::failure()
{
    // An empty command with a method filter: every SessionInitiate answers with HTTP 503 until
    // m_sim is reset at the end of the test.
    QVERIFY(m_sim.control(QString(),
                          {{QStringLiteral("method"), QStringLiteral("rondexa.SessionInitiate")},
                           {QStringLiteral("httpStatus"), 503}}));
    // Switched on to show that a failed send never leads to a termination request.
    UserDefaults::standardUserDefaults().setObject(true, QStringLiteral("quitOnSuccess"));
    putDocument(barDocument(1));
    m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0301234567")});
    QSignalSpy quit(m_delegate.get(), &AppDelegate::terminationRequestedAfterSuccess);

    m_delegate->sendFax(nullptr);
    waitForSendEnd();
    const QString failed = TableInBundle::coreLocalizedString("fax_failed");
    QVERIFY(!m_delegate->isInProgressMode());
    // Said once: the balance line beside the status keeps to the balance.
    QVERIFY(m_delegate->faxStatusLabel->text() != failed);
    QCOMPARE(m_delegate->statusLabel->text(), failed);
    QCOMPARE(m_delegate->progressLabelText->text(), failed);
    QTRY_COMPARE(m_server.notifications.size(), 1);
    QCOMPARE(m_server.notifications.constFirst().title,
             AppStrings::localized("fax_to").arg(QStringLiteral("+49 30 1234567")));
    QCOMPARE(m_server.notifications.constFirst().body, failed);
    auto* bubble = qobject_cast<PopupBubble*>(m_delegate->popup.data());
    QVERIFY(bubble);
    QCOMPARE(bubble->contentView(), m_delegate->failedNotificationView.data());
    QCOMPARE(bubble->side(), 10);
    screenshot(QStringLiteral("failure-bubble"));

    // The balance is asked again after the failure.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_delegate->faxStatusLabel->text().contains(QStringLiteral("12,50 EUR")), kSendTimeoutMs);
    // Reset before the last check so the 503 rule cannot reach requests made during cleanup; init
    // resets again for the next test.
    m_sim.reset();
    QCOMPARE(quit.count(), 0);
}

// The service cannot be reached at all: the status says the fax failed, the balance line
// that the service is unavailable (once each), and a new fax does not bring the failure back.
void TestAppSend::unreachableServiceSaidWhereTheBalanceStands()
{
    // Port 0 lets the system pick a free local port; closing the server straight away leaves an
    // address that normally refuses connections.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QString nowhere = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Both the XML-RPC and the JSON API hosts point at the closed port, so neither the send nor
    // the balance query can reach a service.
    defaults.setObject(nowhere, QLatin1String(InstallationSettings::kXmlRpcHostKey));
    defaults.setObject(nowhere, QLatin1String(InstallationSettings::kJsonApiHostKey));
    putDocument(barDocument(1));
    m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0301234567")});

    m_delegate->sendFax(nullptr);
    waitForSendEnd();
    const QString failed = TableInBundle::coreLocalizedString("fax_failed");
    const QString unavailable = AppStrings::localized("fax_unavailable");
    // Checks the localized text itself, so a missing translation cannot pass as the key.
    QCOMPARE(unavailable, QStringLiteral("Faxdienst nicht erreichbar"));
    QCOMPARE(m_delegate->statusLabel->text(), failed);
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->faxStatusLabel->text(), unavailable, kSendTimeoutMs);

    // Triggers the action as the menu would; findChild returns null if the action is not found
    // under that name.
    m_delegate->window->findChild<QAction*>(QStringLiteral("actionNewFax"))->trigger();
    QCOMPARE(m_delegate->statusLabel->text(), QString());
    // The reset's balance query is scheduled for the next turn: it starts with the queued call.
    QCoreApplication::sendPostedEvents(m_delegate.get(), QEvent::MetaCall);
    QVERIFY(m_delegate->isLoadingBalance());
    QTRY_VERIFY_WITH_TIMEOUT(!m_delegate->isLoadingBalance(), kSendTimeoutMs);
    QCOMPARE(m_delegate->faxStatusLabel->text(), unavailable);

    // Back to m_sim; an explicit balance load then shows that the unavailable text gives way to
    // the balance.
    m_sim.useForService();
    m_delegate->loadBalance();
    QTRY_VERIFY_WITH_TIMEOUT(
        m_delegate->faxStatusLabel->text().contains(QStringLiteral("12,50 EUR")), kSendTimeoutMs);
}

void TestAppSend::twoRecipientsReportTheirOwnPages()
{
    // Two pages with one bar each, so both stay well above the grey level of 150 checked below.
    putDocument(barDocument(2));
    m_delegate->O_callNumberTextField->setObjectValue(
        {QStringLiteral("030 1111111"), QStringLiteral("030 2222222")});
    // Another rendering replaces "_processedFaxFile.pdf" whenever a report is handed over,
    // as a preview of another document would.
    const QByteArray black = TestDocuments::makePdf({QSizeF(595, 842)});
    // Runs before each report is rendered and writes an all-black one-page rendering over the
    // shared processed file, so a report that read that file would show black pages.
    m_delegate->beforeReport = [&black] {
        VLPDFGenerator::generatePDFWithData(black, VLFaxHelper::pageHeader(), 0, 2);
    };

    m_delegate->sendFax(nullptr);
    waitForSendEnd();

    const QList<Fax*> faxes = allFaxes();
    QCOMPARE(faxes.size(), 2);
    // Each recipient gets its own file name, so the two reports cannot overwrite each other.
    QVERIFY(faxes.at(0)->file() != faxes.at(1)->file());
    for (const Fax* fax : faxes) {
        const QString report = documentsPath(fax->file());
        // The fax's temporary send copy is the reference its report's pages must match.
        const QString copy = VLFaxFileManager::filePathForTemporarySendFaxFile(fax->file());
        const QList<double> copyGreys = pageGreys(copy);
        QCOMPARE(copyGreys.size(), 2);
        // The report's page, then the fax's own two pages.
        const QList<double> sentGreys = pageGreys(report, 1);
        QCOMPARE(sentGreys.size(), 2);
        for (int page = 0; page < 2; ++page) {
            // Within 4 grey levels on a 0 to 255 scale counts as the same page content.
            QVERIFY2(qAbs(sentGreys.at(page) - copyGreys.at(page)) < 4.0,
                     qPrintable(QStringLiteral("%1: page %2 grey %3, copy %4")
                                    .arg(fax->number())
                                    .arg(page)
                                    .arg(sentGreys.at(page))
                                    .arg(copyGreys.at(page))));
            QVERIFY(sentGreys.at(page) > 150); // not the black rendering
        }
    }
}

void TestAppSend::reportFile_data()
{
    // saveSendDocument chooses whether the sent pages follow the report page; reportFolder chooses
    // the folder setting.
    QTest::addColumn<bool>("saveSendDocument");
    QTest::addColumn<bool>("reportFolder");
    QTest::newRow("Documents, report pages only") << false << false;
    QTest::newRow("report folder, with the sent pages") << true << true;
}

void TestAppSend::reportFile()
{
    QFETCH(bool, saveSendDocument);
    QFETCH(bool, reportFolder);
    // QTemporaryDir removes the folder and everything in it when the test ends.
    QTemporaryDir folder;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(saveSendDocument, QStringLiteral("saveSendDocument"));
    if (reportFolder) {
        // The folder is handed over as bookmark data under faxReportSavePathData.
        defaults.setObject(SecurityScopedBookmark::bookmarkDataForFolder(folder.path()),
                           QStringLiteral("faxReportSavePathData"));
    }
    putDocument(barDocument(3));
    m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0301234567")});

    m_delegate->sendFax(nullptr);
    waitForSendEnd();

    const QList<Fax*> faxes = allFaxes();
    QCOMPARE(faxes.size(), 1);
    const QString name = faxes.constFirst()->file();
    // With a report folder the report goes only there, which is why the Documents copy must be
    // absent in that row.
    const QString report = reportFolder ? QDir(folder.path()).filePath(name) : documentsPath(name);
    QCOMPARE(AppDelegate::reportFilePathForFax(faxes.constFirst()), report);
    QVERIFY(QFile::exists(report));
    QCOMPARE(QFile::exists(documentsPath(name)), !reportFolder);
    const QList<QSizeF> sizes = pageSizes(report);
    // One report page, plus the three sent pages when saveSendDocument is on: 1 + 3 = 4.
    QCOMPARE(sizes.size(), saveSendDocument ? 4 : 1);
    for (const QSizeF& size : sizes) {
        // Every page, report and sent alike, must measure 595.2 by 841.8 points within 0.01,
        // although barDocument draws on 595 by 842.
        QVERIFY(qAbs(size.width() - 595.2) < 0.01);
        QVERIFY(qAbs(size.height() - 841.8) < 0.01);
    }
    if (saveSendDocument) {
        // Skips the report page so page i of the report lines up with page i of the send copy.
        const QList<double> greys = pageGreys(report, 1);
        const QList<double> copy =
            pageGreys(VLFaxFileManager::filePathForTemporarySendFaxFile(name));
        QCOMPARE(greys.size(), copy.size());
        for (int page = 0; page < greys.size(); ++page)
            QVERIFY(qAbs(greys.at(page) - copy.at(page)) < 4.0);
    }
}

void TestAppSend::notificationClickOpensNewestReport()
{
    putDocument(barDocument(1));
    m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0301234567")});
    m_delegate->sendFax(nullptr);
    waitForSendEnd();
    QTRY_COMPARE(m_server.notifications.size(), 1);
    // The report is written without building the report window.
    QTRY_VERIFY(m_delegate->reportWriter()->receivedReportCount() >= 1 &&
                !m_delegate->isWritingReports());
    QVERIFY(!m_delegate->reportWindowController()->window());

    // Clicks on another application's notification, and other actions, are not ours.
    QSignalSpy clicks(UserNotificationCenter::defaultUserNotificationCenter(),
                      &UserNotificationCenter::didActivateNotification);
    // Only one notification was sent, so ours + 7 is an id Notify never returned in this test.
    const uint ours = m_server.notifications.constFirst().id;
    Q_EMIT m_server.ActionInvoked(ours + 7, QStringLiteral("default"));
    Q_EMIT m_server.ActionInvoked(ours, QStringLiteral("other"));
    Q_EMIT m_server.ActionInvoked(ours, QStringLiteral("default"));
    // Only the third emission, our id with the default action, may open the window; the spy shows
    // the centre reported exactly one activation.
    QTRY_VERIFY(m_delegate->reportWindowController()->window() &&
                m_delegate->reportWindowController()->window()->isVisible());
    QCOMPARE(clicks.count(), 1);
    const QModelIndexList selected =
        m_delegate->reportWindowController()->tableView()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    // Row 0, the only row since init emptied the store, is the one selected.
    QCOMPARE(selected.constFirst().row(), 0);
    QCOMPARE(m_delegate->reportWindowController()->pdfView()->document()->status(),
             QPdfDocument::Status::Ready);
    screenshot(QStringLiteral("report-window"));
}

void TestAppSend::quitOnSuccessSwitchedOff_data()
{
    QTest::addColumn<QVariant>("value");
    // What the preferences' switch writes, and what the settings file gives back after a
    // restart.
    QTest::newRow("switch off") << QVariant(false);
    // A string false, a string NO and the integer 0 must all read as switched off, like the
    // boolean.
    QTest::newRow("read back from the file") << QVariant(QStringLiteral("false"));
    QTest::newRow("NO") << QVariant(QStringLiteral("NO"));
    QTest::newRow("0") << QVariant(0);
}

void TestAppSend::quitOnSuccessSwitchedOff()
{
    QFETCH(QVariant, value);
    UserDefaults::standardUserDefaults().setObject(value, QStringLiteral("quitOnSuccess"));
    putDocument(barDocument(1));
    m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0301234567")});
    QSignalSpy quit(m_delegate.get(), &AppDelegate::terminationRequestedAfterSuccess);
    // Installed before sendFax so the all-done hook is in place when the send ends.
    const std::shared_ptr<bool> past = pastQuitTime();

    m_delegate->sendFax(nullptr);
    waitForSendEnd();
    const QString sent = TableInBundle::coreLocalizedString("fax_succeeded");
    QTRY_COMPARE(m_server.notifications.size(), 1);
    QCOMPARE(m_server.notifications.constFirst().body, sent);
    auto* bubble = qobject_cast<PopupBubble*>(m_delegate->popup.data());
    QVERIFY(bubble);
    QCOMPARE(bubble->contentView(), m_delegate->sendNotificationView.data());
    QTRY_VERIFY_WITH_TIMEOUT(
        m_delegate->faxStatusLabel->text().contains(QStringLiteral("12,50 EUR")), kSendTimeoutMs);
    // Waiting until the quit time has passed before counting shows that no late request came
    // either.
    QTRY_VERIFY_WITH_TIMEOUT(*past, kSendTimeoutMs);
    QCOMPARE(quit.count(), 0);
}

void TestAppSend::progressNamesRecipientOfCount()
{
    // Each session stays "queued" until the test has seen its recipient named, so no
    // recipient's line can pass unseen however slowly or quickly the send runs.
    holdSessions();
    putDocument(barDocument(1));
    const QStringList recipients{QStringLiteral("030 1111111"), QStringLiteral("030 2222222"),
                                 QStringLiteral("030 3333333")};
    m_delegate->O_callNumberTextField->setObjectValue(
        QVariantList(recipients.cbegin(), recipients.cend()));
    // Sessions listed before this send are skipped when looking for its three.
    const qsizetype known = m_sim.sessions().size();

    m_delegate->sendFax(nullptr);
    for (int recipient = 1; recipient <= 3; ++recipient) {
        // recipient_of takes the 1-based position and the total, for example 2 and 3 for the
        // second number.
        const QString which = AppStrings::localized("recipient_of").arg(recipient).arg(3);
        // Each recipient's document is rendered before its session starts: slow under the
        // sanitizers on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(sessionsFrom(known).size() == recipient, kSendTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(m_delegate->progressLabelText->text().contains(which),
                                  qPrintable(m_delegate->progressLabelText->text()),
                                  kSendTimeoutMs);
        // The session is finished only after its recipient was seen in the label, which lets the
        // next recipient start.
        fixSession(sessionsFrom(known).at(recipient - 1), QStringLiteral("sent"));
    }
    waitForSendEnd();
    QCOMPARE(sessionsFrom(known).size(), 3);
    // At the end the label shows the sent count over the total, here 3 of 3.
    QCOMPARE(m_delegate->progressLabelText->text(),
             AppStrings::localized("fax_sent_count").arg(3).arg(3));
}

// Two sends one after the other, each to one number that goes out and one that is no number:
// each send's summary counts its own recipients only.
void TestAppSend::secondSendCountsItsOwnRecipients()
{
    // A workflow of its own, outside the delegate, so the summary is checked without any window;
    // it is destroyed at the end of the test.
    SendWorkflow workflow;
    QList<SendWorkflow::Summary> summaries;
    connect(&workflow, &SendWorkflow::finished, this,
            [&summaries](const SendWorkflow::Summary& summary) { summaries.append(summary); });
    SendWorkflow::Request request;
    request.document = barDocument(1);
    request.recipients = {QStringLiteral("030 1111111"), QStringLiteral("no/../number")};
    // Expected for both sends: 1 sent of 2; a second send that still counted the first send's
    // recipients would give other numbers.
    const QString count = AppStrings::localized("fax_sent_count").arg(1).arg(2);
    const QString notSent =
        AppStrings::localized("fax_not_sent_to").arg(QStringLiteral("no/../number"));

    // The same request twice; waiting for the summary count to reach the send number fails if a
    // send finishes without its own summary.
    for (int send = 1; send <= 2; ++send) {
        workflow.send(request);
        QTRY_COMPARE_WITH_TIMEOUT(summaries.size(), send, kSendTimeoutMs);
        QVERIFY(!workflow.isSending());
        const SendWorkflow::Summary& summary = summaries.constLast();
        QVERIFY(summary.summarised);
        QCOMPARE(summary.count, count);
        QCOMPARE(summary.notSent, notSent);
    }
}

void TestAppSend::severalRecipientsToldTruly_data()
{
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<bool>("quitOnSuccess");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QStringList>("failed");

    // A recipient that is no phone number fails without reaching the service.
    const QStringList middleFails{QStringLiteral("030 1111111"), QStringLiteral("no/../number"),
                                  QStringLiteral("030 2222222")};
    const QStringList lastFails{QStringLiteral("030 1111111"), QStringLiteral("030 2222222"),
                                QStringLiteral("no/../number")};
    const QStringList allSent{QStringLiteral("030 1111111"), QStringLiteral("030 2222222"),
                              QStringLiteral("030 3333333")};
    // sent counts recipients that went out, failed lists those the summary must name as not
    // reached.
    QTest::newRow("middle one fails") << middleFails << false << 2 << QStringList{"no/../number"};
    QTest::newRow("last one fails") << lastFails << false << 2 << QStringList{"no/../number"};
    QTest::newRow("one fails, quitOnSuccess on")
        << middleFails << true << 2 << QStringList{"no/../number"};
    QTest::newRow("last fails, quitOnSuccess on")
        << lastFails << true << 2 << QStringList{"no/../number"};
    QTest::newRow("all sent") << allSent << false << 3 << QStringList{};
    QTest::newRow("all sent, quitOnSuccess on") << allSent << true << 3 << QStringList{};
}

void TestAppSend::severalRecipientsToldTruly()
{
    QFETCH(QStringList, recipients);
    QFETCH(bool, quitOnSuccess);
    QFETCH(int, sent);
    QFETCH(QStringList, failed);
    if (quitOnSuccess)
        UserDefaults::standardUserDefaults().setObject(true, QStringLiteral("quitOnSuccess"));
    putDocument(barDocument(1));
    m_delegate->O_callNumberTextField->setObjectValue(
        QVariantList(recipients.cbegin(), recipients.cend()));
    QSignalSpy quit(m_delegate.get(), &AppDelegate::terminationRequestedAfterSuccess);
    const std::shared_ptr<bool> past = pastQuitTime();

    m_delegate->sendFax(nullptr);
    // A recipient that is no number is named before sending; the user sends anyway.
    if (auto* sheet =
            m_delegate->window->findChild<QMessageBox*>(QStringLiteral("invalidRecipientsSheet"))) {
        for (QAbstractButton* button : sheet->buttons()) {
            if (button->text() == AppStrings::localized("send_anyway"))
                button->click();
        }
    }
    waitForSendEnd();
    // One notification per recipient, whether sent or failed.
    QTRY_COMPARE(m_server.notifications.size(), int(recipients.size()));

    const QString count = AppStrings::localized("fax_sent_count").arg(sent).arg(recipients.size());
    const QString notSent =
        failed.isEmpty()
            ? QString()
            : AppStrings::localized("fax_not_sent_to").arg(failed.join(QStringLiteral(", ")));
    // For the middle-one-fails row this is the fax_sent_count text for 2 of 3, a space, then
    // fax_not_sent_to naming no/../number.
    const QString summary = notSent.isEmpty() ? count : count + QStringLiteral(" ") + notSent;
    QCOMPARE(m_delegate->statusLabel->text(), summary);
    QCOMPARE(m_delegate->progressLabelText->text(), summary);

    // A quit follows only when quitOnSuccess is on and no recipient failed.
    const bool quits = quitOnSuccess && failed.isEmpty();
    int quitTexts = 0;
    for (const NotificationServer::Notification& note : std::as_const(m_server.notifications))
        quitTexts += note.body == AppStrings::localized("fax_succeeded_quit") ? 1 : 0;
    QCOMPARE(quitTexts, quits ? 1 : 0);
    // On a quit no bubble is shown and the termination request must arrive; the bubble checks are
    // skipped.
    if (quits) {
        QCOMPARE(m_server.notifications.constLast().body,
                 AppStrings::localized("fax_succeeded_quit"));
        QVERIFY(!m_delegate->popup);
        QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, kSendTimeoutMs);
        return;
    }

    // The last bubble is the whole send's.
    auto* bubble = qobject_cast<PopupBubble*>(m_delegate->popup.data());
    QVERIFY(bubble);
    QCOMPARE(bubble->contentView(), failed.isEmpty() ? m_delegate->sendNotificationView.data()
                                                     : m_delegate->failedNotificationView.data());
    // Both notification views carry the failedHeader and failedBody labels; the header holds the
    // count in either case.
    auto* header = bubble->contentView()->findChild<QLabel*>(QStringLiteral("failedHeader"));
    auto* body = bubble->contentView()->findChild<QLabel*>(QStringLiteral("failedBody"));
    QVERIFY(header && body);
    QCOMPARE(header->text(), count);
    // Said once: the body names who did not get the fax, and is gone when all did.
    QCOMPARE(body->text(), notSent);
    QCOMPARE(body->isVisibleTo(bubble->contentView()), !failed.isEmpty());
    screenshot(QStringLiteral("summary-bubble"));
    QTRY_VERIFY_WITH_TIMEOUT(*past, kSendTimeoutMs);
    QCOMPARE(quit.count(), 0);
}

void TestAppSend::connectionFailureToldInWords_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("causeKey");
    QTest::newRow("answer dropped") << "dropAnswer"
                                    << "error_connection";
    QTest::newRow("certificate not trusted") << "untrusted"
                                             << "error_certificate_untrusted";
    QTest::newRow("refused") << "refused"
                             << "error_connection_refused";
}

void TestAppSend::connectionFailureToldInWords()
{
    QFETCH(QString, setup);
    QFETCH(QString, causeKey);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Three ways to fail the connection: the SessionInitiate answer is dropped, the CA certificate
    // setting is removed, or the XML-RPC host points at a closed local port.
    if (setup == QLatin1String("dropAnswer")) {
        QVERIFY(m_sim.control(
            QString(), {{QStringLiteral("method"), QStringLiteral("rondexa.SessionInitiate")},
                        {QStringLiteral("dropAnswer"), true}}));
    } else if (setup == QLatin1String("untrusted")) {
        defaults.removeObjectForKey(QLatin1String(InstallationSettings::kCaCertificateKey));
    } else {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        defaults.setObject(QStringLiteral("127.0.0.1:%1").arg(port),
                           QLatin1String(InstallationSettings::kXmlRpcHostKey));
    }
    putDocument(barDocument(1));
    m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0301234567")});

    m_delegate->sendFax(nullptr);
    waitForSendEnd();
    // Reset before the checks, so even a failing check leaves the service pointed at m_sim for
    // cleanup.
    m_sim.useForService(); // the balance reload and the next test reach the stand-in again

    const QString cause = TableInBundle::coreLocalizedString(causeKey.toLatin1().constData());
    // A key returned unchanged would mean no translation, and the contains checks below would
    // prove nothing.
    QVERIFY(!cause.isEmpty() && cause != causeKey);
    auto* bubble = qobject_cast<PopupBubble*>(m_delegate->popup.data());
    QVERIFY(bubble);
    QCOMPARE(bubble->contentView(), m_delegate->failedNotificationView.data());
    auto* body = bubble->contentView()->findChild<QLabel*>(QStringLiteral("failedBody"));
    QVERIFY(body);
    QVERIFY2(body->text().contains(cause), qPrintable(body->text()));
    QCOMPARE(m_delegate->reports.size(), 1);
    // The report is HTML, so the cause is looked for in its escaped form.
    QVERIFY2(m_delegate->reports.constFirst().contains(cause.toHtmlEscaped()),
             qPrintable(m_delegate->reports.constFirst()));
    // Neither the bubble nor the report may show the username or password that init stored.
    for (const QString& shown : {body->text(), m_delegate->reports.constFirst()}) {
        QVERIFY(!shown.contains(FaxServiceSim::password()));
        QVERIFY(!shown.contains(FaxServiceSim::username()));
    }
    screenshot(QStringLiteral("connection-failure-bubble"));
}

// The disk fills up while the report is made: the fax went out, but the user is told that
// its report was not saved rather than left with "Fax sent".
void TestAppSend::reportThatCannotBeSavedIsTold()
{
    std::unique_ptr<FullDisk> fullDisk;
    // The FullDisk object is made inside the hook, just before the report is rendered, and stays
    // active until the test returns and the unique_ptr destroys it.
    m_delegate->beforeReport = [&fullDisk] { fullDisk = std::make_unique<FullDisk>(); };
    putDocument(barDocument(1));
    // A number of its own: no earlier test's report of the same second stands in its place.
    m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0307654321")});

    m_delegate->sendFax(nullptr);
    waitForSendEnd();
    const QString notSaved = AppStrings::localized("report_not_saved");
    QVERIFY(!notSaved.isEmpty() && notSaved != QLatin1String("report_not_saved"));
    QVERIFY(fullDisk && fullDisk->isActive());
    // QTRY because the unsaved report may be told after the send has already ended.
    QTRY_COMPARE(m_delegate->statusLabel->text(), notSaved);
    QCOMPARE(m_delegate->progressLabelText->text(), notSaved);
    auto* bubble = qobject_cast<PopupBubble*>(m_delegate->popup.data());
    QVERIFY(bubble);
    QCOMPARE(bubble->contentView(), m_delegate->failedNotificationView.data());
}

void TestAppSend::repeatedSendPressesSendOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("ten clicks on the Send button") << "button";
    QTest::newRow("ten clicks on the toolbar's Send") << "toolbar";
    QTest::newRow("Ctrl+Return held down") << "held shortcut";
    QTest::newRow("Return held on the Send button") << "held return";
}

// However often and however fast the user asks, one send of the document runs at a time.
void TestAppSend::repeatedSendPressesSendOnce()
{
    QFETCH(QString, how);
    // The session is held until every press is done.
    holdSessions();
    putDocument(barDocument(1));
    m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0301234567")});
    // Updates the enabled state of the send controls now that a document and a number are set.
    m_delegate->validateUserInterfaceItems();
    QWidget* window = m_delegate->window;
    // An active window is needed for the shortcut and the focused button to take the key events.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(m_delegate->sendBtn->isEnabled());

    if (how == QLatin1String("button") || how == QLatin1String("toolbar")) {
        QWidget* target = how == QLatin1String("button")
                              ? static_cast<QWidget*>(m_delegate->sendBtn)
                              : m_delegate->toolbar->widgetForAction(
                                    window->findChild<QAction*>(QStringLiteral("toolbarItemSend")));
        QVERIFY(target);
        // Events are processed after each click, so every click is handled while the first send
        // runs.
        for (int click = 0; click < 10; ++click) {
            QTest::mouseClick(target, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
    } else if (how == QLatin1String("held shortcut")) {
        // Ctrl+Return goes to the focused widget, or the window when nothing has focus.
        QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
        // One press, twelve autorepeat presses with the repeat flag set, and one release, as a
        // held key produces.
        QTest::simulateEvent(focus, true, Qt::Key_Return, Qt::ControlModifier, QString(), false);
        for (int repeat = 0; repeat < 12; ++repeat) {
            QTest::simulateEvent(focus, true, Qt::Key_Return, Qt::ControlModifier, QString(), true);
            QCoreApplication::processEvents();
        }
        QTest::simulateEvent(focus, false, Qt::Key_Return, Qt::ControlModifier, QString(), false);
    } else {
        // Return on a button with keyboard focus activates it.
        m_delegate->sendBtn->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(m_delegate->sendBtn->hasFocus());
        QTest::simulateEvent(m_delegate->sendBtn, true, Qt::Key_Return, Qt::NoModifier,
                             QStringLiteral("\r"), false);
        for (int repeat = 0; repeat < 12; ++repeat) {
            QTest::simulateEvent(m_delegate->sendBtn, true, Qt::Key_Return, Qt::NoModifier,
                                 QStringLiteral("\r"), true);
            QCoreApplication::processEvents();
        }
        QTest::simulateEvent(m_delegate->sendBtn, false, Qt::Key_Return, Qt::NoModifier,
                             QStringLiteral("\r"), false);
    }
    QVERIFY(m_delegate->isSending());
    // Read before the release while the session is still held, because the controls come back once
    // the send ends.
    const bool offWhileSending =
        !m_delegate->sendBtn->isEnabled() && !m_delegate->sendFaxMenuItem->isEnabled() &&
        !window->findChild<QAction*>(QStringLiteral("toolbarItemSend"))->isEnabled();
    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 0}}));
    waitForSendEnd();

    // Ten clicks or fourteen key events must still make a single SessionInitiate and a single Fax.
    QCOMPARE(sessionStarts(), 1);
    QCOMPARE(allFaxes().size(), 1);
    // Every way to send is off while the send runs.
    QVERIFY(offWhileSending);
    // Once it is done, Send works again.
    QVERIFY(m_delegate->sendBtn->isEnabled());
    QVERIFY(m_delegate->sendFaxMenuItem->isEnabled());
}

void TestAppSend::quitWhileSendingAsks_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancel: the send goes on") << "Cancel";
    QTest::newRow("quit anyway") << "Quit anyway";
}

// Quit during a send would leave its outcome untold: the window asks first.
void TestAppSend::quitWhileSendingAsks()
{
    QFETCH(QString, answer);
    putDocument(barDocument(1));
    m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0301234567")});
    holdSessions();
    // Released however the test ends, so that the send can end.
    const auto release = qScopeGuard([this] {
        m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 0}});
    });
    const qsizetype known = m_sim.sessions().size();
    // Counts actual quits; it must stay 0 until the user chooses to quit.
    QSignalSpy terminating(m_delegate.get(), &AppDelegate::willTerminate);

    m_delegate->sendFax(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(sessionsFrom(known).size() == 1, kSendTimeoutMs);
    auto* quit = m_delegate->window->findChild<QAction*>(QStringLiteral("actionQuit"));
    QVERIFY(quit);
    // Ctrl+Q is the shortcut the user would press.
    QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->trigger();
    auto* sheet =
        m_delegate->window->findChild<QMessageBox*>(QStringLiteral("quitWhileSendingSheet"));
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->text(), AppStrings::localized("quit_while_sending"));
    QCOMPARE(terminating.count(), 0);
    // A second Quit brings the same question forward.
    quit->trigger();
    QCOMPARE(m_delegate->window->findChildren<QMessageBox*>(QStringLiteral("quitWhileSendingSheet"))
                 .size(),
             1);

    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : sheet->buttons()) {
        // answer is itself the string key, Cancel or Quit anyway, looked up through
        // AppStrings::localized.
        if (button->text() == AppStrings::localized(answer.toUtf8().constData()))
            chosen = button;
    }
    QVERIFY(chosen);
    chosen->click();
    const bool quits = answer == QLatin1String("Quit anyway");
    QCOMPARE(terminating.count(), quits ? 1 : 0);
    // In both rows the send is still running right after the click.
    QVERIFY(m_delegate->isSending());

    // Released here so the send can end; the scope guard repeats this on the way out.
    QVERIFY(m_sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 0}}));
    waitForSendEnd();
    if (!quits) {
        // Once nothing is being sent, Quit quits without a question.
        quit->trigger();
        QCOMPARE(terminating.count(), 1);
        QTRY_VERIFY(
            m_delegate->window->findChildren<QMessageBox*>(QStringLiteral("quitWhileSendingSheet"))
                .isEmpty());
    }
}

void TestAppSend::transmissionFinishedAfterRestartIsTold_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("reason");
    // A sent session must leave reason 0 in the store, a failed one reason 200.
    QTest::newRow("sent") << "sent"
                          << "0";
    QTest::newRow("failed") << "failed"
                            << "200";
}

// A run that quit (or was killed) during a send leaves the transmission open; the next start
// follows it to its end and tells it as it tells any outcome.
void TestAppSend::transmissionFinishedAfterRestartIsTold()
{
    QFETCH(QString, status);
    QFETCH(QString, reason);
    // A different session id per row, so the two rows never share a session in m_sim.
    const QString sessionID = QStringLiteral("sim-left-by-a-quit-") + status;
    // The session is given an open status before the store points at it.
    fixSession(sessionID, QStringLiteral("sending"));
    // A fixed past begin, so the finish date set by polling must be later.
    const QDateTime begin(QDate(2024, 3, 5), QTime(10, 0, 0));
    Fax* fax = context()->insertNewObject<Fax>();
    fax->setNumber(QStringLiteral("+49301234567"));
    fax->setDate(begin);
    fax->setPages(1);
    // The report is looked for at documentsPath of this name.
    fax->setFile(QStringLiteral("2024-03-05_10-00-00-+49301234567.pdf"));
    auto* connection = context()->insertNewObject<Connection>();
    connection->setFax(fax);
    connection->setSessionID(sessionID);
    connection->setBeginDate(begin);
    connection->setPageRange(QStringLiteral("1"));
    QVERIFY(context()->save());
    // Writes one bar page as this fax's temporary send copy.
    QVERIFY(VLFaxFileManager::writeFileAtomically(
        VLFaxFileManager::filePathForTemporarySendFaxFile(fax->file()), barDocument(1)));

    // Set to 1 for this test only; the guard removes it on every exit so other tests use the
    // default.
    UserDefaults::standardUserDefaults().setObject(1, QStringLiteral("sessionPollInterval"));
    const auto resetInterval = qScopeGuard([] {
        UserDefaults::standardUserDefaults().removeObjectForKey(
            QStringLiteral("sessionPollInterval"));
    });
    // The queue is started only after the open Connection has been saved.
    m_delegate->startSessionStateQueue();
    auto* poller = m_delegate->findChild<CVFaxSessionStateQueue*>();
    QVERIFY(poller);
    // Fax* must be a registered metatype for the spy to record transmissionClosed's arguments.
    qRegisterMetaType<Fax*>();
    QSignalSpy closed(poller, &CVFaxSessionStateQueue::transmissionClosed);
    // The status changes only now, after the spy is connected, so the close cannot be missed.
    fixSession(sessionID, status);
    QVERIFY(closed.wait(kSendTimeoutMs));

    QCOMPARE(connection->reason(), reason);
    // The history's end, in the store.
    QVERIFY(connection->finishDate().isValid());
    QVERIFY(connection->finishDate() > begin);
    // The store may be saved after the signal, so this waits until no changes are pending.
    QTRY_VERIFY(!context()->hasChanges());
    // The report, with its end time, written once.
    QCOMPARE(m_delegate->reports.size(), 1);
    // The report must contain the finish time in local time, formatted HH:mm:ss with the C locale.
    QVERIFY(m_delegate->reports.constFirst().contains(
        QLocale::c().toString(connection->finishDate().toLocalTime(), QStringLiteral("HH:mm:ss"))));
    QTRY_VERIFY(!m_delegate->isWritingReports());
    QVERIFY(!fax->reportPending());
    QVERIFY(QFile::exists(documentsPath(fax->file())));
    // The notification and the bubble, as for a send's outcome.
    const bool sent = reason == QLatin1String("0");
    QTRY_COMPARE(m_server.notifications.size(), 1);
    // The title shows the stored number as it is, unlike a live send's spaced +49 30 1234567.
    QCOMPARE(m_server.notifications.constFirst().title,
             AppStrings::localized("fax_to").arg(QStringLiteral("+49301234567")));
    QCOMPARE(m_server.notifications.constFirst().body,
             TableInBundle::coreLocalizedString(sent ? "fax_succeeded" : "fax_failed"));
    auto* bubble = qobject_cast<PopupBubble*>(m_delegate->popup.data());
    QVERIFY(bubble);
    QCOMPARE(bubble->contentView(), sent ? m_delegate->sendNotificationView.data()
                                         : m_delegate->failedNotificationView.data());
}

void TestAppSend::sentInTheOrderShown_data()
{
    QTest::addColumn<bool>("objectStreams");
    QTest::newRow("plain objects") << false;
    QTest::newRow("object streams") << true;
}

// A page dragged in the thumbnails and the send pressed at once, before the move's work is
// taken up: the fax goes out in the new order, the one the window shows.
void TestAppSend::sentInTheOrderShown()
{
    QFETCH(bool, objectStreams);
    QByteArray pdf = stripedDocument(4);
    if (objectStreams) {
        // After the qpdf rewrite, /ObjStm in the bytes shows object streams were made; an empty
        // result fails the same check.
        pdf = withObjectStreams(pdf);
        QVERIFY(pdf.contains("/ObjStm"));
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("striped.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // write returns the number of bytes written, which must equal the whole document.
        QCOMPARE(file.write(pdf), pdf.size());
    }
    // Opens the file as the application opens a document, then waits until the preview is
    // rendered, four thumbnails exist and they match the working document.
    m_delegate->applicationOpenFile(path);
    TWPDFCollectionView* view = m_delegate->collectionView;
    QTRY_VERIFY_WITH_TIMEOUT(!m_delegate->isRenderingPreview() && view->items()->rowCount() == 4 &&
                                 m_delegate->shownPagesMatchWorkingDocument(),
                             kSendTimeoutMs);
    const QList<double> shown = pageGreys(VLFaxFileManager::filePathForOriginale());
    QCOMPARE(shown.size(), 4);
    // Page i has i + 1 bars, so each page must be more than 4 grey levels darker than the one
    // before.
    for (int page = 1; page < 4; ++page)
        QVERIFY(shown.at(page) < shown.at(page - 1) - 4.0); // each page darker than the last
    m_delegate->O_callNumberTextField->setObjectValue({QStringLiteral("0301234567")});
    QWidget* window = m_delegate->window;
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // Page 4 dragged in front of page 1, then Ctrl+Return with no event taken up between.
    const TWPDFIndexSet dragged{3};
    QVERIFY(view->collectionViewCanDragItemsAtIndexes(dragged, nullptr));
    QMimeData data;
    view->collectionViewWriteItemsAtIndexes(dragged, &data);
    quint64 toIndex = 0;
    TWPDFDropOperation operation = TWPDFDropOperation::Before;
    QCOMPARE(view->collectionViewValidateDrop(nullptr, toIndex, operation), Qt::MoveAction);
    QVERIFY(view->collectionViewAcceptDrop(&data, toIndex, operation));
    QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
    // The key click follows the drop with no event processing in between, so the send is asked for
    // before the move's work is done.
    QTest::keyClick(focus, Qt::Key_Return, Qt::ControlModifier);
    waitForSendEnd();

    // Expected greys after the move: page 4, then pages 1, 2 and 3.
    const QList<double> order{shown.at(3), shown.at(0), shown.at(1), shown.at(2)};
    // The thumbnails show the new order...
    QTRY_VERIFY_WITH_TIMEOUT(!view->isMovingPages() && !m_delegate->isRenderingPreview(),
                             kSendTimeoutMs);
    const QList<double> working = pageGreys(VLFaxFileManager::filePathForOriginale());
    QCOMPARE(working.size(), 4);
    // ...and the stand-in received it.
    QTemporaryFile received;
    QVERIFY(received.open());
    // Writes the last received document to a file Poppler can open; an empty document makes the
    // size check fail.
    received.write(lastReceivedDocument(m_sim));
    received.close();
    const QList<double> sent = pageGreys(received.fileName());
    QCOMPARE(sent.size(), 4);
    for (int page = 0; page < 4; ++page) {
        QVERIFY2(qAbs(working.at(page) - order.at(page)) < 4.0,
                 qPrintable(QStringLiteral("working page %1").arg(page)));
        // The fax's pages carry a header line: compared with each other, not with the shown.
        if (page > 0)
            QVERIFY2((sent.at(page) < sent.at(page - 1)) == (order.at(page) < order.at(page - 1)),
                     qPrintable(QStringLiteral("sent page %1: %2 after %3")
                                    .arg(page)
                                    .arg(sent.at(page))
                                    .arg(sent.at(page - 1))));
    }
}

// Creates the application object and runs the test slots; the windows, screens and bus connection
// used above need that application.
QTEST_MAIN(TestAppSend)
#include "tst_app_send.moc"
