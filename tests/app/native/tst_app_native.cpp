// The windows as a desktop user meets them: Escape and Ctrl+W, Tab through the controls in
// reading order, what a screen reader is told, and windows and bubbles that stay on screen.
#include "app/base/AppStrings.h"
#include "app/delegate/AppDelegate.h"
#include "app/models/TWPDFThumbnailModel.h"
#include "app/models/WorkingDocument.h"
#include "app/roles/CoverSheet.h"
#include "app/roles/Preview.h"
#include "app/roles/ReportWindowController.h"
#include "app/views/DesktopManners.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/PopupBubble.h"
#include "app/views/TWColoredBackgroundView.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/windows/MWPreferencesController.h"
#include "core/files/VLFaxFileManager.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "support/TestDocuments.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPdfView>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// One accessibility notification reduced to the object it concerns and its kind. Tests can then
// ask afterwards whether a given widget was announced as an alert.
struct Announcement
{
    QObject* object;
    QAccessible::Event type;
};
// Filled by recordEvent and by the alert observer installed in initTestCase. It is cleared in init
// and again before the help-bubble check, so events from earlier steps cannot satisfy a later
// assertion.
QList<Announcement> g_events;

// Copies out only the object and the event type. The event pointer itself is not kept past the
// call.
void recordEvent(QAccessibleEvent* event)
{
    g_events.append({event->object(), event->type()});
}

// Presses a key on whatever has the keyboard, as the user's key would arrive.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The focus object may be a non-widget QObject, and then qobject_cast yields null. In that
    // case the key goes to the active window instead.
    QWidget* target = qobject_cast<QWidget*>(QGuiApplication::focusObject());
    if (!target)
        target = QApplication::activeWindow();
    // Fails the check when neither a focused widget nor an active window exists, since the key
    // would have nowhere to go.
    QVERIFY2(target, "nothing takes the keyboard");
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// Keys in the tests go to the active window, so callers wrap this in QVERIFY. It returns false
// when the window does not become active within QTest's default wait.
bool showAndActivate(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The object names of the widgets Tab reaches from `first`, until it comes back round.
QStringList tabChain(QWidget* first, int steps)
{
    // Each name is recorded before its Tab press, so the list starts with `first` and holds
    // exactly `steps` entries. The expected lists end with the starting name again to prove the
    // chain wraps: the report row has seven entries for six controls.
    QStringList names;
    // TabFocusReason makes the start look as if Tab had reached it, so widgets that react to the
    // reason behave as they would for the user.
    first->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < steps; ++i) {
        // An empty name is recorded when nothing holds focus, so a lost focus shows up as a gap in
        // the compared list.
        names.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                 : QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return names;
}

// Returns an empty string when the object has no accessible interface, so the comparison fails
// instead of crashing.
QString accessibleText(QObject* object, QAccessible::Text which = QAccessible::Name)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(which) : QString();
}

