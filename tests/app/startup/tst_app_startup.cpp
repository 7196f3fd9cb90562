/*
 * Qt Test cases for the application delegate's popup bubble, toolbar, balance line, start-up,
 * hand-over of documents and numbers, recovery after a killed run, and quitting. Most cases use a
 * fresh AppDelegate from makeDelegate, together with a simulated fax service, an in-memory
 * keychain and fake print-queue clients. init clears stored settings, the keychain and the locale
 * before each case, and cleanup destroys the delegate. Only the shared store outlives a case, so
 * startAfterKillRecoversFiles deletes its records at its end. The usual order is configureAccount
 * when an account is needed, makeDelegate, applicationDidFinishLaunching, then QTRY waits for the
 * work start-up queues. MessageBoxAnswerer answers boxes that a call runs modally, because its
 * timer keeps firing inside their event loops.
 */
#include "app/base/AppStrings.h"
#include "app/delegate/AppDelegate.h"
#include "app/roles/PrintDeliveries.h"
#include "app/roles/RecipientField.h"
#include "app/roles/ReportFileWriter.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/PopupBubble.h"
#include "app/views/TokenSearchField.h"
#include "app/windows/MWPreferencesController.h"
#include "app/windows/VPNHelpController.h"
#include "app/workflow/RealHomeDirectory.h"
#include "app/workflow/TWPDFServices.h"
#include "core/files/OBApplicationHelper.h"
#include "core/files/VLFaxFileManager.h"
#include "core/service/CVHttpsPost.h"
#include "core/service/CVRestConnection.h"
#include "core/service/CVURLSession.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "core/store/VLManagedObjectContext.h"
#include "platform/LocalizedStrings.h"
#include "platform/NativeFileName.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/instance/SingleInstance.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/scripting/ScriptingService.h"
#include "support/FakeCupsClients.h"
#include "support/FaxServiceSim.h"
#include "support/TestDocuments.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPdfDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString keyText(const char* key)
{
    // Looks the key up through AppStrings, so each expected text follows the locale that init or
    // the case itself has set.
    return AppStrings::localized(key);
}

QList<PopupBubble*> visibleBubbles()
{
    QList<PopupBubble*> bubbles;
    // Only top-level widgets are scanned, and only shown ones count, so a bubble that is hidden
    // but still alive is not included.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* bubble = qobject_cast<PopupBubble*>(widget); bubble && bubble->isVisible())
            bubbles.append(bubble);
    }
    return bubbles;
}

// Answers the application-modal message boxes that appear while it lives: the button whose
// text is `answer` when the box has one, else the box's default (its first) button. Records
// every box's text.
class MessageBoxAnswerer : public QObject
{
public:
    // Timing starts at construction, so make the answerer before the call that blocks on a box.
    explicit MessageBoxAnswerer(QString answer) : m_answer(std::move(answer))
    {
        // Polls every 20 ms. The timer also fires inside a modal box's own event loop, and that is
        // what lets it answer a box that a blocking call opened.
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { answerOpenBox(); });
        m_timer.start();
    }
    // Text of each box answered, in the order the boxes appeared; cases count these to tell which
    // boxes a call raised.
    QStringList texts;

private:
    void answerOpenBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Remembering the last answered box stops a box that is still on screen after its click
        // from being recorded and clicked twice. As a QPointer it becomes null once that box is
        // deleted, so a new box at the same address is still answered.
        if (!box || box == m_lastBox)
            return;
        m_lastBox = box;
        texts << box->text();
        QAbstractButton* chosen = nullptr;
        // The loop does not stop at the first match, so among several buttons with the same text
        // the last one is clicked.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == m_answer)
                chosen = button;
        }
        // With no matching text, for example an empty answer, the first button in the box's list
        // is clicked; a box without buttons is only recorded.
        if (!chosen && !box->buttons().isEmpty())
            chosen = box->buttons().constFirst();
        if (chosen)
            chosen->click();
    }

    QString m_answer;
    QTimer m_timer;
    QPointer<QMessageBox> m_lastBox;
};

} // namespace

// Test object run by QTEST_MAIN: each private slot is a case, and each slot ending in _data
// supplies the rows of the case with the same name.
class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void bubbleGeometry_data();
    void bubbleGeometry();
    void bubbleFollowsContentSize();
    void bubbleLook();
    void statusHelpText_data();
    void statusHelpText();
    void statusHelpTwiceLeavesOneBubble();
    void bubbleReplacesTheLastOne_data();
    void bubbleReplacesTheLastOne();
    void bubbleHiddenWhenItLosesKey();
    void closingMainWindowClosesBubble();

    void progressMode_data();
    void progressMode();
    void progressLabel();
    void menuValidation_data();
    void menuValidation();
    void balanceLine_data();
    void balanceLine();
    void balanceAfterDelegateGone();
    void errorWithMessage();
    void toolbarLabelsAtStart_data();
    void toolbarLabelsAtStart();
    void toolbarLabelsToggle();
    void germanTexts();

    void firstStart_data();
    void firstStart();
    void startWithConfiguredAccount();
    void documentHandedOverDuringStartUp();
    void burstOfNumbersAsksBalanceOnce();
    void activateSettingsBindsOnce();
    void startAfterKillRecoversFiles();
    void handOversBeforeStartUpAreKept_data();
    void handOversBeforeStartUpAreKept();
    void printedJobsDeliveredMeanwhileAreTakenAtStart();
    void printedDocumentOutlastsFirstSetUp();
    void fileNameNotUtf8_data();
    void fileNameNotUtf8();

    void quitWithoutChanges();
    void quitAfterFailedSave_data();
    void quitAfterFailedSave();
    void failedSaveActionKeepsChanges();

private:
    AppDelegate* makeDelegate();
    void configureAccount();
    // Leaves a change in the store's context that cannot be saved.
    void breakStoreWithUnsavedChange();

    // Installed into KeychainAccess in initTestCase, so cases can fill it, empty it or make it
    // fail in the very store the application reads its password from.
    std::shared_ptr<InMemoryKeychain> m_keychain;
    // Owned here so that a case can destroy the delegate at a chosen moment, as
    // balanceAfterDelegateGone does, and so that reassignment in makeDelegate destroys the
    // previous delegate.
    std::unique_ptr<AppDelegate> m_delegate;
};

void TestStartup::initTestCase()
{
    // The print workflow goes into this test's own home folder.
    RealHomeDirectoryDetail::setOverrideForTesting(QDir::homePath());
    // Installed once for the whole run; init only clears it between cases.
    m_keychain = std::make_shared<InMemoryKeychain>();
    KeychainAccess::setStore(m_keychain);
}

void TestStartup::init()
{
    // A temporary QSettings for the application's organization and name is cleared, removing what
    // an earlier case stored, such as the username or showExtendedToolbar.
    QSettings(QStringLiteral("calnivo"), QStringLiteral("Ormelind")).clear();
    m_keychain->clear();
    // firstStart can leave the keychain failing, so each case starts with a working one.
    m_keychain->setFailing(false);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Reset after the locale change so that translations are looked up again for English.
    LocalizedStrings::reset();
}

void TestStartup::cleanup()
{
    // The delegate goes first, while the locale it was made with still holds; then the locale
    // returns to the default that a German case may have changed.
    m_delegate.reset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LocalizedStrings::reset();
}

AppDelegate* TestStartup::makeDelegate()
{
    // Assigning destroys any delegate this case made before, which startAfterKillRecoversFiles
    // relies on for its second start.
    m_delegate = std::make_unique<AppDelegate>();
    // Shown at once because several cases map widget positions to the screen or wait for the
    // window to be exposed.
    m_delegate->window->show();
    return m_delegate.get();
}

void TestStartup::configureAccount()
{
    // Stores the simulator's username and password where the application reads them, which makes
    // isAppConfigured true for the next delegate.
    UserDefaults::standardUserDefaults().setObject(FaxServiceSim::username(),
                                                   QStringLiteral("username"));
    QVERIFY(m_keychain->storePassword(FaxServiceSim::password(),
                                      QLatin1String(KeychainAccess::kPasswordAccount),
                                      QLatin1String(KeychainAccess::kFaxService)));
}

// ---------------------------------------------------------------------------------------------
// Popup bubble

