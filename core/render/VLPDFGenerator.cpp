/*
 * Renders a document into a fax rendering and joins, fronts or trims PDFs with qpdf.
 * generatePDFWithData takes the render lock, repairs a false page count, and renders pages on the
 * calling thread plus pool workers into a FaxDocumentWriter. It then writes the processed-fax file
 * and reopens it with Poppler. The join and removal operations build a QPDF, write it to a scratch
 * merge file, and only after that move it onto the destination, so a failure before the move
 * leaves the destination as it was. The thread cap and pages-per-worker value sit in atomics that
 * each rendering reads.
 */
#include "core/render/VLPDFGenerator.h"

#include "core/files/OBUserDefaults.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/FaxDocumentWriter.h"
#include "core/render/FaxG4Encoder.h"
#include "core/render/FaxPageRenderer.h"
#include "core/render/GraphicsAdditions.h"
#include "core/render/PageTreeRepair.h"
#include "core/render/QpdfSupport.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/SystemLog.h"

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Indexed 0 to 4 by thresholdForIndex; any other index gets kDefaultThreshold, the same value as
// index 3.
constexpr float kThresholds[] = {0.34f, 0.55f, 0.70f, 0.84f, 0.99f};
constexpr float kDefaultThreshold = 0.84f;

// Zero means no cap was set; renderThreadCount then uses QThread::idealThreadCount().
std::atomic<int> s_maximumRenderThreads{0};
std::atomic<int> s_pagesPerWorker{VLPDFGenerator::kPagesPerWorker};

