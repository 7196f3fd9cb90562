#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"

#include "app/addressbook/PhoneBook.h"
#include "app/base/AppStrings.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/views/TokenSearchField.h"
#include "app/workflow/TWPDFServices.h"
#include "core/files/OBApplicationHelper.h"
#include "core/service/CVRestConnection.h"
#include "core/store/VLCoreDataController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/KeychainAccess.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QToolBar>
#include <QWidgetAction>

namespace {
AppDelegate* s_instance = nullptr;
}

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
{
    s_instance = this;
    auto* mainWindow = new QMainWindow;
    mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    m_ui->setupUi(mainWindow);
    window = mainWindow;
    awakeFromNib();
}

AppDelegate::~AppDelegate()
{
    if (s_instance == this)
        s_instance = nullptr;
    delete window;
}

AppDelegate* AppDelegate::instance()
{
    return s_instance;
}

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
    if (last) {
        auto* labelItem = new QWidgetAction(window);
        labelItem->setObjectName(QStringLiteral("toolbarItemProgressLabel"));
        labelItem->setDefaultWidget(progressLabelView);
        progressLabelItem = labelItem;
        toolbar->removeAction(last);
    }

    // Toolbar labels follow "showExtendedToolbar".
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.isStoredForKey(QStringLiteral("showExtendedToolbar"))
        && defaults.boolForKey(QStringLiteral("showExtendedToolbar"))) {
        toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        extendToolbarMenuItem->setChecked(true);
    } else {
        toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }

    window->installEventFilter(this);
    connectActions();
    validateUserInterfaceItems();
}

void AppDelegate::connectActions()
{
    connect(m_ui->actionToolbarLabels, &QAction::triggered, this,
            [this] { toogleToolbarLabels(extendToolbarMenuItem); });
    connect(m_ui->actionQuit, &QAction::triggered, this, &AppDelegate::terminate);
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
    defaults.registerDefaults({{QStringLiteral("NSApplicationCrashOnExceptions"), true}});

    _isBound = false;
    _documentType = 0;
    _documentTypeThreshold = 2;
    documentPath = QUrl();
    receiverNumbers.clear();

    if (isAppConfigured()) {
        setupPhoneTokens();
        // A menu item as sender: the new fax shows its help bubble.
        QAction separator;
        separator.setSeparator(true);
        openFaxWindow(&separator);
    } else {
        if (!TWPDFServices::isPDFServiceInstalled())
            TWPDFServices::installPDFService(QString());
        addManualPreferences(this);
    }

    destinationNumber = QString();
    _coverSheetFrame = tmpCoverSheetView ? tmpCoverSheetView->geometry() : QRect();
    _didLaunch = true;

    if (!defaults.isStoredForKey(QStringLiteral("saveSendDocument"))) {
        defaults.setObject(true, QStringLiteral("saveSendDocument"));
        defaults.synchronize();
    }
    Q_EMIT didFinishLaunching();
}

bool AppDelegate::isAppConfigured() const
{
    if (!UserDefaults::standardUserDefaults().hasObjectForKey(QStringLiteral("username")))
        return false;
    return KeychainAccess::passwordForAccount(QLatin1String(KeychainAccess::kPasswordAccount),
                                              QLatin1String(KeychainAccess::kFaxService))
        .has_value();
}

void AppDelegate::activateSettings()
{
    if (!_isBound)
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
    client->balance();
    client->ownUriList();
}

void AppDelegate::didReceiveBalance(const QVariantMap& balance)
{
    const QVariantMap current = balance.value(QStringLiteral("CurrentBalance")).toMap();
    const float amount = current.value(QStringLiteral("TotalIncludingVat")).toFloat();
    const QString currency = current.value(QStringLiteral("Currency")).toString();
    // Two decimals with a point, whatever the locale: "%.02f".
    faxStatusLabel->setText(QStringLiteral("%1: %2 %3")
                                .arg(AppStrings::localized("current_balance"),
                                     QString::number(double(amount), 'f', 2), currency));
}

void AppDelegate::errorWithMessage(const QString& message)
{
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
    return QObject::eventFilter(watched, event);
}
