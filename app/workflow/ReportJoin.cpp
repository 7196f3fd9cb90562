/*
 * Writes the report's own pages to a temporary file beside the report, joins them with the kept
 * pages into the destination, and answers whether the written file loads with at least one page.
 */
#include "app/workflow/ReportJoin.h"

#include "core/files/OBApplicationHelper.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/SystemLog.h"

#include <poppler-qt6.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace ReportJoin {

bool writeReport(const Job& job)
{
    // Named as a cut-off write of "_report.pdf", so one a kill leaves behind goes at start-up.
    const QString reportPath = VLFaxFileManager::filePathForReport();
    OBApplicationHelper::makeApplicationSupportFolder();
    // The X's are replaced with random characters; the temporary file is removed when `pages` goes
    // out of scope.
    QTemporaryFile pages(reportPath + QStringLiteral(".XXXXXX"));
    // A short write or a failed flush counts as failure, logged with the temporary file's name.
    if (!pages.open() || pages.write(job.reportPages) != job.reportPages.size() || !pages.flush()) {
        systemLog(
            QStringLiteral("Error writing %1: %2").arg(pages.fileName(), pages.errorString()));
        return false;
    }
    // The report's pages come first, then each kept file in the job's order.
    QList<QUrl> sources{QUrl::fromLocalFile(pages.fileName())};
    for (const QString& kept : job.keptPages)
        sources.append(QUrl::fromLocalFile(kept));
    VLPDFGenerator::combinePDFURLs(sources, job.destination, true,
                                   VLFaxFileManager::filePathForReportJoin());
    // With no written path there is nothing to check, so the job counts as failed.
    if (job.written.isEmpty())
        return false;
    // Access to the folder is opened only around the load and closed again before answering.
    if (!job.writtenFolder.isEmpty())
        SecurityScopedBookmark::startAccessingSecurityScopedResource(job.writtenFolder);
    const std::unique_ptr<Poppler::Document> check = Poppler::Document::load(job.written);
    // A file that does not load, is locked or has no pages counts as unreadable.
    const bool readable = check && !check->isLocked() && check->numPages() >= 1;
    if (!job.writtenFolder.isEmpty())
        SecurityScopedBookmark::stopAccessingSecurityScopedResource(job.writtenFolder);
    return readable;
}

} // namespace ReportJoin
