/*
 * Drives the shared preferences controller of the fax application against a simulated fax service,
 * an in-memory keychain, a temporary home folder and hooks that record URL opening and answer the
 * folder chooser. Each test then checks what lands in the user defaults, the keychain, the
 * window's widgets and the simulator's request log. initTestCase installs the hooks once and then
 * creates the application delegate. init resets the settings, simulator, keychain and the
 * controller's fields before every test, and cleanup waits out pending balance answers and
 * dismisses sheets so that nothing reaches the next test. Helpers build own-number answers in
 * XML-RPC form, read combo-box items, find visible sheets by object name and count requests by
 * method name. QtTest runs the private slots in the order they are declared, which is why the
 * focus tests come first.
 */
#include "app/delegate/AppDelegate.h"
#include "app/views/DesktopManners.h"
#include "app/windows/MWPreferencesController.h"
#include "app/workflow/RealHomeDirectory.h"
#include "core/files/OBApplicationHelper.h"
#include "platform/InstallationSettings.h"
#include "platform/NotificationCenter.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"
#include "platform/workspace/Workspace.h"
#include "support/FakeCupsClients.h"
#include "support/FaxServiceSim.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// One own number in a simulated answer. Its types of service are sent as an array when `tos` has
// entries, and as a single string from `tosText` when `tos` is empty.
struct Line
{
    // The number without a plus sign, as the service sends it. The popup shows it with a leading
    // "+", defaults store it bare, and the SIP URI is built from it.
    QString e164;
    QStringList tos; // a list of types of service, or
    QString tosText; // a text, when the list is empty
};

// Wraps text as an XML-RPC string value and escapes it so that markup characters in test data stay
// text. For example, "a&b" becomes a string value holding "a&amp;b".
QString xmlValue(const QString& text)
{
    return u"<value><string>%1</string></value>"_s.arg(text.toHtmlEscaped());
}

// An own-number answer as the service writes it.
QString ownUriListBody(const QList<Line>& lines)
{
    // Collects one struct per line in the given order, so a line listed twice is also answered
    // twice.
    QString values;
    for (const Line& line : lines) {
        QString tos;
        // An empty list picks the text form. With `tosText` also empty, this still sends an empty
        // string value and never omits the member.
        if (line.tos.isEmpty()) {
            tos = xmlValue(line.tosText);
        } else {
            QString items;
            for (const QString& type : line.tos)
                items += xmlValue(type);
            // The array form holds one string value per type, in the list's order.
            tos = u"<value><array><data>%1</data></array></value>"_s.arg(items);
        }
        // Each struct carries E164Out, a SipUri made of "sip:", the number and a fixed host, and
        // TOS. For {"491", {"fax"}}, this gives E164Out "491" and a SipUri that starts with
        // "sip:491@".
        values +=
            u"<value><struct>"
            "<member><name>E164Out</name>%1</member>"
            "<member><name>SipUri</name>%2</member>"
            "<member><name>TOS</name>%3</member>"
            "</struct></value>"_s.arg(xmlValue(line.e164),
                                      xmlValue(u"sip:"_s + line.e164 + u"@sip.example"_s), tos);
    }
    // Wraps all structs in a single method response whose OwnUriList member is the array. With no
    // lines, the data element is empty.
    return u"<?xml version=\"1.0\"?>\n<methodResponse><params><param><value><struct>"
           "<member><name>OwnUriList</name><value><array><data>%1</data></array></value></member>"
           "</struct></value></param></params></methodResponse>\n"_s.arg(values);
}

// Returns the item texts in index order, so a comparison checks both which lines are shown and
// their order.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Counts only visible boxes whose object name matches. A rejected box that is hidden but not yet
// deleted no longer counts, so tests can wait for a sheet to go by polling for an empty list.
QList<QMessageBox*> sheetsOf(QWidget* window, const QString& name)
{
    QList<QMessageBox*> sheets;
    for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
        if (box->objectName() == name && box->isVisible())
            sheets << box;
    }
    return sheets;
}

} // namespace

// Registers Line with the meta-type system so that QList<Line> can serve as a data column in
// ownNumbers_data.
Q_DECLARE_METATYPE(Line)

class PreferencesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // First: they need real window activation, which the offscreen platform stops giving
    // reliably once windows have been hidden with the focus in them.
    void focusLeavingKeepsTheLine_data();
    void focusLeavingKeepsTheLine();
    void firstSetUpStoresTheLineShown_data();
    void firstSetUpStoresTheLineShown();
    void lockedAtOpeningNeverStoresTheEmptyField_data();
    void lockedAtOpeningNeverStoresTheEmptyField();
    void firstStart();
    void accountNeedsBothFields();
    void ownNumbers_data();
    void ownNumbers();
    void accountWithoutFaxLine();
    void pickingALineStoresIt();
    void accountEditsRemoveTheLine_data();
    void accountEditsRemoveTheLine();
    void failures_data();
    void failures();
    void closing_data();
    void closing();
    void lockedKeyringKeepsThePassword();
    void passwordStaysOutOfLogsAndSettings();
    void paneSwitchKeepsTopLeft();
    void opensOverTheMainWindow();
    void formColumnsLineUp();
    void helpLinks_data();
    void helpLinks();
    void reportFolder_data();
    void reportFolder();
    void pageHeaderAndSwitchesFollowTheDefaults();
    void printWorkflow();
    void printWorkflowWithoutRights();
    void realSecretService();
    void quitting_data();
    void quitting();

private:
    // The controller is one process-wide instance, so its widgets keep their state from test to
    // test unless init resets them.
    MWPreferencesController* prefs() { return MWPreferencesController::sharedController(); }
    // Stores the sim's account as set-up would have.
    void storeAccount(const QString& password = FaxServiceSim::password());
    // Waits until both answers of the window's balance request have been delivered.
    bool waitForAnswers();
    // Counts the recorded requests whose body contains `method` as a substring.
    int requestCount(const QString& method);
    // Brings `window` forward as the window manager would, and waits until it is active.
    static bool activate(QWidget* window);

    // Started once for the whole run; init resets it before each test.
    FaxServiceSim m_sim;
    // The same store is handed to KeychainAccess, so the test reads and fails exactly what the
    // code under test uses.
    std::shared_ptr<InMemoryKeychain> m_keychain = std::make_shared<InMemoryKeychain>();
    // Created only after every hook is installed, and destroyed last in cleanupTestCase.
    std::unique_ptr<AppDelegate> m_delegate;
    // Serves as HOME and as the real home directory for the whole run.
    QTemporaryDir m_home;
    // URLs that the application asked to open, recorded instead of opened.
    QList<QUrl> m_opened;
    // The folder that the replaced chooser was started at, as last seen.
    QString m_chooserStart;
    // What the replaced chooser hands back; reportFolder uses an empty string for a cancelled
    // choice.
    QString m_chooserAnswer;
};

void PreferencesTest::initTestCase()
{
    // The temporary folder must exist before HOME is pointed at it.
    QVERIFY(m_home.isValid());
    QVERIFY(m_sim.start());
    // The print-dialog workflow goes into a home folder of the test's own.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    RealHomeDirectoryDetail::setOverrideForTesting(m_home.path());
    // Installed before the delegate exists, so no code under test ever reaches another keychain.
    KeychainAccess::setStore(m_keychain);
    // Records the URL and reports success, so helpLinks can compare exactly what would have been
    // opened.
    Workspace::setOpenHandlerForTesting([this](const QUrl& url) {
        m_opened << url;
        return true;
    });
    // The chooser calls `done` at once, inside the button's click. reportFolder therefore sees the
    // result as soon as click() returns.
    MWPreferencesController::setFolderChooserForTesting(
        [this](QWidget*, const QString& start, std::function<void(const QString&)> done) {
            m_chooserStart = start;
            done(m_chooserAnswer);
        });
    // Created last so that its construction sees the settings, home folder, keychain and hooks set
    // above.
    m_delegate = std::make_unique<AppDelegate>();
}

