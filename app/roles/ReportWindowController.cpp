/*
 * Builds the report window on first use and wires it to a fax history model, a PDF view, a search
 * field, three toolbar segments, a context menu and a Delete shortcut. Selecting a row loads that
 * fax's report file, found through ReportFileWriter, into the PDF view while the report folder's
 * access is held. Open, reveal, export and delete all ask faxForSender which fax to act on: the
 * clicked fax for context-menu actions, otherwise the first selected row. Deleting asks in a
 * window-modal box, and only the Delete answer reaches removeReport, which removes the files and
 * the record. Public entry points that need the window call load() first, and the others return
 * early while there is no table view.
 */
#include "app/roles/ReportWindowController.h"

#include "ui_ReportWindow.h"

#include "app/addressbook/NumberDisplay.h"
#include "app/base/AppStrings.h"
#include "app/models/FaxHistoryModel.h"
#include "app/roles/ReportFileWriter.h"
#include "app/roles/ScopedFolderAccess.h"
#include "app/views/DesktopManners.h"
#include "app/views/InterfaceTexts.h"
#include "app/windows/UserNotices.h"
#include "core/files/VLFaxFileManager.h"
#include "core/store/Fax.h"
#include "core/store/VLManagedObjectContext.h"
#include "platform/PrivateFiles.h"
#include "platform/SystemLog.h"
#include "platform/workspace/Workspace.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include <utility>

namespace {

// Whether the file exists and its folder lets it be removed.
bool isDeletableFile(const QString& path)
{
    // A dangling symbolic link also passes: exists() follows the link and says false, but
    // isSymLink() still says true.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    // Removing a directory entry needs write access to the folder holding it, not to the file
    // itself.
    return QFileInfo(info.absolutePath()).isWritable();
}

} // namespace

// Only stores its arguments; no widget is made and the context provider is not called until
// load().
ReportWindowController::ReportWindowController(QWidget* mainWindow, ContextProvider context,
                                               QObject* parent)
    : QObject(parent), m_mainWindow(mainWindow), m_context(std::move(context))
{}

ReportWindowController::~ReportWindowController() = default;

