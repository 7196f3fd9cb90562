/*
 * The controller behind the preferences window: it fills the window's controls from the user
 * defaults and the keychain, and writes the user's changes back to them. sharedController hands
 * out one lazily created instance, which builds the window from its form, takes the form's widgets
 * in awakeFromNib and wires them in connectActions and bindDefaults. The balance and the account's
 * fax lines come from a CVRestConnection, whose answers arrive in didReceiveBalance,
 * didReceiveOwnUriList and didFailWithErrorCode. The window's activation and close events, and the
 * application's quit, run through event filters. These filters store pending account edits, and
 * they keep a password the keychain refused from being lost unasked.
 */
#include "app/windows/MWPreferencesController.h"

#include "ui_Preferences.h"

#include "app/addressbook/NamedImages.h"
#include "app/base/AppStrings.h"
#include "app/views/DesktopManners.h"
#include "app/views/InterfaceTexts.h"
#include "app/windows/UserNotices.h"
#include "app/workflow/TWPDFServices.h"
#include "core/files/OBApplicationHelper.h"
#include "core/service/CVErrorCodes.h"
#include "core/service/CVRestConnection.h"
#include "platform/InstallationSettings.h"
#include "platform/LocaleFormats.h"
#include "platform/NotificationCenter.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/KeychainAccess.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QtConcurrent/QtConcurrentRun>

#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

// Keys of the user defaults this controller reads and writes; code outside this controller writes
// some of the same keys, which is why eventFilter shows them anew.
const QString kUsername = QStringLiteral("username");
const QString kLocalUri = QStringLiteral("localUri");
const QString kLocalSipUri = QStringLiteral("localSipUri");
const QString kReportPath = QStringLiteral("faxReportSavePath");
const QString kReportPathData = QStringLiteral("faxReportSavePathData");
const QString kFaxID = QStringLiteral("faxID");
const QString kFaxHeader = QStringLiteral("faxHeader");
const QString kQuitOnSuccess = QStringLiteral("quitOnSuccess");
const QString kSaveSendDocument = QStringLiteral("saveSendDocument");

// Reading and storing both name the keychain item by this service and the account below, so a read
// finds what a store wrote.
QString keychainService()
{
    return QLatin1String(KeychainAccess::kFaxService);
}

QString keychainAccount()
{
    return QLatin1String(KeychainAccess::kPasswordAccount);
}

// A function-local static shared by the test hook and selectReportPath; while it holds no
// function, selectReportPath falls back to the folder dialog.
MWPreferencesController::FolderChooser& folderChooser()
{
    static MWPreferencesController::FolderChooser chooser;
    return chooser;
}

// Returns at once; `done` is called later with the first chosen folder, or with an empty string
// when the dialog is cancelled or nothing was selected. The dialog is window-modal over `parent`
// and deletes itself when closed.
void chooseFolderWithPanel(QWidget* parent, const QString& startFolder,
                           std::function<void(const QString&)> done)
{
    auto* panel = new QFileDialog(parent);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setDirectory(startFolder);
    panel->setWindowModality(Qt::WindowModal);
    // The selection is read inside the handler, while the dialog still exists.
    QObject::connect(panel, &QFileDialog::finished, panel, [panel, done](int result) {
        const QStringList chosen = panel->selectedFiles();
        done(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString());
    });
    panel->open();
}

// The line's types of service name "fax": a substring of a text, or an element of a list.
bool isFaxLine(const QVariantMap& line)
{
    // A missing TOS gives an invalid variant, whose empty text holds no "fax". A text such as
    // "voice,fax" matches by substring, while a list matches only an element equal to "fax", so a
    // list holding only "faxes" does not count.
    const QVariant tos = line.value(QStringLiteral("TOS"));
    if (tos.typeId() == QMetaType::QVariantList || tos.typeId() == QMetaType::QStringList)
        return tos.toStringList().contains(QStringLiteral("fax"));
    return tos.toString().contains(QStringLiteral("fax"));
}

// A named image of the resource folder, or the desktop's icon of the same meaning.
QPixmap stateImage(const QString& name, QStyle::StandardPixmap fallback, int size)
{
    // A null image means no such named image; the style's icon is then drawn at the same size. A
    // found image keeps its aspect ratio, so a 64×32 image at size 32 becomes 32×16.
    const QImage image = NamedImages::imageNamed(name);
    if (!image.isNull())
        return QPixmap::fromImage(image).scaled(size, size, Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation);
    return QApplication::style()->standardIcon(fallback).pixmap(size, size);
}

// Asks `mayQuit` when the application is asked to quit; false stops the quit.
class QuitFilter : public QObject
{
public:
    QuitFilter(QObject* parent, std::function<bool()> mayQuit)
        : QObject(parent), m_mayQuit(std::move(mayQuit))
    {}

protected:
    // Only a Quit event sent to the application object is judged; every other event, and a quit
    // `mayQuit` allows, passes on untouched. Ignoring the event and returning true stops it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != qApp || event->type() != QEvent::Quit || m_mayQuit())
            return false;
        event->ignore();
        return true;
    }