void TestStartup::bubbleGeometry_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<qreal>("expectedArrowX"); // from the bubble's left edge; -1: the centre

    // Worked numbers: the content is 100 wide with a margin of 2, so the frame is 104 wide. Side 1
    // puts the arrow at 104 / 2 = 52, side 10 puts it 104 - 18 = 86 from the left so the body
    // extends left of the point, and side 11 puts it at 18 so the body extends right.
    QTest::newRow("side 1 centres") << 1 << true << -1.0;
    QTest::newRow("side 10 extends left") << 10 << true << 100.0 + 4.0 - 18.0;
    QTest::newRow("side 11 extends right") << 11 << true << 18.0;
    // Without a parent, the point is taken as a screen position instead of a position in the
    // parent's coordinates.
    QTest::newRow("no parent: screen point") << 11 << false << 18.0;
}

void TestStartup::bubbleGeometry()
{
    QFETCH(int, side);
    QFETCH(bool, withParent);
    QFETCH(qreal, expectedArrowX);

    QWidget parent;
    parent.setGeometry(200, 150, 600, 400);
    parent.show();
    // The parent must be exposed before mapToGlobal gives the real screen position used for the
    // anchor.
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    auto* content = new QWidget;
    content->setFixedSize(100, 40);
    const QPointF point(300, 120);
    PopupBubble bubble(content, point, withParent ? &parent : nullptr, side, 5.0);
    bubble.makeKeyAndOrderFront();
    QVERIFY(QTest::qWaitForWindowExposed(&bubble));

    const QRectF frame = bubble.bubbleFrame();
    // Width is the content plus 2 on each side; height adds the same margins plus 16 for the arrow
    // band on top, giving 104 by 60.
    QCOMPARE(frame.size(), QSizeF(100 + 2 * 2, 40 + 2 * 2 + 16));
    QCOMPARE(content->size(), QSize(100, 40)); // the view keeps its size ...
    // ... and sits at the margin below the arrow.
    QCOMPARE(QPointF(content->mapToGlobal(QPoint(0, 0))), frame.topLeft() + QPointF(2, 2 + 16));

    // With a parent, the point is in parent coordinates and is shifted by the parent's global
    // origin; the arrow tip then lies the distance of 5 below that anchor.
    const QPointF anchor = withParent ? QPointF(parent.mapToGlobal(QPoint(0, 0))) + point : point;
    QCOMPARE(bubble.arrowTip(), anchor + QPointF(0, 5.0));
    // A negative expected value stands for the frame's centre, computed from the width measured
    // here.
    const qreal arrowX = expectedArrowX < 0 ? frame.width() / 2 : expectedArrowX;
    QCOMPARE(bubble.arrowTip().x() - frame.left(), arrowX);
}

void TestStartup::bubbleFollowsContentSize()
{
    QWidget parent;
    parent.resize(500, 300);
    parent.show();
    auto* content = new QWidget;
    content->setFixedSize(80, 30);
    PopupBubble bubble(content, QPointF(250, 100), &parent, 10, 5.0);
    bubble.makeKeyAndOrderFront();
    const QPointF tip = bubble.arrowTip();

    // Growing the content must grow the bubble to 160 + 4 = 164 wide and 70 + 4 + 16 = 90 tall;
    // the relayout may be deferred, hence QTRY.
    content->setFixedSize(160, 70);
    QTRY_COMPARE(bubble.bubbleFrame().size(), QSizeF(164, 70 + 4 + 16));
    // For side 10 the body grows away from the point, and the tip stays where it was.
    QCOMPARE(bubble.arrowTip(), tip); // still pointing at the same spot
}

void TestStartup::bubbleLook()
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    auto* content = new QWidget; // draws nothing: the bubble's fill shows through
    content->setFixedSize(120, 60);
    PopupBubble bubble(content, QPointF(200, 50), &parent, 1, 5.0);
    bubble.makeKeyAndOrderFront();

    // The grab is saved beside the test binaries for inspection by eye; the checks below read
    // pixels from the same image.
    const QImage image = bubble.grab().toImage();
    QDir().mkpath(QStringLiteral(ORMELIND_TEST_BINARY_DIR "/screenshots"));
    image.save(QStringLiteral(ORMELIND_TEST_BINARY_DIR "/screenshots/popup-bubble.png"));

    // The frame is in screen coordinates, so subtracting the bubble's position gives the outline
    // in image coordinates.
    const QRectF outline = bubble.bubbleFrame().translated(-bubble.pos());
    // Vertical middle of the body below the 16-point arrow band, away from both the arrow and the
    // rounded corners.
    const int middleY = int(outline.top() + 16 + (outline.height() - 16) / 2);

    // Fill: white 0.1 at alpha 0.75.
    const QColor fill = image.pixelColor(int(outline.center().x()), middleY);
    // 0.75 of 255 is about 191, and 0.1 of 255 is about 26 for red and green; the small tolerances
    // allow for blending.
    QVERIFY2(qAbs(fill.alpha() - 191) <= 2, qPrintable(fill.name(QColor::HexArgb)));
    QVERIFY2(qAbs(fill.red() - 26) <= 3 && qAbs(fill.green() - 26) <= 3,
             qPrintable(fill.name(QColor::HexArgb)));
    // A 2-point white border inside the outline.
    for (int inset : {0, 1}) {
        const QColor border = image.pixelColor(int(outline.left()) + inset, middleY);
        QCOMPARE(border.alpha(), 255);
        QVERIFY2(border.red() > 240 && border.blue() > 240, qPrintable(border.name()));
    }
    // Column 3 lies past the two border columns and must already show the dark fill.
    const QColor inside = image.pixelColor(int(outline.left()) + 3, middleY);
    QVERIFY2(inside.red() < 60, qPrintable(inside.name()));
    // Outside the outline only the shadow may show; above the body beside the arrow nothing
    // opaque.
    QVERIFY(image.pixelColor(0, 0).alpha() < 40);
    QVERIFY(image.pixelColor(int(outline.left()) + 4, int(outline.top()) + 4).alpha() < 100);
    // The arrow's tip region is drawn.
    QVERIFY(image.pixelColor(int(outline.center().x()), int(outline.top()) + 4).alpha() > 200);
}

void TestStartup::statusHelpText_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("key");

    // The key is the tag in upper-case hexadecimal with a 0X prefix: 31 gives 0X1F, 255 gives 0XFF
    // and 0 gives 0X0.
    QTest::newRow("tag 31") << 31 << "0X1F";
    QTest::newRow("tag 0") << 0 << "0X0";
    QTest::newRow("tag 255") << 255 << "0XFF";
}

void TestStartup::statusHelpText()
{
    QFETCH(int, tag);
    QFETCH(QString, key);

    AppDelegate* delegate = makeDelegate();
    // The button is a child of the main window at (40, 60) and measures 20 by 10, so its centre is
    // at (50, 65).
    QWidget button(delegate->window);
    button.setGeometry(40, 60, 20, 10);
    // showStatusHelp reads the help key from this dynamic tag property.
    button.setProperty("tag", tag);
    delegate->showStatusHelp(&button);

    // popup holds the bubble the delegate showed most recently.
    auto* bubble = qobject_cast<PopupBubble*>(delegate->popup.data());
    QVERIFY(bubble);
    QVERIFY(bubble->isVisible());
    QCOMPARE(bubble->side(), 1);
    QCOMPARE(bubble->distance(), 5.0);
    auto* label = bubble->findChild<QLabel*>(QStringLiteral("textLabel"));
    QVERIFY(label);
    // A key without a text shows the key itself.
    QCOMPARE(label->text(), AppStrings::localized(key) + QStringLiteral("\n\n") +
                                AppStrings::localized(key + QStringLiteral("_detail")));
    // For tag 31 neither key has a translation, so the label shows the key, a blank line, and then
    // the key with _detail appended.
    if (tag == 31)
        QCOMPARE(label->text(), QStringLiteral("0X1F\n\n0X1F_detail"));
    // The arrow points 5 points below the centre of the button, in the status window.
    const QPointF centre =
        QPointF(delegate->statusWindow->mapToGlobal(QPoint(0, 0))) + QPointF(50, 65);
    // The expected tip is the button centre taken against the status window's origin, plus the
    // 5-point distance.
    QCOMPARE(bubble->arrowTip(), centre + QPointF(0, 5));
}