// A look at a window as drawn, kept with the build for a person to see.
void screenshot(QWidget* widget, const QString& name)
{
    // The folder sits under the build's test binary directory. mkpath creates any missing parents
    // and succeeds if the folder already exists.
    const QString folder = QStringLiteral(ORMELIND_TEST_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    // The suffix keeps runs at different scales apart. With QT_SCALE_FACTOR=2 and name "report"
    // the file becomes native-report-scale2.png; unset, it is native-report.png.
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                              ? QStringLiteral("-scale") + qEnvironmentVariable("QT_SCALE_FACTOR")
                              : QString();
    // grab renders the widget as currently laid out. The result of save is not checked, so a
    // failed write does not fail the test.
    widget->grab().save(QStringLiteral("%1/native-%2%3.png").arg(folder, name, scale));
}

// The visible controls of `window` that stand partly outside it or outside the part of their
// parent that shows (controls in a scrolling area excepted: they are scrolled to).
QStringList controlsCutOff(QWidget* window)
{
    QStringList cut;
    // findChildren searches recursively, so controls nested at any depth inside the window are
    // examined.
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // Only visible buttons, combo boxes, line edits and item views count. Labels, containers
        // and hidden widgets are skipped.
        if (!control->isVisible() ||
            !(qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
              qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractItemView*>(control)))
            continue;
        bool scrolled = false;
        // Walks up from the control's parent to the window. Any scroll area on the way exempts the
        // control, because content there may legitimately extend past the viewport.
        for (QWidget* up = control->parentWidget(); up && up != window; up = up->parentWidget())
            scrolled |= qobject_cast<QAbstractScrollArea*>(up) != nullptr;
        if (scrolled)
            continue;
        // Two checks are needed. A control can lie inside the window yet overflow a smaller
        // parent, so both the window-relative rectangle and the parent-relative geometry must be
        // contained.
        const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
        const QRect inParent = control->geometry();
        if (!window->rect().contains(inWindow) ||
            !control->parentWidget()->rect().contains(inParent))
            cut << (control->objectName().isEmpty()
                        ? QString::fromLatin1(control->metaObject()->className())
                        : control->objectName());
    }
    return cut;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file yields an empty array, which then compares unequal to any real
    // cover page.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs these private slots in declaration order. It calls initTestCase once, and init and
// cleanup around every test function, so each test gets a freshly launched delegate.
class NativeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode makes QStandardPaths return test-specific locations, keeping stored settings
        // and files away from the user's real ones.
        QStandardPaths::setTestModeEnabled(true);
        // Swapped in before any delegate exists, so nothing reaches a real keychain.
        KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
        QAccessible::installUpdateHandler(recordEvent);
        // Alerts raised through DesktopManners are recorded in the same list as the Qt
        // accessibility events. The alerted check then finds them whichever way they were sent.
        DesktopManners::setAlertObserverForTesting([](QWidget* widget) {
            g_events.append({widget, QAccessible::Alert});
        });
    }

    void init()
    {
        // Runs before the new delegate launches, so files written by a previous test, such as the
        // cover page, are gone when this one starts.
        VLFaxFileManager::deleteAllTempFiles();
        m_delegate = std::make_unique<AppDelegate>();
        // The events list is cleared after launch, so notifications raised during startup do not
        // count in the test.
        m_delegate->applicationDidFinishLaunching();
        g_events.clear();
    }

    void cleanup()
    {
        // The preferences controller is a shared instance that outlives the delegate. Its window
        // is hidden here so it is not still open in the next test.
        MWPreferencesController::sharedController()->_preferencesWindow->hide();
        m_delegate.reset();
        // Widgets scheduled with deleteLater during teardown are destroyed now rather than during
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void windowsLeaveWithKeys_data();
    void windowsLeaveWithKeys();
    void tabFollowsReadingOrder_data();
    void tabFollowsReadingOrder();
    void tabLeavesTheReportList();
    void preferencePanesFromTheKeyboard();
    void coverSheetCancelLeavesEverythingAsItWas();
    void bubblesAreAnnouncedAlerts();
    void labelsExposeTheirText();
    void newFaxHelpFitsItsText();
    void firstWindowFitsTheScreen();
    void mainWindowPlaceIsRemembered();
    void bubbleStaysOnScreen_data();
    void bubbleStaysOnScreen();
    void outcomeBubbleHangsFromThePageView();
    void thumbnailsAreDrawnForTheScreen();
    void bubbleBorderIsWhole();
    void coverPageAtThreeQuartersIsCentred();

private:
    // Maps "report" and "preferences" to their windows; every other name opens the cover sheet.
    QWidget* openWindow(const QString& which);

    // Created in init and reset in cleanup. mainWindowPlaceIsRemembered also replaces it mid-test
    // to simulate relaunching.
    std::unique_ptr<AppDelegate> m_delegate;
};

QWidget* NativeTest::openWindow(const QString& which)
{
    if (which == QLatin1String("report")) {
        m_delegate->showReportWindow();
        return m_delegate->reportWindowController()->window();
    }
    if (which == QLatin1String("preferences")) {
        MWPreferencesController::sharedController()->openPreferenceWindow();
        return MWPreferencesController::sharedController()->_preferencesWindow;
    }
    // Any name other than the two above, including "cover sheet", ends up here.
    m_delegate->openCoverSheet();
    return m_delegate->coverSheet()->coverWindow();
}

void NativeTest::windowsLeaveWithKeys_data()
{
    QTest::addColumn<QString>("window");
    // Three windows times two keys give six rows. Each row holds the key as an int plus the
    // modifiers it is pressed with.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    for (const char* window : {"report", "preferences", "cover sheet"}) {
        QTest::addRow("%s, Escape", window)
            << window << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
        QTest::addRow("%s, Ctrl+W", window)
            << window << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }
}

