/*
 * Sets up and runs the main fax window and its supporting objects. The constructor creates the
 * send workflow and the report writer, builds the window from the designer form, wires its widgets
 * through awakeFromNib and restores the saved geometry. applicationDidFinishLaunching comes after
 * that: it installs crash handling, removes leftover temporary files, resets the recipient field
 * and the preview, and then either opens a new fax or starts the print-queue setup and the
 * preferences, depending on whether an account is stored. Balance and own-number queries run
 * through CVRestConnection objects held by guarded pointers, with this delegate receiving their
 * answers and failures. The destructor saves the geometry, detaches pending queries and deletes
 * the send workflow before the window.
 */
#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"

#include "app/addressbook/PhoneBook.h"
#include "app/base/AppStrings.h"
#include "app/roles/CoverSheet.h"
#include "app/roles/Preview.h"
#include "app/roles/PrintDeliveries.h"
#include "app/roles/RecipientField.h"
#include "app/roles/ReportFileWriter.h"
#include "app/roles/ReportWindowController.h"
#include "app/views/DesktopManners.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/InterfaceTexts.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/views/TokenSearchField.h"
#include "app/windows/MWPreferencesController.h"
#include "app/workflow/TWPDFServices.h"
#include "core/files/OBApplicationHelper.h"
#include "core/files/VLFaxFileManager.h"
#include "core/send/VLFaxConnection.h"
#include "core/service/CVErrorCodes.h"
#include "core/service/CVRestConnection.h"
#include "core/service/CVURLSession.h"
#include "core/store/VLCoreDataController.h"
#include "platform/LocaleFormats.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/crash/CrashHandler.h"
#include "platform/keychain/KeychainAccess.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {
// The delegate most recently constructed and not yet destroyed, as returned by instance().
AppDelegate* s_instance = nullptr;
}

// The send workflow and the report writer are created and connected before any window exists; the
// window and its outlets follow, and the stored geometry comes last.
AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent), m_ui(std::make_unique<Ui::MainWindow>())
{
    s_instance = this;
    m_sendWorkflow = new SendWorkflow(this);
    connectSendWorkflow();
    m_reportWriter = new ReportFileWriter(this);
    connectReportWriter();
    auto* mainWindow = new QMainWindow;
    // Closing only hides the main window; the destructor deletes it, so pointers into it stay
    // valid for the delegate's whole life.
    mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    m_ui->setupUi(mainWindow);
    window = mainWindow;
    // Created before awakeFromNib, because setToolbarTitlesVisible, which is reached from there,
    // reads this controller's window.
    m_reportWindow = new ReportWindowController(
        window, [this] { return managedObjectContext(); }, this);
    awakeFromNib();
    // Fitted first, so that a stored geometry, when one exists, replaces the fitted one.
    DesktopManners::fitOnScreen(mainWindow);
    // Where the user left it (Qt keeps a restored window on the screens there are now).
    const QByteArray geometry =
        UserDefaults::standardUserDefaults().dataForKey(QLatin1String(kMainWindowGeometryKey));
    if (!geometry.isEmpty())
        mainWindow->restoreGeometry(geometry);
}

// Only the geometry of a visible window is stored, so a hidden window does not overwrite the place
// where it was last shown.
void AppDelegate::rememberMainWindowGeometry()
{
    if (!window || !window->isVisible())
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(window->saveGeometry(), QLatin1String(kMainWindowGeometryKey));
    defaults.synchronize();
}

AppDelegate::~AppDelegate()
{
    // Cleared only while it still points here, so a delegate constructed later stays registered.
    if (s_instance == this)
        s_instance = nullptr;
    // Runs while the window still exists, since it reads the window's geometry.
    rememberMainWindowGeometry();
    // A balance or line query still under way answers no one now: it goes with its asker.
    for (const QPointer<CVRestConnection>& client : std::as_const(m_restClients)) {
        if (client) {
            client->setDelegate(nullptr);
            // Deleted later rather than at once, so that a connection whose own call is still on
            // the stack is not destroyed under it.
            client->deleteLater();
        }
    }
    // The jobs lose their delegate before the windows go.
    delete m_sendWorkflow;
    m_sendWorkflow = nullptr;
    delete window;
}

