// Document intake: the new-fax reset, the ways a document comes in (files, drops, added pages,
// scripting commands and command lines), and the preview's entry points, forwarded to its role.
#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"

#include "app/base/AppStrings.h"
#include "app/delegate/OBFaxCommand.h"
#include "app/models/WorkingDocument.h"
#include "app/roles/CoverSheet.h"
#include "app/roles/PageList.h"
#include "app/roles/Preview.h"
#include "app/roles/PrintDeliveries.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/PopupBubble.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/views/TokenSearchField.h"
#include "app/windows/UserNotices.h"
#include "platform/ResourceFolder.h"
#include "platform/SystemLog.h"
#include "platform/scripting/ScriptingService.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

namespace {

const char* const kPluginPackageName = "calnivo Ormelind Plug-In.pkg";

} // namespace

void AppDelegate::connectIntakeActions()
{
    connect(pdfView, &DragDropPDFView::fileDropped, this,
            [this](const QString& path) { processFaxFileForPath(path, false); });
    Preview::Widgets widgets;
    widgets.window = window;
    widgets.pageView = pdfView;
    widgets.renderingIndicator = sffProgressIndicator;
    widgets.pageCountLabel = statusPagesLabel;
    widgets.toolbar = toolbar;
    widgets.documentTypeItem = documentTypeToolbarItem;
    widgets.textItem = documentTypeTextItem;
    widgets.mixedItem = documentTypeMixedItem;
    m_preview = new Preview(
        widgets, [this] { return isAppConfigured(); }, this);
    documentTypeToolbarItem = m_preview->documentTypeToolbarItem();
    documentTypeControl = m_preview->documentTypeControl();
    thresholdPopover = m_preview->thresholdPopover();
    thresholdControl = m_preview->thresholdControl();
    connect(m_preview, &Preview::renderingRequested, this, &AppDelegate::endStatusSheet);
    connect(m_preview, &Preview::shownDocumentChanged, this,
            &AppDelegate::validateUserInterfaceItems);
    connect(m_preview, &Preview::previewShown, this, [this] {
        if (destinationNumber.isEmpty())
            O_callNumberTextField->setFocus(Qt::OtherFocusReason);
        else
            sendBtn->setFocus(Qt::OtherFocusReason);
    });
    connect(m_preview, &Preview::writeFailed, this, &AppDelegate::showWriteFailure);
    connect(m_preview, &Preview::plugInSheetEnded, this, &AppDelegate::pluginErrorAlertDidEnd);

    connect(m_ui->actionNewFax, &QAction::triggered, this,
            [this] { openFaxWindow(m_ui->actionNewFax); });
    connect(m_ui->toolbarItemNewFax, &QAction::triggered, this,
            [this] { openFaxWindow(m_ui->toolbarItemNewFax); });
    connect(m_ui->actionAddPDF, &QAction::triggered, this, [this] { addPage(m_ui->actionAddPDF); });
    connect(m_ui->toolbarItemAddPage, &QAction::triggered, this,
            [this] { addPage(m_ui->toolbarItemAddPage); });
    connect(m_ui->actionDeletePage, &QAction::triggered, this,
            [this] { deletePage(m_ui->actionDeletePage); });
    connect(m_ui->toolbarItemDeletePage, &QAction::triggered, this,
            [this] { deletePage(m_ui->toolbarItemDeletePage); });
    connect(m_ui->actionThreshold, &QAction::triggered, this,
            [this] { showThresholdPopover(m_ui->actionThreshold); });
    connect(m_ui->toolbarItemThreshold, &QAction::triggered, this,
            [this] { showThresholdPopover(m_ui->toolbarItemThreshold); });

    auto* service = new ScriptingService(
        [this](const ScriptCommand& command) {
            handOverCommand(command.code, command.directParameter, command.arguments);
        },
        this);
    service->registerOn(QDBusConnection::sessionBus());
    m_scriptingService = service;
}

void AppDelegate::openFaxWindow(QObject* sender)
{
    if (!sender) {
        newFaxReset(ResetSender::None, QString());
        return;
    }
    // A toolbar item is no menu item: only the menu's command (and start-up's separator)
    // brings the help bubble.
    auto* action = qobject_cast<QAction*>(sender);
    const bool menuItem = action && !toolbar->actions().contains(action);
    newFaxReset(menuItem ? ResetSender::MenuItem : ResetSender::Other, QString());
}

void AppDelegate::openFaxWindow(const QString& number)
{
    newFaxReset(ResetSender::Number, number);
}

