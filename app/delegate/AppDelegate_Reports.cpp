// The report window and the report files.
#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"
#include "ui_ReportWindow.h"

#include "app/base/AppStrings.h"
#include "app/workflow/ReportJoin.h"
#include "app/models/FaxHistoryModel.h"
#include "app/views/DesktopManners.h"
#include "app/views/VLWebView.h"
#include "app/views/InterfaceTexts.h"
#include "app/windows/UserNotices.h"
#include "core/files/OBApplicationHelper.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"
#include "core/report/VLFaxReport.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLManagedObjectContext.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/workspace/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLineEdit>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfView>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace {

// Holds a report folder's security scope while a file in it is used.
class ScopedFolderAccess
{
public:
    explicit ScopedFolderAccess(QString folder)
        : m_folder(std::move(folder))
    {
        if (!m_folder.isEmpty())
            SecurityScopedBookmark::startAccessingSecurityScopedResource(m_folder);
    }
    ~ScopedFolderAccess()
    {
        if (!m_folder.isEmpty())
            SecurityScopedBookmark::stopAccessingSecurityScopedResource(m_folder);
    }
    ScopedFolderAccess(const ScopedFolderAccess&) = delete;
    ScopedFolderAccess& operator=(const ScopedFolderAccess&) = delete;

private:
    QString m_folder;
};

// Whether the file exists and its folder lets it be removed.
bool isDeletableFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    return QFileInfo(info.absolutePath()).isWritable();
}

} // namespace

void AppDelegate::connectReportActions()
{
    connect(m_ui->actionReports, &QAction::triggered, this,
            [this] { showReportWindow(m_ui->actionReports); });
    connect(m_ui->toolbarItemReports, &QAction::triggered, this,
            [this] { showReportWindow(m_ui->toolbarItemReports); });
}

void AppDelegate::loadReportWindow()
{
    if (reportTableView)
        return;
    m_reportUi = std::make_shared<Ui::ReportWindow>();
    // A window of its own, going with the main window.
    auto* reportForm = new QWidget(window, Qt::Window);
    m_reportUi->setupUi(reportForm);
    InterfaceTexts::apply(reportForm, QStringLiteral("ReportWindow"));
    reportForm->setWindowTitle(AppStrings::localized("reports"));
    DesktopManners::fitOnScreen(reportForm);
    reportWindow = reportForm;
    reportTableView = m_reportUi->reportTableView;
    reportPDFView = m_reportUi->reportPDFView;
    // Reports are drawn by a page layout of their own, made before this window if a send
    // needed it first; the form's is not used.
    loadReportDrawing();
    reportSearchField = m_reportUi->searchField;

    // Not a child of the view: a document destroyed inside the view's destruction reaches into it.
    reportPDFView->setDocument(new QPdfDocument(this));
    reportPDFView->setPageMode(QPdfView::PageMode::MultiPage);
    reportPDFView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    reportPDFView->setAccessibleName(AppStrings::localized("report"));
    m_reportUi->reportWebView->hide();

    faxArrayController = new FaxHistoryModel(managedObjectContext(), this);
    reportTableView->setModel(faxArrayController);
    reportTableView->setAccessibleName(AppStrings::localized("reports"));
    reportTableView->verticalHeader()->hide();
    // Tab goes on to the next control; the arrows move within the list.
    reportTableView->setTabKeyNavigation(false);
    DesktopManners::leaveWithKeys(reportForm);
    QHeaderView* header = reportTableView->horizontalHeader();
    header->setSectionResizeMode(FaxHistoryModel::DateColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(FaxHistoryModel::NumberColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(FaxHistoryModel::PagesColumn, QHeaderView::ResizeToContents);
    // Rows of one height: the view then never measures every row of a long history.
    reportTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    reportTableView->verticalHeader()->setDefaultSectionSize(reportTableView->fontMetrics().height() + 8);
    header->setSectionResizeMode(FaxHistoryModel::DateColumn, QHeaderView::Interactive);
    header->resizeSection(FaxHistoryModel::DateColumn,
                          reportTableView->fontMetrics().horizontalAdvance(
                              FaxHistoryModel::dateText(QDateTime(QDate(2000, 12, 28), QTime(23, 58))))
                              + 24);
    header->setSectionResizeMode(FaxHistoryModel::PagesColumn, QHeaderView::Interactive);
    header->resizeSection(FaxHistoryModel::PagesColumn,
                          reportTableView->fontMetrics().horizontalAdvance(
                              AppStrings::localized("report_column_pages"))
                              + 24);

    connect(reportTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!reportTableView->selectionModel()->hasSelection()) {
            reportPDFView->document()->close();
            return;
        }
        showSelectedFaxReport();
    });

    const struct
    {
        QToolButton* button;
        int segment;
        const char* key;
        const char* themeName;
        QStyle::StandardPixmap icon;
    } segments[] = {
        {m_reportUi->openSegment, 0, "report_open", "document-open", QStyle::SP_DialogOpenButton},
        {m_reportUi->exportSegment, 1, "report_export", "document-save-as", QStyle::SP_DialogSaveButton},
        {m_reportUi->deleteSegment, 2, "report_delete", "edit-delete", QStyle::SP_TrashIcon},
    };
    for (const auto& segment : segments) {
        QToolButton* button = segment.button;
        button->setText(AppStrings::localized(segment.key));
        button->setAccessibleName(AppStrings::localized(segment.key));
        button->setIcon(QIcon::fromTheme(QLatin1String(segment.themeName),
                                         reportForm->style()->standardIcon(segment.icon, nullptr, button)));
        const int index = segment.segment;
        connect(button, &QToolButton::clicked, this,
                [this, button, index] { handleReportAction(index, button); });
    }

    reportSearchField->setPlaceholderText(AppStrings::localized("search_report"));
    reportSearchField->setAccessibleName(AppStrings::localized("search_report"));
    connect(reportSearchField, &QLineEdit::textChanged, this,
            [this] { searchReport(reportSearchField); });

    // The list's context menu; its items act on the row that was clicked.
    m_reportMenu = new QMenu(reportTableView);
    const struct
    {
        const char* key;
        void (AppDelegate::*action)(QObject*);
    } items[] = {
        {"report_open", &AppDelegate::openReportFile},
        {"report_reveal", &AppDelegate::revealReportInFinder},
        {"report_export", &AppDelegate::exportReport},
        {"report_delete", &AppDelegate::deleteReport},
    };
    for (const auto& item : items) {
        QAction* action = m_reportMenu->addAction(AppStrings::localized(item.key));
        const auto slot = item.action;
        connect(action, &QAction::triggered, this, [this, action, slot] { (this->*slot)(action); });
    }
    connect(reportTableView, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // The fax itself, not its row: a fax recorded while the menu is open moves the rows.
        m_reportClickedFax = faxArrayController->faxAtRow(reportTableView->indexAt(position).row());
        m_reportMenu->popup(reportTableView->viewport()->mapToGlobal(position));
    });
    auto* deleteShortcut = new QAction(reportTableView);
    deleteShortcut->setShortcut(QKeySequence::Delete);
    deleteShortcut->setShortcutContext(Qt::WidgetShortcut);
    reportTableView->addAction(deleteShortcut);
    connect(deleteShortcut, &QAction::triggered, this, [this] { deleteReport(nullptr); });

}

