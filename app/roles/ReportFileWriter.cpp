#include "app/roles/ReportFileWriter.h"

#include "app/workflow/ReportJoin.h"
#include "core/files/OBApplicationHelper.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"
#include "core/store/Fax.h"
#include "core/store/VLManagedObjectContext.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QDir>
#include <QFutureWatcher>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// The width a report is laid out at, in points: one A4 page.
constexpr qreal kPageWidth = 595.0;
constexpr qreal kMargin = 28.0;

} // namespace

ReportFileWriter::ReportFileWriter(QObject* parent) : QObject(parent) {}

ReportFileWriter::~ReportFileWriter() = default;

Fax* ReportFileWriter::currentFax() const
{
    return m_currentFax.data();
}

QByteArray ReportFileWriter::pdfDataForHtml(const QString& html)
{
    QTextDocument page;
    page.setHtml(html);
    page.setDocumentMargin(kMargin);
    page.setPageSize(QSizeF(kPageWidth, -1));
    page.setTextWidth(kPageWidth);
    // At least one A4 page tall: the report join centres a shorter page, which would put a
    // short report in the middle of its sheet.
    const qreal height = std::max<qreal>(page.size().height(), kPageWidth * 841.8 / 595.2);

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Ormelind"));
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPageWidth, height), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    page.drawContents(&painter);
    painter.end();
    return data;
}

void ReportFileWriter::writeReport(const QString& html, Fax* fax)
{
    ++m_received;
    m_pendingReports.append({html, fax});
    if (!m_drawing)
        drawNextReport();
}

void ReportFileWriter::drawNextReport()
{
    if (m_pendingReports.isEmpty())
        return;
    // The page is drawn into PDF on a worker thread (a long report takes a while); the report
    // file is then written here, and the next report is drawn.
    const PendingReport next = m_pendingReports.takeFirst();
    m_drawing = true;
    m_currentFax = next.fax;
    const QPointer<Fax> fax = next.fax;
    auto* drawing = new QFutureWatcher<QByteArray>(this);
    connect(drawing, &QFutureWatcher<QByteArray>::finished, this, [this, drawing, fax] {
        const QByteArray pdfData = drawing->result();
        drawing->deleteLater();
        saveReport(pdfData, fax.data());
    });
    drawing->setFuture(QtConcurrent::run(&ReportFileWriter::pdfDataForHtml, next.html));
}

void ReportFileWriter::saveReport(const QByteArray& pdfData, Fax* fax)
{
    m_drawing = true;
    // A fax deleted while its report waited has no report file any more.
    if (!fax || !fax->managedObjectContext() ||
        VLFaxFileManager::bareFileName(fax->file()).isEmpty()) {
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

void ReportFileWriter::reportFileDone(Fax* fax, bool saved)
{
    m_drawing = false;
    if (fax && fax->managedObjectContext()) {
        // Tried once: one that could not be written was told, and is not tried at every start.
        fax->setReportPending(false);
        if (!saved)
            Q_EMIT reportNotSaved(fax);
        Q_EMIT reportWritten(fax);
    }
    drawNextReport();
}

QString ReportFileWriter::reportFilePathForFax(const Fax* fax, QString* scopedFolder)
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
    return QDir(QDir(OBApplicationHelper::applicationSupportFolder())
                    .filePath(QStringLiteral("Documents")))
        .filePath(name);
}

QList<Fax*> ReportFileWriter::faxesWithReportsPending(VLManagedObjectContext* context)
{
    if (!context)
        return {};
    VLFetchRequest request(QLatin1String(Fax::kEntityName));
    request.predicate = VLPredicate::equal(QStringLiteral("reportPending"), true);
    request.sortDescriptors = {{QStringLiteral("date"), true}};
    request.relationshipKeyPathsForPrefetching = {QStringLiteral("connections")};
    const QList<Fax*> faxes = context->fetchObjects<Fax>(request).value_or(QList<Fax*>());
    for (const Fax* fax : faxes) {
        systemLog(QStringLiteral("The report of %1 was not finished; it is written again.")
                      .arg(VLFaxFileManager::bareFileName(fax->file())));
    }
    return faxes;
}