bool AppDelegate::isSending() const
{
    // False once the workflow has been deleted, as it is during destruction.
    return m_sendWorkflow && m_sendWorkflow->isSending();
}

AppDelegate* AppDelegate::instance()
{
    return s_instance;
}

// Copies the form's widgets into the named outlets that the rest of the delegate uses, so it must
// run before anything reads them; the constructor calls it once.
void AppDelegate::awakeFromNib()
{
    pdfView = m_ui->pdfView;
    collectionView = m_ui->collectionView;
    faxStatusLabel = m_ui->faxStatusLabel;
    statusLabel = m_ui->statusLabel;
    statusPagesLabel = m_ui->statusPagesLabel;
    sffProgressIndicator = m_ui->sffProgressIndicator;
    sendBtn = m_ui->sendBtn;
    statusHelp = m_ui->statusHelp;
    toolbar = m_ui->mainToolBar;
    statusWindow = window;
    sendFaxMenuItem = m_ui->actionSendFax;
    extendToolbarMenuItem = m_ui->actionToolbarLabels;
    documentTypeToolbarItem = m_ui->toolbarItemDocumentType;
    documentTypeTextItem = m_ui->actionDocumentTypeText;
    documentTypeMixedItem = m_ui->actionDocumentTypeMixed;
    coverSheetMenuItem = m_ui->actionCoverSheet;
    addPDFMenuItem = m_ui->actionAddPDF;
    deletePageMenuItem = m_ui->actionDeletePage;
    // Hidden until a send shows progress.
    sffProgressIndicator->setVisible(false);

    // The main page view's backdrop: white 0.835.
    QPalette pagePalette = pdfView->palette();
    pagePalette.setColor(QPalette::Dark, QColor::fromRgbF(0.835f, 0.835f, 0.835f));
    pdfView->setPalette(pagePalette);
    pdfView->setBackgroundRole(QPalette::Dark);
    pdfView->setAutoFillBackground(true);

    // The recipient field stands in the toolbar at index 5 as the item "toolbarItemReceiver".
    O_callNumberTextField = new TokenSearchField(window);
    O_callNumberTextField->setObjectName(QStringLiteral("O_callNumberTextField"));
    O_callNumberTextField->setAccessibleName(AppStrings::localized("recipients"));
    O_callNumberTextField->setMinimumWidth(260);
    auto* receiverItem = new QWidgetAction(window);
    receiverItem->setObjectName(QStringLiteral("toolbarItemReceiver"));
    receiverItem->setDefaultWidget(O_callNumberTextField);
    receiverItem->setText(AppStrings::localized("recipients"));
    QAction* placeholder = m_ui->toolbarItemReceiverPlaceholder;
    // Inserted before the placeholder, which is then removed, so the field takes the placeholder's
    // place in the toolbar.
    toolbar->insertAction(placeholder, receiverItem);
    toolbar->removeAction(placeholder);
    m_receiverItem = receiverItem;

    // Progress mode's label: a spinner and a text; loaded as the toolbar's last item, then
    // taken out until a send shows it.
    progressLabelView = new QWidget(window);
    progressLabelView->setObjectName(QStringLiteral("progressLabelView"));
    auto* progressLayout = new QHBoxLayout(progressLabelView);
    progressLayout->setContentsMargins(4, 0, 4, 0);
    progressStatus = new QProgressBar(progressLabelView);
    progressStatus->setObjectName(QStringLiteral("progressStatus"));
    progressStatus->setTextVisible(false);
    progressStatus->setMaximumWidth(60);
    progressStatus->setAccessibleName(AppStrings::localized("sending"));
    progressLabelText = new QLabel(progressLabelView);
    progressLabelText->setObjectName(QStringLiteral("progressLabelText"));
    progressLayout->addWidget(progressStatus);
    progressLayout->addWidget(progressLabelText, 1);
    const QList<QAction*> items = toolbar->actions();
    QAction* last = items.isEmpty() ? nullptr : items.last();
    // With an empty toolbar nothing is removed and progressLabelItem is not set here.
    if (last) {
        auto* labelItem = new QWidgetAction(window);
        labelItem->setObjectName(QStringLiteral("toolbarItemProgressLabel"));
        labelItem->setDefaultWidget(progressLabelView);
        progressLabelItem = labelItem;
        toolbar->removeAction(last);
    }

    setToolbarIcons();
    InterfaceTexts::apply(window, QStringLiteral("MainWindow"));

    // Toolbar labels follow "showExtendedToolbar"; without a stored YES they are hidden and
    // the menu item keeps its state.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.isStoredForKey(QStringLiteral("showExtendedToolbar")) &&
        defaults.boolForKey(QStringLiteral("showExtendedToolbar"))) {
        setToolbarTitlesVisible(true);
        extendToolbarMenuItem->setChecked(true);
    } else {
        setToolbarTitlesVisible(false);
    }

    // Lets eventFilter see the window's Close event and call windowWillClose.
    window->installEventFilter(this);
    connectActions();
    // Runs once here, so the items start in the state that matches an empty recipient field.
    validateUserInterfaceItems();
}