void AppDelegate::loadReportDrawing()
{
    if (reportWebView)
        return;
    // A send writes its reports without building the report window (its list, its page view
    // and the fetch of the whole history), which would hold the window up in mid-send.
    reportWebView = new VLWebView(window);
    reportWebView->setObjectName(QStringLiteral("reportDrawingView"));
    reportWebView->hide();
    connect(reportWebView, &VLWebView::didFinishLoad, this, &AppDelegate::webViewDidFinishLoad);
}

void AppDelegate::renderPDFReport(const QString& html, Fax* fax)
{
    loadReportDrawing();
    m_pendingReports.append({html, fax});
    if (!reportWebView->isLoading() && !m_drawingReport)
        loadNextReport();
}

bool AppDelegate::isWritingReports() const
{
    return m_drawingReport || !m_pendingReports.isEmpty()
        || (reportWebView && reportWebView->isLoading());
}

void AppDelegate::loadNextReport()
{
    if (m_pendingReports.isEmpty())
        return;
    const PendingReport next = m_pendingReports.takeFirst();
    m_loadingReportHtml = next.html;
    reportWebView->setRepresentedObject(next.fax.data());
    reportWebView->loadHTMLString(next.html);
}

void AppDelegate::webViewDidFinishLoad()
{
    // The page is drawn into PDF on a worker thread (a long report takes a while); the report
    // file is then written here, and the next report loads.
    m_drawingReport = true;
    const QPointer<Fax> fax = qobject_cast<Fax*>(reportWebView->representedObject());
    auto* drawing = new QFutureWatcher<QByteArray>(this);
    connect(drawing, &QFutureWatcher<QByteArray>::finished, this, [this, drawing, fax] {
        const QByteArray pdfData = drawing->result();
        drawing->deleteLater();
        saveFaxReport(pdfData, fax.data());
    });
    drawing->setFuture(QtConcurrent::run(&VLWebView::pdfDataForHtml, m_loadingReportHtml));
}