private:
    std::function<bool()> m_mayQuit;
};

} // namespace

// Created on the first call and never deleted here; every later call returns that same object.
MWPreferencesController* MWPreferencesController::sharedController()
{
    static MWPreferencesController* shared = nullptr;
    if (!shared)
        shared = new MWPreferencesController;
    return shared;
}

// Later selectReportPath calls use `chooser` in place of the folder dialog; an empty function
// brings the dialog back.
void MWPreferencesController::setFolderChooserForTesting(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}

// The window has no parent and is not deleted on close, so closing only hides it; the destructor
// deletes it. awakeFromNib needs the form set up and _preferencesWindow assigned first.
MWPreferencesController::MWPreferencesController() : m_ui(std::make_unique<Ui::Preferences>())
{
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_ui->setupUi(window);
    InterfaceTexts::apply(window, QStringLiteral("Preferences"));
    _preferencesWindow = window;
    awakeFromNib();
    // Quitting closes every window; this filter sees the quit before the windows do.
    qApp->installEventFilter(new QuitFilter(this, [this] {
        // While a quit allowed earlier is still under way, further quit events pass without asking
        // again.
        if (m_quitting)
            return true;
        // Asks once per quit; a refusal stops it with m_quitting left false.
        if (!applicationShouldTerminate())
            return false;
        m_quitting = true;
        // Still running on the next turn: someone else refused, and the quit is over.
        QTimer::singleShot(0, this, [this] { m_quitting = false; });
        return true;
    }));
}

// Without the delegate, a balance answer arriving after this object is gone reaches nothing.
MWPreferencesController::~MWPreferencesController()
{
    if (m_balanceClient)
        m_balanceClient->setDelegate(nullptr);
    delete _preferencesWindow;
}

void MWPreferencesController::awakeFromNib()
{
    // The form's widgets are copied into the controller's members, which the rest of this file
    // uses.
    generalView = m_ui->generalView;
    systemPreferenceView = m_ui->systemPreferenceView;
    activeContentView = m_ui->activeContentView;
    userName = m_ui->userName;
    password = m_ui->password;
    balanceLabel = m_ui->balanceLabel;
    balanceProgressIndicator = m_ui->balanceProgressIndicator;
    faxLinesPopup = m_ui->faxLinesPopup;
    reportPathTextField = m_ui->reportPathTextField;
    serviceInstalledLabel = m_ui->serviceInstalledLabel;
    serviceHelpText = m_ui->serviceHelpText;
    serviceInstallButton = m_ui->serviceInstallButton;
    serviceProblemText = m_ui->serviceProblemText;
    serviceInstalledImage = m_ui->serviceInstalledImage;
    faxID = m_ui->faxID;
    faxHeader = m_ui->faxHeader;
    quitOnSuccess = m_ui->quitOnSuccess;
    saveSendDocument = m_ui->saveSendDocument;
    keychainStatusLabel = m_ui->keychainStatusLabel;
    toolbar = m_ui->paneToolbar;

    QStyle* style = QApplication::style();
    m_ui->GlobalToolbarItemIdentifier->setIcon(
        QIcon::fromTheme(QStringLiteral("preferences-desktop-personal"),
                         style->standardIcon(QStyle::SP_FileDialogInfoView)));
    m_ui->SystemToolbarItemIdentifier->setIcon(QIcon::fromTheme(
        QStringLiteral("preferences-system"), style->standardIcon(QStyle::SP_ComputerIcon)));
    // Exclusive, so checking one pane action unchecks the other.
    auto* panes = new QActionGroup(_preferencesWindow);
    panes->setExclusive(true);
    panes->addAction(m_ui->GlobalToolbarItemIdentifier);
    panes->addAction(m_ui->SystemToolbarItemIdentifier);

    const QIcon helpIcon = QIcon::fromTheme(
        QStringLiteral("help-contents"), style->standardIcon(QStyle::SP_TitleBarContextHelpButton));
    // The five help buttons share one icon, with "?" as text where the icon is missing, and drawn
    // flat.
    for (QToolButton* help :
         {m_ui->accountHelpButton, m_ui->faxLineHelpButton, m_ui->pageHeaderHelpButton,
          m_ui->reportHelpButton, m_ui->workflowHelpButton}) {
        help->setIcon(helpIcon);
        help->setText(QStringLiteral("?"));
        help->setAutoRaise(true);
    }

    // The captions of the account and the page header make one column, and so do their fields.
    const QList<QGridLayout*> forms{m_ui->accountLayout, m_ui->pageHeaderLayout};
    // The widest caption sets column 0 of both grids: captions 80, 95 and 70 wide give both a
    // minimum of 95, so the fields start at the same x.
    int captionWidth = 0;
    for (QLabel* caption : {m_ui->userNameCaption, m_ui->passwordCaption, m_ui->faxLineCaption,
                            m_ui->faxIDCaption, m_ui->faxHeaderCaption})
        captionWidth = std::max(captionWidth, caption->sizeHint().width());
    int helpWidth = 0;
    for (QToolButton* help :
         {m_ui->accountHelpButton, m_ui->faxLineHelpButton, m_ui->pageHeaderHelpButton})
        helpWidth = std::max(helpWidth, help->sizeHint().width());
    for (QGridLayout* form : forms) {
        form->setColumnMinimumWidth(0, captionWidth);
        form->setColumnStretch(1, 1);
        form->setColumnMinimumWidth(2, helpWidth);
    }

    // eventFilter sees this window's activation and close events.
    _preferencesWindow->installEventFilter(this);
    connectActions();

    // The general pane comes first, without animation; the window is not yet visible.
    setActiveView(generalView, false);
    m_ui->GlobalToolbarItemIdentifier->setChecked(true);
}