void PreferencesTest::init()
{
    // These are the same settings the user defaults write to; passwordStaysOutOfLogsAndSettings
    // reads their file and finds "username" there.
    QSettings(u"calnivo"_s, u"Ormelind"_s).clear();
    m_sim.useForService();
    // Reset each time so that request counts start at zero and a failure switch set by one test
    // does not answer the next.
    m_sim.reset();
    m_keychain->clear();
    // Several tests leave the keychain failing, and storeAccount would fail without this.
    m_keychain->setFailing(false);
    m_opened.clear();
    for (QLineEdit* field : {prefs()->userName, prefs()->password, prefs()->faxID,
                             prefs()->faxHeader, prefs()->reportPathTextField})
        field->setText(QString()); // as loaded, not as typed: clear() counts as an edit
    // Stale balance text would make the QTRY comparisons on the label pass early.
    prefs()->balanceLabel->clear();
    // Tests check its visibility directly, so it must start hidden.
    prefs()->keychainStatusLabel->hide();
}

void PreferencesTest::cleanup()
{
    // Answers of this test must not reach the next one.
    QTRY_VERIFY_WITH_TIMEOUT(!prefs()->isLoadingBalance(), 30000);
    // Hiding sends no close event: the window is put away without saving.
    // Sheets are dismissed as the user would, so that the window's modality ends with them.
    for (QMessageBox* box : prefs()->_preferencesWindow->findChildren<QMessageBox*>())
        box->reject();
    // Hidden rather than closed, so the close handler, which stores and announces, does not run
    // between tests.
    prefs()->_preferencesWindow->hide();
    // Deleted after being rejected, so the next test's findChildren and sheetsOf start from none.
    qDeleteAll(prefs()->_preferencesWindow->findChildren<QMessageBox*>());
}

void PreferencesTest::cleanupTestCase()
{
    // Hooks are removed before the delegate is destroyed, so its teardown no longer records URLs
    // or uses the test's chooser.
    KeychainAccess::setStore(nullptr);
    Workspace::setOpenHandlerForTesting({});
    MWPreferencesController::setFolderChooserForTesting({});
    RealHomeDirectoryDetail::setOverrideForTesting({});
    m_delegate.reset();
}

void PreferencesTest::storeAccount(const QString& password)
{
    // setObject takes the value first and the key second, throughout this file.
    UserDefaults::standardUserDefaults().setObject(FaxServiceSim::username(), u"username"_s);
    // A failing QVERIFY here returns only from this helper. The failure is still recorded, but the
    // calling test carries on.
    QVERIFY(m_keychain->storePassword(password, u"password"_s, u"calnivo Fax"_s));
}

bool PreferencesTest::waitForAnswers()
{
    // The spinner stops at the first answer; the line popup is filled by the other.
    return QTest::qWaitFor([this] { return !prefs()->isLoadingBalance(); });
}

int PreferencesTest::requestCount(const QString& method)
{
    int count = 0;
    // Each request is a JSON object whose "body" holds the raw request. A method name that is part
    // of another name would count both.
    for (const QJsonValue& request : m_sim.requests()) {
        if (request.toObject().value(u"body"_s).toString().contains(method))
            ++count;
    }
    return count;
}

void PreferencesTest::firstStart()
{
    // Launching with cleared settings and no stored account makes a new profile, so the window
    // opens for set-up.
    m_delegate->applicationDidFinishLaunching();
    QVERIFY(prefs()->isNewProfile());
    QVERIFY(prefs()->_preferencesWindow->isVisible());
    QVERIFY(prefs()->userName->text().isEmpty());
    QVERIFY(prefs()->password->text().isEmpty());
    QVERIFY(!prefs()->faxLinesPopup->isEnabled());
    QVERIFY(prefs()->balanceProgressIndicator->isHidden());
    // The report folder defaults to the application support folder, both in the field and in
    // defaults.
    const QString support = OBApplicationHelper::applicationSupportFolder();
    QVERIFY(!support.isEmpty());
    QCOMPARE(prefs()->reportPathTextField->text(), support);
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(u"faxReportSavePath"_s), support);
    // Without an account, no balance or line request may be sent.
    QCOMPARE(m_sim.requests().size(), 0);
    QCOMPARE(prefs()->shownPane(), prefs()->generalView);
    // Start-up sets "saveSendDocument" after opening the window; the switch shows it once the
    // window comes forward.
    QVERIFY(UserDefaults::standardUserDefaults().boolForKey(u"saveSendDocument"_s));
    // Sent directly, because on the offscreen platform the window manager may never activate the
    // window by itself.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(prefs()->_preferencesWindow, &activate);
    QVERIFY(prefs()->saveSendDocument->isChecked());
}

void PreferencesTest::accountNeedsBothFields()
{
    // Only the name is given first, so the test can show that a name alone starts no load.
    prefs()->addPreferences();
    prefs()->userName->setText(FaxServiceSim::username());
    // Emitted by hand, as leaving the field would do, because setText does not end editing.
    Q_EMIT prefs()->userName->editingFinished();
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(u"username"_s),
             FaxServiceSim::username());
    QVERIFY(prefs()->balanceProgressIndicator->isHidden());

    prefs()->password->setText(FaxServiceSim::password());
    Q_EMIT prefs()->password->editingFinished();
    QCOMPARE(m_keychain->passwordForAccount(u"password"_s, u"calnivo Fax"_s),
             std::optional(FaxServiceSim::password()));
    // The spinner shows right after the password is stored, so the load starts within
    // editingFinished.
    QVERIFY(!prefs()->balanceProgressIndicator->isHidden());
    QTRY_COMPARE(prefs()->balanceLabel->text(), u"Current balance: 12.50 EUR"_s);
    QVERIFY(prefs()->balanceProgressIndicator->isHidden());
    // The stand-in's lines: voice, fax, voice and fax.
    QTRY_COMPARE(itemsOf(prefs()->faxLinesPopup),
                 QStringList({u"+4930555000101"_s, u"+4930555000102"_s}));
    QVERIFY(prefs()->faxLinesPopup->isEnabled());
    // With no stored line, the first fax line is selected and stored.
    QCOMPARE(prefs()->faxLinesPopup->currentIndex(), 0);
    // The line shown is the line stored.
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(u"localUri"_s), u"4930555000101"_s);
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(u"localSipUri"_s),
             prefs()->faxLines().at(0).toMap().value(u"SipUri"_s).toString());
    // The name alone requested nothing: exactly one balance request was made.
    QCOMPARE(requestCount(u"rondexa.BalanceGet"_s), 1);
}

void PreferencesTest::ownNumbers_data()
{
    QTest::addColumn<QList<Line>>("lines");
    QTest::addColumn<QString>("storedLine");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");

    const QStringList fax{u"fax"_s};
    // Three fax lines, reused by the rows below that test which of them is selected.
    const QList<Line> threeFax{{u"491"_s, fax, {}}, {u"492"_s, fax, {}}, {u"493"_s, fax, {}}};
    const QStringList threeItems{u"+491"_s, u"+492"_s, u"+493"_s};
    // Only 492 lists "fax" as an entry. The entry "faxless" does not count, so list entries are
    // compared as whole types.
    QTest::newRow("only the second of three is a fax line")
        << QList<Line>{{u"491"_s, {u"voice"_s}, {}},
                       {u"492"_s, {u"voice"_s, u"fax"_s}, {}},
                       {u"493"_s, {u"sms"_s, u"faxless"_s}, {}}}
        << QString() << QStringList{u"+492"_s} << 0;
    // Stored 493 is the third item, so index 2 is selected.
    QTest::newRow("stored line is the third") << threeFax << u"493"_s << threeItems << 2;
    // Stored 499 is not offered, so index 0 is selected, and ownNumbers then expects localUri to
    // be rewritten to 491.
    QTest::newRow("stored line matches none") << threeFax << u"499"_s << threeItems << 0;
    // In text form, "voice+fax" counts and "Fax" does not, so only +492 is shown.
    QTest::newRow("types of service as text, case counts")
        << QList<Line>{{u"491"_s, {}, u"Fax"_s}, {u"492"_s, {}, u"voice+fax"_s}} << QString()
        << QStringList{u"+492"_s} << 0;
    // Both 492 lines are shown. Stored 492 selects index 2, the later of the two.
    QTest::newRow("the last matching line wins")
        << QList<Line>{{u"491"_s, fax, {}}, {u"492"_s, fax, {}}, {u"492"_s, fax, {}}} << u"492"_s
        << QStringList{u"+491"_s, u"+492"_s, u"+492"_s} << 2;
}