void AppDelegate::connectActions()
{
    // Each handler is given the action that triggered it as sender; the preferences take either
    // the menu item or the toolbar item.
    connect(m_ui->actionToolbarLabels, &QAction::triggered, this,
            [this] { toogleToolbarLabels(extendToolbarMenuItem); });
    connect(m_ui->actionQuit, &QAction::triggered, this, &AppDelegate::terminate);
    // Closes whichever window is active, which for the main window only hides it.
    connect(m_ui->actionCloseWindow, &QAction::triggered, this, [this] {
        if (QWidget* active = QApplication::activeWindow())
            active->close();
    });
    connect(m_ui->actionMainWindow, &QAction::triggered, this, &AppDelegate::showMainWindow);
    connect(m_ui->actionPreferences, &QAction::triggered, this,
            [this] { openPreferences(m_ui->actionPreferences); });
    connect(m_ui->toolbarItemPreferences, &QAction::triggered, this,
            [this] { openPreferences(m_ui->toolbarItemPreferences); });
    connect(m_ui->actionGuide, &QAction::triggered, this, [this] { openGuide(m_ui->actionGuide); });
    connect(statusHelp, &QToolButton::clicked, this, [this] { showStatusHelp(statusHelp); });
    connect(O_callNumberTextField, &TokenSearchField::objectValueChanged, this,
            &AppDelegate::validateUserInterfaceItems);
    // onNotification acts only on "ACTIVATESETTINGS" and ignores every other name.
    connect(NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            &AppDelegate::onNotification);
    connectIntakeActions();
    connectSendActions();
    connectRecipientFieldActions();
    connectThumbnailActions();
    connectCoverSheetActions();
    connectReportActions();
    connectPreferencesActions();
}

void AppDelegate::applicationDidFinishLaunching()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A registered default applies only while no value is stored for the key.
    defaults.registerDefaults({{QStringLiteral("NSApplicationCrashOnExceptions"), true}});
    // The crash reporter: a backtrace into the application support folder, sent nowhere.
    CrashHandler::install(OBApplicationHelper::applicationSupportFolder());
    // Before anything is written: what killed writes left behind may hold the user's documents.
    VLFaxFileManager::removeLeftoverTemporaryFiles();
    CVURLSession::prepareTlsSettings();

    // The recipient field, the preview and the receiver list start out empty for the first fax.
    m_recipientField->forgetBinding();
    m_preview->setDocumentType(0);
    m_preview->setDocumentTypeThreshold(2);
    m_preview->setDocumentPath(QUrl());
    receiverNumbers.clear();

    if (isAppConfigured()) {
        setupPhoneTokens();
        // A menu item as sender: the new fax shows its help bubble.
        QAction separator;
        separator.setSeparator(true);
        openFaxWindow(&separator);
    } else {
        // With no account, the print queue is set up in the background and the preferences open
        // with this delegate as sender.
        installPrintQueueInBackground();
        addManualPreferences(this);
    }

    destinationNumber = QString();
    m_coverSheet->rememberEditorFrame();
    _didLaunch = true;
    startSessionStateQueue();
    // After start-up's turn: nothing of it holds the window up.
    QTimer::singleShot(0, this, &AppDelegate::writeMissingReports);

    // "saveSendDocument" becomes true only when nothing is stored, so a stored false is kept.
    if (!defaults.isStoredForKey(QStringLiteral("saveSendDocument"))) {
        defaults.setObject(true, QStringLiteral("saveSendDocument"));
        defaults.synchronize();
    }
    Q_EMIT didFinishLaunching();
    // Printed jobs delivered while this program did not run or did not answer, oldest first,
    // as if they had just been handed over.
    for (const QString& delivered : PrintDeliveries::pending())
        handOverCommand(QStringLiteral("fado"), delivered, {});
    // What other programs handed over meanwhile comes after start-up's new fax.
    scheduleHandOvers();
}