void ReportWindowController::load()
{
    // m_tableView is set during the first load, so every later call returns here and nothing is
    // built twice.
    if (m_tableView)
        return;
    m_ui = std::make_shared<Ui::ReportWindow>();
    // A window of its own, going with the main window.
    auto* reportForm = new QWidget(m_mainWindow, Qt::Window);
    m_ui->setupUi(reportForm);
    InterfaceTexts::apply(reportForm, QStringLiteral("ReportWindow"));
    reportForm->setWindowTitle(AppStrings::localized("reports"));
    DesktopManners::fitOnScreen(reportForm);
    m_window = reportForm;
    m_tableView = m_ui->reportTableView;
    m_pdfView = m_ui->reportPDFView;
    m_searchField = m_ui->searchField;

    // Not a child of the view: a document destroyed inside the view's destruction reaches into it.
    m_pdfView->setDocument(new QPdfDocument(this));
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_pdfView->setAccessibleName(AppStrings::localized("report"));

    // The context provider is first asked here, at load time, not when the controller is
    // constructed.
    m_model = new FaxHistoryModel(m_context(), this);
    m_tableView->setModel(m_model);
    m_tableView->setAccessibleName(AppStrings::localized("reports"));
    m_tableView->verticalHeader()->hide();
    // Tab goes on to the next control; the arrows move within the list.
    m_tableView->setTabKeyNavigation(false);
    DesktopManners::leaveWithKeys(reportForm);
    QHeaderView* header = m_tableView->horizontalHeader();
    header->setSectionResizeMode(FaxHistoryModel::DateColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(FaxHistoryModel::NumberColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(FaxHistoryModel::PagesColumn, QHeaderView::ResizeToContents);
    // Rows of one height: the view then never measures every row of a long history.
    m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 8 pixels; a 16-pixel line gives 24-pixel rows.
    m_tableView->verticalHeader()->setDefaultSectionSize(m_tableView->fontMetrics().height() + 8);
    // The date and pages columns switch from ResizeToContents to Interactive with a computed
    // starting width, so the user can drag them; only the number column stays stretched.
    header->setSectionResizeMode(FaxHistoryModel::DateColumn, QHeaderView::Interactive);
    // The starting width is the pixel width of this sample date's text, formatted by the model,
    // plus 24 pixels of margin.
    header->resizeSection(FaxHistoryModel::DateColumn,
                          m_tableView->fontMetrics().horizontalAdvance(FaxHistoryModel::dateText(
                              QDateTime(QDate(2000, 12, 28), QTime(23, 58)))) +
                              24);
    header->setSectionResizeMode(FaxHistoryModel::PagesColumn, QHeaderView::Interactive);
    // The pages column starts as wide as its header label's text plus the same 24 pixels.
    header->resizeSection(
        FaxHistoryModel::PagesColumn,
        m_tableView->fontMetrics().horizontalAdvance(AppStrings::localized("report_column_pages")) +
            24);

    // An empty selection closes the document so the view goes blank; otherwise the first selected
    // row's report is loaded.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_tableView->selectionModel()->hasSelection()) {
            m_pdfView->document()->close();
            return;
        }
        showSelectedFaxReport();
    });

    // Each toolbar segment: its button, its index for handleAction, its string key, and a theme
    // icon name with a style icon as fallback when the theme lacks that name.
    const struct
    {
        QToolButton* button;
        int segment;
        const char* key;
        const char* themeName;
        QStyle::StandardPixmap icon;
    } segments[] = {
        {m_ui->openSegment, 0, "report_open", "document-open", QStyle::SP_DialogOpenButton},
        {m_ui->exportSegment, 1, "report_export", "document-save-as", QStyle::SP_DialogSaveButton},
        {m_ui->deleteSegment, 2, "report_delete", "edit-delete", QStyle::SP_TrashIcon},
    };
    for (const auto& segment : segments) {
        QToolButton* button = segment.button;
        button->setText(AppStrings::localized(segment.key));
        button->setAccessibleName(AppStrings::localized(segment.key));
        button->setIcon(
            QIcon::fromTheme(QLatin1String(segment.themeName),
                             reportForm->style()->standardIcon(segment.icon, nullptr, button)));
        const int index = segment.segment;
        // The button is passed as sender; it is not a menu QAction, so faxForSender answers with
        // the selected row.
        connect(button, &QToolButton::clicked, this,
                [this, button, index] { handleAction(index, button); });
    }

    m_searchField->setPlaceholderText(AppStrings::localized("search_report"));
    m_searchField->setAccessibleName(AppStrings::localized("search_report"));
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { search(); });

    // The list's context menu; its items act on the row that was clicked.
    m_menu = new QMenu(m_tableView);
    const struct
    {
        const char* key;
        void (ReportWindowController::*action)(QObject*);
    } items[] = {
        {"report_open", &ReportWindowController::openReportFile},
        {"report_reveal", &ReportWindowController::revealReportInFinder},
        {"report_export", &ReportWindowController::exportReport},
        {"report_delete", &ReportWindowController::deleteReport},
    };
    for (const auto& item : items) {
        QAction* action = m_menu->addAction(AppStrings::localized(item.key));
        const auto slot = item.action;
        // The QAction itself goes in as sender, which faxForSender recognises as one of this
        // menu's actions and answers with m_clickedFax.
        connect(action, &QAction::triggered, this, [this, action, slot] { (this->*slot)(action); });
    }
    connect(m_tableView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) {
                // The fax itself, not its row: a fax recorded while the menu is open moves the
                // rows.
                m_clickedFax = m_model->faxAtRow(m_tableView->indexAt(position).row());
                m_menu->popup(m_tableView->viewport()->mapToGlobal(position));
            });
    auto* deleteShortcut = new QAction(m_tableView);
    deleteShortcut->setShortcut(QKeySequence::Delete);
    // WidgetShortcut: Delete only works while the table has focus, so pressing it in the search
    // field still edits the text.
    deleteShortcut->setShortcutContext(Qt::WidgetShortcut);
    m_tableView->addAction(deleteShortcut);
    // A null sender makes deleteReport act on the selected row.
    connect(deleteShortcut, &QAction::triggered, this, [this] { deleteReport(nullptr); });
}