void PreferencesTest::ownNumbers()
{
    QFETCH(QList<Line>, lines);
    QFETCH(QString, storedLine);
    QFETCH(QStringList, items);
    QFETCH(int, selected);

    // The simulator answers the own-number request with the raw body built here instead of its own
    // lines.
    QVERIFY(m_sim.control(
        {}, {{u"method"_s, u"rondexa.OwnUriListGet"_s}, {u"rawBody"_s, ownUriListBody(lines)}}));
    storeAccount();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // An empty column means no stored line, so the selection starts from nothing stored.
    if (!storedLine.isEmpty())
        defaults.setObject(storedLine, u"localUri"_s);

    prefs()->openPreferenceWindow();
    QTRY_COMPARE(itemsOf(prefs()->faxLinesPopup), items);
    QCOMPARE(prefs()->faxLinesPopup->currentIndex(), selected);
    QVERIFY(prefs()->faxLinesPopup->isEnabled());
    QCOMPARE(prefs()->faxLines().size(), items.size());
    // The line shown is the line stored, also where the stored one is not the account's.
    QCOMPARE(u"+"_s + defaults.stringForKey(u"localUri"_s), items.at(selected));
    QCOMPARE(defaults.stringForKey(u"localSipUri"_s),
             prefs()->faxLines().at(selected).toMap().value(u"SipUri"_s).toString());
    // Waits until both answers are in, so the balance answer does not arrive while cleanup runs.
    QTRY_VERIFY(prefs()->balanceProgressIndicator->isHidden());
}

void PreferencesTest::accountWithoutFaxLine()
{
    // The account has a single voice line and no fax line.
    QVERIFY(m_sim.control({}, {{u"method"_s, u"rondexa.OwnUriListGet"_s},
                               {u"rawBody"_s, ownUriListBody({{u"491"_s, {u"voice"_s}, {}}})}}));
    storeAccount();
    prefs()->openPreferenceWindow();
    // A single sheet, even though the answer could be processed more than once.
    QTRY_COMPARE(sheetsOf(prefs()->_preferencesWindow, u"error_no_faxuri"_s).size(), 1);
    QMessageBox* sheet = sheetsOf(prefs()->_preferencesWindow, u"error_no_faxuri"_s).first();
    QVERIFY(sheet->text().contains(u"no fax line"_s));
    QCOMPARE(sheet->informativeText(), sheet->text());
    // Window-modal, so it blocks the preferences window only.
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(prefs()->faxLinesPopup->count(), 0);
    // Dismissed with its own button; the popup stays empty afterwards.
    sheet->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(sheetsOf(prefs()->_preferencesWindow, u"error_no_faxuri"_s).isEmpty());
    QCOMPARE(prefs()->faxLinesPopup->count(), 0);
}

void PreferencesTest::pickingALineStoresIt()
{
    storeAccount();
    prefs()->openPreferenceWindow();
    QTRY_COMPARE(prefs()->faxLinesPopup->count(), 2);
    // A programmatic change of index alone stores nothing, as the next comparison shows.
    prefs()->faxLinesPopup->setCurrentIndex(1);
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(u"localUri"_s), u"4930555000101"_s);
    // Only the user's activation signal stores the picked line and its SIP URI.
    Q_EMIT prefs()->faxLinesPopup->activated(1);
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(u"localUri"_s), u"4930555000102"_s);
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(u"localSipUri"_s),
             prefs()->faxLines().at(1).toMap().value(u"SipUri"_s).toString());
    QVERIFY(!UserDefaults::standardUserDefaults().stringForKey(u"localSipUri"_s).isEmpty());
    QTRY_VERIFY(prefs()->balanceProgressIndicator->isHidden());
}

bool PreferencesTest::activate(QWidget* window)
{
    // qWaitForWindowActive waits up to its default five seconds and returns false if the platform
    // never activates the window.
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

void PreferencesTest::accountEditsRemoveTheLine_data()
{
    QTest::addColumn<QString>("field");
    // Tests may only append lines after this one; the columns are fetched by name.
    QTest::addColumn<QString>("typed"); // replaces the loaded text; empty: left as loaded
    QTest::addColumn<bool>("removes");
    // Ending editing without a change must keep the stored line.
    QTest::newRow("account name, unchanged") << u"userName"_s << QString() << false;
    QTest::newRow("account name, changed") << u"userName"_s << u"someone-else"_s << true;
    QTest::newRow("password, unchanged") << u"password"_s << QString() << false;
    QTest::newRow("password, changed") << u"password"_s << u"another secret"_s << true;
    // Neither the fax ID nor the header belongs to the account, so changing them keeps the line.
    QTest::newRow("fax ID") << u"faxID"_s << u"+49 30 1"_s << false;
    QTest::newRow("header line") << u"faxHeader"_s << u"Office"_s << false;
}

void PreferencesTest::accountEditsRemoveTheLine()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, removes);
    storeAccount();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A line is stored first, so the test can show whether the edit removes it.
    defaults.setObject(u"4930555000102"_s, u"localUri"_s);
    defaults.setObject(u"sip:4930555000102@sip.calnivo.example"_s, u"localSipUri"_s);
    prefs()->openPreferenceWindow();
    // Both answers of the opening must be in before the reset, so the count below only sees
    // requests caused by the edit.
    QVERIFY(waitForAnswers());
    m_sim.reset();

    auto* edit = prefs()->_preferencesWindow->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    if (!typed.isEmpty()) {
        // Selecting all and typing replaces the loaded text, and the change counts as a user edit.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
    }
    // keyClicks does not end editing, so the signal is sent here.
    Q_EMIT edit->editingFinished();
    // Both keys go together, and only when an account field really changed.
    QCOMPARE(defaults.hasObjectForKey(u"localUri"_s), !removes);
    QCOMPARE(defaults.hasObjectForKey(u"localSipUri"_s), !removes);
    if (removes) {
        // The account is stored as typed and asked anew.
        QCOMPARE(defaults.stringForKey(u"username"_s), prefs()->userName->text());
        QCOMPARE(m_keychain->passwordForAccount(u"password"_s, u"calnivo Fax"_s),
                 std::optional(prefs()->password->text()));
        // The earlier account's lines are no longer shown.
        QCOMPARE(prefs()->faxLinesPopup->count(), 0);
        // The edit asks the service anew, with exactly one line request.
        QTRY_COMPARE(requestCount(u"rondexa.OwnUriListGet"_s), 1);
        QVERIFY(waitForAnswers());
        // The simulator rejects the new account, so no lines come back and none is stored.
        QCOMPARE(prefs()->faxLinesPopup->count(), 0);
        QVERIFY(!defaults.hasObjectForKey(u"localUri"_s));
        // The stand-in knows no other account: its sheet is dismissed as the user would.
        for (QMessageBox* sheet : sheetsOf(prefs()->_preferencesWindow, u"error_auth"_s))
            sheet->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(sheetsOf(prefs()->_preferencesWindow, u"error_auth"_s).isEmpty());
    } else {
        // An unchanged account starts no new load.
        QVERIFY(!prefs()->isLoadingBalance());
        QCOMPARE(defaults.stringForKey(u"username"_s), FaxServiceSim::username());
    }
}

void PreferencesTest::focusLeavingKeepsTheLine_data()
{
    QTest::addColumn<bool>("firstSetup");
    QTest::addColumn<bool>("closeWindow"); // else another window comes forward
    // Each row leaves the password field without typing, either because the window closes or
    // because another window takes the focus.
    QTest::newRow("ordinary, another window comes forward") << false << false;
    QTest::newRow("ordinary, window closed") << false << true;
    QTest::newRow("first set-up, another window comes forward") << true << false;
    QTest::newRow("first set-up, window closed") << true << true;
}