bool AppDelegate::isAppConfigured() const
{
    // Both a stored username and a keychain password are needed; the keychain is queried only when
    // the username exists.
    if (!UserDefaults::standardUserDefaults().hasObjectForKey(QStringLiteral("username")))
        return false;
    return KeychainAccess::passwordForAccount(QLatin1String(KeychainAccess::kPasswordAccount),
                                              QLatin1String(KeychainAccess::kFaxService))
        .has_value();
}

void AppDelegate::activateSettings()
{
    // Binds the recipient tokens only when the field is not yet bound, so repeated notifications
    // do not bind it again.
    if (!m_recipientField->isBound())
        setupPhoneTokens();
}

void AppDelegate::onNotification(const QString& name, QObject* object)
{
    Q_UNUSED(object)
    if (name == QLatin1String("ACTIVATESETTINGS"))
        activateSettings();
}

void AppDelegate::loadBalance()
{
    if (!isAppConfigured())
        return;
    auto* client = new CVRestConnection;
    client->setDelegate(this);
    // Entries whose connection has been deleted have turned null and are dropped here, so the list
    // does not grow with every load.
    m_restClients.removeAll(nullptr);
    m_restClients.append(client);
    // Both requests go through the same connection and answer through this delegate.
    client->balance();
    client->ownUriList();
}

void AppDelegate::scheduleLoadBalance()
{
    // Several calls in one turn of the event loop give a single loadBalance on the next turn; the
    // flag is cleared before loading, so a later call schedules again.
    if (m_balanceScheduled)
        return;
    m_balanceScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_balanceScheduled = false;
        loadBalance();
    });
}

void AppDelegate::didReceiveBalance(const QVariantMap& balance)
{
    // Missing keys give 0 and an empty currency through QVariant's defaults; with
    // {"TotalIncludingVat": 12.5, "Currency": "EUR"} the label reads the localized
    // "current_balance" text, ": " and amountText(12.5, "EUR").
    const QVariantMap current = balance.value(QStringLiteral("CurrentBalance")).toMap();
    const float amount = current.value(QStringLiteral("TotalIncludingVat")).toFloat();
    const QString currency = current.value(QStringLiteral("Currency")).toString();
    faxStatusLabel->setText(QStringLiteral("%1: %2").arg(
        AppStrings::localized("current_balance"), LocaleFormats::amountText(amount, currency)));
}

bool AppDelegate::isLoadingBalance() const
{
    // True while any stored connection has not yet been deleted.
    return std::any_of(m_restClients.cbegin(), m_restClients.cend(),
                       [](const QPointer<CVRestConnection>& client) { return !client.isNull(); });
}

void AppDelegate::didFailWithErrorCode(qint64 code)
{
    // Failures of the balance and own-number requests. Those that both requests meet alike
    // take the balance's place, so the line never goes on showing an old balance or words of
    // a send; any other failure leaves the line as it is.
    if (code == CVErrorCodes::kWrongCredentials)
        faxStatusLabel->setText(AppStrings::localized("error_auth"));
    else if (CVErrorCodes::isTransportFailure(code))
        faxStatusLabel->setText(AppStrings::localized("fax_unavailable"));
}