void NativeTest::windowsLeaveWithKeys()
{
    QFETCH(QString, window);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    // The main window is shown first so the final check can prove the key closed only the window
    // opened on top of it.
    m_delegate->showMainWindow();
    QWidget* shown = openWindow(window);
    QVERIFY(showAndActivate(shown));
    press(key, modifiers);
    // Polled, because the window may hide only after the key's events are processed.
    QTRY_VERIFY(!shown->isVisible());
    QVERIFY(m_delegate->window->isVisible()); // only that window went
}

void NativeTest::tabFollowsReadingOrder_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("report: tools, search, list, report")
        << "report"
        << "openSegment"
        << QStringList{"openSegment",     "exportSegment", "deleteSegment", "searchField",
                       "reportTableView", "reportPDFView", "openSegment"};
    QTest::newRow("preferences: each field before its help")
        << "preferences"
        << "userName"
        // (the fax line's list stays disabled until the account answers)
        << QStringList{"userName",
                       "accountHelpButton",
                       "password",
                       "faxLineHelpButton",
                       "faxID",
                       "pageHeaderHelpButton",
                       "faxHeader",
                       "quitOnSuccess",
                       "saveSendDocument",
                       "userName"};
    QTest::newRow("cover sheet: the bar, Cancel before OK")
        << "cover sheet"
        << "coverZoomPopup"
        << QStringList{"coverZoomPopup", "useCoverSheet", "coverCancelButton", "coverOKButton"};
}

void NativeTest::tabFollowsReadingOrder()
{
    QFETCH(QString, window);
    QFETCH(QString, first);
    QFETCH(QStringList, expected);
    QWidget* shown = openWindow(window);
    QVERIFY(showAndActivate(shown));
    // replace changes the fetched string in place, turning "cover sheet" into "cover-sheet" for
    // the file name; the string is not used afterwards.
    screenshot(shown, window.replace(QLatin1Char(' '), QLatin1Char('-')));
    auto* start = shown->findChild<QWidget*>(first);
    QVERIFY(start);
    // The step count equals the expected length, so the chain must come back to its start exactly
    // at the last entry.
    QCOMPARE(tabChain(start, int(expected.size())), expected);
}

void NativeTest::tabLeavesTheReportList()
{
    QWidget* shown = openWindow(QStringLiteral("report"));
    QVERIFY(showAndActivate(shown));
    // The list gets focus directly. The following checks require Tab and Shift+Tab to leave the
    // table for its neighbours rather than move between its cells.
    m_delegate->reportWindowController()->tableView()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_delegate->reportWindowController()->pdfView());
    // Shift+Tab arrives as Key_Backtab with the Shift modifier, as a real keyboard sends it.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), m_delegate->reportWindowController()->tableView());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), m_delegate->reportWindowController()->searchField());
}

void NativeTest::preferencePanesFromTheKeyboard()
{
    MWPreferencesController* prefs = MWPreferencesController::sharedController();
    QWidget* shown = openWindow(QStringLiteral("preferences"));
    QVERIFY(showAndActivate(shown));
    // Focus starts in the first pane, so the next check can show that switching panes takes the
    // keyboard along.
    prefs->userName->setFocus(Qt::OtherFocusReason);

    // Next pane, with the keyboard in it; next again comes round; Ctrl+digit picks one.
    press(Qt::Key_PageDown, Qt::ControlModifier);
    QTRY_VERIFY(prefs->systemPreferenceView->isVisible());
    QVERIFY(!prefs->generalView->isVisible());
    QVERIFY(prefs->systemPreferenceView->isAncestorOf(QApplication::focusWidget()));
    // The toolbar's second action is checked while the second pane shows, marking which pane is
    // current.
    QVERIFY(prefs->toolbar->actions().at(1)->isChecked());
    press(Qt::Key_PageDown, Qt::ControlModifier);
    QTRY_VERIFY(prefs->generalView->isVisible());
    // Going past the last pane comes back to the first, and focus returns to its first field.
    QCOMPARE(QApplication::focusWidget(), prefs->userName);
    // Ctrl+2 selects the second pane directly, without cycling through.
    press(Qt::Key_2, Qt::ControlModifier);
    QTRY_VERIFY(prefs->systemPreferenceView->isVisible());
    press(Qt::Key_PageUp, Qt::ControlModifier);
    QTRY_VERIFY(prefs->generalView->isVisible());
    // Ctrl+PageUp moves back, and the first toolbar action is checked again.
    QVERIFY(prefs->toolbar->actions().at(0)->isChecked());
}