void PreferencesTest::focusLeavingKeepsTheLine()
{
    QFETCH(bool, firstSetup);
    QFETCH(bool, closeWindow);
    storeAccount();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(u"4930555000102"_s, u"localUri"_s);
    defaults.setObject(u"sip:4930555000102@sip.calnivo.example"_s, u"localSipUri"_s);
    QMainWindow* window = prefs()->_preferencesWindow;
    // Opens the window in the set-up form, in which the name field holds the focus.
    if (firstSetup)
        m_delegate->addManualPreferences(nullptr);
    else
        m_delegate->openPreferences(nullptr);
    QVERIFY(waitForAnswers());
    // Later requests come only from what this test does.
    m_sim.reset();
    QVERIFY(activate(window));

    // The account name field holds the focus, as after opening for a first set-up.
    prefs()->userName->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(prefs()->userName->hasFocus());
    // Tab goes past the account's help button to the password.
    QTest::keyClick(prefs()->userName, Qt::Key_Tab);
    auto* accountHelp = window->findChild<QToolButton*>(u"accountHelpButton"_s);
    QTRY_VERIFY(accountHelp && accountHelp->hasFocus());
    QTest::keyClick(accountHelp, Qt::Key_Tab);
    QTRY_VERIFY(prefs()->password->hasFocus());
    // Either way, focus leaves the password field without an edit. The line and the password must
    // survive that.
    if (closeWindow)
        QVERIFY(window->close());
    else
        QVERIFY(activate(m_delegate->window));
    QTRY_VERIFY(!prefs()->password->hasFocus());

    QCOMPARE(defaults.stringForKey(u"localUri"_s), u"4930555000102"_s);
    QCOMPARE(defaults.stringForKey(u"localSipUri"_s), u"sip:4930555000102@sip.calnivo.example"_s);
    QCOMPARE(m_keychain->passwordForAccount(u"password"_s, u"calnivo Fax"_s),
             std::optional(FaxServiceSim::password()));

    // A real change, made and left with real keys, forgets the line.
    QVERIFY(activate(window));
    prefs()->userName->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(prefs()->userName->hasFocus());
    // End and then "2" append to the loaded name, so the stored name becomes the simulator's name
    // followed by "2".
    QTest::keyClick(prefs()->userName, Qt::Key_End);
    QTest::keyClicks(prefs()->userName, u"2"_s);
    // Tab ends editing through focus loss, which stores the name and forgets the stored line.
    QTest::keyClick(prefs()->userName, Qt::Key_Tab);
    QCOMPARE(defaults.stringForKey(u"username"_s), FaxServiceSim::username() + u"2"_s);
    QVERIFY(!defaults.hasObjectForKey(u"localUri"_s));
    QVERIFY(!defaults.hasObjectForKey(u"localSipUri"_s));
}

void PreferencesTest::firstSetUpStoresTheLineShown_data()
{
    QTest::addColumn<bool>("returnKey"); // else the password is left with Tab
    // Both keys must end editing of the password in the same way.
    QTest::newRow("left with Tab") << false;
    QTest::newRow("ended with Return") << true;
}

// At the first start the user types the account and leaves the password field; the line the
// box then shows is the line sends go out from.
void PreferencesTest::firstSetUpStoresTheLineShown()
{
    QFETCH(bool, returnKey);
    QMainWindow* window = prefs()->_preferencesWindow;
    // With cleared settings, nothing is stored and the line popup starts disabled.
    m_delegate->addManualPreferences(nullptr);
    QVERIFY(activate(window));
    QVERIFY(!prefs()->faxLinesPopup->isEnabled());
    prefs()->userName->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(prefs()->userName->hasFocus());
    QTest::keyClicks(prefs()->userName, FaxServiceSim::username());
    QTest::keyClick(prefs()->userName, Qt::Key_Tab);
    auto* accountHelp = window->findChild<QToolButton*>(u"accountHelpButton"_s);
    QTRY_VERIFY(accountHelp && accountHelp->hasFocus());
    QTest::keyClick(accountHelp, Qt::Key_Tab);
    QTRY_VERIFY(prefs()->password->hasFocus());
    QTest::keyClicks(prefs()->password, FaxServiceSim::password());
    // Leaving the password is what stores the account and starts the load.
    QTest::keyClick(prefs()->password, returnKey ? Qt::Key_Return : Qt::Key_Tab);

    // The simulator's fax lines, shown with a plus sign.
    QTRY_COMPARE(itemsOf(prefs()->faxLinesPopup),
                 QStringList({u"+4930555000101"_s, u"+4930555000102"_s}));
    QVERIFY(waitForAnswers());
    QVERIFY(prefs()->faxLinesPopup->isEnabled());
    const int shown = prefs()->faxLinesPopup->currentIndex();
    QVERIFY(shown >= 0);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Defaults hold the shown line without its plus sign.
    QCOMPARE(u"+"_s + defaults.stringForKey(u"localUri"_s), prefs()->faxLinesPopup->currentText());
    QCOMPARE(defaults.stringForKey(u"localSipUri"_s),
             prefs()->faxLines().at(shown).toMap().value(u"SipUri"_s).toString());
    // The stored SIP URI must not be empty, so the line is fully usable for sending.
    QVERIFY(!defaults.stringForKey(u"localSipUri"_s).isEmpty());

    // Closing the window keeps it: the new fax sends from that line.
    QVERIFY(window->close());
    QCOMPARE(u"+"_s + defaults.stringForKey(u"localUri"_s), u"+4930555000101"_s);
}

void PreferencesTest::failures_data()
{
    // Each object is passed to the simulator's control switch. An empty object instead stores a
    // wrong password.
    QTest::addColumn<QJsonObject>("failure"); // a switch of the stand-in; none: wrong password
    QTest::addColumn<bool>("authSheet");
    QTest::addColumn<QString>("balanceLine");

    // A rejected login must raise the authentication sheet and leave the balance label empty.
    QTest::newRow("wrong credentials") << QJsonObject() << true << QString();
    QTest::newRow("service unavailable")
        << QJsonObject{{u"httpStatus"_s, 503}} << false << u"Error"_s;
    QTest::newRow("fault") << QJsonObject{{u"fault"_s, QJsonObject{{u"faultCode"_s, 4},
                                                                   {u"faultString"_s, u"x"_s}}}}
                           << false << u"Error"_s;
    QTest::newRow("no readable value")
        << QJsonObject{{u"rawBody"_s, u"<html>oops</html>"_s}} << false << u"Error"_s;
    // Only a dropped connection shows a text of its own; the other failures show the plain error
    // word.
    QTest::newRow("connection dropped (transport failure)")
        << QJsonObject{{u"drop"_s, true}} << false << u"Fax service unavailable"_s;
}