void MWPreferencesController::connectActions()
{
    // The pane actions pass themselves as sender, which toggleActivePreferenceView uses to pick
    // the pane.
    connect(m_ui->GlobalToolbarItemIdentifier, &QAction::triggered, this,
            [this] { toggleActivePreferenceView(m_ui->GlobalToolbarItemIdentifier); });
    connect(m_ui->SystemToolbarItemIdentifier, &QAction::triggered, this,
            [this] { toggleActivePreferenceView(m_ui->SystemToolbarItemIdentifier); });
    // Only a line the user picks is stored, never one selected by an answer.
    connect(faxLinesPopup, &QComboBox::activated, this, [this] { faxLineChanged(faxLinesPopup); });
    connect(userName, &QLineEdit::editingFinished, this,
            [this] { controlTextDidEndEditing(userName); });
    connect(password, &QLineEdit::editingFinished, this,
            [this] { controlTextDidEndEditing(password); });
    connect(serviceInstallButton, &QPushButton::clicked, this,
            [this] { installPDFService(serviceInstallButton); });
    connect(m_ui->reportPathButton, &QPushButton::clicked, this,
            [this] { selectReportPath(m_ui->reportPathButton); });
    for (QToolButton* help :
         {m_ui->accountHelpButton, m_ui->faxLineHelpButton, m_ui->pageHeaderHelpButton,
          m_ui->reportHelpButton, m_ui->workflowHelpButton}) {
        connect(help, &QToolButton::clicked, this, [this, help] { showHelp(help); });
    }
    DesktopManners::leaveWithKeys(_preferencesWindow);
    // The panes from the keyboard: Ctrl+1 and Ctrl+2, or the next and previous as tab pages do.
    m_ui->GlobalToolbarItemIdentifier->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    m_ui->SystemToolbarItemIdentifier->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    // Adding the list size keeps the index non-negative: from the general pane (0) a step of -1
    // gives (0 - 1 + 2) % 2 = 1, the system pane; from 1, +1 gives (1 + 1 + 2) % 2 = 0.
    for (const auto& [key, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}}) {
        auto* shortcut = new QShortcut(key, _preferencesWindow);
        // `step = step` copies the loop's structured binding into the lambda.
        connect(shortcut, &QShortcut::activated, this, [this, step = step] {
            const QList<QAction*> panes{m_ui->GlobalToolbarItemIdentifier,
                                        m_ui->SystemToolbarItemIdentifier};
            const qsizetype shown = m_shownPane == systemPreferenceView ? 1 : 0;
            QAction* next = panes[(shown + step + panes.size()) % panes.size()];
            next->setChecked(true);
            toggleActivePreferenceView(next);
        });
    }
    bindDefaults();
}

// The page-header and after-sending defaults follow their controls as the user changes them.
void MWPreferencesController::bindDefaults()
{
    // textEdited fires only for the user's typing, not for setText, so showBoundDefaults never
    // writes its own value back; text edits are not synchronised at once.
    const auto bindText = [this](QLineEdit* field, const QString& key) {
        connect(field, &QLineEdit::textEdited, this, [key](const QString& text) {
            UserDefaults::standardUserDefaults().setObject(text, key);
        });
    };
    bindText(faxID, kFaxID);
    bindText(faxHeader, kFaxHeader);
    // clicked, unlike toggled, is not emitted by setChecked, so showing a stored value stores
    // nothing; each click is synchronised at once.
    const auto bindSwitch = [this](QCheckBox* box, const QString& key) {
        connect(box, &QCheckBox::clicked, this, [key](bool checked) {
            UserDefaults& defaults = UserDefaults::standardUserDefaults();
            defaults.setObject(checked, key);
            defaults.synchronize();
        });
    };
    bindSwitch(quitOnSuccess, kQuitOnSuccess);
    bindSwitch(saveSendDocument, kSaveSendDocument);
}

// A first set-up: _isNewProfile makes a later close emit accountSetUpEnded, and the keyboard
// starts in the user name field.
void MWPreferencesController::addPreferences()
{
    _isNewProfile = true;
    loadPreferences();
    pdfServiceSetup();
    placeOverMainWindow();
    _preferencesWindow->show();
    _preferencesWindow->raise();
    _preferencesWindow->activateWindow();
    userName->setFocus(Qt::OtherFocusReason);
}