void ReportWindowController::showSelectedFaxReport()
{
    if (!m_tableView)
        return;
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // Only the first selected row counts.
    const Fax* fax = m_model->faxAtRow(selected.constFirst().row());
    QPdfDocument* document = m_pdfView->document();
    QString folder;
    const QString path = ReportFileWriter::reportFilePathForFax(fax, &folder);
    // Holds the folder's access until return, covering both the isFile check and the load.
    const ScopedFolderAccess access(folder);
    // A missing path or file closes the document, so an earlier fax's report does not stay on
    // screen.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        document->close();
        return;
    }
    // A file that fails to load also leaves the view empty.
    if (document->load(path) != QPdfDocument::Error::None)
        document->close();
}

Fax* ReportWindowController::faxForSender(QObject* sender) const
{
    if (!m_tableView)
        return nullptr;
    auto* action = qobject_cast<QAction*>(sender);
    // Only actions of this menu count; toolbar buttons and null senders fall through to the
    // selection.
    if (action && m_menu && m_menu->actions().contains(action)) {
        Fax* clicked = m_clickedFax.data();
        // m_clickedFax is a QPointer, so a deleted fax reads as null, and a fax that has no row in
        // the model is refused as well.
        return m_model->rowOfFax(clicked) >= 0 ? clicked : nullptr;
    }
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    // With nothing selected, row -1 is passed, and the model's answer for it is returned as is.
    return m_model->faxAtRow(selected.isEmpty() ? -1 : selected.constFirst().row());
}