void PreferencesTest::failures()
{
    QFETCH(QJsonObject, failure);
    QFETCH(bool, authSheet);
    QFETCH(QString, balanceLine);
    // The line chosen before; it is kept while the service cannot list the account's lines.
    const QString storedLine = u"4930555000102"_s;
    // Stored before opening, so the test can show that a failing service never replaces it.
    UserDefaults::standardUserDefaults().setObject(storedLine, u"localUri"_s);

    // The wrong password is used only for the row without a switch; the other rows log in
    // correctly and fail through the switch.
    if (failure.isEmpty())
        storeAccount(u"wrong"_s);
    else
        storeAccount();
    if (!failure.isEmpty())
        QVERIFY(m_sim.control({}, failure));
    // Stale text, which opening must clear at once.
    prefs()->balanceLabel->setText(u"stale"_s);
    prefs()->openPreferenceWindow();
    // The spinner shows within openPreferenceWindow, before any answer.
    QVERIFY(!prefs()->balanceProgressIndicator->isHidden());
    QVERIFY(prefs()->balanceLabel->text().isEmpty());
    QTRY_VERIFY(prefs()->balanceProgressIndicator->isHidden());
    // Waits until the line request has been sent, so the checks below see its outcome.
    QTRY_COMPARE(requestCount(u"rondexa.OwnUriListGet"_s) > 0, true);
    if (authSheet) {
        // Both requests answer 401; one sheet says so.
        QTRY_COMPARE(sheetsOf(prefs()->_preferencesWindow, u"error_auth"_s).size(), 1);
        QVERIFY(waitForAnswers());
        // Checked again after both answers, so a second 401 must not raise a second sheet.
        QCOMPARE(sheetsOf(prefs()->_preferencesWindow, u"error_auth"_s).size(), 1);
        QMessageBox* sheet = sheetsOf(prefs()->_preferencesWindow, u"error_auth"_s).first();
        QCOMPARE(sheet->text(), u"Error"_s);
        QVERIFY(sheet->informativeText().contains(u"password"_s));
        QCOMPARE(prefs()->balanceLabel->text(), QString());
    } else {
        QTRY_COMPARE(prefs()->balanceLabel->text(), balanceLine);
        QVERIFY(sheetsOf(prefs()->_preferencesWindow, u"error_auth"_s).isEmpty());
        // The stored line shows, not an empty box; it cannot be changed until the service
        // lists the lines again.
        QVERIFY(waitForAnswers());
        // A single item, built from the stored line, fills the popup.
        QCOMPARE(prefs()->faxLinesPopup->count(), 1);
        QCOMPARE(prefs()->faxLinesPopup->currentText(), u"+"_s + storedLine);
        QVERIFY(!prefs()->faxLinesPopup->isEnabled());
    }
    // Every row keeps the stored line.
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(u"localUri"_s), storedLine);
}

void PreferencesTest::closing_data()
{
    QTest::addColumn<bool>("firstSetup");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("after a first set-up")
        << true << FaxServiceSim::username() << FaxServiceSim::password();
    QTest::newRow("after ordinary opening")
        << false << FaxServiceSim::username() << FaxServiceSim::password();
    // Even empty fields are stored on close, as the comparisons below demand.
    QTest::newRow("ordinary, empty fields") << false << QString() << QString();
}

void PreferencesTest::closing()
{
    QFETCH(bool, firstSetup);
    QFETCH(QString, name);
    QFETCH(QString, password);

    if (firstSetup)
        m_delegate->addManualPreferences(nullptr);
    else
        m_delegate->openPreferences(nullptr);
    QCOMPARE(prefs()->isNewProfile(), firstSetup);
    QVERIFY(prefs()->_preferencesWindow->isVisible());
    // Typed, editing not ended.
    prefs()->userName->setText(name);
    prefs()->password->setText(password);
    // Cleared so that a balance shown later can only come from a new fax.
    m_delegate->faxStatusLabel->clear();

    QSignalSpy posted(NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    QVERIFY(prefs()->_preferencesWindow->close());
    QVERIFY(!prefs()->_preferencesWindow->isVisible());
    // Closing posts exactly one notification, named "ACTIVATESETTINGS", with a null object.
    QCOMPARE(posted.count(), 1);
    QCOMPARE(posted.first().at(0).toString(), u"ACTIVATESETTINGS"_s);
    QCOMPARE(posted.first().at(1).value<QObject*>(), nullptr);

    // Stored: even empty fields make a configured account.
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(u"username"_s), name);
    // isStoredForKey holds even for an empty name, which is what makes the account count as
    // configured.
    QVERIFY(UserDefaults::standardUserDefaults().isStoredForKey(u"username"_s));
    QCOMPARE(m_keychain->passwordForAccount(u"password"_s, u"calnivo Fax"_s),
             std::optional(password));
    QVERIFY(m_delegate->isAppConfigured());

    if (firstSetup) {
        // The new fax loads the main window's balance.
        QTRY_COMPARE(m_delegate->faxStatusLabel->text(), u"Current balance: 12.50 EUR"_s);
        QTRY_COMPARE(requestCount(u"rondexa.OwnUriListGet"_s), 1);
    } else {
        // Had a new fax been opened, its balance would have been asked before this one and
        // answered about as soon.
        prefs()->userName->setText(FaxServiceSim::username());
        prefs()->password->setText(FaxServiceSim::password());
        storeAccount();
        prefs()->balanceLabel->clear();
        prefs()->loadBalance();
        QTRY_COMPARE(prefs()->balanceLabel->text(), u"Current balance: 12.50 EUR"_s);
        // The controller's own reload, started above, asks the service for lines.
        QTRY_VERIFY(requestCount(u"rondexa.OwnUriListGet"_s) > 0);
        QTRY_VERIFY(prefs()->faxLinesPopup->count() > 0);
        // The main window's label stays empty, so no new fax was opened.
        QVERIFY(m_delegate->faxStatusLabel->text().isEmpty());
    }
}

void PreferencesTest::lockedKeyringKeepsThePassword()
{
    storeAccount();
    // Failing from here on, so the stored password cannot be read when the window opens.
    m_keychain->setFailing(true);
    // Text that reading the password must not overwrite.
    prefs()->password->setText(u"typed before"_s);
    prefs()->openPreferenceWindow();
    // Unreadable: said in the window, the field keeps what it held, nothing is asked.
    QVERIFY(prefs()->keychainStatusLabel->isVisible());
    QVERIFY(prefs()->keychainStatusLabel->text().contains(u"keyring"_s));
    QCOMPARE(prefs()->password->text(), u"typed before"_s);
    QVERIFY(prefs()->balanceProgressIndicator->isHidden());
    // No load runs and no lines are offered without a password.
    QVERIFY(!prefs()->faxLinesPopup->isEnabled());

    // Not stored: said, kept, and the window stays open with it.
    prefs()->password->selectAll();
    QTest::keyClicks(prefs()->password, u"new secret"_s);
    Q_EMIT prefs()->password->editingFinished();
    QVERIFY(prefs()->keychainStatusLabel->isVisible());
    QVERIFY(prefs()->keychainStatusLabel->text().contains(u"could not be saved"_s));
    QVERIFY(prefs()->balanceProgressIndicator->isHidden());
    QSignalSpy posted(NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    // close() returns false because the close is refused while the password cannot be saved. No
    // notification is posted.
    QVERIFY(!prefs()->_preferencesWindow->close());
    QVERIFY(prefs()->_preferencesWindow->isVisible());
    QCOMPARE(prefs()->password->text(), u"new secret"_s);
    QCOMPARE(posted.count(), 0);

    // Unlocked: the next close stores it and the message goes.
    m_keychain->setFailing(false);
    // Once the keychain works, close saves the typed password, hides the message and posts once.
    QVERIFY(prefs()->_preferencesWindow->close());
    QCOMPARE(m_keychain->passwordForAccount(u"password"_s, u"calnivo Fax"_s),
             std::optional(u"new secret"_s));
    QVERIFY(prefs()->keychainStatusLabel->isHidden());
    QCOMPARE(posted.count(), 1);
}

void PreferencesTest::lockedAtOpeningNeverStoresTheEmptyField_data()
{
    QTest::addColumn<bool>("unlock");
    QTest::addColumn<bool>("bringForward"); // the window comes forward again after unlocking
    QTest::newRow("unlocked, then closed") << true << false;
    QTest::newRow("unlocked, window comes forward") << true << true;
    QTest::newRow("still locked, closed") << false << false;
}

void PreferencesTest::lockedAtOpeningNeverStoresTheEmptyField()
{
    QFETCH(bool, unlock);
    QFETCH(bool, bringForward);
    storeAccount();
    // Failing before opening, so the password field loads empty.
    m_keychain->setFailing(true);
    QMainWindow* window = prefs()->_preferencesWindow;
    m_delegate->openPreferences(nullptr);
    QVERIFY(activate(window));
    QVERIFY(prefs()->password->text().isEmpty());
    QVERIFY(prefs()->keychainStatusLabel->isVisible());
    // Moving through the fields changes nothing.
    QTest::mouseClick(prefs()->userName, Qt::LeftButton);
    QTest::keyClick(prefs()->userName, Qt::Key_Tab);
    QTest::keyClick(prefs()->password, Qt::Key_Tab);

    if (unlock)
        m_keychain->setFailing(false);
    // Activating the main window and then the preferences again makes the window reload the
    // password and the balance.
    if (bringForward) {
        QVERIFY(activate(m_delegate->window));
        QVERIFY(activate(window));
        QTRY_COMPARE(prefs()->password->text(), FaxServiceSim::password());
        QTRY_COMPARE(prefs()->balanceLabel->text(), u"Current balance: 12.50 EUR"_s);
        QVERIFY(prefs()->keychainStatusLabel->isHidden());
    }
    // Closing happens in every row, even while still locked.
    QVERIFY(window->close());
    // Unlocked here only so that the stored password can be read back.
    m_keychain->setFailing(false);
    // In every row, the original password survives.
    QCOMPARE(m_keychain->passwordForAccount(u"password"_s, u"calnivo Fax"_s),
             std::optional(FaxServiceSim::password()));
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(u"username"_s),
             FaxServiceSim::username());
}