// Worker threads for the pages of one rendering; only renderings use it, one at a time.
QThreadPool& pagePool()
{
    // Built on first use and never deleted; it has at least one thread even when
    // idealThreadCount() reports none.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

// Pages leave freed scratch memory behind in the workers' heaps; it is given back once a
// rendering has ended, so the application does not keep it.
void giveBackMemory()
{
#ifdef __GLIBC__
    // glibc only: trims free heap memory back to the system. On other platforms this function does
    // nothing.
    malloc_trim(0);
#endif
}

int renderThreadCount()
{
    const int wanted = s_maximumRenderThreads.load();
    return wanted > 0 ? wanted : std::max(1, QThread::idealThreadCount());
}

// The page's fax bits as a one-bit image (white = 1), for whoever takes pages as they are done.
QImage faxPageImage(const std::uint8_t* bits)
{
    using namespace FaxPageRenderer;
    // 1728-style canvas of kCanvasWidth by kCanvasHeight at one bit per pixel; a failed allocation
    // is handed on as a null image.
    QImage page(kCanvasWidth, kCanvasHeight, QImage::Format_Mono);
    if (page.isNull())
        return page;
    page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Copies kFaxBytesPerLine bytes per row. Each byte is inverted because the fax bits are stored
    // the other way round from this colour table, where index 1 is white.
    for (int y = 0; y < kCanvasHeight; ++y) {
        const std::uint8_t* in = bits + qsizetype(y) * kFaxBytesPerLine;
        uchar* out = page.scanLine(y);
        for (int i = 0; i < kFaxBytesPerLine; ++i)
            out[i] = uchar(~in[i]);
    }
    return page;
}

// Unreadable and None both become Unreadable, and so does any value the switch does not list.
VLPDFGenerator::BlankReason publicReason(FaxPageRenderer::BlankReason reason)
{
    switch (reason) {
    case FaxPageRenderer::BlankReason::TimeLimit:
        return VLPDFGenerator::BlankReason::TimeLimit;
    case FaxPageRenderer::BlankReason::UnusableSize:
        return VLPDFGenerator::BlankReason::UnusableSize;
    case FaxPageRenderer::BlankReason::Unreadable:
    case FaxPageRenderer::BlankReason::None:
        break;
    }
    return VLPDFGenerator::BlankReason::Unreadable;
}

struct BlankPage
{
    // Zero-based page index.
    int index;
    VLPDFGenerator::BlankReason reason;
};

// Renders every page of `data` and writes the output; the caller holds the render lock.
std::unique_ptr<Poppler::Document> renderFaxDocument(const QByteArray& given, qint64 useType,
                                                     qint64 threshold, QList<int>* blankPages,
                                                     QList<VLPDFGenerator::BlankReason>* reasons,
                                                     const VLPDFGenerator::PageHandOver& pageDone)
{
    using FaxPageRenderer::Source;
    // The same processed-fax path is used by every rendering, so each rendering overwrites the one
    // before.
    const QString path = VLFaxFileManager::filePathForProcessedFaxFile();
    QByteArray data = given;
    int truePages = 0;
    // The repaired bytes replace `data` for every later open; `truePages` is used only in the log
    // line.
    if (std::optional<QByteArray> repaired = PageTreeRepair::withTruePageCount(given, &truePages)) {
        systemLog(QStringLiteral("Fax rendering: the document's page count is false; its %1 "
                                 "pages are rendered")
                      .arg(truePages));
        data = *std::move(repaired);
    }
    QString openFailure;
    // Opened here so the calling thread's share of the work can reuse it. If it fails, pageCount
    // is 0 and the writer is made with no pages.
    std::unique_ptr<Source> first = Source::open(data, &openFailure);
    if (!first)
        systemLog(QStringLiteral("Fax rendering: %1 The rendering has no pages.").arg(openFailure));
    const int pageCount = first ? first->pageCount() : 0;
    // A comparison value is computed only for useType 0; every other useType passes -1 to the page
    // worker.
    const int comparison = useType == 0 ? GraphicsAdditions::thresholdComparisonValue(
                                              VLPDFGenerator::thresholdForIndex(threshold))
                                        : -1;

    FaxDocumentWriter writer(pageCount);
    const int workers =
        VLPDFGenerator::workersForPages(pageCount, renderThreadCount(), s_pagesPerWorker.load());
    // Workers take runs of neighbouring pages, which mostly share their fonts and images, so
    // each worker loads fewer of them than when the pages were dealt out one by one; two runs
    // per worker still even out sections that draw slower than others.
    const int run = std::max(1, (pageCount + 2 * workers - 1) / std::max(1, 2 * workers));
    // The post-increment in the loop hands each run index to exactly one worker, even when they
    // claim at the same time.
    std::atomic<int> nextRun{0};
    QMutex blankMutex;
    std::vector<BlankPage> blank;
    int firstBlank = -1;
    QString firstBlankReason;

    // Each worker keeps one open document and its output device for all the pages it takes.
    auto work = [&](std::unique_ptr<Source> source) {
        FaxPageRenderer::FaxPageWorker worker;
        // One page buffer per worker, reused for every page it renders.
        std::vector<std::uint8_t> bits(FaxPageRenderer::kFaxPageBytes);
        for (int start = run * nextRun++; start < pageCount; start = run * nextRun++) {
            const int end = std::min(start + run, pageCount);
            for (int i = start; i < end; ++i) {
                // Pool workers start without a source and open their own. A failed open is tried
                // again for the worker's next page.
                if (!source)
                    source = Source::open(data);
                // Stays Unreadable unless render() sets another reason.
                FaxPageRenderer::BlankReason why = FaxPageRenderer::BlankReason::Unreadable;
                QByteArray coded;
                QString detail;
                if (source && worker.render(*source, i, comparison, bits.data(), &why) ==
                                  FaxPageRenderer::FaxPageWorker::Outcome::Rendered) {
                    coded = encodeFaxGroup4(bits.data(), FaxPageRenderer::kCanvasWidth,
                                            FaxPageRenderer::kCanvasHeight,
                                            FaxPageRenderer::kFaxBytesPerLine);
                    // An empty encoding counts as a failed page, so the page falls through to the
                    // blank path below.
                    if (coded.isEmpty()) {
                        why = FaxPageRenderer::BlankReason::Unreadable;
                        detail = QStringLiteral("The page could not be coded and was left blank.");
                    }
                } else if (!source) {
                    detail = QStringLiteral("The document could not be opened again.");
                }
                // Every failure ends here. The bits are blanked too, so the image given to
                // pageDone matches the blank page that is written.
                if (coded.isEmpty()) {
                    coded = FaxDocumentWriter::blankPage();
                    FaxPageRenderer::FaxPageWorker::fillBlank(bits.data());
                    if (detail.isEmpty())
                        detail = FaxPageRenderer::describe(why);
                    // Guards `blank`, `firstBlank` and `firstBlankReason`, which all workers
                    // share.
                    QMutexLocker lock(&blankMutex);
                    blank.push_back({i, publicReason(why)});
                    // Workers finish out of order, so the lowest index seen so far is the one kept
                    // for the log.
                    if (firstBlank < 0 || i < firstBlank) {
                        firstBlank = i;
                        firstBlankReason = QStringLiteral("page %1: %2").arg(i + 1).arg(detail);
                    }
                }
                writer.setPage(i, coded);
                // Runs on whichever thread rendered the page, in no fixed page order.
                if (pageDone)
                    pageDone(i, faxPageImage(bits.data()));
            }
        }
    };

    // Each pool task releases once. acquire() below waits for all of them, so the locals captured
    // by reference outlive every task.
    QSemaphore finished;
    for (int w = 1; w < workers; ++w) {
        pagePool().start([&] {
            work(nullptr);
            finished.release();
        });
    }
    // The calling thread is the first worker and gets the source already opened. With no pages,
    // workers is 0 and no task is started.
    if (pageCount > 0)
        work(std::move(first));
    // std::max keeps the count at 0 when workers is 0.
    finished.acquire(std::max(0, workers - 1));
    // Closes the first source. When no pages were rendered it was never moved into work(), so it
    // is still open here.
    first.reset();

    // Sorted so that the caller's blank-page lists come out in ascending page order.
    std::sort(blank.begin(), blank.end(),
              [](const BlankPage& a, const BlankPage& b) { return a.index < b.index; });
    if (!blank.empty())
        systemLog(QStringLiteral("Fax rendering: %1 of %2 pages left blank (first %3)")
                      .arg(blank.size())
                      .arg(pageCount)
                      .arg(firstBlankReason));

    QString error;
    // On a failed write the partial file is removed and the caller's lists stay empty.
    if (!writer.isValid() || !writer.write(path, &error)) {
        systemLog(QStringLiteral("Fax rendering could not be written: %1").arg(error));
        QFile::remove(path);
        return nullptr;
    }
    std::unique_ptr<Poppler::Document> result = Poppler::Document::load(path);
    if (result) {
        result->setRenderHint(Poppler::Document::Antialiasing, true);
        result->setRenderHint(Poppler::Document::TextAntialiasing, true);
        // The blank lists are filled only when Poppler could load the written file.
        for (const BlankPage& page : blank) {
            if (blankPages)
                blankPages->append(page.index);
            if (reasons)
                reasons->append(page.reason);
        }
    }
    return result;
}

enum class BookmarkRule
{
    Consult,
    Ignore
};

using WriteFailure = VLFaxFileManager::WriteFailure;

// Moves the scratch file `merge` onto `destination`, replacing it in one step.
WriteFailure replaceDestination(const QString& destination, BookmarkRule rule,
                                const QString& merge = VLFaxFileManager::filePathForFaxMerge())
{
    // Only BookmarkRule::Consult reads the saved folder bookmark; an empty bookmark means a plain
    // move without scoped access.
    const QByteArray bookmark =
        rule == BookmarkRule::Consult
            ? OBUserDefaults::userDefaults().dataForKey(QStringLiteral("faxReportSavePathData"))
            : QByteArray();
    WriteFailure failure = WriteFailure::None;
    QString error;
    if (bookmark.isEmpty()) {
        if (!VLFaxFileManager::replaceFile(merge, destination, &failure, &error))
            systemLog(QStringLiteral("Error: %1").arg(error));
        return failure;
    }
    const QString folder = SecurityScopedBookmark::resolve(bookmark);
    // An unresolvable bookmark returns None without moving anything.
    if (folder.isEmpty())
        return failure; // the destination and "_merge.pdf" stay as they are
    // Access to the folder is held only for the duration of the move.
    SecurityScopedBookmark::startAccessingSecurityScopedResource(folder);
    if (!VLFaxFileManager::replaceFile(merge, destination, &failure, &error))
        systemLog(QStringLiteral("Error Move File: %1").arg(error));
    SecurityScopedBookmark::stopAccessingSecurityScopedResource(folder);
    return failure;
}

// Writes `pdf` to the scratch file `merge`; None, or why it failed (logged).
WriteFailure writeMerge(QPDF& pdf, const QString& merge = VLFaxFileManager::filePathForFaxMerge())
{
    QString error;
    WriteFailure failure = WriteFailure::None;
    if (QpdfSupport::write(pdf, merge, &error, {}, &failure))
        return WriteFailure::None;
    systemLog(QStringLiteral("Error writing %1: %2").arg(merge, error));
    // A failure the write did not classify is reported as Other, so callers never read it as
    // success.
    return failure == WriteFailure::None ? WriteFailure::Other : failure;
}

std::unique_ptr<QPDF> openSource(const QUrl& url)
{
    QString reason;
    // Only local files are read; any other URL counts as unreadable.
    if (!url.isLocalFile()) {
        systemLog(QStringLiteral("Cannot read %1: not a local file").arg(url.toString()));
        return nullptr;
    }
    std::unique_ptr<QPDF> pdf = QpdfSupport::open(url.toLocalFile(), &reason);
    if (!pdf)
        systemLog(QStringLiteral("Cannot read %1: %2").arg(url.toLocalFile(), reason));
    return pdf;
}

// Copies one page, with its boxes, rotation and annotations (form fields included).
void appendPage(QPDF& out, QPDFAcroFormDocumentHelper& outForms, QPDFPageObjectHelper page,
                QPDFAcroFormDocumentHelper& sourceForms)
{
    // Appends the page at the end of `out` (false: not first). qpdf copies the page's objects over
    // from the source document.
    QPDFPageDocumentHelper(out).addPage(page, false);
    if (sourceForms.hasAcroForm()) {
        // The copy just added is the last page of `out`; its annotations are rewired into the
        // output's AcroForm.
        QPDFObjectHandle copied = out.getAllPages().back();
        outForms.fixCopiedAnnotations(copied, page.getObjectHandle(), sourceForms);
    }
}

// A 595.2 x 841.8 point page showing `page` scaled down to fit (never up), centred, with its
// rotation applied.
void appendReportPage(QPDF& out, QPDFPageObjectHelper page)
{
    // The whole source page becomes one form XObject, copied into `out`.
    const QPDFObjectHandle form = out.copyForeignObject(page.getFormXObjectForPage());
    QPDFObjectHandle newPage = out.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595.2 841.8] >>"));
    QPDFPageObjectHelper helper(newPage);
    // Fitted into the full page rectangle. The last three arguments invert the page's
    // transformations, allow shrinking and forbid enlarging.
    const std::string content = helper.placeFormXObject(
        form, "/Fx0", QPDFObjectHandle::Rectangle(0, 0, 595.2, 841.8), true, true, false);
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Fx0", form);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    newPage.replaceKey("/Resources", resources);
    newPage.replaceKey("/Contents", QPDFObjectHandle::newStream(&out, content));
    QPDFPageDocumentHelper(out).addPage(helper, false);
}

