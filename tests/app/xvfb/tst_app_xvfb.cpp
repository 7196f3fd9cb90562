#include "app/base/AppStrings.h"
#include "app/delegate/AppDelegate.h"
#include "app/views/PopupBubble.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "support/FaxServiceSim.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// The main window on a real X server (Xvfb), started with an account on the service
// stand-in: a screenshot of the screen must show a window, not a blank frame, and the
// toolbar where the window says it is.
class TestMainWindowOnScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screenshotShowsWindowAndToolbar();
    void startHintLetsTheFirstClickThrough();
};

namespace {

// Share of pixels that differ by more than a little between two images of the same size.
double differingShare(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) >
                48)
                ++differing;
        }
    }
    return double(differing) / double(a.width() * a.height());
}

} // namespace

void TestMainWindowOnScreen::screenshotShowsWindowAndToolbar()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));

    FaxServiceSim sim;
    QVERIFY(sim.start());
    sim.useForService();
    auto keychain = std::make_shared<InMemoryKeychain>();
    KeychainAccess::setStore(keychain);
    UserDefaults::standardUserDefaults().setObject(FaxServiceSim::username(),
                                                   QStringLiteral("username"));
    keychain->storePassword(FaxServiceSim::password(),
                            QLatin1String(KeychainAccess::kPasswordAccount),
                            QLatin1String(KeychainAccess::kFaxService));

    AppDelegate delegate;
    delegate.window->move(40, 30);
    delegate.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(delegate.window));
    delegate.applicationDidFinishLaunching();
    QTRY_COMPARE_WITH_TIMEOUT(
        delegate.faxStatusLabel->text(),
        AppStrings::localized("current_balance") + QStringLiteral(": 12.50 EUR"), 15000);
    QTest::qWait(0);

    // What the X server shows, not what the widgets would draw.
    QScreen* screen = delegate.window->screen();
    QImage shot;
    const QRect toolbarOnScreen(delegate.toolbar->mapToGlobal(QPoint(0, 0)),
                                delegate.toolbar->size());
    QImage toolbarDrawn;
    // The server may show the window a moment after it was exposed.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
            toolbarDrawn = delegate.toolbar->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage region = shot.copy(QRect(toolbarOnScreen.topLeft(), toolbarDrawn.size()));
            return region.size() == toolbarDrawn.size() &&
                   differingShare(region, toolbarDrawn) < 0.02;
        }(),
        10000);

    const QString folder = QStringLiteral(ORMELIND_TEST_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    QVERIFY(shot.save(folder + QStringLiteral("/main-window-xvfb.png")));

    // Not blank: the window holds many colours, unlike an empty frame.
    const QRect windowOnScreen = delegate.window->frameGeometry();
    const QImage window = shot.copy(windowOnScreen);
    QSet<QRgb> colours;
    for (int y = 0; y < window.height(); y += 2)
        for (int x = 0; x < window.width(); x += 2)
            colours.insert(window.pixel(x, y));
    QVERIFY2(colours.size() > 50, qPrintable(QString::number(colours.size())));
    // The toolbar holds its ten items and the recipient field at index 5.
    QCOMPARE(delegate.toolbar->actions().size(), 10);
    QCOMPARE(delegate.toolbar->actions().at(5)->objectName(),
             QStringLiteral("toolbarItemReceiver"));
    // The balance help over the window, as the X server shows it.
    delegate.showStatusHelp(delegate.statusHelp);
    QVERIFY(QTest::qWaitForWindowExposed(delegate.popup.data()));
    QTest::qWait(300);
    QVERIFY(screen->grabWindow(0).save(folder + QStringLiteral("/main-window-help-xvfb.png")));

    // Outside the window the screen is still the server's blank background.
    QCOMPARE(shot.pixel(screen->geometry().width() - 2, screen->geometry().height() - 2),
             shot.pixel(screen->geometry().width() - 3, screen->geometry().height() - 3));
}

// The hint that a new fax shows points at the toolbar; a real click on Add PDF beside it
// (through the X server, as a user's) opens the file chooser at once, not only a second one.
void TestMainWindowOnScreen::startHintLetsTheFirstClickThrough()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool");
    auto keychain = std::make_shared<InMemoryKeychain>();
    KeychainAccess::setStore(keychain);
    AppDelegate delegate;
    int chooserOpened = 0;
    delegate.setOpenPanelChooser([&chooserOpened](QWidget*) {
        ++chooserOpened;
        return QString();
    });
    delegate.window->move(40, 30);
    delegate.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(delegate.window));
    // No window manager on the test's server: the window takes the keyboard itself.
    delegate.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(delegate.window));
    delegate.openFaxWindow(delegate.window->findChild<QAction*>(QStringLiteral("actionNewFax")));
    auto* hint = qobject_cast<PopupBubble*>(delegate.popup.data());
    QVERIFY(hint);
    QVERIFY(QTest::qWaitForWindowExposed(hint));
    QCOMPARE(hint->input(), PopupBubble::Input::PassesThrough);
    QTest::qWait(200); // the server maps the hint before the click
    QVERIFY(delegate.window->isActiveWindow());
    QCOMPARE(QApplication::activeWindow(), delegate.window);
    QVERIFY(QApplication::focusWidget() != hint &&
            !hint->isAncestorOf(QApplication::focusWidget()));

    auto* addPdf = delegate.window->findChild<QAction*>(QStringLiteral("toolbarItemAddPage"));
    QVERIFY(addPdf && addPdf->isEnabled());
    QWidget* button = delegate.toolbar->widgetForAction(addPdf);
    QVERIFY(button && button->isVisible());
    const QPoint at = button->mapToGlobal(button->rect().center());
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                   QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY(xdotool.waitForFinished(10000));
    QTRY_COMPARE_WITH_TIMEOUT(chooserOpened, 1, 10000);
    QVERIFY(!hint->isVisible());
}

QTEST_MAIN(TestMainWindowOnScreen)
#include "tst_app_xvfb.moc"