void ReportWindowController::handleAction(int segment, QObject* sender)
{
    // The indices match the segment numbers in load()'s table.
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

void ReportWindowController::search()
{
    // The search field fires textChanged only after load(), but calling load() keeps this method
    // usable on its own.
    load();
    m_model->setFilterText(m_searchField->text());
}

void ReportWindowController::openReportFile(QObject* sender)
{
    const Fax* fax = faxForSender(sender);
    if (!fax)
        return;
    UserNotices::openOrSay(QUrl::fromLocalFile(ReportFileWriter::reportFilePathForFax(fax)),
                           m_window);
}

void ReportWindowController::revealReportInFinder(QObject* sender)
{
    const Fax* fax = faxForSender(sender);
    if (!fax)
        return;
    Workspace::activateFileViewerSelectingURLs(
        {QUrl::fromLocalFile(ReportFileWriter::reportFilePathForFax(fax))});
}

void ReportWindowController::exportReport(QObject* sender)
{
    // load() ensures that m_window exists to parent the dialog and that the table exists for the
    // selection check below.
    load();
    QFileDialog panel(m_window, AppStrings::localized("report_export"));
    panel.setObjectName(QStringLiteral("exportPanel"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setDirectory(DesktopManners::fileDialogFolder());
    // exec() blocks until the folder is chosen or the dialog is cancelled.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    // The chosen folder is remembered as soon as it is picked, even if the export then stops for
    // want of a selection or fax.
    DesktopManners::rememberFileDialogChoice(panel.selectedFiles().constFirst());
    if (!m_tableView->selectionModel()->hasSelection())
        return;
    const Fax* fax = faxForSender(sender);
    if (!fax)
        return;
    QString folder;
    // The folder out-parameter names the report folder whose access must be held while the file is
    // read.
    const QString source = ReportFileWriter::reportFilePathForFax(fax, &folder);
    const ScopedFolderAccess access(folder);
    // An existing file of that name is kept; the copy goes under a name of its own.
    const QDir destination(panel.selectedFiles().constFirst());
    const QString target = destination.filePath(
        UserNotices::freeFileName(destination, VLFaxFileManager::bareFileName(fax->file())));
    const QString shown = QDir::toNativeSeparators(target);
    // QFile::copy does not overwrite an existing target, and it fails on an empty source; both
    // cases are logged and told to the user.
    if (source.isEmpty() || !QFile::copy(source, target)) {
        systemLog(QStringLiteral("Fehler beim Export"));
        UserNotices::tell(m_window, AppStrings::localized("export_failed").arg(shown),
                          AppStrings::localized("export_failed_detail"));
        return;
    }
    // A copy takes its source's mode, private where the report was kept privately; in the
    // folder the user picked it is the user's file like any other.
    if (!VLFaxFileManager::isPrivatePlace(target))
        PrivateFiles::giveUsualMode(target);
    UserNotices::tell(m_window, AppStrings::localized("export_done").arg(shown), QString());
}

void ReportWindowController::deleteReport(QObject* sender)
{
    // A selection is required even when the call comes from the context menu; the fax itself still
    // comes from faxForSender.
    if (!m_tableView || !m_tableView->selectionModel()->hasSelection())
        return;
    Fax* fax = faxForSender(sender);
    if (!fax)
        return;
    // At most one question at a time: one still open is closed, and WA_DeleteOnClose then deletes
    // it, before a new one is asked.
    if (m_deleteQuestion)
        m_deleteQuestion->close();
    // A sheet on the report window: the list stays in view, and the window stays usable for
    // other windows of the application.
    auto* question = new QMessageBox(m_window);
    question->setObjectName(QStringLiteral("deleteQuestion"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    question->setIcon(QMessageBox::Warning);
    question->setWindowTitle(AppStrings::localized("report_delete"));
    question->setText(AppStrings::localized("report_delete_question")
                          .arg(NumberDisplay::shown(fax->number(), fax->contact())));
    question->setInformativeText(AppStrings::localized("report_delete_detail"));
    // Kept so that the click handler can tell this button from Cancel.
    QPushButton* remove =
        question->addButton(AppStrings::localized("report_delete"), QMessageBox::DestructiveRole);
    // Cancel is the default button, so Return alone never deletes.
    question->setDefaultButton(
        question->addButton(AppStrings::localized("cancel"), QMessageBox::RejectRole));
    m_deleteQuestion = question;
    // A QPointer, so a fax destroyed while the box is open reads as null in the handler.
    const QPointer<Fax> asked(fax);
    connect(question, &QMessageBox::buttonClicked, this,
            [this, remove, asked](QAbstractButton* button) {
                // The fax may have gone while the question was open.
                if (button == remove && asked && asked->managedObjectContext() &&
                    !asked->isDeleted())
                    removeReport(asked.data());
            });
    // open() returns at once, unlike exec(); the answer arrives through buttonClicked.
    question->open();
}

void ReportWindowController::removeReport(Fax* fax)
{
    QString folder;
    const QString path = ReportFileWriter::reportFilePathForFax(fax, &folder);
    {
        const ScopedFolderAccess access(folder);
        // With a report folder, a missing or undeletable file is passed over silently and only a
        // failed removal is logged; with no folder, an empty path, an undeletable file or a failed
        // removal is each logged.
        if (!folder.isEmpty()) {
            if (isDeletableFile(path)) {
                QFile file(path);
                if (!file.remove())
                    systemLog(
                        QStringLiteral("Error removing file at path: %1").arg(file.errorString()));
            }
        } else {
            QFile file(path);
            if (path.isEmpty() || !isDeletableFile(path) || !file.remove())
                systemLog(QStringLiteral("Faxreport konnte nicht gelöscht werden"));
        }
    }
    // The copy of the faxed pages kept for the report goes with it: nothing else refers to it.
    if (!VLFaxFileManager::bareFileName(fax->file()).isEmpty()) {
        QFile kept(VLFaxFileManager::filePathForTemporarySendFaxFile(fax->file()));
        if (kept.exists() && !kept.remove())
            systemLog(QStringLiteral("Error removing file at path: %1").arg(kept.errorString()));
    }
    // The context is asked anew here; without one the files are already gone but the record stays.
    VLManagedObjectContext* context = m_context();
    if (!context)
        return;
    context->deleteObject(fax);
    // The row goes with the context's change report; a failed save is not shown.
    context->save();
}

void ReportWindowController::show()
{
    load();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Reloads the report each time the window is shown, so the PDF view matches the current
    // selection.
    showSelectedFaxReport();
}

void ReportWindowController::showNewest()
{
    load();
    // selectRow(0) fires the selection handler, which loads that row's report; an empty list
    // selects nothing.
    if (m_model->rowCount() > 0)
        m_tableView->selectRow(0);
    show();
}