void TestStartup::statusHelpTwiceLeavesOneBubble()
{
    AppDelegate* delegate = makeDelegate();
    delegate->showStatusHelp(delegate->statusHelp);
    // A guarded pointer, so that the final check sees the first bubble's deletion.
    QPointer<QWidget> first = delegate->popup;
    delegate->showStatusHelp(delegate->statusHelp);
    QVERIFY(delegate->popup != first);
    QCOMPARE(visibleBubbles().size(), 1);
    // Deletion of the replaced bubble is deferred, hence QTRY.
    QTRY_VERIFY(first.isNull()); // released
}

void TestStartup::bubbleReplacesTheLastOne_data()
{
    QTest::addColumn<QString>("first"); // "status help", "new-fax help"
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("firstHidden"); // the first lost the keyboard before the second came
    // Each pairing runs twice: once with the first bubble still visible, and once after a click
    // has hidden it.
    for (const bool hidden : {false, true}) {
        const char* suffix = hidden ? ", first hidden" : "";
        QTest::addRow("new-fax help over status help%s", suffix)
            << QStringLiteral("status help") << QStringLiteral("new-fax help") << hidden;
        QTest::addRow("status help over new-fax help%s", suffix)
            << QStringLiteral("new-fax help") << QStringLiteral("status help") << hidden;
        QTest::addRow("new-fax help over new-fax help%s", suffix)
            << QStringLiteral("new-fax help") << QStringLiteral("new-fax help") << hidden;
    }
}

// Whatever bubble comes, the one shown before goes: one bubble at most, the old one released.
void TestStartup::bubbleReplacesTheLastOne()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, firstHidden);
    AppDelegate* delegate = makeDelegate();
    QVERIFY(QTest::qWaitForWindowExposed(delegate->window));
    auto* newFax = delegate->window->findChild<QAction*>(QStringLiteral("actionNewFax"));
    QVERIFY(newFax);
    // Maps a kind name to the call that shows that bubble: the status help button or the new-fax
    // action.
    const auto show = [&](const QString& kind) {
        if (kind == QStringLiteral("status help"))
            delegate->showStatusHelp(delegate->statusHelp);
        else
            delegate->openFaxWindow(newFax);
    };
    show(first);
    QPointer<QWidget> shownFirst = delegate->popup;
    QVERIFY(shownFirst && shownFirst->isVisible());
    if (firstHidden) {
        // A click on the page view, away from the bubble.
        QWidget* view = delegate->pdfView;
        QPoint spot;
        // Tries three corners of the page view, 30 points in, and takes the first one the bubble
        // does not cover, so the click lands on the view and not on the bubble. The spot is
        // converted to window coordinates because the click goes to the window handle.
        for (const QPoint corner : {QPoint(30, 30), QPoint(view->width() - 30, 30),
                                    QPoint(view->width() - 30, view->height() - 30)}) {
            if (!shownFirst->frameGeometry().contains(view->mapToGlobal(corner))) {
                spot = view->mapTo(delegate->window, corner);
                break;
            }
        }
        // A null spot means no corner was free, and the case cannot click away from the bubble.
        QVERIFY(!spot.isNull());
        QTest::mouseClick(delegate->window->windowHandle(), Qt::LeftButton, {}, spot);
        // Losing the keyboard only hides the bubble; the next bubble must still get rid of it.
        QTRY_VERIFY(!shownFirst->isVisible());
    }
    show(second);
    QVERIFY(delegate->popup && delegate->popup != shownFirst);
    QVERIFY(delegate->popup->isVisible());
    QCOMPARE(visibleBubbles().size(), 1);
    // The first bubble is deleted later, whether it was hidden or still visible.
    QTRY_VERIFY(shownFirst.isNull());
}

void TestStartup::bubbleHiddenWhenItLosesKey()
{
    AppDelegate* delegate = makeDelegate();
    QVERIFY(QTest::qWaitForWindowExposed(delegate->window));
    delegate->showStatusHelp(delegate->statusHelp);
    QPointer<QWidget> bubble = delegate->popup;
    QVERIFY(bubble && bubble->isVisible());

    // A click elsewhere takes the key status away: ordered out, still held.
    QTest::mouseClick(delegate->window->windowHandle(), Qt::LeftButton, {},
                      delegate->pdfView->mapTo(delegate->window, QPoint(30, 30)));
    // Hidden but not deleted: popup still points at the same bubble.
    QTRY_VERIFY(!bubble->isVisible());
    QCOMPARE(delegate->popup.data(), bubble.data());
}

void TestStartup::closingMainWindowClosesBubble()
{
    AppDelegate* delegate = makeDelegate();
    delegate->showStatusHelp(delegate->statusHelp);
    QPointer<QWidget> bubble = delegate->popup;
    QVERIFY(bubble && bubble->isVisible());

    // Closing the main window tears down what depends on it. The bubble reference is dropped at
    // once and the bubble deleted later, sending is disabled, and the page view no longer holds a
    // document.
    delegate->window->close();
    QVERIFY(!delegate->window->isVisible());
    QVERIFY(delegate->popup.isNull());
    QTRY_VERIFY(bubble.isNull());
    QVERIFY(!delegate->sendFaxMenuItem->isEnabled());
    QCOMPARE(delegate->pdfView->document(), nullptr);

    // The window comes back (a later start of the program does this).
    delegate->showMainWindow();
    QVERIFY(delegate->window->isVisible());
}

// ---------------------------------------------------------------------------------------------
// Toolbar, validation, balance

void TestStartup::progressMode_data()
{
    QTest::addColumn<int>("enters");
    QTest::addColumn<int>("leaves");
    QTest::addColumn<bool>("inProgress");

    // Entering twice is the same as entering once, and a single leave ends progress mode however
    // many enters came before; leaving when not in progress changes nothing.
    QTest::newRow("normal") << 0 << 0 << false;
    QTest::newRow("entered") << 1 << 0 << true;
    QTest::newRow("entered twice") << 2 << 0 << true;
    QTest::newRow("entered and left") << 1 << 1 << false;
    QTest::newRow("entered twice, left once") << 2 << 1 << false;
    QTest::newRow("left without entering") << 0 << 1 << false;
    QTest::newRow("left twice") << 1 << 2 << false;
}

void TestStartup::progressMode()
{
    QFETCH(int, enters);
    QFETCH(int, leaves);
    QFETCH(bool, inProgress);

    AppDelegate* delegate = makeDelegate();
    const QList<QAction*> normal = delegate->toolbar->actions();
    // The index checks below need at least ten items; index 5 is the slot whose widget is swapped.
    QVERIFY(normal.size() >= 10);
    QCOMPARE(normal.at(5)->objectName(), QStringLiteral("toolbarItemReceiver"));
    QCOMPARE(delegate->toolbar->widgetForAction(normal.at(5)),
             static_cast<QWidget*>(delegate->O_callNumberTextField));

    // hideToolbarContactSearch enters progress mode and hideToolbarProgess leaves it, as the rows'
    // expectations show.
    for (int i = 0; i < enters; ++i)
        delegate->hideToolbarContactSearch();
    for (int i = 0; i < leaves; ++i)
        delegate->hideToolbarProgess();

    const QList<QAction*> items = delegate->toolbar->actions();
    // The item count is the same in both modes: the receiver item is replaced in place, and each
    // other item keeps its identity.
    QCOMPARE(items.size(), normal.size());
    QCOMPARE(delegate->isInProgressMode(), inProgress);
    QCOMPARE(items.at(5)->objectName(), inProgress ? QStringLiteral("toolbarItemProgressLabel")
                                                   : QStringLiteral("toolbarItemReceiver"));
    for (int index = 0; index < items.size(); ++index) {
        if (index != 5)
            QCOMPARE(items.at(index), normal.at(index));
    }
    // Items 0, 1, 8 and 9 are disabled while in progress and enabled otherwise.
    for (int index : {0, 1, 8, 9})
        QCOMPARE(items.at(index)->isEnabled(), !inProgress);
    // The spinner turns only in progress mode.
    QCOMPARE(delegate->progressStatus->maximum() == 0, inProgress);
    if (inProgress) {
        QCOMPARE(delegate->progressLabelView->minimumSize(), QSize(360, 32));
        // The swapped widget may only become visible after the layout runs, hence QTRY.
        QTRY_VERIFY(delegate->toolbar->widgetForAction(items.at(5))->isVisible());
    } else {
        QTRY_VERIFY(delegate->O_callNumberTextField->isVisible());
    }
}