// Writes the joined pages through "_merge.pdf" onto `destination`; a result without any page
// never replaces it.
WriteFailure finishJoin(QPDF& out, int added, const QUrl& destination, BookmarkRule rule,
                        const QString& merge = VLFaxFileManager::filePathForFaxMerge())
{
    // With no pages, None is returned and neither the scratch file nor the destination is touched.
    if (added == 0) {
        systemLog(QStringLiteral("Nothing to join: no page could be read; %1 is left as it is.")
                      .arg(destination.toLocalFile()));
        return WriteFailure::None;
    }
    const WriteFailure failure = writeMerge(out, merge);
    if (failure != WriteFailure::None)
        return failure;
    return replaceDestination(destination.toLocalFile(), rule, merge);
}

} // namespace

float VLPDFGenerator::thresholdForIndex(qint64 index)
{
    // Example: index 2 gives 0.70; index 7 or -1 gives 0.84.
    return index >= 0 && index < 5 ? kThresholds[index] : kDefaultThreshold;
}

void VLPDFGenerator::setMaximumRenderThreads(int count)
{
    // A negative count becomes 0, which renderThreadCount reads as "use the ideal thread count".
    s_maximumRenderThreads = std::max(0, count);
}

int VLPDFGenerator::workersForPages(int pageCount, int maximum, int pagesPerWorker)
{
    if (pageCount <= 0)
        return 0;
    // Example: 3 pages with pagesPerWorker 4 give byPages 0, which the clamp raises to 1 worker.
    const int byPages = pageCount / std::max(1, pagesPerWorker);
    return std::clamp(std::min({byPages, maximum, kMemoryWorkerLimit, pageCount}), 1,
                      kMemoryWorkerLimit);
}

