// The entry points of the report window and the report files, forwarded to their roles.
#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"

#include "app/roles/ReportFileWriter.h"
#include "app/roles/ReportWindowController.h"
#include "core/report/VLFaxReport.h"
#include "core/store/Fax.h"

#include <utility>

// The menu command and the toolbar item both open the same window, and each passes itself as the
// sender, which showReportWindow ignores.
void AppDelegate::connectReportActions()
{
    connect(m_ui->actionReports, &QAction::triggered, this,
            [this] { showReportWindow(m_ui->actionReports); });
    connect(m_ui->toolbarItemReports, &QAction::triggered, this,
            [this] { showReportWindow(m_ui->toolbarItemReports); });
}

void AppDelegate::renderPDFReport(const QString& html, Fax* fax)
{
    m_reportWriter->writeReport(html, fax);
}

bool AppDelegate::isWritingReports() const
{
    return m_reportWriter->isWriting();
}

int AppDelegate::pendingReportCount() const
{
    return m_reportWriter->pendingReportCount();
}

// A failure and a success come as separate signals, and m_reportJustNotSaved carries the failure
// over to the next reportWritten so that its store save is skipped.
void AppDelegate::connectReportWriter()
{
    connect(m_reportWriter, &ReportFileWriter::reportNotSaved, this, [this](const Fax* fax) {
        reportCouldNotBeSaved(fax);
        // Set after the user has been told. For example, reportNotSaved sets it to true; the next
        // reportWritten reads true and clears it without saving; a reportWritten after that reads
        // false and saves again.
        m_reportJustNotSaved = true;
    });
    connect(m_reportWriter, &ReportFileWriter::reportWritten, this, [this] {
        showSelectedFaxReport();
        // A report the disk refused was told just now; the store's save would be refused and
        // told again. The store saves the record with its next change.
        if (!std::exchange(m_reportJustNotSaved, false))
            saveAction(this);
    });
}

// Static helper of the writer. scopedFolder is an out parameter that the writer may fill in
// alongside the returned path.
QString AppDelegate::reportFilePathForFax(const Fax* fax, QString* scopedFolder)
{
    return ReportFileWriter::reportFilePathForFax(fax, scopedFolder);
}

void AppDelegate::writeMissingReports()
{
    // Asks the writer which faxes in the store still lack a report, and generates the report of
    // each one again with this delegate passed along.
    for (Fax* fax : ReportFileWriter::faxesWithReportsPending(managedObjectContext()))
        VLFaxReport::generateFaxReportForFax(fax, this);
}

void AppDelegate::loadReportWindow()
{
    m_reportWindow->load();
}

void AppDelegate::showSelectedFaxReport()
{
    m_reportWindow->showSelectedFaxReport();
}

Fax* AppDelegate::reportFaxForSender(QObject* sender) const
{
    return m_reportWindow->faxForSender(sender);
}

void AppDelegate::handleReportAction(int segment, QObject* sender)
{
    // segment is handed on as is; the window controller decides which action it picks.
    m_reportWindow->handleAction(segment, sender);
}

void AppDelegate::searchReport(QObject* sender)
{
    Q_UNUSED(sender)
    m_reportWindow->search();
}

void AppDelegate::openReportFile(QObject* sender)
{
    // In this method and the three below, the sender is passed on so the window controller can
    // tell which report or control the command came from.
    m_reportWindow->openReportFile(sender);
}

void AppDelegate::revealReportInFinder(QObject* sender)
{
    m_reportWindow->revealReportInFinder(sender);
}

void AppDelegate::exportReport(QObject* sender)
{
    m_reportWindow->exportReport(sender);
}

void AppDelegate::deleteReport(QObject* sender)
{
    m_reportWindow->deleteReport(sender);
}

void AppDelegate::showReportWindow(QObject* sender)
{
    Q_UNUSED(sender)
    m_reportWindow->show();
}

void AppDelegate::showSendReport(QObject* sender)
{
    Q_UNUSED(sender)
    dismissPopup();
    // The popup goes first, so an outcome bubble whose button led here does not stay over the
    // window showing the newest report.
    m_reportWindow->showNewest();
}