void PreferencesTest::passwordStaysOutOfLogsAndSettings()
{
    const QString secret = u"pw-Zq81-never-logged"_s;
    // Static because the handler must be a lambda without captures, so that it converts to a
    // QtMessageHandler function pointer.
    static QStringList messages;
    // Cleared by hand, since a static list outlives earlier runs of this test.
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { messages << message; });
    // Restores the previous handler even if a QVERIFY below returns early.
    auto restoreHandler = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    LogCapture log;

    // Balance requests fail, so the test also covers the error paths for leaks.
    QVERIFY(m_sim.control({}, {{u"httpStatus"_s, 503}}));
    prefs()->openPreferenceWindow();
    prefs()->userName->setText(FaxServiceSim::username());
    prefs()->password->setText(secret);
    Q_EMIT prefs()->password->editingFinished();
    QTRY_COMPARE(prefs()->balanceLabel->text(), u"Error"_s);
    QVERIFY(prefs()->_preferencesWindow->close());
    // The guard is dismissed and the handler restored before the checks, so messages from the
    // checks are not captured.
    restoreHandler.dismiss();
    qInstallMessageHandler(previous);

    QCOMPARE(m_keychain->passwordForAccount(u"password"_s, u"calnivo Fax"_s),
             std::optional(secret));
    // The Basic authorization value: Base64 of the name, a colon and the password.
    const QString authorization =
        QString::fromLatin1((FaxServiceSim::username() + u':' + secret).toUtf8().toBase64());
    // Collected output, error output and Qt messages must contain neither the password nor the
    // authorization value.
    for (const QString& line : log.lines() + log.errorLines() + messages) {
        QVERIFY2(!line.contains(secret), qPrintable(line));
        QVERIFY2(!line.contains(authorization), qPrintable(line));
    }
    QSettings settings(u"calnivo"_s, u"Ormelind"_s);
    // Flushes pending writes so that the file read below is current.
    settings.sync();
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Makes sure this is the file the defaults wrote to.
    QVERIFY(stored.contains("username"));
    QVERIFY(!stored.contains(secret.toUtf8()));
    // Neither the plain password nor its Base64 form may be stored.
    QVERIFY(!stored.contains(secret.toUtf8().toBase64()));
}

void PreferencesTest::paneSwitchKeepsTopLeft()
{
    QMainWindow* window = prefs()->_preferencesWindow;
    // Placed before opening, so the test can show that pane switches keep this corner.
    window->move(120, 90);
    prefs()->openPreferenceWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QPoint topLeft = window->pos();
    auto* general = window->findChild<QAction*>(u"GlobalToolbarItemIdentifier"_s);
    auto* system = window->findChild<QAction*>(u"SystemToolbarItemIdentifier"_s);
    QVERIFY(general && system);
    QVERIFY(general->isChecked());

    // Switches each way twice, so both directions are checked more than once.
    for (QAction* item : {system, general, system, general}) {
        QWidget* pane = item == system ? prefs()->systemPreferenceView : prefs()->generalView;
        item->trigger();
        QVERIFY(item->isChecked());
        QCOMPARE(prefs()->shownPane(), pane);
        // The expected size is the pane's size hint grown to its minimum size. The window adds the
        // toolbar's hint height, so a 400 by 300 pane under a 40-pixel toolbar gives 400 by 340.
        const QSize paneSize = pane->sizeHint().expandedTo(pane->minimumSize());
        const int chrome = prefs()->toolbar->sizeHint().height();
        QTRY_COMPARE(window->size(), QSize(paneSize.width(), paneSize.height() + chrome));
        // Resizing must keep the top-left corner; only the size changes.
        QCOMPARE(window->pos(), topLeft);
        QTRY_COMPARE(prefs()->activeContentView->size(), paneSize);
        QCOMPARE(pane->parentWidget(), prefs()->activeContentView);
        // The pane fills the content view from its origin.
        QCOMPARE(pane->geometry(), QRect(QPoint(0, 0), paneSize));
        QVERIFY(pane->isVisible());
        QWidget* other =
            pane == prefs()->generalView ? prefs()->systemPreferenceView : prefs()->generalView;
        QVERIFY(!other->isVisible());
        // The selected toolbar item must stay enabled.
        QVERIFY(prefs()->validateToolbarItem(item));
    }
    // The two panes differ in height, so the window did change.
    QVERIFY(prefs()->generalView->sizeHint().height() !=
            prefs()->systemPreferenceView->sizeHint().height());
}

// Opened from the main window, the preferences come up centred over it (inside the screen),
// not at the screen's corner; opened again, they stay where the user put them.
void PreferencesTest::opensOverTheMainWindow()
{
    QMainWindow* main = m_delegate->window;
    // The main window gets a known size and place, so the centre used below is known.
    main->resize(500, 360);
    main->move(60, 40);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QMainWindow* window = prefs()->_preferencesWindow;
    // Must start hidden, since a window already shown keeps its place.
    QVERIFY(!window->isVisible());

    auto* open = main->findChild<QAction*>(u"actionPreferences"_s);
    QVERIFY(open);
    open->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect area = DesktopManners::availableAreaAt(main->frameGeometry().center());
    // The expected frame is the preferences frame centred on the main window and then kept inside
    // the screen's available area.
    QRect expected = window->frameGeometry();
    expected.moveCenter(main->frameGeometry().center());
    expected = DesktopManners::keptInside(expected, area);
    // Within a few pixels: fitting the window to the screen may trim it after it was placed.
    QVERIFY2((window->frameGeometry().topLeft() - expected.topLeft()).manhattanLength() <= 8,
             qPrintable(QStringLiteral("at %1,%2, expected %3,%4")
                            .arg(window->x())
                            .arg(window->y())
                            .arg(expected.x())
                            .arg(expected.y())));
    QVERIFY(window->frameGeometry().contains(main->frameGeometry().center()));

    // Moved by 7 and 5 pixels, as a user would. Opening again must keep that place.
    window->move(expected.topLeft() + QPoint(7, 5));
    const QPoint moved = window->pos();
    open->trigger();
    QCOMPARE(window->pos(), moved);
    main->hide();
}

// The captions of the account and of the page header stand in one column, their fields in
// the next, the help buttons after them.
void PreferencesTest::formColumnsLineUp()
{
    QMainWindow* window = prefs()->_preferencesWindow;
    prefs()->openPreferenceWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Maps each widget into window coordinates, since the fields have different parents.
    const auto inWindow = [window](QWidget* widget) {
        return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    };
    const QRect account = inWindow(prefs()->userName);
    for (QWidget* field : std::initializer_list<QWidget*>{prefs()->password, prefs()->faxLinesPopup,
                                                          prefs()->faxID, prefs()->faxHeader}) {
        // Equal left and right edges mean the same column and the same width.
        QCOMPARE(inWindow(field).left(), account.left());
        QCOMPARE(inWindow(field).right(), account.right());
    }
    const QRect accountHelp = inWindow(window->findChild<QToolButton*>(u"accountHelpButton"_s));
    const QRect headerHelp = inWindow(window->findChild<QToolButton*>(u"pageHeaderHelpButton"_s));
    // Only the left edges are compared; the help buttons may differ in size.
    QCOMPARE(headerHelp.left(), accountHelp.left());
}