void AppDelegate::saveFaxReport(const QByteArray& pdfData, Fax* fax)
{
    // A fax deleted while its report waited has no report file any more.
    if (!fax || !fax->managedObjectContext() || VLFaxFileManager::bareFileName(fax->file()).isEmpty()) {
        reportFileDone(fax, true);
        return;
    }
    ReportJoin::Job job;
    job.reportPages = pdfData;
    // The sent pages are the fax's own kept copy: "_processedFaxFile.pdf" may already hold the
    // next recipient's rendering.
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("saveSendDocument")))
        job.keptPages.append(VLFaxFileManager::filePathForTemporarySendFaxFile(fax->file()));
    job.destination = VLFaxFileManager::fileURLForSendFaxFile(fax->file());
    job.written = reportFilePathForFax(fax, &job.writtenFolder);
    // Joined and read back on a worker; the next report waits for it.
    auto* writing = new QFutureWatcher<bool>(this);
    connect(writing, &QFutureWatcher<bool>::finished, this,
            [this, writing, kept = QPointer<Fax>(fax)] {
                const bool saved = writing->result();
                writing->deleteLater();
                reportFileDone(kept.data(), saved);
            });
    writing->setFuture(QtConcurrent::run(&ReportJoin::writeReport, job));
}

void AppDelegate::reportFileDone(Fax* fax, bool saved)
{
    m_drawingReport = false;
    if (fax && fax->managedObjectContext()) {
        if (!saved)
            reportCouldNotBeSaved(fax);
        showSelectedFaxReport();
        saveAction(this);
    }
    loadNextReport();
}

QString AppDelegate::reportFilePathForFax(const Fax* fax, QString* scopedFolder)
{
    if (scopedFolder)
        scopedFolder->clear();
    if (!fax)
        return QString();
    const QString name = VLFaxFileManager::bareFileName(fax->file());
    if (name.isEmpty())
        return QString();
    const QByteArray bookmark = fax->fileURL();
    if (!bookmark.isEmpty()) {
        QString error;
        const QString folder = SecurityScopedBookmark::resolve(bookmark, &error);
        if (!folder.isEmpty() && error.isEmpty()) {
            if (scopedFolder)
                *scopedFolder = folder;
            return QDir(folder).filePath(name);
        }
    }
    return QDir(QDir(OBApplicationHelper::applicationSupportFolder()).filePath(QStringLiteral("Documents")))
        .filePath(name);
}

void AppDelegate::writeMissingReports()
{
    VLManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    VLFetchRequest request(QLatin1String(Fax::kEntityName));
    request.sortDescriptors = {{QStringLiteral("date"), true}};
    request.relationshipKeyPathsForPrefetching = {QStringLiteral("connections")};
    const std::optional<QList<Fax*>> faxes = context->fetchObjects<Fax>(request);
    if (!faxes)
        return;
    // Where reports are written now, besides where each fax's own bookmark says.
    QString writingFolder;
    const QByteArray bookmark = UserDefaults::standardUserDefaults().dataForKey(
        QStringLiteral("faxReportSavePathData"));
    if (!bookmark.isEmpty())
        writingFolder = SecurityScopedBookmark::resolve(bookmark);
    for (Fax* fax : *faxes) {
        const QList<Connection*> connections = fax->connections();
        // An open transmission is closed, with its report, by the session state poller.
        const bool closed = !connections.isEmpty()
            && std::all_of(connections.cbegin(), connections.cend(),
                           [](const Connection* connection) { return !connection->reason().isNull(); });
        if (!closed)
            continue;
        const QString name = VLFaxFileManager::bareFileName(fax->file());
        if (name.isEmpty())
            continue;
        QString folder;
        const QString path = reportFilePathForFax(fax, &folder);
        {
            const ScopedFolderAccess access(folder);
            if (QFileInfo::exists(path))
                continue;
        }
        if (!writingFolder.isEmpty()) {
            const ScopedFolderAccess access(writingFolder);
            if (QFileInfo::exists(QDir(writingFolder).filePath(name)))
                continue;
        }
        systemLog(QStringLiteral("The report of %1 is missing; it is written again.").arg(name));
        VLFaxReport::generateFaxReportForFax(fax, this);
    }
}