void AppDelegate::errorWithMessage(const QString& message)
{
    // The server's message is appended in parentheses after the "fax_unavailable" text.
    faxStatusLabel->setText(
        QStringLiteral("%1 (%2)").arg(AppStrings::localized("fax_unavailable"), message));
}

VLManagedObjectContext* AppDelegate::managedObjectContext() const
{
    return VLCoreDataController::sharedInstance()->managedObjectContext();
}

QUrl AppDelegate::applicationFilesDirectory() const
{
    return QUrl::fromLocalFile(OBApplicationHelper::applicationSupportFolder());
}

void AppDelegate::showMainWindow()
{
    window->show();
    window->raise();
    window->activateWindow();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && event->type() == QEvent::Close)
        windowWillClose(window);
    // Never consumes the event, so the close itself goes ahead after windowWillClose.
    return QObject::eventFilter(watched, event);
}

void AppDelegate::setToolbarIcons()
{
    // Icons from the desktop's theme, with the style's own as a fallback; a role that sets
    // an icon of its own keeps it.
    struct Icon
    {
        QAction* item;
        const char* themeName;
        QStyle::StandardPixmap fallback;
    };
    const Icon icons[] = {
        {m_ui->toolbarItemNewFax, "document-new", QStyle::SP_FileIcon},
        {m_ui->toolbarItemAddPage, "list-add", QStyle::SP_DialogOpenButton},
        {m_ui->toolbarItemDeletePage, "edit-delete", QStyle::SP_TrashIcon},
        {m_ui->toolbarItemDocumentType, "document-properties", QStyle::SP_FileDialogContentsView},
        {m_ui->toolbarItemThreshold, "display-brightness", QStyle::SP_FileDialogDetailedView},
        {m_ui->toolbarItemSend, "document-send", QStyle::SP_ArrowForward},
        {m_ui->toolbarItemReports, "document-open-recent", QStyle::SP_FileDialogListView},
        {m_ui->toolbarItemCoverSheet, "document-page-setup", QStyle::SP_FileDialogInfoView},
        {m_ui->toolbarItemPreferences, "preferences-system", QStyle::SP_ComputerIcon},
    };
    QStyle* style = window->style();
    for (const Icon& icon : icons) {
        // A null item is skipped.
        if (icon.item && icon.item->icon().isNull())
            icon.item->setIcon(QIcon::fromTheme(QLatin1String(icon.themeName),
                                                style->standardIcon(icon.fallback)));
    }
}

void AppDelegate::setToolbarTitlesVisible(bool visible)
{
    const Qt::ToolButtonStyle style =
        visible ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    // Every toolbar of the main window, the report window and, when a cover sheet exists, the
    // cover window is set together, which lets toolbarTitlesVisible read the main toolbar alone.
    for (QWidget* owner : {static_cast<QWidget*>(window), m_reportWindow->window(),
                           m_coverSheet ? m_coverSheet->coverWindow() : nullptr}) {
        if (!owner)
            continue;
        for (QToolBar* bar : owner->findChildren<QToolBar*>())
            bar->setToolButtonStyle(style);
    }
}

bool AppDelegate::toolbarTitlesVisible() const
{
    return toolbar->toolButtonStyle() != Qt::ToolButtonIconOnly;
}

// The print queue is set up where the user's rights allow it, without asking for a password
// and without holding the window up; the preferences' pane then shows the outcome and, on
// failure, why.
void AppDelegate::installPrintQueueInBackground()
{
    // The check and the installation run on a pool thread, while finished arrives in this object's
    // thread, where the preferences are updated and the signal is emitted.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        preferencesController()->pdfServiceSetup();
        Q_EMIT printQueueChecked();
    });
    watcher->setFuture(QtConcurrent::run([] {
        // Installs only when the service is missing, so a start-up with the service already
        // present changes nothing.
        if (!TWPDFServices::isPDFServiceInstalled())
            TWPDFServices::installPDFService(TWPDFServices::Authorisation::WithoutPrompt);
    }));
}