// The same as addPreferences for an existing profile: no focus change, and a close emits no
// accountSetUpEnded.
void MWPreferencesController::openPreferenceWindow()
{
    _isNewProfile = false;
    loadPreferences();
    pdfServiceSetup();
    placeOverMainWindow();
    _preferencesWindow->show();
    _preferencesWindow->raise();
    _preferencesWindow->activateWindow();
}

// Must run before show(): a visible window returns early. The window is centred on the main
// window's frame, then moved to lie inside the screen area at that centre.
void MWPreferencesController::placeOverMainWindow()
{
    // An open window stays where the user put it.
    if (!m_mainWindow || !m_mainWindow->isVisible() || _preferencesWindow->isVisible())
        return;
    // The size it will show with, so that its centre is where it is placed.
    if (!_preferencesWindow->testAttribute(Qt::WA_Resized))
        _preferencesWindow->adjustSize();
    // Example: a 600×400 window over a frame centred at (800, 500) starts at (500, 300) unless the
    // screen area pushes it back.
    QRect frame(QPoint(), _preferencesWindow->size());
    const QRect over = m_mainWindow->frameGeometry();
    frame.moveCenter(over.center());
    frame = DesktopManners::keptInside(frame, DesktopManners::availableAreaAt(over.center()));
    _preferencesWindow->move(frame.topLeft());
}

// The line popup is emptied first; it is refilled only by a balance load, which needs a stored
// user name and a password found in the keychain. Otherwise the popup stays disabled. A report
// path never stored becomes the application support folder and is stored at once.
void MWPreferencesController::loadPreferences()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    faxLinesPopup->clear();

    const QVariant storedName = defaults.objectForKey(kUsername);
    if (storedName.isValid())
        userName->setText(storedName.toString());

    // Also sets m_storedPassword and m_passwordItemExists, which later edit checks rely on.
    const KeychainStore::ReadStatus read = readStoredPassword();
    if (storedName.isValid() && read == KeychainStore::ReadStatus::Found)
        loadBalance();
    else
        faxLinesPopup->setEnabled(false);

    QString reportPath = defaults.stringForKey(kReportPath);
    if (!defaults.hasObjectForKey(kReportPath)) {
        reportPath = OBApplicationHelper::applicationSupportFolder();
        defaults.setObject(reportPath, kReportPath);
        defaults.synchronize();
    }
    reportPathTextField->setText(reportPath);

    showBoundDefaults();
}

// m_storedPassword is empty but set when the keychain holds no item, and reset when the keychain
// cannot be read; storeAccountEdits tells these apart. The status label stays visible while
// m_keychainRefused, since it then reports a failed store.
KeychainStore::ReadStatus MWPreferencesController::readStoredPassword()
{
    QString storedPassword;
    const KeychainStore::ReadStatus read =
        KeychainAccess::readPassword(keychainAccount(), keychainService(), &storedPassword);
    switch (read) {
    case KeychainStore::ReadStatus::Found:
        password->setText(storedPassword);
        m_storedPassword = storedPassword;
        m_passwordItemExists = true;
        if (!m_keychainRefused)
            keychainStatusLabel->hide();
        break;
    case KeychainStore::ReadStatus::NotFound:
        m_storedPassword = QString();
        m_passwordItemExists = false;
        if (!m_keychainRefused)
            keychainStatusLabel->hide();
        break;
    case KeychainStore::ReadStatus::Unavailable:
        // The field keeps whatever it holds: a password typed earlier is not lost.
        m_storedPassword.reset();
        showKeychainProblem(QStringLiteral("error_keychain_read"));
        break;
    }
    return read;
}

// A field is rewritten only when its text differs, so an unchanged field keeps its cursor and
// selection.
void MWPreferencesController::showBoundDefaults()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const auto showText = [&defaults](QLineEdit* field, const QString& key) {
        const QString value = defaults.stringForKey(key);
        if (field->text() != value)
            field->setText(value);
    };
    showText(faxID, kFaxID);
    showText(faxHeader, kFaxHeader);
    // Missing switch keys read as false.
    quitOnSuccess->setChecked(defaults.boolForKey(kQuitOnSuccess));
    saveSendDocument->setChecked(defaults.boolForKey(kSaveSendDocument));
}

// With either field empty nothing happens, the label and spinner included.
void MWPreferencesController::loadBalance()
{
    if (userName->text().isEmpty() || password->text().isEmpty())
        return;
    balanceLabel->clear();
    setBalanceSpinning(true);
    // Answers still due for an earlier account would overwrite this one's: they are dropped.
    if (m_balanceClient)
        m_balanceClient->setDelegate(nullptr);
    // The client authenticates with the stored account and deletes itself when answered.
    auto* client = new CVRestConnection;
    // The earlier client, if any, was detached above; only this one's answers arrive here.
    client->setDelegate(this);
    m_balanceClient = client;
    client->balance();
    client->ownUriList();
}