void NativeTest::coverSheetCancelLeavesEverythingAsItWas()
{
    AppDelegate& d = *m_delegate;
    CoverSheet& c = *m_delegate->coverSheet();
    // A cover sheet is first applied for real, so there is a known state for cancelling to
    // preserve.
    c.tmpCoverTo()->setPlainText(QStringLiteral("Ada"));
    c.useCoverSheet()->setChecked(true);
    d.coverSheetOK();
    d.preview()->workingDocument()->settle(); // the page is written on the document's worker
    QVERIFY(c.hasCoverSheet());
    // Snapshot of the applied cover page's bytes. After each cancel the file must be identical,
    // proving it was not rewritten.
    const QByteArray cover = fileBytes(VLFaxFileManager::filePathForFaxCover());

    // The first pass cancels with the mouse on the Cancel button; the second pass cancels with
    // Escape.
    for (const bool byKey : {false, true}) {
        QWidget* shown = openWindow(QStringLiteral("cover sheet"));
        QVERIFY(showAndActivate(shown));
        c.tmpCoverTo()->setFocus(Qt::OtherFocusReason);
        // Typing extra text and switching the cover sheet off leaves unapplied changes that
        // cancelling must throw away.
        QTest::keyClicks(c.tmpCoverTo(), QStringLiteral(" Lovelace"));
        QTest::keyClick(c.useCoverSheet(), Qt::Key_Space);
        // Confirms the Space press really turned the switch off before cancelling, so the later
        // checks are not vacuous.
        QVERIFY(!c.useCoverSheet()->isChecked());
        if (byKey) {
            // Focus is moved back to the text editor, so Escape is pressed while the editor, not
            // the checkbox, holds the keyboard.
            c.tmpCoverTo()->setFocus(Qt::OtherFocusReason);
            press(Qt::Key_Escape);
        } else {
            auto* cancel = shown->findChild<QPushButton*>(QStringLiteral("coverCancelButton"));
            QVERIFY(cancel && cancel->isVisible());
            // The button shows the localized cancel text, not only an object name.
            QCOMPARE(cancel->text(), AppStrings::localized("cancel"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        QTRY_VERIFY(!shown->isVisible());
        // Nothing applied: the editor, the switch, the cover page and the document as before.
        QCOMPARE(c.tmpCoverTo()->toPlainText(), QStringLiteral("Ada"));
        QVERIFY(c.useCoverSheet()->isChecked());
        QVERIFY(c.hasCoverSheet());
        QCOMPARE(fileBytes(VLFaxFileManager::filePathForFaxCover()), cover);
    }
}

void NativeTest::bubblesAreAnnouncedAlerts()
{
    QVERIFY(showAndActivate(m_delegate->window));
    // A finished, failed progress update is what brings up the outcome bubble. The remaining
    // arguments are empty.
    m_delegate->changedProgress(1.0, VLFaxProgressStateFailed, QStringLiteral("Fax failed"),
                                QStringLiteral("0301234"), QVariant(), QString(), nullptr);
    // qobject_cast gives null if the popup is missing or is not a bubble, and the next check
    // catches that.
    auto* bubble = qobject_cast<PopupBubble*>(m_delegate->popup.data());
    QVERIFY(bubble && bubble->isVisible());
    // Scans the recorded events for an Alert whose object is the given one.
    const auto alerted = [](QObject* object) {
        return std::any_of(g_events.cbegin(), g_events.cend(), [object](const Announcement& e) {
            return e.type == QAccessible::Alert && e.object == object;
        });
    };
    QVERIFY(alerted(bubble));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bubble);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::AlertMessage);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Fax failed"));
    // Its button is reachable from the keyboard.
    auto* button = bubble->findChild<QPushButton*>();
    // The bubble's button must accept Tab focus so keyboard users can reach it.
    QVERIFY(button && (button->focusPolicy() & Qt::TabFocus));

    // The help bubble says its text.
    g_events.clear();
    m_delegate->window->findChild<QAction*>(QStringLiteral("actionNewFax"))->trigger();
    auto* help = qobject_cast<PopupBubble*>(m_delegate->popup.data());
    // The help bubble is a new popup, replacing the failure bubble rather than reusing it.
    QVERIFY(help && help != bubble && help->isVisible());
    QVERIFY(alerted(help));
    screenshot(help, QStringLiteral("help-bubble"));
    QCOMPARE(QAccessible::queryAccessibleInterface(help)->text(QAccessible::Name),
             AppStrings::localized("help_newfax"));
    // A hint: the keyboard stays with the window.
    QVERIFY(!help->isAncestorOf(QApplication::focusWidget()));
}

void NativeTest::labelsExposeTheirText()
{
    // A balance of 12.5 must appear with two decimals as 12.50 EUR. The description separately
    // names what the label shows.
    m_delegate->didReceiveBalance(
        {{QStringLiteral("CurrentBalance"),
          QVariantMap{{QStringLiteral("TotalIncludingVat"), 12.5},
                      {QStringLiteral("Currency"), QStringLiteral("EUR")}}}});
    QVERIFY(accessibleText(m_delegate->faxStatusLabel).contains(QStringLiteral("12.50 EUR")));
    QCOMPARE(accessibleText(m_delegate->faxStatusLabel, QAccessible::Description),
             QStringLiteral("Balance"));
    // Plain label text should pass through unchanged as the accessible name.
    m_delegate->statusPagesLabel->setText(QStringLiteral("3 pages"));
    QCOMPARE(accessibleText(m_delegate->statusPagesLabel), QStringLiteral("3 pages"));

    MWPreferencesController* prefs = MWPreferencesController::sharedController();
    // An integer balance of 3 must still be shown as 3.00 EUR.
    prefs->didReceiveBalance({{QStringLiteral("CurrentBalance"),
                               QVariantMap{{QStringLiteral("TotalIncludingVat"), 3},
                                           {QStringLiteral("Currency"), QStringLiteral("EUR")}}}});
    QVERIFY(accessibleText(prefs->balanceLabel).contains(QStringLiteral("3.00 EUR")));
}

void NativeTest::newFaxHelpFitsItsText()
{
    QVERIFY(showAndActivate(m_delegate->window));
    m_delegate->window->findChild<QAction*>(QStringLiteral("actionNewFax"))->trigger();
    auto* help = qobject_cast<PopupBubble*>(m_delegate->popup.data());
    QVERIFY(help);
    QWidget* content = help->contentView();
    auto* label = content->findChild<QLabel*>(QStringLiteral("textLabel"));
    QVERIFY(label);
    // The help content has a fixed width of 300, so the text wraps to that width.
    QCOMPARE(content->width(), 300);
    // The whole text shows, and no more than a line's height is left empty below it.
    const int textHeight = label->heightForWidth(label->width());
    QVERIFY2(label->height() >= textHeight, qPrintable(QString::number(label->height())));
    const QMargins margins = content->layout()->contentsMargins();
    // The empty space is the content height minus the top and bottom margins minus the text
    // height. For example, with margins of 10 and 10, a text height of 60 and a line height of 16,
    // the content must be under 96 high.
    QVERIFY2(content->height() - margins.top() - margins.bottom() - textHeight <
                 label->fontMetrics().height(),
             qPrintable(QStringLiteral("%1 for %2").arg(content->height()).arg(textHeight)));
}

void NativeTest::firstWindowFitsTheScreen()
{
    // The main window, and the report and cover-sheet windows as they open.
    for (const QString& which : {QStringLiteral("report"), QStringLiteral("cover sheet")}) {
        QWidget* shown = openWindow(which);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        // The available geometry excludes taskbars and docks, so a window must fit in the part the
        // user can actually use.
        const QRect area = shown->screen()->availableGeometry();
        // frameGeometry includes the title bar and border, so the whole window, decorations
        // included, has to fit.
        QVERIFY2(area.contains(shown->frameGeometry()),
                 qPrintable(QStringLiteral("%1: %2x%3")
                                .arg(which)
                                .arg(shown->frameGeometry().width())
                                .arg(shown->frameGeometry().height())));
        const QStringList cut = controlsCutOff(shown);
        QVERIFY2(cut.isEmpty(), qPrintable(which + QStringLiteral(": ") + cut.join(u' ')));
        screenshot(shown, which == QLatin1String("report") ? QStringLiteral("report-window")
                                                           : QStringLiteral("cover-window"));
        shown->hide();
    }
    QWidget* window = m_delegate->window;
    QVERIFY(showAndActivate(window));
    screenshot(window, QStringLiteral("main-window"));
    const QRect area = window->screen()->availableGeometry();
    QVERIFY2(area.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                            .arg(window->x())
                            .arg(window->y())
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())
                            .arg(area.width())
                            .arg(area.height())));
    const QStringList cut = controlsCutOff(window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u' ')));
}