void AppDelegate::newFaxReset(ResetSender kind, const QString& number)
{
    endStatusSheet();

    if (kind == ResetSender::Number) {
        destinationNumber = number;
        O_callNumberTextField->setObjectValue({number});
        receiverNumbers.clear();
    } else if (kind != ResetSender::None) {
        destinationNumber = QLatin1String("");
        O_callNumberTextField->setObjectValue({});
        receiverNumbers.clear();
    }

    m_coverSheet->reset();
    sendFaxMenuItem->setEnabled(true);

    settleWorkingDocument(); // their files go now, not after
    m_preview->reset();
    m_coverSheet->setHasCoverSheet(false);
    statusLabel->clear(); // the last send's outcome

    window->show();
    window->raise();
    window->activateWindow();
    hideToolbarProgess();

    if (destinationNumber.isEmpty())
        O_callNumberTextField->setFocus(Qt::OtherFocusReason);

    if (kind == ResetSender::MenuItem || kind == ResetSender::Number)
        showNewFaxHelpBubble();

    validateUserInterfaceItems();
    scheduleLoadBalance();
}

void AppDelegate::endStatusSheet()
{
    // The status window is a sheet of the main window only while it is a window of its own.
    if (!statusWindow || statusWindow == window || !statusWindow->isVisible())
        return;
    if (auto* dialog = qobject_cast<QDialog*>(statusWindow))
        dialog->done(0);
    statusWindow->hide();
}

void AppDelegate::showNewFaxHelpBubble()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("newFaxHelpView"));
    auto* layout = new QVBoxLayout(content);
    auto* label = new QLabel(AppStrings::localized("help_newfax"), content);
    label->setObjectName(QStringLiteral("textLabel"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label);
    // As tall as its text at the bubble's width, however large the desktop's font.
    content->setFixedSize(300, layout->totalHeightForWidth(300));

    // The point: 100 to the right of the thumbnails' left edge, and as far above the bottom of
    // the window's content as the thumbnails are high plus 15.
    QWidget* central = window->centralWidget();
    const QPoint thumbnails = collectionView->mapTo(window, QPoint(0, 0));
    const int contentBottom =
        central ? central->mapTo(window, QPoint(0, central->height())).y() : window->height();
    const QPointF point(thumbnails.x() + 100, contentBottom - (collectionView->height() + 15));

    // A hint over the toolbar the user is about to use: it takes no click or key from it and
    // is announced when shown.
    presentPopup(
        new PopupBubble(content, point, window, 11, 5.0, PopupBubble::Input::PassesThrough));
}

bool AppDelegate::applicationOpenFile(const QString& filename)
{
    processFaxFileForPath(filename, true);
    return true;
}

void AppDelegate::processFaxFileForPath(const QString& path, bool clearNumber)
{
    m_pageList->finishPageMove(); // its files are replaced now, not after
    m_preview->clearShownDocument();
    m_coverSheet->setHasCoverSheet(false);
    validateUserInterfaceItems();

    if (clearNumber)
        newFaxReset(ResetSender::Other, QString());

    // Read and written on a worker; the window answers meanwhile. A later document overtakes
    // this one. A file the user named on a command line that cannot be read is the user's own,
    // so its sheet says why rather than offering the print plug-in.
    const Preview::IfUnreadable ifUnreadable = !clearNumber ? Preview::IfUnreadable::Nothing
                                               : m_commandLineIntake
                                                   ? Preview::IfUnreadable::SayWhy
                                                   : Preview::IfUnreadable::OfferPlugIn;
    m_preview->takeIn(path, ifUnreadable);

    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::settleWorkingDocument()
{
    m_preview->workingDocument()->settle();
    m_pageList->finishPageMove();
    m_preview->finishIntake();
}

void AppDelegate::pluginErrorAlertDidEnd(int returnCode)
{
    if (returnCode == 1)
        openVelcaroPluginURL();
}

void AppDelegate::openVelcaroPluginURL()
{
    const QString package =
        QDir(ResourceFolder::path()).filePath(QLatin1String(kPluginPackageName));
    if (!UserNotices::openOrSay(QUrl::fromLocalFile(package), window))
        systemLog(QStringLiteral("Cannot open %1").arg(logField(package)));
}

void AppDelegate::newFaxForFile(const QString& path, const QString& number)
{
    // Paths from other programs must name a file outright; a relative one would be read from
    // wherever this program happens to run.
    const QString absolute = QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
    if (absolute.isEmpty() && !path.isEmpty())
        systemLog(QStringLiteral("Not an absolute path: %1").arg(logField(path)));
    // A printed job is announced and also found at start-up; whichever came first took it.
    if (PrintDeliveries::isDelivery(absolute) && !QFileInfo::exists(absolute)) {
        systemLog(QStringLiteral("Printed job already taken in: %1").arg(logField(absolute)));
        return;
    }
    processFaxFileForPath(absolute, true);
    if (!number.isEmpty()) {
        destinationNumber = number;
        O_callNumberTextField->setObjectValue({number});
        sendBtn->setFocus(Qt::OtherFocusReason);
    }
}

void AppDelegate::newFaxToNumber(const QString& number)
{
    if (!number.isEmpty())
        openFaxWindow(number);
}

void AppDelegate::setOpenPanelChooser(OpenPanelChooser chooser)
{
    m_openPanelChooser = std::move(chooser);
}

void AppDelegate::addPage(QObject* sender)
{
    Q_UNUSED(sender)
    if (!window->isVisible())
        newFaxReset(ResetSender::Other, QString());

    QString chosen;
    if (m_openPanelChooser) {
        chosen = m_openPanelChooser(window);
    } else {
        QFileDialog panel(window, AppStrings::localized("add_pdf_title"));
        panel.setObjectName(QStringLiteral("addPDFPanel"));
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setOption(QFileDialog::ReadOnly); // no new folders
        panel.setNameFilter(QStringLiteral("PDF (*.pdf *.PDF)"));
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty())
            chosen = panel.selectedFiles().constFirst();
    }
    if (chosen.isEmpty())
        return;

    settleWorkingDocument(); // the pages are added to the document as it is now
    if (m_preview->documentPath().isEmpty()) {
        if (destinationNumber.isEmpty())
            O_callNumberTextField->setFocus(Qt::OtherFocusReason);
        processFaxFileForPath(chosen, false);
        return;
    }
    m_preview->appendDocument(chosen);
}