void TestStartup::progressLabel()
{
    AppDelegate* delegate = makeDelegate();
    // Progress mode is entered before the label text is set, so the label is the one the toolbar
    // shows.
    delegate->hideToolbarContactSearch();
    delegate->updateProgressLabel(QStringLiteral("Sending 1 of 2"));
    QCOMPARE(delegate->progressLabelText->text(), QStringLiteral("Sending 1 of 2"));
}

void TestStartup::menuValidation_data()
{
    QTest::addColumn<int>("pages"); // 0: no document
    QTest::addColumn<bool>("withRecipient");
    QTest::addColumn<bool>("canDelete");
    QTest::addColumn<bool>("canSend");

    // Without pages there is nothing to delete.
    QTest::newRow("no document") << 0 << false << false << false;
    QTest::newRow("no document, recipient") << 0 << true << false << false;
    // Sending needs at least one page and a recipient; deleting needs two pages, so the only page
    // of a document is never deletable.
    QTest::newRow("one page") << 1 << false << false << false;
    QTest::newRow("one page, recipient") << 1 << true << false << true;
    QTest::newRow("two pages") << 2 << false << true << false;
    QTest::newRow("two pages, recipient") << 2 << true << true << true;
}

void TestStartup::menuValidation()
{
    QFETCH(int, pages);
    QFETCH(bool, withRecipient);
    QFETCH(bool, canDelete);
    QFETCH(bool, canSend);

    AppDelegate* delegate = makeDelegate();
    // The document reads from this buffer, so both stay alive until the view lets go of the
    // document at the end.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QPdfDocument document;
    if (pages > 0) {
        // A4 pages in points; the buffer is opened only after the bytes are in it.
        bytes = TestDocuments::makePdf(QList<QSizeF>(pages, QSizeF(595, 842)));
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
        // QPdfDocument may load asynchronously, so the view gets the document only once it is
        // ready.
        QTRY_COMPARE(document.status(), QPdfDocument::Status::Ready);
        delegate->pdfView->setDocument(&document);
    }
    if (withRecipient)
        delegate->O_callNumberTextField->setObjectValue({QStringLiteral("030 1234567")});
    // Enabling is recomputed here, so the checks see the state for this row's document and
    // recipient.
    delegate->validateUserInterfaceItems();

    QCOMPARE(delegate->deletePageMenuItem->isEnabled(), canDelete);
    QCOMPARE(
        delegate->window->findChild<QAction*>(QStringLiteral("toolbarItemDeletePage"))->isEnabled(),
        canDelete);
    QCOMPARE(delegate->sendFaxMenuItem->isEnabled(), canSend);
    QCOMPARE(delegate->sendBtn->isEnabled(), canSend);
    // Detached before the local document is destroyed at the end of the scope.
    delegate->pdfView->setDocument(nullptr);
}

void TestStartup::balanceLine_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<QString>("expectedAmount");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Always two decimals with the locale's separators: 12.5 gives 12.50, -3.456 rounds to -3.46,
    // and the integer 7 gives 7.00.
    QTest::newRow("12.5") << english << QVariant(12.5) << "12.50";
    QTest::newRow("German decimal comma") << german << QVariant(12.5) << "12,50";
    QTest::newRow("German grouping") << german << QVariant(1234567.25) << "1.234.567,25";
    QTest::newRow("English grouping") << english << QVariant(1234567.25) << "1,234,567.25";
    QTest::newRow("negative") << english << QVariant(-3.456) << "-3.46";
    QTest::newRow("single precision") << english << QVariant(0.1) << "0.10";
    QTest::newRow("integer") << english << QVariant(qint64(7)) << "7.00";
}

void TestStartup::balanceLine()
{
    QFETCH(QLocale, locale);
    QFETCH(QVariant, amount);
    QFETCH(QString, expectedAmount);

    // Set before the delegate is made, with the string cache reset, so the number format and the
    // label text both use this locale.
    QLocale::setDefault(locale);
    LocalizedStrings::reset();
    AppDelegate* delegate = makeDelegate();
    // Reply shape: CurrentBalance holds TotalIncludingVat and Currency, and the currency code
    // follows the amount after a space.
    const QVariantMap reply{{QStringLiteral("CurrentBalance"),
                             QVariantMap{{QStringLiteral("TotalIncludingVat"), amount},
                                         {QStringLiteral("Currency"), QStringLiteral("EUR")}}}};
    delegate->didReceiveBalance(reply);
    QCOMPARE(delegate->faxStatusLabel->text(), keyText("current_balance") + QStringLiteral(": ") +
                                                   expectedAmount + QStringLiteral(" EUR"));
}

// The window's delegate goes while its balance request is answered: the answer and the own
// numbers that come with it reach nothing (under the sanitizers: no freed memory is read).
void TestStartup::balanceAfterDelegateGone()
{
    FaxServiceSim sim;
    QVERIFY(sim.start());
    sim.useForService();
    configureAccount();
    AppDelegate* delegate = makeDelegate();
    delegate->loadBalance();
    // Exactly one REST client is live for the balance request; a guarded pointer tracks it until
    // it goes.
    QCOMPARE(delegate->m_restClients.size(), 1);
    const QPointer<CVRestConnection> client = delegate->m_restClients.constFirst();
    QVERIFY(client);

    // A reply has been read and its message to the delegate is queued: the delegate goes
    // before that message is delivered.
    QObject scope;
    // scope is the context of both the connection and the queued reset, so nothing is invoked
    // after the case returns. The finished post posts the reset to a later event-loop turn, after
    // the reply has been read.
    connect(CVURLSession::posts(), &CVURLSessionPosts::postFinished, &scope, [this, &scope] {
        QMetaObject::invokeMethod(
            &scope, [this] { m_delegate.reset(); }, Qt::QueuedConnection);
    });
    // Passes when the delegate goes first and then the client, without the queued reply touching
    // the freed delegate.
    QTRY_VERIFY(!m_delegate);
    QTRY_VERIFY(client.isNull());
}

void TestStartup::errorWithMessage()
{
    AppDelegate* delegate = makeDelegate();
    // The %1 in the message must be shown as it is, not filled in.
    delegate->errorWithMessage(QStringLiteral("timed out %1"));
    QCOMPARE(delegate->faxStatusLabel->text(),
             keyText("fax_unavailable") + QStringLiteral(" (timed out %1)"));
}

void TestStartup::toolbarLabelsAtStart_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: absent
    QTest::addColumn<bool>("visible");

    // An absent key counts as NO, so labels start hidden.
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("NO") << QVariant(false) << false;
    QTest::newRow("YES") << QVariant(true) << true;
}

void TestStartup::toolbarLabelsAtStart()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, visible);

    if (stored.isValid())
        UserDefaults::standardUserDefaults().setObject(stored,
                                                       QStringLiteral("showExtendedToolbar"));
    AppDelegate* delegate = makeDelegate();
    QCOMPARE(delegate->toolbarTitlesVisible(), visible);
    // Titles visible means text under the icons; otherwise icons only, and the menu item's check
    // mark matches either way.
    QCOMPARE(delegate->toolbar->toolButtonStyle(),
             visible ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    QCOMPARE(delegate->extendToolbarMenuItem->isChecked(), visible);
}

void TestStartup::toolbarLabelsToggle()
{
    AppDelegate* delegate = makeDelegate();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A fresh start stores nothing for the key. The first toggle writes YES and the second writes
    // NO, so the key stays stored afterwards.
    QVERIFY(!defaults.isStoredForKey(QStringLiteral("showExtendedToolbar")));

    delegate->extendToolbarMenuItem->trigger();
    QVERIFY(delegate->toolbarTitlesVisible());
    QVERIFY(delegate->extendToolbarMenuItem->isChecked());
    QCOMPARE(defaults.objectForKey(QStringLiteral("showExtendedToolbar")).toBool(), true);

    delegate->extendToolbarMenuItem->trigger();
    QVERIFY(!delegate->toolbarTitlesVisible());
    QVERIFY(!delegate->extendToolbarMenuItem->isChecked());
    QVERIFY(defaults.isStoredForKey(QStringLiteral("showExtendedToolbar")));
    QCOMPARE(defaults.objectForKey(QStringLiteral("showExtendedToolbar")).toBool(), false);
}