void PreferencesTest::helpLinks_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("button");
    // The value "default" stands for the built-in help site plus the first tag's fragment.
    QTest::addColumn<QString>("expected"); // empty: nothing is opened

    // The expected fragment is "2_" followed by the button's tag plus one, so tag 0 gives #2_1.
    QTest::newRow("tag 0, default site") << QString() << u"accountHelpButton"_s << u"default"_s;
    QTest::newRow("tag 2") << u"https://help.example"_s << u"pageHeaderHelpButton"_s
                           << u"https://help.example/plugin/faq/#2_3"_s;
    // A site given over plain HTTP is opened over HTTPS.
    QTest::newRow("tag 4, plain HTTP site is asked over HTTPS")
        << u"http://help.example/"_s << u"workflowHelpButton"_s
        << u"https://help.example/plugin/faq/#2_5"_s;
    // A host with a port and no scheme gets HTTPS put in front.
    QTest::newRow("host only") << u"help.example:8443"_s << u"faxLineHelpButton"_s
                               << u"https://help.example:8443/plugin/faq/#2_2"_s;
    // A file address opens nothing at all.
    QTest::newRow("not a web site") << u"file:///etc/"_s << u"reportHelpButton"_s << QString();
}

void PreferencesTest::helpLinks()
{
    QFETCH(QString, site);
    QFETCH(QString, button);
    QFETCH(QString, expected);
    if (!site.isEmpty())
        UserDefaults::standardUserDefaults().setObject(site, u"helpSite"_s);
    // Replaced by the built-in site, since its value is not fixed in this test.
    if (expected == u"default") {
        const QString builtIn = InstallationSettings::helpSite();
        // The built-in site must already use HTTPS.
        QVERIFY(builtIn.startsWith(u"https://"_s));
        expected = builtIn + u"/plugin/faq/#2_1"_s;
    }
    prefs()->openPreferenceWindow();
    auto* help = prefs()->_preferencesWindow->findChild<QToolButton*>(button);
    QVERIFY(help);
    // The open handler records the URL within click().
    help->click();
    if (expected.isEmpty()) {
        QVERIFY(m_opened.isEmpty());
    } else {
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().toString(), expected);
        // Every opened help link must use HTTPS.
        QCOMPARE(m_opened.first().scheme(), u"https"_s);
    }
}

void PreferencesTest::reportFolder_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("folder chosen") << true;
    QTest::newRow("cancelled") << false;
}

void PreferencesTest::reportFolder()
{
    QFETCH(bool, choose);
    // Both folders exist for the whole test, so the stored path and the bookmark stay resolvable.
    QTemporaryDir previous;
    QTemporaryDir chosen;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(previous.path(), u"faxReportSavePath"_s);
    // A bookmark for the earlier folder is stored alongside its path, as a real set-up would have
    // done.
    const QByteArray previousBookmark =
        SecurityScopedBookmark::bookmarkDataForFolder(previous.path());
    defaults.setObject(previousBookmark, u"faxReportSavePathData"_s);
    prefs()->openPreferenceWindow();
    QCOMPARE(prefs()->reportPathTextField->text(), previous.path());

    // An empty answer is a cancelled choice.
    m_chooserAnswer = choose ? chosen.path() : QString();
    prefs()->_preferencesWindow->findChild<QPushButton*>(u"reportPathButton"_s)->click();
    // The chooser must start at the stored folder.
    QCOMPARE(m_chooserStart, previous.path());
    const QString expected = choose ? chosen.path() : previous.path();
    QCOMPARE(prefs()->reportPathTextField->text(), expected);
    QCOMPARE(defaults.stringForKey(u"faxReportSavePath"_s), expected);
    // The bookmark must resolve to the same folder as the stored path, so a cancel keeps the
    // earlier bookmark.
    QCOMPARE(SecurityScopedBookmark::resolve(defaults.dataForKey(u"faxReportSavePathData"_s)),
             expected);
}

void PreferencesTest::pageHeaderAndSwitchesFollowTheDefaults()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A fax ID in defaults must appear in its field on opening.
    defaults.setObject(u"+49 30 555"_s, u"faxID"_s);
    defaults.setObject(true, u"saveSendDocument"_s);
    prefs()->openPreferenceWindow();
    QCOMPARE(prefs()->faxID->text(), u"+49 30 555"_s);
    // The header is empty because init cleared the settings.
    QCOMPARE(prefs()->faxHeader->text(), QString());
    QVERIFY(prefs()->saveSendDocument->isChecked());
    QVERIFY(!prefs()->quitOnSuccess->isChecked());

    // Typing alone stores the header, without ending editing.
    QTest::keyClicks(prefs()->faxHeader, u"Praxis Dr. Muster"_s);
    // Each click flips its switch, and the new state is stored at once.
    prefs()->quitOnSuccess->click();
    prefs()->saveSendDocument->click();
    QCOMPARE(defaults.stringForKey(u"faxHeader"_s), u"Praxis Dr. Muster"_s);
    QCOMPARE(defaults.objectForKey(u"quitOnSuccess"_s).toBool(), true);
    QCOMPARE(defaults.objectForKey(u"saveSendDocument"_s).toBool(), false);
    // Without an account, the line popup stays disabled.
    QCOMPARE(prefs()->faxLinesPopup->isEnabled(), false);
}

void PreferencesTest::printWorkflow()
{
    // CUPS access is replaced for as long as this object lives, which is the whole test.
    FakeCupsClients cups;
    prefs()->openPreferenceWindow();
    // The pane starts in the not-installed state: an attention image and an Install button.
    QCOMPARE(prefs()->serviceInstalledImage->property("imageName").toString(), u"attention.tiff"_s);
    QCOMPARE(prefs()->serviceInstallButton->text(), u"Install"_s);
    QVERIFY(!prefs()->serviceInstallButton->isHidden());
    QVERIFY(prefs()->serviceInstalledLabel->text().contains(u"not set up"_s));
    QVERIFY(!prefs()->serviceHelpText->text().isEmpty());
    QVERIFY(!prefs()->serviceInstalledImage->pixmap().isNull());

    // CUPS is asked off the main thread; the button waits for the answer.
    QSignalSpy changed(prefs(), &MWPreferencesController::pdfServiceChanged);
    prefs()->serviceInstallButton->click();
    QVERIFY(changed.wait());
    QVERIFY(cups.queueExists);
    QCOMPARE(prefs()->serviceInstalledImage->property("imageName").toString(), u"Success.png"_s);
    QCOMPARE(prefs()->serviceInstallButton->text(), u"Remove"_s);
    QVERIFY(prefs()->serviceInstalledLabel->text().contains(u"is set up"_s));
    QVERIFY(prefs()->serviceInstallButton->isEnabled());
    QVERIFY(prefs()->serviceProblemText->isHidden());

    // A second click removes the queue and brings back the Install button.
    prefs()->serviceInstallButton->click();
    QVERIFY(changed.wait());
    QVERIFY(!cups.queueExists);
    QCOMPARE(prefs()->serviceInstallButton->text(), u"Install"_s);
}