// The main window opens where the user left it, also after the screen has become smaller
// than the window was.
void NativeTest::mainWindowPlaceIsRemembered()
{
    // The primary screen's usable area is the frame for every geometry in this test.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget* window = m_delegate->window;
    // The chosen rectangle sits 30 right and 20 down from the area's corner and is 40 by 30 larger
    // than the minimum. For a 600x400 minimum it is 640x430, shrunk if the screen is smaller.
    const QRect chosen(area.topLeft() + QPoint(30, 20),
                       (window->minimumSizeHint() + QSize(40, 30)).boundedTo(area.size()));
    window->setGeometry(chosen);
    QVERIFY(showAndActivate(window));
    QCOMPARE(window->geometry(), chosen);
    // The window is closed before the delegate goes. The next delegate must reopen it at exactly
    // the same geometry, showing the place is carried across launches.
    QVERIFY(window->close());

    m_delegate.reset();
    m_delegate = std::make_unique<AppDelegate>();
    window = m_delegate->window;
    QVERIFY(showAndActivate(window));
    QCOMPARE(window->geometry(), chosen);

    // Kept from a larger screen: a window that does not fit this one.
    m_delegate.reset();
    // This throwaway widget only produces saved geometry bytes. It starts at the area's centre and
    // is twice the area's size: on a 1920x1040 area at 0,0 it is 3840x2080 at 960,520, so it
    // cannot fit.
    QWidget larger;
    larger.setGeometry(
        QRect(area.topLeft() + QPoint(area.width() / 2, area.height() / 2), area.size() * 2));
    // Written under the key the delegate restores the main window from, before the new delegate is
    // created.
    UserDefaults::standardUserDefaults().setObject(
        larger.saveGeometry(), QLatin1String(AppDelegate::kMainWindowGeometryKey));
    m_delegate = std::make_unique<AppDelegate>();
    window = m_delegate->window;
    QVERIFY(showAndActivate(window));
    // Polled, because the window may be moved or resized onto the screen only after it shows. The
    // state in the message reveals whether it was maximized instead.
    QTRY_VERIFY2(area.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 %5")
                                .arg(window->x())
                                .arg(window->y())
                                .arg(window->width())
                                .arg(window->height())
                                .arg(int(window->windowState()))));
}