void TestStartup::germanTexts()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LocalizedStrings::reset();
    AppDelegate* delegate = makeDelegate();
    // The German strings come from the translation loaded after the locale change; the ampersand
    // marks the mnemonic letter.
    QCOMPARE(delegate->sendFaxMenuItem->text(), QStringLiteral("Fax &senden"));
    QCOMPARE(keyText("current_balance"), QStringLiteral("Aktuelles Guthaben"));
    QCOMPARE(keyText("Quit anyway"), QStringLiteral("Trotzdem beenden"));
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TestStartup::firstStart_data()
{
    QTest::addColumn<bool>("withUsername");
    QTest::addColumn<bool>("withPassword");
    QTest::addColumn<bool>("keychainFails");
    QTest::addColumn<bool>("printerRights"); // the user may add print queues

    // In each row the account is incomplete or unreadable, so start-up must treat it as a first
    // start; only the last row also withholds the right to add print queues.
    QTest::newRow("empty settings") << false << false << false << true;
    QTest::newRow("name without password") << true << false << false << true;
    QTest::newRow("password without name") << false << true << false << true;
    QTest::newRow("keychain fails") << true << true << true << true;
    QTest::newRow("no printer rights") << false << false << false << false;
}

void TestStartup::firstStart()
{
    QFETCH(bool, withUsername);
    QFETCH(bool, withPassword);
    QFETCH(bool, keychainFails);
    QFETCH(bool, printerRights);

    if (withUsername)
        UserDefaults::standardUserDefaults().setObject(QString(), QStringLiteral("username"));
    if (withPassword)
        m_keychain->storePassword(QStringLiteral("pw"),
                                  QLatin1String(KeychainAccess::kPasswordAccount),
                                  QLatin1String(KeychainAccess::kFaxService));
    // A failing keychain hides even a stored password.
    m_keychain->setFailing(keychainFails);
    FakeCupsClients cups;
    cups.hasRights = printerRights;

    AppDelegate* delegate = makeDelegate();
    QSignalSpy launched(delegate, &AppDelegate::didFinishLaunching);
    // The print-queue check finishes asynchronously and is awaited through this signal.
    QSignalSpy queueChecked(delegate, &AppDelegate::printQueueChecked);
    delegate->applicationDidFinishLaunching();
    QCOMPARE(launched.size(), 1);

    QVERIFY(!delegate->isAppConfigured());
    // The print queue is added where the user's rights allow it, never with a password prompt.
    QVERIFY(queueChecked.wait());
    QCOMPARE(cups.queueExists, printerRights);
    // Each command the fake print clients received is searched for a privilege prompt.
    QVERIFY(!cups.calls.join(u'\n').contains(QStringLiteral("pkexec")));
    QLabel* problem = MWPreferencesController::sharedController()->serviceProblemText;
    // The service problem text is hidden when the queue could be added; otherwise it names the
    // tool that needs rights.
    QCOMPARE(problem->isHidden(), printerRights);
    if (!printerRights)
        QVERIFY2(problem->text().contains(QStringLiteral("lpadmin")), qPrintable(problem->text()));
    // The preferences window is open for the first account set-up.
    MWPreferencesController* preferences = MWPreferencesController::sharedController();
    QVERIFY(preferences->isNewProfile());
    QVERIFY(preferences->_preferencesWindow->isVisible());
    // Hidden so the window does not stay open into later cases.
    preferences->_preferencesWindow->hide();
    QVERIFY(!delegate->recipientField()->isBound());
    QVERIFY(delegate->popup.isNull()); // no new-fax bubble
    QVERIFY(delegate->_didLaunch);
    // State after a first start: document type 0 under a threshold of 2, no receiver numbers and
    // no destination.
    QCOMPARE(delegate->_documentType(), 0);
    QCOMPARE(delegate->_documentTypeThreshold(), 2);
    QVERIFY(delegate->receiverNumbers.isEmpty());
    QCOMPARE(delegate->destinationNumber, QString());
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A first start writes saveSendDocument as YES when it is absent; startWithConfiguredAccount
    // checks that a stored NO is kept.
    QVERIFY(defaults.isStoredForKey(QStringLiteral("saveSendDocument")));
    QCOMPARE(defaults.objectForKey(QStringLiteral("saveSendDocument")).toBool(), true);
    QCOMPARE(defaults.objectForKey(QStringLiteral("NSApplicationCrashOnExceptions")).toBool(),
             true);
}

void TestStartup::startWithConfiguredAccount()
{
    FaxServiceSim sim;
    QVERIFY(sim.start());
    sim.useForService();
    configureAccount();
    // A stored NO, which start-up must keep.
    UserDefaults::standardUserDefaults().setObject(false, QStringLiteral("saveSendDocument"));

    AppDelegate* delegate = makeDelegate();
    QVERIFY(delegate->isAppConfigured());
    delegate->applicationDidFinishLaunching();
    QVERIFY(delegate->recipientField()->isBound());
    // A stored NO stays.
    QCOMPARE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("saveSendDocument")),
             false);
    // The new fax loads the balance from the service.
    QTRY_COMPARE(delegate->faxStatusLabel->text(),
                 keyText("current_balance") + QStringLiteral(": 12.50 EUR"));
    // The balance text comes from the simulator. Each recorded request's body is searched for the
    // balance method's name to prove the service was asked.
    bool askedBalance = false;
    for (const QJsonValue& request : sim.requests())
        askedBalance |= request.toObject()
                            .value(QStringLiteral("body"))
                            .toString()
                            .contains(QStringLiteral("rondexa.BalanceGet"));
    QVERIFY(askedBalance);
}

// A later start's command line of 2,000 numbers: each is a new fax, and of all of them the
// service is asked once for the balance and once for the lines.
void TestStartup::burstOfNumbersAsksBalanceOnce()
{
    FaxServiceSim sim;
    QVERIFY(sim.start());
    sim.useForService();
    configureAccount();
    AppDelegate* delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    // REST clients become null once done, so all null means no request is still outstanding.
    const auto answered = [delegate] {
        return std::all_of(delegate->m_restClients.cbegin(), delegate->m_restClients.cend(),
                           [](const QPointer<CVRestConnection>& client) { return !client; });
    };
    // Start-up's own question has been answered.
    QTRY_VERIFY(!sim.requests().isEmpty() && answered());
    // Only requests after this index count, which leaves out start-up's own balance and number
    // requests.
    const qsizetype before = sim.requests().size();

    QStringList arguments{QStringLiteral("ormelind")};
    // 2,000 pairs of --dial and a number counting up from 1000000; the last is 1001999, which must
    // end up in the recipient field.
    for (int i = 0; i < 2000; ++i)
        arguments << QStringLiteral("--dial") << QStringLiteral("030 %1").arg(1000000 + i);
    delegate->handOverCommandLine(arguments, QStringLiteral("/"));
    QTRY_COMPARE(delegate->O_callNumberTextField->objectValue(),
                 QVariantList{QStringLiteral("030 1001999")});
    QTRY_VERIFY(sim.requests().size() > before && answered());

    // Counts the requests after the start-up index whose body contains the method name.
    const auto count = [&sim, before](const QString& method) {
        const QJsonArray requests = sim.requests();
        int found = 0;
        for (qsizetype i = before; i < requests.size(); ++i)
            found +=
                requests.at(i).toObject().value(QStringLiteral("body")).toString().contains(method);
        return found;
    };
    // However many new faxes the burst makes, one balance request and one own-numbers request are
    // sent.
    QCOMPARE(count(QStringLiteral("rondexa.BalanceGet")), 1);
    QCOMPARE(count(QStringLiteral("rondexa.OwnUriListGet")), 1);
}

// The session bus starts the program for a print job: its 'fado' arrives while start-up still
// runs, and the document stays the fax after start-up's own new fax.
void TestStartup::documentHandedOverDuringStartUp()
{
    FaxServiceSim sim;
    QVERIFY(sim.start());
    sim.useForService();
    configureAccount();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A name as a print job leaves it; the file is fully written before the delegate exists.
    const QString printed = folder.filePath(QStringLiteral("job-7-abc.pdf"));
    const QByteArray document = TestDocuments::makePdf({QSizeF(595, 842), QSizeF(595, 842)});
    QFile file(printed);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(document) == document.size());
    file.close();

    AppDelegate* delegate = makeDelegate();
    auto* scripting = delegate->findChild<ScriptingService*>();
    QVERIFY(scripting);
    // The command arrives before applicationDidFinishLaunching, as a session-bus call during
    // start-up would, and must survive start-up's own new fax.
    scripting->PerformCommand(QStringLiteral("fado"), printed, {});
    delegate->applicationDidFinishLaunching();

    QTRY_VERIFY(delegate->documentPath().isValid());
    // The working copy must hold the printed bytes unchanged.
    QFile working(delegate->documentPath().toLocalFile());
    QVERIFY(working.open(QIODevice::ReadOnly));
    QCOMPARE(working.readAll(), document);
    // The pages label begins with the page count, 2 here, once the document is shown.
    QTRY_COMPARE(delegate->statusPagesLabel->text().left(2), QStringLiteral("2 "));
}