void VLPDFGenerator::setPagesPerWorker(int pages)
{
    // Zero or a negative value restores the default kPagesPerWorker.
    s_pagesPerWorker = pages > 0 ? pages : kPagesPerWorker;
}

void VLPDFGenerator::setPageTimeLimit(std::chrono::milliseconds limit)
{
    FaxPageRenderer::setPageTimeLimit(limit);
}

void VLPDFGenerator::cancelRenderings(bool cancel)
{
    FaxPageRenderer::cancelDrawing(cancel);
}

QMutex& VLPDFGenerator::renderLock()
{
    // One process-wide mutex; generatePDFWithData holds it for the whole rendering, which also
    // keeps pagePool to one rendering at a time.
    static QMutex lock;
    return lock;
}

std::unique_ptr<Poppler::Document>
VLPDFGenerator::generatePDFWithData(const QByteArray& data, const QString& header, qint64 useType,
                                    qint64 threshold, QByteArray* renderedFile,
                                    QList<int>* blankPages, QList<BlankReason>* blankReasons,
                                    const PageHandOver& pageDone)
{
    Q_UNUSED(header); // rendered pages carry no header line
    // The lists are cleared before waiting for the lock, so a caller never sees entries from an
    // earlier call.
    if (blankPages)
        blankPages->clear();
    if (blankReasons)
        blankReasons->clear();
    QMutexLocker lock(&renderLock());
    std::unique_ptr<Poppler::Document> document =
        renderFaxDocument(data, useType, threshold, blankPages, blankReasons, pageDone);
    // Runs after every rendering, whether or not it succeeded.
    giveBackMemory();
    if (renderedFile) {
        renderedFile->clear();
        // Read back only when the document loaded; otherwise `renderedFile` stays empty.
        QFile file(VLFaxFileManager::filePathForProcessedFaxFile());
        if (document && file.open(QIODevice::ReadOnly))
            *renderedFile = file.readAll();
    }
    return document;
}