void AppDelegate::changeDocumentType(QObject* sender)
{
    Q_UNUSED(sender)
    m_preview->changeDocumentType();
}

void AppDelegate::showThresholdPopover(QObject* sender)
{
    Q_UNUSED(sender)
    m_preview->showThresholdPopover();
}

void AppDelegate::changeThreshold(QObject* sender)
{
    m_preview->changeThreshold(sender);
}

void AppDelegate::processSFFForData(const QByteArray& data)
{
    m_preview->render(data);
}

bool AppDelegate::isRenderingPreview() const
{
    return m_preview->isRendering();
}

void AppDelegate::setPreviewPageHook(std::function<void(int pageIndex)> hook)
{
    Preview::setPageHook(std::move(hook));
}

QUrl AppDelegate::documentPath() const
{
    return m_preview->documentPath();
}

qint64 AppDelegate::_documentType() const
{
    return m_preview->documentType();
}

qint64 AppDelegate::_documentTypeThreshold() const
{
    return m_preview->documentTypeThreshold();
}

QByteArray AppDelegate::_originalPDFDocument() const
{
    return m_preview->originalDocument();
}

void AppDelegate::handleCommandLine(const QStringList& arguments, const QString& workingDirectory)
{
    // A relative path is taken from the folder the command line names; without one named
    // outright it would be read from wherever this program happens to run, and is refused.
    const bool haveBase = QDir::isAbsolutePath(workingDirectory);
    const QDir base(workingDirectory);
    const auto documentPathOf = [&base, haveBase](const QString& argument) {
        const QUrl url(argument);
        const QString path = url.isLocalFile() && argument.startsWith(QLatin1String("file:"))
                                 ? url.toLocalFile()
                                 : argument;
        if (path.isEmpty())
            return QString();
        if (!haveBase && !QDir::isAbsolutePath(path)) {
            systemLog(QStringLiteral("Not an absolute path: %1").arg(logField(path)));
            return QString();
        }
        return QDir::cleanPath(base.absoluteFilePath(path));
    };

    const QScopedValueRollback commandLineIntake(m_commandLineIntake, true);
    QString faxFile;
    QString faxNumber;
    bool faxAsked = false;
    bool pathsOnly = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (pathsOnly || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            applicationOpenFile(documentPathOf(argument));
        } else if (argument == QLatin1String("--")) {
            pathsOnly = true;
        } else if (argument == QLatin1String("--dial") && hasValue) {
            OBFaxCommand(QStringLiteral("dial"), QStringLiteral("dial"), arguments.at(++i))
                .performDefaultImplementation();
        } else if (argument == QLatin1String("--fax") && hasValue) {
            faxAsked = true;
            faxFile = documentPathOf(arguments.at(++i));
        } else if (argument == QLatin1String("--number") && hasValue) {
            faxNumber = arguments.at(++i);
        } else {
            systemLog(QStringLiteral("Command line: unknown or incomplete option %1")
                          .arg(logField(argument)));
        }
    }
    if (faxAsked) {
        QVariantMap commandArguments;
        if (!faxNumber.isEmpty())
            commandArguments.insert(QStringLiteral("numb"), faxNumber);
        OBFaxCommand(QStringLiteral("faxd"), QStringLiteral("faxd"), faxFile, commandArguments)
            .performDefaultImplementation();
    } else if (!faxNumber.isEmpty()) {
        systemLog(QStringLiteral("Command line: --number is given with --fax only"));
    }
}