void TestStartup::activateSettingsBindsOnce()
{
    AppDelegate* delegate = makeDelegate();
    // No account is configured, so start-up leaves the recipient field unbound.
    delegate->applicationDidFinishLaunching();
    QVERIFY(!delegate->recipientField()->isBound());
    delegate->O_callNumberTextField->setObjectValue({QStringLiteral("123")});

    // The first notification binds the field to the settings.
    NotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("ACTIVATESETTINGS"));
    QVERIFY(delegate->recipientField()->isBound());
    // A value set after binding must survive a second notification.
    delegate->O_callNumberTextField->setObjectValue({QStringLiteral("456")});
    // Bound already: a second notification does not set the field up again.
    NotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("ACTIVATESETTINGS"));
    QCOMPARE(delegate->O_callNumberTextField->objectValue(), QVariantList{QStringLiteral("456")});
}

void TestStartup::startAfterKillRecoversFiles()
{
    // What a run killed while it wrote leaves behind.
    const QString support = OBApplicationHelper::applicationSupportFolder();
    const QString documents = QDir(support).filePath(QStringLiteral("Documents"));
    QVERIFY(QDir().mkpath(documents));
    // Leftovers of an atomic write: the target name plus a random suffix, one in the support
    // folder and one in its Documents folder.
    const QStringList leftovers{
        QDir(support).filePath(QStringLiteral("_orgfile.pdf.Ab3dE9")),
        QDir(documents).filePath(QStringLiteral("2024-03-05_14-07-09-+49301.pdf.QwErTy"))};
    for (const QString& path : leftovers)
        QVERIFY(VLFaxFileManager::writeFileAtomically(path, "part of the user's document"));

    // The shared store persists across cases, so the records made here are deleted at the end.
    VLManagedObjectContext* context =
        VLCoreDataController::sharedInstance()->managedObjectContext();
    QVERIFY(context);
    const QDateTime sent(QDate(2024, 3, 5), QTime(14, 7, 9));
    // Records one sent fax with its connection; a null reason means the connection is still open,
    // so no finish date is set. Each record also gets a temporary send file holding a one-page
    // PDF.
    const auto record = [&](const QString& number, const QString& reason) {
        Fax* fax = context->insertNewObject<Fax>();
        fax->setNumber(number);
        fax->setDate(sent);
        fax->setPages(1);
        fax->setFile(QStringLiteral("2024-03-05_14-07-09-%1.pdf").arg(number));
        auto* connection = context->insertNewObject<Connection>();
        connection->setFax(fax);
        connection->setReason(reason);
        if (!reason.isNull())
            connection->setFinishDate(sent.addSecs(60));
        VLFaxFileManager::writeFileAtomically(
            VLFaxFileManager::filePathForTemporarySendFaxFile(fax->file()),
            TestDocuments::makePdf({QSizeF(595, 842)}));
        return fax;
    };
    // Closed, but killed before its report was written: the send job saved the outcome with
    // the report marked as due.
    Fax* unreported = record(QStringLiteral("+49301"), QStringLiteral("0"));
    unreported->setReportPending(true);
    // Closed, with its report.
    Fax* reported = record(QStringLiteral("+49302"), QStringLiteral("503"));
    // This report file exists before start-up and must stay byte for byte as it is.
    const QString reportedPath = VLFaxFileManager::filePathForSendFaxFile(reported->file());
    QVERIFY(VLFaxFileManager::writeFileAtomically(reportedPath, "the report"));
    // Closed, its report written once and deleted by the user since.
    Fax* deleted = record(QStringLiteral("+49304"), QStringLiteral("0"));
    // Still open: the session state poller closes it, with its report.
    Fax* open = record(QStringLiteral("+49303"), QString());
    // Saved so that the next delegate's start-up reads these four records from the store.
    QVERIFY(context->save());

    // Start-up removes the leftovers before it returns; reports are written later, hence the QTRY
    // waits below.
    AppDelegate* delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    for (const QString& path : leftovers)
        QVERIFY2(!QFile::exists(path), qPrintable(path));

    const QString unreportedPath = VLFaxFileManager::filePathForSendFaxFile(unreported->file());
    QTRY_VERIFY(QFile::exists(unreportedPath));
    QTRY_VERIFY(!delegate->isWritingReports());
    // Poppler opens the written report to count its pages: the report's own pages followed by the
    // one sent page, so at least two.
    const std::unique_ptr<Poppler::Document> report(Poppler::Document::load(unreportedPath));
    QVERIFY(report);
    // The report's pages, then the sent page.
    QVERIFY(report->numPages() >= 2);
    QFile kept(reportedPath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the report"));
    // The open fax has no report yet, and the fax whose report was deleted gets none back.
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForSendFaxFile(open->file())));
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForSendFaxFile(deleted->file())));
    // Only the pending report was written in this start.
    QCOMPARE(delegate->reportWriter()->receivedReportCount(), 1);
    // Written once: no longer due, and so stored.
    QVERIFY(!unreported->reportPending());
    // Clearing the pending flag is saved to the store.
    QTRY_VERIFY(!context->hasChanges());

    // The user deletes the new report; the next start writes no report at all.
    QVERIFY(QFile::remove(unreportedPath));
    // A second start with a new delegate; makeDelegate destroys the old one.
    delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    bool startUpTurnsDone = false;
    // The flag is set on a later turn of the event loop, which gives start-up's queued work a
    // chance to run before the counts are checked.
    QTimer::singleShot(0, [&startUpTurnsDone] { startUpTurnsDone = true; });
    QTRY_VERIFY(startUpTurnsDone);
    QCOMPARE(delegate->reportWriter()->receivedReportCount(), 0);
    QVERIFY(!QFile::exists(unreportedPath));
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForSendFaxFile(deleted->file())));

    // Removed so that later cases find none of this case's faxes in the shared store.
    for (Fax* fax : {unreported, reported, deleted, open})
        context->deleteObject(fax);
    QVERIFY(context->save());
}

namespace {

// A document as a print job leaves it; empty when it could not be written.
QString writePrintedDocument(const QTemporaryDir& folder, const QByteArray& pdf)
{
    const QString path = folder.filePath(QStringLiteral("printed.pdf"));
    QFile file(path);
    // A failed open or a short write yields the empty string, which callers check.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    return path;
}

} // namespace

// Scripting commands that arrive over the session bus after the delegate is made but before
// start-up has finished (the first paint comes between them) wait for start-up; of a burst the
// last one is carried out and each one passed over is logged.
void TestStartup::handOversBeforeStartUpAreKept_data()
{
    // dial takes the rest of the command as its direct parameter. Other codes take only the second
    // word, and for faxd any words after it become the numb argument.
    QTest::addColumn<QStringList>("commands"); // "code direct [number]"; "DOC" is the document
    QTest::addColumn<bool>("document");        // the document is the working document after
    QTest::addColumn<QString>("number");       // the number in the recipient field after
    QTest::addColumn<int>("passedOver");

    // A document alone leaves the recipient field empty.
    QTest::newRow("a printed document") << QStringList{"fado DOC"} << true << QString() << 0;
    QTest::newRow("a document with its number")
        << QStringList{"faxd DOC 030 1234567"} << true << "030 1234567" << 0;
    QTest::newRow("a number, then a document")
        << QStringList{"dial 030 1111111", "faxd DOC 030 2222222"} << true << "030 2222222" << 1;
    // The later command wins: a number after a document makes a new fax without the document.
    QTest::newRow("a document, then a number: the number's new fax")
        << QStringList{"fado DOC", "dial 030 3333333"} << false << "030 3333333" << 1;
    QStringList burst;
    // 300 document commands with numbers counting up: the last, 1000299, wins, and 299 are logged
    // as passed over.
    for (int i = 0; i < 300; ++i)
        burst << QStringLiteral("faxd DOC 030 %1").arg(1000000 + i);
    QTest::newRow("a burst of 300 documents") << burst << true << "030 1000299" << 299;
    // A code that carries a line of its own stays within its one log line.
    QTest::newRow("a newline in a code")
        << QStringList{"dial\nForged: log line 030 4444444", "fado DOC"} << true << QString() << 1;
}