// Without printer administration rights, and with the authorisation dismissed, the pane keeps
// the not-installed state and says why in one line.
void PreferencesTest::printWorkflowWithoutRights()
{
    FakeCupsClients cups;
    // Without rights, the first attempt must fail.
    cups.hasRights = false;
    prefs()->openPreferenceWindow();
    QSignalSpy changed(prefs(), &MWPreferencesController::pdfServiceChanged);
    prefs()->serviceInstallButton->click();
    // The button is disabled while the request runs.
    QVERIFY(!prefs()->serviceInstallButton->isEnabled());
    QVERIFY(changed.wait());
    QVERIFY(!cups.queueExists);
    // At least one recorded call must start with "pkexec|", so authorisation was asked for.
    QVERIFY(!cups.calls.filter(QRegularExpression(u"^pkexec\\|"_s)).isEmpty());
    QCOMPARE(prefs()->serviceInstallButton->text(), u"Install"_s);
    QVERIFY(prefs()->serviceInstallButton->isEnabled());
    QVERIFY(!prefs()->serviceProblemText->isHidden());
    QVERIFY2(prefs()->serviceProblemText->text().contains(u"authorisation"_s),
             qPrintable(prefs()->serviceProblemText->text()));
    // The reason must fit on one line.
    QVERIFY(!prefs()->serviceProblemText->text().contains(u'\n'));

    // With the prompt now granting, the next attempt installs and clears the message.
    cups.promptGrants = true;
    prefs()->serviceInstallButton->click();
    QVERIFY(changed.wait());
    QVERIFY(cups.queueExists);
    QVERIFY(prefs()->serviceProblemText->isHidden());
}

void PreferencesTest::realSecretService()
{
    // Runs only when the environment variable is set.
    if (qEnvironmentVariableIsEmpty("ORMELIND_TEST_PRIVATE_SESSION"))
        QSKIP("needs the private D-Bus session and keyring that tests/run-isolated gives");
    KeychainAccess::setStore(std::make_shared<SecretServiceKeychain>());
    // Puts the in-memory keychain back on every exit from this test.
    const auto restore = qScopeGuard([this] { KeychainAccess::setStore(m_keychain); });

    prefs()->addPreferences();
    prefs()->userName->setText(FaxServiceSim::username());
    prefs()->password->setText(FaxServiceSim::password());
    Q_EMIT prefs()->password->editingFinished();
    QVERIFY2(prefs()->keychainStatusLabel->isHidden(),
             qPrintable(prefs()->keychainStatusLabel->text()));
    // Read through KeychainAccess, so the item is really in the keyring.
    QCOMPARE(KeychainAccess::passwordForAccount(u"password"_s, u"calnivo Fax"_s),
             std::optional(FaxServiceSim::password()));
    // The service client reads the same item.
    QTRY_COMPARE(prefs()->balanceLabel->text(), u"Current balance: 12.50 EUR"_s);
    QTRY_COMPARE(prefs()->faxLinesPopup->count(), 2);

    // Loaded again from the keyring.
    prefs()->password->clear();
    prefs()->openPreferenceWindow();
    QCOMPARE(prefs()->password->text(), FaxServiceSim::password());
    QTRY_VERIFY(prefs()->balanceProgressIndicator->isHidden());
    QTRY_COMPARE(prefs()->faxLinesPopup->count(), 2);
}

void PreferencesTest::quitting_data()
{
    QTest::addColumn<bool>("firstSetup");
    QTest::addColumn<bool>("keyringRefuses");
    // The columns are fetched by name below.
    QTest::addColumn<QString>("typedName");     // typed, editing not ended
    QTest::addColumn<QString>("typedPassword"); // typed and left with Tab, or not ended
    QTest::addColumn<QString>("answer");        // the button of the question; empty: none asked
    QTest::addColumn<bool>("quits");

    // A first set-up without input quits without a question and stores nothing.
    QTest::newRow("first set-up, nothing entered")
        << true << false << QString() << QString() << QString() << true;
    QTest::newRow("first set-up, account typed") << true << false << FaxServiceSim::username()
                                                 << FaxServiceSim::password() << QString() << true;
    // A refused password raises a question. Its "Quit anyway" button lets the quit go ahead.
    QTest::newRow("refused password, quit anyway")
        << false << true << QString() << u"typed secret"_s << u"Quit anyway"_s << true;
    // Choosing "Cancel" stops the quit and keeps the window open.
    QTest::newRow("refused password, cancel")
        << false << true << QString() << u"typed secret"_s << u"Cancel"_s << false;
}

void PreferencesTest::quitting()
{
    QFETCH(bool, firstSetup);
    QFETCH(bool, keyringRefuses);
    QFETCH(QString, typedName);
    QFETCH(QString, typedPassword);
    QFETCH(QString, answer);
    QFETCH(bool, quits);

    QMainWindow* window = prefs()->_preferencesWindow;
    if (firstSetup) {
        m_delegate->addManualPreferences(nullptr);
    } else {
        // An existing account is stored and fully loaded before the keychain starts refusing.
        storeAccount();
        m_delegate->openPreferences(nullptr);
        QVERIFY(waitForAnswers());
    }
    QVERIFY(activate(window));
    // Set only after opening, so in the ordinary rows the stored password was already read.
    m_keychain->setFailing(keyringRefuses);
    if (!typedName.isEmpty()) {
        QTest::mouseClick(prefs()->userName, Qt::LeftButton);
        prefs()->userName->selectAll();
        QTest::keyClicks(prefs()->userName, typedName);
    }
    if (!typedPassword.isEmpty()) {
        QTest::mouseClick(prefs()->password, Qt::LeftButton);
        prefs()->password->selectAll();
        QTest::keyClicks(prefs()->password, typedPassword);
        // Tab ends editing, so the refused save shows before quitting.
        if (keyringRefuses) {
            QTest::keyClick(prefs()->password, Qt::Key_Tab);
            QVERIFY(prefs()->keychainStatusLabel->isVisible());
        }
    }
    QVERIFY(window->isVisible());
    // Recorded now, so the test can later check that quitting did not show the main window.
    const bool mainWindowShown = m_delegate->window->isVisible();

    auto* quit = m_delegate->window->findChild<QAction*>(u"actionQuit"_s);
    QVERIFY(quit);
    QSignalSpy posted(NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    QStringList asked;
    // Answers the question, if one comes, as the user would.
    QTimer answerer;
    answerer.setInterval(0);
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        asked << box->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == answer)
                button->click();
        }
    });
    bool windowOpenAfter = true;
    // The quit is triggered inside the running event loop that exec() starts below, so any exit it
    // requests has a loop to end.
    QTimer::singleShot(0, this, [&] {
        answerer.start();
        quit->trigger();
        // Stopped after the trigger returns, so the timer no longer looks for questions.
        answerer.stop();
        windowOpenAfter = window->isVisible();
        QCoreApplication::exit(0); // ends the run below also when the quit was cancelled
    });
    QCoreApplication::exec();

    // The window is gone exactly when the quit went ahead.
    QCOMPARE(!windowOpenAfter, quits);
    QCOMPARE(asked.size(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty())
        QVERIFY(asked.first().contains(u"keyring"_s));
    // Quitting is not closing the window: nothing is announced, no new fax is opened.
    QCOMPARE(posted.count(), 0);
    // Quitting must not show the main window if it was hidden before.
    QCOMPARE(m_delegate->window->isVisible() && !mainWindowShown, false);
    // Unlocked here only so the keychain can be read back.
    m_keychain->setFailing(false);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Nothing typed during first set-up means nothing stored and no configured account.
    if (firstSetup && typedName.isEmpty()) {
        // Nothing entered, nothing stored: the next start sets the account up again.
        QVERIFY(!defaults.hasObjectForKey(u"username"_s));
        QCOMPARE(m_keychain->passwordForAccount(u"password"_s, u"calnivo Fax"_s), std::nullopt);
        QVERIFY(!m_delegate->isAppConfigured());
    } else if (firstSetup) {
        QCOMPARE(defaults.stringForKey(u"username"_s), typedName);
        QCOMPARE(m_keychain->passwordForAccount(u"password"_s, u"calnivo Fax"_s),
                 std::optional(typedPassword));
    } else {
        QCOMPARE(m_keychain->passwordForAccount(u"password"_s, u"calnivo Fax"_s),
                 std::optional(FaxServiceSim::password()));
        // A cancelled quit leaves the typed password in the field.
        if (!quits)
            QCOMPARE(prefs()->password->text(), typedPassword);
    }
}

// Creates the application object and runs every slot of the test class in the order declared.
QTEST_MAIN(PreferencesTest)
#include "tst_app_preferences.moc"