// The guarded pointer turns null once the client deletes itself after answering.
bool MWPreferencesController::isLoadingBalance() const
{
    return !m_balanceClient.isNull();
}

void MWPreferencesController::setBalanceSpinning(bool spinning)
{
    balanceProgressIndicator->setVisible(spinning);
}

void MWPreferencesController::didReceiveBalance(const QVariantMap& balance)
{
    setBalanceSpinning(false);
    const QVariantMap current = balance.value(QStringLiteral("CurrentBalance")).toMap();
    // Missing keys give an amount of 0 and an empty currency.
    const float amount = current.value(QStringLiteral("TotalIncludingVat")).toFloat();
    const QString currency = current.value(QStringLiteral("Currency")).toString();
    balanceLabel->setText(QStringLiteral("%1: %2").arg(
        AppStrings::localized("current_balance"), LocaleFormats::amountText(amount, currency)));
}

// Only fax lines are kept, in the answer's order, each shown as "+" and its E164Out. The stored
// line is matched against E164Out; with no match, or nothing stored, the first line is selected.
// Example: a stored number equal to the second line's E164Out selects index 1.
void MWPreferencesController::didReceiveOwnUriList(const QVariantMap& ownUriList)
{
    faxLinesPopup->clear();
    m_faxLines.clear();
    const QVariantList lines = ownUriList.value(QStringLiteral("OwnUriList")).toList();
    for (const QVariant& line : lines) {
        if (isFaxLine(line.toMap()))
            m_faxLines.append(line);
    }

    const QString storedLine = UserDefaults::standardUserDefaults().stringForKey(kLocalUri);
    int selected = 0;
    for (int index = 0; index < m_faxLines.size(); ++index) {
        const QString number =
            m_faxLines.at(index).toMap().value(QStringLiteral("E164Out")).toString();
        faxLinesPopup->addItem(QStringLiteral("+%1").arg(number));
        if (!storedLine.isEmpty() && storedLine == number)
            selected = index;
    }

    // With no fax line the popup stays empty and the stored line is left as it is; only the sheet
    // tells the user.
    if (m_faxLines.isEmpty()) {
        const QString text = AppStrings::localized("error_no_faxuri");
        showSheet(QStringLiteral("error_no_faxuri"), text, text);
        return;
    }
    faxLinesPopup->setEnabled(true);
    faxLinesPopup->setCurrentIndex(selected);
    // The line shown is the line sent from: a first set-up, or a stored line the account no
    // longer has, would otherwise show a line that no send uses.
    const QVariantMap shown = m_faxLines.at(selected).toMap();
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Stores only when the number or the SIP address differs, so a repeated answer for the same
    // line writes nothing.
    if (defaults.stringForKey(kLocalUri) != shown.value(QStringLiteral("E164Out")).toString() ||
        defaults.stringForKey(kLocalSipUri) != shown.value(QStringLiteral("SipUri")).toString())
        storeLine(shown);
}

// Every failure stops the spinner; only wrong credentials clear the balance and show a sheet.
void MWPreferencesController::didFailWithErrorCode(qint64 code)
{
    setBalanceSpinning(false);
    if (code == CVErrorCodes::kWrongCredentials) {
        balanceLabel->clear();
        // Both requests of one balance load answer 401: one sheet says it.
        if (!m_authSheet) {
            showSheet(QStringLiteral("error_auth"), AppStrings::localized("error"),
                      AppStrings::localized("error_auth"));
        }
        return;
    }
    // A transport failure says the service is unavailable; any other code shows the general error.
    balanceLabel->setText(AppStrings::localized(
        CVErrorCodes::isTransportFailure(code) ? "fax_unavailable" : "error"));
    // The account's lines cannot be listed now; the stored one stays in use and is shown,
    // not an empty choice that looks as if it had been lost.
    if (faxLinesPopup->count() == 0) {
        const QString storedLine = UserDefaults::standardUserDefaults().stringForKey(kLocalUri);
        if (!storedLine.isEmpty())
            faxLinesPopup->addItem(QStringLiteral("+%1").arg(storedLine));
        faxLinesPopup->setEnabled(false);
    }
}

// A warning over the preferences window that deletes itself when closed. Only the "error_auth"
// sheet is remembered, for didFailWithErrorCode's single-sheet check.
void MWPreferencesController::showSheet(const QString& objectName, const QString& message,
                                        const QString& informative)
{
    auto* sheet = new QMessageBox(QMessageBox::Warning, _preferencesWindow->windowTitle(), message,
                                  QMessageBox::Ok, _preferencesWindow);
    sheet->setObjectName(objectName);
    sheet->setInformativeText(informative);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (objectName == QLatin1String("error_auth"))
        m_authSheet = sheet;
    sheet->open();
}