void NativeTest::bubbleStaysOnScreen_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("corner"); // where the pointed-at spot lies on the screen
    // Three side values times three edges give nine rows.
    for (int side : {1, 10, 11}) {
        for (const char* corner : {"right", "left", "bottom"})
            QTest::addRow("side %d, %s edge", side, corner) << side << QString::fromLatin1(corner);
    }
}

void NativeTest::bubbleStaysOnScreen()
{
    QFETCH(int, side);
    QFETCH(QString, corner);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget parent;
    // The parent fills the usable area less 20 on every side, so spots near its edges are near the
    // screen's edges.
    parent.setGeometry(area.adjusted(20, 20, -20, -20));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    auto* content = new QWidget;
    content->setFixedSize(260, 120);
    // In parent coordinates: "right" is 3 from the right edge at height 40, "left" 3 from the left
    // edge, and "bottom" is centred 10 above the bottom.
    const QPoint spot = corner == QLatin1String("right") ? QPoint(parent.width() - 3, 40)
                        : corner == QLatin1String("left")
                            ? QPoint(3, 40)
                            : QPoint(parent.width() / 2, parent.height() - 10);
    PopupBubble bubble(content, spot, &parent, side, 5.0);
    bubble.makeKeyAndOrderFront();
    QVERIFY(QTest::qWaitForWindowExposed(&bubble));
    // The frame is compared with the screen area, so it is in global coordinates.
    const QRectF frame = bubble.bubbleFrame();
    QVERIFY2(QRectF(area).contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                          .arg(frame.x())
                                                          .arg(frame.y())
                                                          .arg(frame.width())
                                                          .arg(frame.height())));
    // The bottom spot is horizontally centred, so no sideways shift is expected there.
    if (corner != QLatin1String("bottom")) {
        // Moved sideways, the arrow still points at the spot.
        const QPointF anchor = QPointF(parent.mapToGlobal(spot));
        // The tip's x is the anchor clamped to the frame less kArrowInset at each side. With a
        // frame from 100 to 400, an inset of 20 and an anchor at 410, the tip must be at 380.
        QCOMPARE(bubble.arrowTip().x(), qBound(frame.left() + PopupBubble::kArrowInset, anchor.x(),
                                               frame.right() - PopupBubble::kArrowInset));
    }
}