VLFaxFileManager::WriteFailure
VLPDFGenerator::combinePDFURLs(const QList<QUrl>& urls, const QUrl& destination, bool forReport)
{
    return combinePDFURLs(urls, destination, forReport, VLFaxFileManager::filePathForFaxMerge());
}

VLFaxFileManager::WriteFailure VLPDFGenerator::combinePDFURLs(const QList<QUrl>& urls,
                                                              const QUrl& destination,
                                                              bool forReport,
                                                              const QString& scratchPath)
{
    // Each opened source is kept until the join ends, because pages copied into `out` can still
    // refer to its objects when it is written.
    std::vector<std::unique_ptr<QPDF>> sources; // read lazily while the result is written
    int added = 0;
    QPDF out;
    try {
        out.emptyPDF();
        QPDFAcroFormDocumentHelper outForms(out);
        for (const QUrl& url : urls) {
            std::unique_ptr<QPDF> source = openSource(url);
            if (!source)
                continue;
            // A failure inside one source is logged and the loop moves on; pages already added
            // from it stay and are counted.
            try {
                QPDFAcroFormDocumentHelper sourceForms(*source);
                for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages()) {
                    if (forReport)
                        appendReportPage(out, page);
                    else
                        appendPage(out, outForms, page, sourceForms);
                    ++added;
                }
            } catch (const std::exception& e) {
                systemLog(QStringLiteral("Cannot copy the pages of %1: %2")
                              .arg(url.toLocalFile(), QString::fromLocal8Bit(e.what())));
            }
            // Kept even after a failed copy, since pages added before the failure may refer to it.
            sources.push_back(std::move(source));
        }
    } catch (const std::exception& e) {
        systemLog(
            QStringLiteral("Cannot join the documents: %1").arg(QString::fromLocal8Bit(e.what())));
        // A failure outside the per-source loop writes nothing and reports None.
        return WriteFailure::None;
    }
    return finishJoin(out, added, destination, BookmarkRule::Consult, scratchPath);
}