// An index of -1 (an empty popup) or one past the known lines stores nothing.
void MWPreferencesController::faxLineChanged(QObject* sender)
{
    Q_UNUSED(sender)
    const int index = faxLinesPopup->currentIndex();
    if (index < 0 || index >= m_faxLines.size())
        return;
    storeLine(m_faxLines.at(index).toMap());
}

// Both parts of the line are written together; the number is stored without the "+" the popup
// shows.
void MWPreferencesController::storeLine(const QVariantMap& line)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(line.value(QStringLiteral("E164Out")).toString(), kLocalUri);
    defaults.setObject(line.value(QStringLiteral("SipUri")).toString(), kLocalSipUri);
    defaults.synchronize();
}

void MWPreferencesController::controlTextDidEndEditing(QObject* field)
{
    // Only the two account fields count; any other sender is ignored.
    if (field != userName && field != password)
        return;
    // Editing also ends when the focus merely leaves the field (another window comes forward,
    // the window closes): only a real change of the account forgets the sending line.
    if (!storeAccountEdits())
        return;
    // Without the new password in the keychain the service would be asked with the old one.
    // A balance nobody sees is not asked for.
    if (!m_keychainRefused && _preferencesWindow->isVisible())
        loadBalance();
}

// Returns whether the account changed. A change forgets the sending line and the lines shown, and
// stores whichever of name and password changed.
bool MWPreferencesController::storeAccountEdits()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A user name never stored reads as empty, so an empty field then counts as unchanged.
    const bool nameChanged = userName->text() != defaults.stringForKey(kUsername);
    // A password that could not be read is read again first (the keyring may have been
    // unlocked since); one still unknown counts as changed only when the user typed.
    if (!m_storedPassword && !password->isModified())
        readStoredPassword();
    // With the password known, only the text counts: typing "abc" over a stored "abc" is no
    // change. With it unknown, only the user's typing counts, whatever the field holds.
    const bool passwordChanged =
        m_storedPassword ? password->text() != *m_storedPassword : password->isModified();
    if (!nameChanged && !passwordChanged)
        return false;
    defaults.removeObjectForKey(kLocalUri);
    defaults.removeObjectForKey(kLocalSipUri);
    // The lines shown were the earlier account's: none is shown until the new one answers.
    faxLinesPopup->clear();
    faxLinesPopup->setEnabled(false);
    m_faxLines.clear();
    if (nameChanged)
        defaults.setObject(userName->text(), kUsername);
    defaults.synchronize();
    if (passwordChanged)
        storePassword();
    return true;
}

// On failure m_keychainRefused stays true: the status label stays shown, edits no longer load the
// balance, closing keeps the window and quitting asks. On success the field's modified flag is
// cleared, so later checks compare against the stored text.
bool MWPreferencesController::storePassword()
{
    m_keychainRefused =
        !KeychainAccess::storePassword(password->text(), keychainAccount(), keychainService());
    if (m_keychainRefused) {
        showKeychainProblem(QStringLiteral("error_keychain_store"));
        return false;
    }
    m_storedPassword = password->text();
    m_passwordItemExists = true;
    password->setModified(false);
    keychainStatusLabel->hide();
    return true;
}

// Always returns true; the close decision is made in windowShouldClose.
bool MWPreferencesController::saveSettings()
{
    storeAccountEdits();
    // Closing the window completes the account, empty fields included; a password that
    // could not be read is never replaced by the field's content.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (!defaults.hasObjectForKey(kUsername))
        defaults.setObject(userName->text(), kUsername);
    // Only when the keychain answered without an item and the last store did not fail; the field's
    // content, empty or not, then becomes the item.
    if (m_storedPassword && !m_passwordItemExists && !m_keychainRefused)
        storePassword();
    return true;
}

void MWPreferencesController::showKeychainProblem(const QString& key)
{
    keychainStatusLabel->setText(AppStrings::localized(key));
    keychainStatusLabel->show();
}

// Returns false to keep the window open.
bool MWPreferencesController::windowShouldClose()
{
    // Quitting closes the window too; what the user entered was stored before.
    if (m_quitting)
        return true;
    // Stores the account edits before deciding.
    saveSettings();
    // A password the keychain refused exists only in the field: closing would lose it.
    if (m_keychainRefused && !password->text().isEmpty())
        return false;
    UserDefaults::standardUserDefaults().synchronize();
    // Sent only after the defaults are synchronised.
    NotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("ACTIVATESETTINGS"));
    if (_isNewProfile)
        Q_EMIT accountSetUpEnded();
    return true;
}