void AppDelegate::showSelectedFaxReport()
{
    if (!reportTableView)
        return;
    const QModelIndexList selected = reportTableView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const Fax* fax = faxArrayController->faxAtRow(selected.constFirst().row());
    QPdfDocument* document = reportPDFView->document();
    QString folder;
    const QString path = reportFilePathForFax(fax, &folder);
    const ScopedFolderAccess access(folder);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        document->close();
        return;
    }
    if (document->load(path) != QPdfDocument::Error::None)
        document->close();
}

Fax* AppDelegate::reportFaxForSender(QObject* sender) const
{
    if (!reportTableView)
        return nullptr;
    auto* action = qobject_cast<QAction*>(sender);
    if (action && m_reportMenu && m_reportMenu->actions().contains(action)) {
        Fax* clicked = m_reportClickedFax.data();
        return faxArrayController->rowOfFax(clicked) >= 0 ? clicked : nullptr;
    }
    const QModelIndexList selected = reportTableView->selectionModel()->selectedRows();
    return faxArrayController->faxAtRow(selected.isEmpty() ? -1 : selected.constFirst().row());
}

void AppDelegate::handleReportAction(int segment, QObject* sender)
{
    switch (segment) {
    case 0:
        openReportFile(sender);
        break;
    case 1:
        exportReport(sender);
        break;
    case 2:
        deleteReport(sender);
        break;
    default:
        break;
    }
}

void AppDelegate::searchReport(QObject* sender)
{
    Q_UNUSED(sender)
    loadReportWindow();
    faxArrayController->setFilterText(reportSearchField->text());
}

void AppDelegate::openReportFile(QObject* sender)
{
    const Fax* fax = reportFaxForSender(sender);
    if (!fax)
        return;
    UserNotices::openOrSay(QUrl::fromLocalFile(reportFilePathForFax(fax)), reportWindow);
}

void AppDelegate::revealReportInFinder(QObject* sender)
{
    const Fax* fax = reportFaxForSender(sender);
    if (!fax)
        return;
    Workspace::activateFileViewerSelectingURLs({QUrl::fromLocalFile(reportFilePathForFax(fax))});
}

void AppDelegate::exportReport(QObject* sender)
{
    loadReportWindow();
    QFileDialog panel(reportWindow, AppStrings::localized("report_export"));
    panel.setObjectName(QStringLiteral("exportPanel"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    if (!reportTableView->selectionModel()->hasSelection())
        return;
    const Fax* fax = reportFaxForSender(sender);
    if (!fax)
        return;
    QString folder;
    const QString source = reportFilePathForFax(fax, &folder);
    const ScopedFolderAccess access(folder);
    // An existing file of that name is kept; the copy goes under a name of its own.
    const QDir destination(panel.selectedFiles().constFirst());
    const QString target = destination.filePath(
        UserNotices::freeFileName(destination, VLFaxFileManager::bareFileName(fax->file())));
    const QString shown = QDir::toNativeSeparators(target);
    if (source.isEmpty() || !QFile::copy(source, target)) {
        systemLog(QStringLiteral("Fehler beim Export"));
        UserNotices::tell(reportWindow, AppStrings::localized("export_failed").arg(shown),
                          AppStrings::localized("export_failed_detail"));
        return;
    }
    UserNotices::tell(reportWindow, AppStrings::localized("export_done").arg(shown), QString());
}

void AppDelegate::deleteReport(QObject* sender)
{
    if (!reportTableView || !reportTableView->selectionModel()->hasSelection())
        return;
    Fax* fax = reportFaxForSender(sender);
    if (!fax)
        return;
    QString folder;
    const QString path = reportFilePathForFax(fax, &folder);
    {
        const ScopedFolderAccess access(folder);
        if (!folder.isEmpty()) {
            if (isDeletableFile(path)) {
                QFile file(path);
                if (!file.remove())
                    systemLog(QStringLiteral("Error removing file at path: %1").arg(file.errorString()));
            }
        } else {
            QFile file(path);
            if (path.isEmpty() || !isDeletableFile(path) || !file.remove())
                systemLog(QStringLiteral("Faxreport konnte nicht gelöscht werden"));
        }
    }
    VLManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    context->deleteObject(fax);
    // The row goes with the context's change report; a failed save is not shown.
    context->save();
}

void AppDelegate::showReportWindow(QObject* sender)
{
    Q_UNUSED(sender)
    loadReportWindow();
    reportWindow->show();
    reportWindow->raise();
    reportWindow->activateWindow();
    showSelectedFaxReport();
}

void AppDelegate::showSendReport(QObject* sender)
{
    Q_UNUSED(sender)
    dismissPopup();
    loadReportWindow();
    if (faxArrayController->rowCount() > 0)
        reportTableView->selectRow(0);
    showReportWindow(nullptr);
}