VLFaxFileManager::WriteFailure VLPDFGenerator::combineCoverSheet(const QUrl& cover,
                                                                 const QUrl& document,
                                                                 const QUrl& destination,
                                                                 bool hasExistingCoverSheet)
{
    std::unique_ptr<QPDF> coverPdf = openSource(cover);
    std::unique_ptr<QPDF> documentPdf = openSource(document);
    // Without the cover, only the document's pages are joined.
    if (!documentPdf)
        return WriteFailure::None; // the working document is never replaced by the cover alone
    QPDF out;
    int added = 0;
    try {
        out.emptyPDF();
        QPDFAcroFormDocumentHelper outForms(out);
        if (coverPdf) {
            QPDFAcroFormDocumentHelper coverForms(*coverPdf);
            const auto coverPages = QPDFPageDocumentHelper(*coverPdf).getAllPages();
            if (!coverPages.empty()) {
                appendPage(out, outForms, coverPages.front(), coverForms);
                ++added;
            }
        }
        QPDFAcroFormDocumentHelper documentForms(*documentPdf);
        const auto pages = QPDFPageDocumentHelper(*documentPdf).getAllPages();
        // With an existing cover sheet the document's first page is skipped. Example: a 4-page
        // document with an existing cover and a 1-page cover gives 1 + 3 = 4 pages.
        for (size_t i = hasExistingCoverSheet ? 1 : 0; i < pages.size(); ++i) {
            appendPage(out, outForms, pages[i], documentForms);
            ++added;
        }
    } catch (const std::exception& e) {
        systemLog(QStringLiteral("Cannot put the cover in front: %1")
                      .arg(QString::fromLocal8Bit(e.what())));
        return WriteFailure::None;
    }
    // Cover joins never consult the saved folder bookmark.
    return finishJoin(out, added, destination, BookmarkRule::Ignore);
}

VLFaxFileManager::WriteFailure VLPDFGenerator::removePage(qint64 page, const QUrl& source,
                                                          const QUrl& destination)
{
    return removePages({page}, source, destination);
}

VLFaxFileManager::WriteFailure
VLPDFGenerator::removePages(const QList<qint64>& pages, const QUrl& source, const QUrl& destination)
{
    std::unique_ptr<QPDF> pdf = openSource(source);
    if (!pdf)
        return WriteFailure::None;
    try {
        QPDFPageDocumentHelper helper(*pdf);
        const auto all = helper.getAllPages();
        const qint64 count = qint64(all.size());
        QList<qint64> taken;
        // Pages are 1-based; numbers out of range and duplicates are dropped. Example: {2, 2, 9}
        // on a 5-page document keeps only {2}.
        for (const qint64 page : pages) {
            if (page >= 1 && page <= count && !taken.contains(page))
                taken.append(page);
        }
        // At least one page stays.
        if (count < 2 || taken.size() >= count)
            return WriteFailure::None;
        // The handles were taken before any removal, so removing one page does not shift the pages
        // still to be removed.
        for (const qint64 page : std::as_const(taken))
            helper.removePage(all[size_t(page - 1)]);
    } catch (const std::exception& e) {
        systemLog(QStringLiteral("Cannot remove pages: %1").arg(QString::fromLocal8Bit(e.what())));
        return WriteFailure::None;
    }
    // Written to the default merge path, then moved onto the destination without consulting the
    // bookmark.
    const WriteFailure failure = writeMerge(*pdf);
    if (failure != WriteFailure::None)
        return failure;
    return replaceDestination(destination.toLocalFile(), BookmarkRule::Ignore);
}