// Called by the quit filter. A hidden window never stops a quit. Otherwise the edits are stored
// first, and only a refused, non-empty password asks.
bool MWPreferencesController::applicationShouldTerminate()
{
    if (!_preferencesWindow->isVisible())
        return true;
    storeAccountEdits();
    if (!m_keychainRefused || password->text().isEmpty())
        return true;
    // A nested modal loop; Cancel is both the default and the escape button, so only "Quit anyway"
    // allows the quit.
    QMessageBox question(QMessageBox::Warning, QCoreApplication::applicationName(),
                         AppStrings::localized("quit_password_unsaved"), QMessageBox::NoButton,
                         _preferencesWindow);
    question.setObjectName(QStringLiteral("quitPasswordUnsaved"));
    question.setInformativeText(AppStrings::localized("error_keychain_store"));
    QPushButton* quit =
        question.addButton(AppStrings::localized("Quit anyway"), QMessageBox::DestructiveRole);
    QPushButton* cancel =
        question.addButton(AppStrings::localized("Cancel"), QMessageBox::RejectRole);
    question.setDefaultButton(cancel);
    question.setEscapeButton(cancel);
    question.setWindowModality(Qt::ApplicationModal);
    question.exec();
    return question.clickedButton() == quit;
}

// Both checks apply only to the preferences window; every other event goes to QObject's filter.
bool MWPreferencesController::eventFilter(QObject* watched, QEvent* event)
{
    // Others write these defaults too (start-up sets "saveSendDocument" after opening the
    // window for a first set-up): the controls show them anew whenever the window comes forward.
    if (watched == _preferencesWindow && event->type() == QEvent::WindowActivate) {
        showBoundDefaults();
        // A keyring unlocked while the window was in the background: its password shows now.
        if (!m_storedPassword && !password->isModified() &&
            readStoredPassword() == KeychainStore::ReadStatus::Found &&
            UserDefaults::standardUserDefaults().hasObjectForKey(kUsername))
            loadBalance();
    }
    // Ignoring the Close event and returning true keeps the window open.
    if (watched == _preferencesWindow && event->type() == QEvent::Close) {
        if (!windowShouldClose()) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Every toolbar item stays enabled.
bool MWPreferencesController::validateToolbarItem(QAction* item) const
{
    Q_UNUSED(item)
    return true;
}

// A sender other than the two pane actions changes nothing.
void MWPreferencesController::toggleActivePreferenceView(QObject* sender)
{
    QWidget* pane = sender == m_ui->GlobalToolbarItemIdentifier   ? generalView
                    : sender == m_ui->SystemToolbarItemIdentifier ? systemPreferenceView
                                                                  : nullptr;
    if (!pane)
        return;
    setActiveView(pane, true);
    // The keyboard goes along to the pane's first control, not staying on a hidden one.
    for (QWidget* next = pane->nextInFocusChain(); next && next != pane;
         next = next->nextInFocusChain()) {
        // Only a visible, enabled descendant of the pane that takes Tab focus qualifies; the walk
        // stops when the chain comes back to the pane.
        if (pane->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
            next->isVisibleTo(pane)) {
            next->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

// The target size is the pane's size hint, at least its minimum, plus the toolbar's height while
// the toolbar shows. The window's top-left stays where it was.
void MWPreferencesController::setActiveView(QWidget* pane, bool animate)
{
    QMainWindow* window = _preferencesWindow;
    // A stopped animation does not emit finished, so it never settles; this call sets the final
    // size itself.
    if (m_paneAnimation)
        m_paneAnimation->stop();
    window->ensurePolished();
    pane->ensurePolished();
    const QSize paneSize = pane->sizeHint().expandedTo(pane->minimumSize());
    // What the window shows above the pane: the toolbar.
    const int chrome = toolbar->isHidden() ? 0 : toolbar->sizeHint().height();
    const QSize newSize(paneSize.width(), paneSize.height() + chrome);
    const QPoint topLeft = window->pos();

    // The earlier pane is hidden and parked on paneShelf, so it keeps a parent and never becomes a
    // window of its own.
    if (m_shownPane && m_shownPane != pane) {
        m_shownPane->hide();
        m_shownPane->setParent(m_ui->paneShelf);
    }

    // The limits are lifted so the size can pass through every value between; settle then fixes
    // the final size, which the user cannot drag.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const auto settle = [window, newSize, topLeft] {
        window->setFixedSize(newSize);
        window->move(topLeft);
    };
    // Over 150 ms, each size step is followed by a move back to the recorded top-left; a hidden
    // window, or animate false, takes the final size at once.
    if (animate && window->isVisible()) {
        auto* animation = new QPropertyAnimation(window, "size", window);
        animation->setDuration(150);
        animation->setStartValue(window->size());
        animation->setEndValue(newSize);
        connect(animation, &QPropertyAnimation::valueChanged, window,
                [window, topLeft] { window->move(topLeft); });
        connect(animation, &QPropertyAnimation::finished, window, settle);
        m_paneAnimation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        settle();
    }

    // The pane fills the content area from its origin at the size computed above.
    pane->setParent(activeContentView);
    pane->setGeometry(QRect(QPoint(0, 0), paneSize));
    pane->show();
    m_shownPane = pane;
}

void MWPreferencesController::pdfServiceSetup()
{
    // The state image is drawn as tall as its label's minimum height.
    const int imageSize = serviceInstalledImage->minimumHeight();
    serviceHelpText->setText(AppStrings::localized("help_use_system"));
    if (TWPDFServices::isPDFServiceInstalled()) {
        serviceInstalledLabel->setText(AppStrings::localized("service_installed"));
        serviceInstallButton->setText(AppStrings::localized("Uninstall"));
        serviceInstalledImage->setPixmap(
            stateImage(QStringLiteral("Success"), QStyle::SP_DialogApplyButton, imageSize));
        serviceInstalledImage->setProperty("imageName", QStringLiteral("Success.png"));
    } else {
        serviceInstalledLabel->setText(AppStrings::localized("service_not_installed"));
        serviceInstallButton->setText(AppStrings::localized("Install"));
        serviceInstalledImage->setPixmap(
            stateImage(QStringLiteral("attention"), QStyle::SP_MessageBoxWarning, imageSize));
        serviceInstalledImage->setProperty("imageName", QStringLiteral("attention.tiff"));
        serviceInstallButton->setVisible(true);
    }
    serviceInstalledImage->setAccessibleName(serviceInstalledLabel->text());
    // Why the last install or removal failed (missing rights, no CUPS), in one line.
    const QString problem = TWPDFServices::lastProblem();
    serviceProblemText->setText(problem);
    serviceProblemText->setVisible(!problem.isEmpty());
}

// One change at a time: a click while a change runs does nothing, and the button stays disabled
// until it ends.
void MWPreferencesController::installPDFService(QObject* sender)
{
    Q_UNUSED(sender)
    if (m_serviceChange)
        return;
    // CUPS, and an authorisation dialog, may take their time: the window stays responsive.
    serviceInstallButton->setEnabled(false);
    m_serviceChange = new QFutureWatcher<void>(this);
    // The finished handler runs on this object's thread; it drops the watcher, enables the button
    // and shows the new state.
    connect(m_serviceChange, &QFutureWatcher<void>::finished, this, [this] {
        m_serviceChange->deleteLater();
        m_serviceChange = nullptr;
        serviceInstallButton->setEnabled(true);
        pdfServiceSetup();
        Q_EMIT pdfServiceChanged();
    });
    // The worker checks the state when it runs: installed means uninstall, otherwise install.
    m_serviceChange->setFuture(QtConcurrent::run([] {
        if (TWPDFServices::isPDFServiceInstalled())
            TWPDFServices::uninstallPDFService(TWPDFServices::Authorisation::MayPrompt);
        else
            TWPDFServices::installPDFService(TWPDFServices::Authorisation::MayPrompt);
    }));
}

void MWPreferencesController::selectReportPath(QObject* sender)
{
    Q_UNUSED(sender)
    const QString start = UserDefaults::standardUserDefaults().stringForKey(kReportPath);
    // The guard drops the answer if the controller is gone before the chooser answers; an empty
    // answer (cancelled) changes nothing.
    QPointer<MWPreferencesController> self(this);
    auto done = [self](const QString& chosen) {
        if (self && !chosen.isEmpty())
            self->reportFolderChosen(chosen);
    };
    if (folderChooser())
        folderChooser()(_preferencesWindow, start, done);
    else
        chooseFolderWithPanel(_preferencesWindow, start, done);
}

// The path is shown, stored and synchronised first; the bookmark data is stored only when one
// could be made, so an empty one writes nothing.
void MWPreferencesController::reportFolderChosen(const QString& path)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    reportPathTextField->setText(path);
    defaults.setObject(path, kReportPath);
    defaults.synchronize();
    const QByteArray bookmark = SecurityScopedBookmark::bookmarkDataForFolder(path);
    if (!bookmark.isEmpty()) {
        defaults.setObject(bookmark, kReportPathData);
        defaults.synchronize();
    }
}

// Returns an invalid URL for a site without a host or with a scheme other than http or https.
// Otherwise the scheme becomes https, trailing slashes go, "/plugin/faq/" is added and any query
// or fragment is dropped. Example: a path "/docs//" becomes "/docs/plugin/faq/".
QUrl MWPreferencesController::guideURL()
{
    // The help site is an installation setting; its pages are always asked for over HTTPS.
    QUrl url = QUrl::fromUserInput(InstallationSettings::helpSite());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QUrl();
    url.setScheme(QStringLiteral("https"));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/plugin/faq/"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// The fragment is "2_" and the tag plus one: tag 0 gives "2_1", tag 3 gives "2_4". An invalid
// guide URL is returned unchanged.
QUrl MWPreferencesController::helpURL(int tag)
{
    QUrl url = guideURL();
    if (url.isValid())
        url.setFragment(QStringLiteral("2_%1").arg(tag + 1));
    return url;
}

void MWPreferencesController::showHelp(QObject* sender)
{
    if (!sender)
        return;
    // A button without a "tag" property reads 0 and opens the first entry; with no valid help site
    // nothing opens.
    const QUrl url = helpURL(sender->property("tag").toInt());
    if (url.isValid())
        UserNotices::openOrSay(url, _preferencesWindow);
}