void TestStartup::handOversBeforeStartUpAreKept()
{
    QFETCH(QStringList, commands);
    QFETCH(bool, document);
    QFETCH(QString, number);
    QFETCH(int, passedOver);

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Skipped, not failed, when there is no session bus.
    if (!bus.isConnected())
        QSKIP("no session bus (tests/run-isolated gives one)");
    FaxServiceSim sim;
    QVERIFY(sim.start());
    sim.useForService();
    configureAccount();
    const QByteArray pdf = TestDocuments::makePdf({QSizeF(595, 842), QSizeF(595, 842)});
    QTemporaryDir folder;
    const QString path = writePrintedDocument(folder, pdf);
    QVERIFY(!path.isEmpty());

    // Made, not started: the scripting interface answers from here on.
    AppDelegate* delegate = makeDelegate();
    const QString service = QLatin1String(ScriptingService::kServiceName);
    // The service name is registered on the default session connection, and the guard releases it
    // at scope end even when a check fails.
    QVERIFY(bus.registerService(service));
    const auto unregister = qScopeGuard([&bus, service] { bus.unregisterService(service); });
    // A second, named connection sends the calls, so they travel over the bus as another process's
    // calls would.
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("handing-over"));
    const auto disconnect =
        qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("handing-over")); });
    QVERIFY(client.isConnected());

    // Captures log lines for the checks on passed-over hand-overs.
    LogCapture log;
    QList<QDBusPendingCall> calls;
    for (const QString& command : std::as_const(commands)) {
        // The code is the first word; in the newline row it keeps its embedded newline, because
        // only spaces separate fields.
        const QString code = command.section(QLatin1Char(' '), 0, 0);
        QString direct =
            command.section(QLatin1Char(' '), 1, code == QStringLiteral("dial") ? -1 : 1);
        // DOC stands for the printed document's path.
        if (direct == QStringLiteral("DOC"))
            direct = path;
        QVariantMap arguments;
        if (code == QStringLiteral("faxd") && !command.section(QLatin1Char(' '), 2).isEmpty())
            arguments.insert(QStringLiteral("numb"), command.section(QLatin1Char(' '), 2));
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, QLatin1String(ScriptingService::kObjectPath),
            QLatin1String(ScriptingService::kInterfaceName), QStringLiteral("PerformCommand"));
        message << code << direct << arguments;
        // Sent without waiting, so every command is queued before any answer is examined.
        calls << client.asyncCall(message);
    }
    // Every call is answered, before start-up, with success.
    for (QDBusPendingCall& call : calls) {
        QDBusPendingCallWatcher watcher(call);
        QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
        // Each call gets up to 10 seconds, and a call that has already finished skips the wait.
        QVERIFY(watcher.isFinished() || answered.wait(10000));
        QVERIFY2(!watcher.isError(), qPrintable(watcher.error().message()));
    }
    // Every command is held and none carried out, so there is no working document yet.
    QCOMPARE(delegate->pendingHandOverCount(), commands.size());
    QVERIFY(delegate->documentPath().isEmpty());

    delegate->applicationDidFinishLaunching();
    // Start-up drains the held commands and carries out only the last.
    QTRY_COMPARE(delegate->pendingHandOverCount(), 0);
    QTRY_COMPARE(delegate->O_callNumberTextField->objectValue(),
                 number.isEmpty() ? QVariantList() : QVariantList{number});
    // A document is read on a worker; it is the working document once that answers.
    QTRY_COMPARE(delegate->documentPath().isEmpty(), !document);
    if (document) {
        // The working copy holds the printed bytes unchanged.
        QFile working(VLFaxFileManager::filePathForOriginale());
        QVERIFY(working.open(QIODevice::ReadOnly));
        QCOMPARE(working.readAll(), pdf);
        QTRY_VERIFY(delegate->pdfView->document());
        QTRY_COMPARE(delegate->pdfView->document()->pageCount(), 2);
    }
    QStringList passed;
    // Each passed-over command leaves one log line with this prefix, and no line may contain a
    // newline, not even in the newline row.
    for (const QString& line : log.lines()) {
        if (line.startsWith(QStringLiteral("Hand-over superseded by a later one: ")))
            passed << line;
        QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
    }
    QCOMPARE(passed.size(), passedOver);
}

// Jobs the print backend delivered while Ormelind did not run (or did not answer) are taken
// at the next start, the last delivered as the document; the copy taken leaves the runtime
// folder, which lives in memory. Files that are not deliveries are left alone.
void TestStartup::printedJobsDeliveredMeanwhileAreTakenAtStart()
{
    FaxServiceSim sim;
    QVERIFY(sim.start());
    sim.useForService();
    configureAccount();
    // The delivery folder must be known; the guard removes it and its contents afterwards.
    const QString folder = PrintDeliveries::folder();
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir().mkpath(folder));
    const auto clear = qScopeGuard([folder] { QDir(folder).removeRecursively(); });
    const QByteArray pdf = TestDocuments::makePdf({QSizeF(595, 842), QSizeF(595, 842)});
    const auto write = [&folder](const QString& name, const QByteArray& bytes) {
        QFile file(folder + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // A leading dot marks a job still being written, and it must stay.
    QVERIFY(write(QStringLiteral(".job-3-half.pdf"), pdf.left(20))); // still being written
    QVERIFY(write(QStringLiteral("job-4-aaaaaa.pdf"), pdf));
    QVERIFY(write(QStringLiteral("notes.txt"), "mine"));

    AppDelegate* delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    // The complete job leaves the folder once it is taken.
    QTRY_VERIFY(!QFileInfo::exists(folder + QStringLiteral("/job-4-aaaaaa.pdf")));
    QFile working(VLFaxFileManager::filePathForOriginale());
    QVERIFY(working.open(QIODevice::ReadOnly));
    QCOMPARE(working.readAll(), pdf);
    QTRY_VERIFY(delegate->pdfView->document());
    QTRY_COMPARE(delegate->pdfView->document()->pageCount(), 2);
    // Only the partial job and the unrelated file remain.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral(".job-3-half.pdf"), QStringLiteral("notes.txt")}));
}

// A file name that is not UTF-8 (Latin-1, as an old archive or another system leaves it), in a
// folder that is not UTF-8 either, named at the start or by a later start that hands its
// command line over: the very file opens. One that is not there gets the sheet that says so.
void TestStartup::fileNameNotUtf8_data()
{
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("present");

    QTest::newRow("at the start") << false << false << true;
    QTest::newRow("at the start, relative") << false << true << true;
    QTest::newRow("handed over") << true << false << true;
    QTest::newRow("handed over, relative") << true << true << true;
    QTest::newRow("at the start, missing") << false << false << false;
    QTest::newRow("handed over, missing") << true << true << false;
}

void TestStartup::fileNameNotUtf8()
{
    QFETCH(bool, handedOver);
    QFETCH(bool, relative);
    QFETCH(bool, present);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (handedOver && !bus.isConnected())
        QSKIP("no session bus (tests/run-isolated gives one)");
    QTemporaryDir top;
    QVERIFY(top.isValid());
    // Folder and file names are raw bytes that are not valid UTF-8, so the POSIX calls take them
    // directly instead of going through QString.
    const QByteArray folder = QFile::encodeName(top.path()) + "/r\xe9sum\xe9s";
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    const QByteArray name = "\xe9t\xe9 2024.pdf";
    const QByteArray file = folder + '/' + name;
    const QByteArray pdf = TestDocuments::makePdf({QSizeF(595, 842), QSizeF(595, 842)});
    // Qt cannot name what is inside to remove it.
    const auto removeFolder = qScopeGuard([&folder, &file] {
        ::unlink(file.constData());
        ::rmdir(folder.constData());
    });
    if (present) {
        // O_EXCL fails if the name already exists; the whole PDF must go out in one write call.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, pdf.constData(), size_t(pdf.size())), ssize_t(pdf.size()));
        ::close(fd);
    }

    // The program's argv as the system gives it, from within that folder.
    char previous[4096];
    // The current directory is saved here and restored by the guard, so later cases run where they
    // began.
    QVERIFY(::getcwd(previous, sizeof previous));
    QCOMPARE(::chdir(folder.constData()), 0);
    const auto back = qScopeGuard([&previous] { QCOMPARE(::chdir(previous), 0); });
    // A relative name resolves only against this folder, which is why the directory is changed.
    const QByteArray named = relative ? name : file;
    const char* argv[] = {"ormelind", named.constData()};
    // argv is converted the way the program's own start converts it, and the working directory is
    // captured, so the non-UTF-8 bytes survive into the strings.
    const QStringList arguments = NativeFileName::arguments(2, argv);
    const QString workingDirectory = NativeFileName::currentDirectory();
    QVERIFY(!workingDirectory.isEmpty());

    AppDelegate* delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    // A service name of its own, so that this pair of instances meets nothing else on the bus.
    const QString service = QStringLiteral("com.calnivo.Ormelind.TestNotUtf8");
    const auto disconnect = qScopeGuard([] {
        QDBusConnection::disconnectFromBus(QStringLiteral("running"));
        QDBusConnection::disconnectFromBus(QStringLiteral("later"));
    });
    std::unique_ptr<SingleInstance> running;
    if (handedOver) {
        // The first instance registers the name on its own connection and passes each received
        // command line to the delegate.
        running = std::make_unique<SingleInstance>(
            nullptr,
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("running")),
            service);
        QCOMPARE(running->start({QStringLiteral("ormelind")}, QStringLiteral("/")),
                 SingleInstance::Outcome::Registered);
        connect(running.get(), &SingleInstance::commandLineReceived, delegate,
                &AppDelegate::handOverCommandLine);
        // The second instance, on another connection, finds the name taken and forwards its
        // arguments and working directory.
        SingleInstance later(
            nullptr,
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("later")),
            service);
        QCOMPARE(later.start(arguments, workingDirectory), SingleInstance::Outcome::Forwarded);
    } else {
        // Without a hand-over, the arguments are processed as they would be at start.
        delegate->handleCommandLine(arguments, workingDirectory);
    }

    const auto errorSheet = [delegate] {
        return delegate->window->findChild<QMessageBox*>(QStringLiteral("pluginErrorSheet"));
    };
    // A missing file brings up the sheet named pluginErrorSheet with one button, and no working
    // document is set.
    if (!present) {
        QTRY_VERIFY(errorSheet());
        QVERIFY(delegate->documentPath().isEmpty());
        // Named as well as a text can: the bytes that are not UTF-8 are shown as such.
        QVERIFY2(errorSheet()->informativeText().contains(
                     QStringLiteral("/r\uFFFDsum\uFFFDs/\uFFFDt\uFFFD 2024.pdf")),
                 qPrintable(errorSheet()->informativeText()));
        QCOMPARE(errorSheet()->buttons().size(), 1);
        return;
    }
    // The working copy holds the very bytes written under the non-UTF-8 name.
    QTRY_VERIFY(delegate->documentPath().isValid());
    QFile working(VLFaxFileManager::filePathForOriginale());
    QVERIFY(working.open(QIODevice::ReadOnly));
    QCOMPARE(working.readAll(), pdf);
    QVERIFY(!errorSheet());
}