void NativeTest::outcomeBubbleHangsFromThePageView()
{
    QWidget* window = m_delegate->window;
    QVERIFY(showAndActivate(window));
    m_delegate->changedProgress(1.0, VLFaxProgressStateFailed, QStringLiteral("Fax failed"),
                                QStringLiteral("0301234"), QVariant(), QString(), nullptr);
    auto* bubble = qobject_cast<PopupBubble*>(m_delegate->popup.data());
    QVERIFY(bubble && bubble->isVisible());
    // The point lies near the right edge of the page view, by its top, as far above the bottom
    // of the window's content as the page view is high plus 15: the bubble hangs over the page.
    const QRect page(m_delegate->pdfView->mapToGlobal(QPoint(0, 0)), m_delegate->pdfView->size());
    const QPointF tip = bubble->arrowTip();
    const QString where = QStringLiteral("%1,%2 for the page at %3,%4 %5x%6")
                              .arg(tip.x())
                              .arg(tip.y())
                              .arg(page.x())
                              .arg(page.y())
                              .arg(page.width())
                              .arg(page.height());
    // The tip must lie in the right half of the page view, left of its right edge.
    QVERIFY2(tip.x() > page.center().x() && tip.x() < page.right(), qPrintable(where));
    // Vertically, the tip must lie below the window's top and above the page view's middle.
    QVERIFY2(tip.y() > window->geometry().top() && tip.y() < page.center().y(), qPrintable(where));
    const QRect area = window->screen()->availableGeometry();
    QVERIFY(QRectF(area).contains(bubble->bubbleFrame()));
    screenshot(bubble, QStringLiteral("outcome-bubble"));
}

void NativeTest::thumbnailsAreDrawnForTheScreen()
{
    TWPDFCollectionView thumbnails;
    thumbnails.resize(200, 500);
    // Two pages are given, one portrait and one landscape, so both orientations are checked.
    thumbnails.items()->setDocument(TestDocuments::makePdf({QSizeF(595, 842), QSizeF(842, 595)}),
                                    2);
    thumbnails.show();
    QVERIFY(QTest::qWaitForWindowExposed(&thumbnails));
    const qreal ratio = thumbnails.viewport()->devicePixelRatioF();
    // The expected ratio is 2 when QT_SCALE_FACTOR is above 1 and 1 otherwise, including when the
    // variable is unset.
    QCOMPARE(ratio, qreal(qEnvironmentVariableIntValue("QT_SCALE_FACTOR") > 1 ? 2 : 1));
    for (int row = 0; row < 2; ++row) {
        // Polled until each page's image is cached, since thumbnails may not be ready when the
        // view first shows.
        QTRY_VERIFY(!thumbnails.items()->cachedImageAt(row).isNull());
        const QImage image = thumbnails.items()->cachedImageAt(row);
        QCOMPARE(image.devicePixelRatio(), ratio);
        const QSizeF logical = image.deviceIndependentSize();
        // deviceIndependentSize divides pixels by the ratio, so the long side must be 160 logical
        // pixels whatever the scale. At ratio 2 the image is 320 pixels on its long side.
        QCOMPARE(qRound(std::max(logical.width(), logical.height())), 160);
    }
}

void NativeTest::bubbleBorderIsWhole()
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    auto* content = new QWidget; // draws nothing: the fill shows through
    content->setFixedSize(120, 60);
    // The arrow points at (200, 50) in the parent's coordinates.
    PopupBubble bubble(content, QPointF(200, 50), &parent, 1, 5.0);
    bubble.makeKeyAndOrderFront();
    QVERIFY(QTest::qWaitForWindowExposed(&bubble));
    const QImage image = bubble.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // The grab's pixel ratio matches the widget's, so multiplying the logical probe points by it
    // gives device pixels.
    QCOMPARE(ratio, bubble.devicePixelRatioF());

    // Every side of the outline, and both flanks of the arrow, carry the white border: the
    // pixel just inside the outline is opaque white, in device pixels.
    const QRectF outline = bubble.bubbleFrame().translated(-bubble.pos());
    // The body starts kArrowHeight below the outline's top, where the arrow ends.
    const qreal body = outline.top() + PopupBubble::kArrowHeight;
    const qreal tipX = bubble.arrowTip().x() - bubble.pos().x();
    const struct
    {
        const char* where;
        // Half a pixel inside the outline, so the probe lands on the border's own pixel rather
        // than just outside it.
        QPointF inside; // logical, half a pixel inside the outline
    } probes[] = {
        {"left", {outline.left() + 0.5, (body + outline.bottom()) / 2}},
        {"right", {outline.right() - 0.5, (body + outline.bottom()) / 2}},
        {"bottom", {outline.center().x(), outline.bottom() - 0.5}},
        {"top", {outline.left() + 2 * PopupBubble::kCornerRadius, body + 0.5}},
        {"arrow tip", {tipX, outline.top() + 2.5}},
    };
    for (const auto& probe : probes) {
        // Flooring maps a logical point to the device pixel that contains it. For example, x 10.5
        // at ratio 2 becomes device column 21.
        const QPoint device(int(std::floor(probe.inside.x() * ratio)),
                            int(std::floor(probe.inside.y() * ratio)));
        const QColor colour = image.pixelColor(device);
        // Opaque and light: alpha above 240 and red and blue above 220.
        QVERIFY2(colour.alpha() > 240 && colour.red() > 220 && colour.blue() > 220,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(probe.where),
                                                         colour.name(QColor::HexArgb))));
    }
}

void NativeTest::coverPageAtThreeQuartersIsCentred()
{
    QWidget* shown = openWindow(QStringLiteral("cover sheet"));
    QVERIFY(showAndActivate(shown));
    // Index 1 of the zoom list is the choice the next checks expect to give a scale of 0.75.
    m_delegate->coverSheet()->coverZoomPopup()->setCurrentIndex(1);
    // Called directly with the popup, as a change of its selection would call it.
    m_delegate->changeCoverSheetScale(m_delegate->coverSheet()->coverZoomPopup());
    // Typing text gives the editor content, so the page is drawn with text on it.
    QTest::keyClicks(m_delegate->coverSheet()->tmpCoverTo(), QStringLiteral("Ada Lovelace"));
    const QRectF frame = m_delegate->coverEditorFrame();
    const QSizeF backdrop = m_delegate->coverSheet()->coverBackdrop()->size();
    QCOMPARE(m_delegate->scale(), QSizeF(0.75, 0.75));
    // The horizontal centre must be within half a pixel of the backdrop's middle. The vertical
    // centre is checked only when the frame fits in the backdrop's height.
    QVERIFY(qAbs(frame.center().x() - backdrop.width() / 2) <= 0.5);
    if (frame.height() <= backdrop.height())
        QVERIFY(qAbs(frame.center().y() - backdrop.height() / 2) <= 0.5);
    screenshot(shown, QStringLiteral("cover-sheet-75"));
    // The page's margin, left of every caption and field, is white from top to bottom: no
    // hairline where the scaled pieces of the page meet.
    const QImage page =
        m_delegate->coverSheet()->coverBackdrop()->grab(frame.toAlignedRect()).toImage();
    // A column 4 logical pixels in from the page's left, converted to device pixels.
    const int x = int(4 * page.devicePixelRatio());
    // Every row except two at the top and two at the bottom is checked. Each channel must be at
    // least 250, which rules out a faint seam between the scaled pieces.
    for (int y = 2; y < page.height() - 2; ++y) {
        const QColor colour = page.pixelColor(x, y);
        QVERIFY2(qMin(colour.red(), qMin(colour.green(), colour.blue())) >= 250,
                 qPrintable(QStringLiteral("%1 at %2").arg(colour.name()).arg(y)));
    }
}

QTEST_MAIN(NativeTest)
#include "tst_app_native.moc"