// A print job that starts the program before an account exists: the document waits through
// the account set-up and is shown once the preferences close.
void TestStartup::printedDocumentOutlastsFirstSetUp()
{
    FaxServiceSim sim;
    QVERIFY(sim.start());
    sim.useForService();
    const QByteArray pdf = TestDocuments::makePdf({QSizeF(595, 842)});
    QTemporaryDir folder;
    const QString path = writePrintedDocument(folder, pdf);
    QVERIFY(!path.isEmpty());

    AppDelegate* delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    MWPreferencesController* preferences = MWPreferencesController::sharedController();
    // No account is set, so start-up opens the preferences for a new profile.
    QVERIFY(preferences->isNewProfile());
    // The document arrives while the preferences are open and is taken before any account exists.
    delegate->handOverCommand(QStringLiteral("fado"), path, {});
    QTRY_COMPARE(delegate->pendingHandOverCount(), 0);
    QTRY_VERIFY(!delegate->documentPath().isEmpty());

    preferences->userName->setText(FaxServiceSim::username());
    preferences->password->setText(FaxServiceSim::password());
    // Closing with credentials entered configures the account, and the document must still be the
    // working one.
    QVERIFY(preferences->_preferencesWindow->close());
    QVERIFY(delegate->isAppConfigured());
    QVERIFY(!delegate->documentPath().isEmpty());
    QFile working(VLFaxFileManager::filePathForOriginale());
    QVERIFY(working.open(QIODevice::ReadOnly));
    QCOMPARE(working.readAll(), pdf);
    QTRY_VERIFY(delegate->pdfView->document());
    QTRY_COMPARE(delegate->pdfView->document()->pageCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Saving and quitting

void TestStartup::breakStoreWithUnsavedChange()
{
    VLManagedObjectContext* context =
        VLCoreDataController::sharedInstance()->managedObjectContext();
    QVERIFY(context);
    // An unsaved insertion that the later save will try to write.
    QVERIFY(context->insertNewObjectForEntityForName(QStringLiteral("Fax")));
    QVERIFY(context->hasChanges());

    // Another program removes the store's tables under the running application.
    const QString storePath = QDir(OBApplicationHelper::applicationSupportFolder())
                                  .filePath(QStringLiteral("Velcaro.sqlite"));
    QVERIFY(QFile::exists(storePath));
    {
        // A separate connection named other opens the same SQLite file. The block destroys its
        // handle before removeDatabase, so no QSqlDatabase for that name is left alive when it is
        // removed.
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(storePath);
        QVERIFY(other.open());
        QSqlQuery tables(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"),
                         other);
        // Names are collected first and dropped afterwards, so the listing is not read while
        // tables change.
        QStringList names;
        while (tables.next())
            names << tables.value(0).toString();
        for (const QString& name : names)
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("DROP TABLE \"%1\"").arg(name)));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

void TestStartup::quitWithoutChanges()
{
    AppDelegate* delegate = makeDelegate();
    VLManagedObjectContext* context = delegate->managedObjectContext();
    QVERIFY(context);
    // A fax recorded and saved, as a send leaves it.
    QVERIFY(context->insertNewObjectForEntityForName(QStringLiteral("Fax")));
    QVERIFY(context->save());
    // Created before the call, so any box the call runs is answered with Cancel and recorded.
    MessageBoxAnswerer answerer(QStringLiteral("Cancel"));
    // The context was saved and holds no changes, so quitting asks nothing.
    QCOMPARE(delegate->applicationShouldTerminate(), AppDelegate::TerminateNow);
    QVERIFY(answerer.texts.isEmpty()); // no question
}

void TestStartup::quitAfterFailedSave_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("reply");

    // The answer text picks the button, and reply is the termination value that button must lead
    // to.
    QTest::newRow("quit anyway") << "Quit anyway" << int(AppDelegate::TerminateNow);
    QTest::newRow("cancel") << "Cancel" << int(AppDelegate::TerminateCancel);
}

void TestStartup::quitAfterFailedSave()
{
    QFETCH(QString, answer);
    QFETCH(int, reply);

    AppDelegate* delegate = makeDelegate();
    breakStoreWithUnsavedChange();
    MessageBoxAnswerer answerer(answer);
    // The failing save shows an error and then asks whether to quit; the chosen answer decides the
    // result.
    QCOMPARE(int(delegate->applicationShouldTerminate()), reply);
    // The error first, then the question.
    QCOMPARE(answerer.texts.size(), 2);
    QCOMPARE(answerer.texts.at(1),
             QStringLiteral("Could not save changes while quitting. Quit anyway?"));
}

void TestStartup::failedSaveActionKeepsChanges()
{
    AppDelegate* delegate = makeDelegate();
    breakStoreWithUnsavedChange();
    // An empty answer matches no button, so each box is closed with its first button.
    MessageBoxAnswerer answerer{QString()};
    delegate->saveAction(nullptr);
    QCOMPARE(answerer.texts.size(), 1); // the error alert
    // The unsaved change survives the failed save.
    QVERIFY(delegate->managedObjectContext()->hasChanges());
}

// Creates the application object the widgets need and runs the cases.
QTEST_MAIN(TestStartup)
#include "tst_app_startup.moc"
