#include "core/render/VLPDFGenerator.h"

#include "core/files/OBUserDefaults.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/FaxDocumentWriter.h"
#include "core/render/FaxG4Encoder.h"
#include "core/render/FaxPageRenderer.h"
#include "core/render/GraphicsAdditions.h"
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

constexpr float kThresholds[] = {0.34f, 0.55f, 0.70f, 0.84f, 0.99f};
constexpr float kDefaultThreshold = 0.84f;

std::atomic<int> s_maximumRenderThreads{0};

// Worker threads for the pages of one rendering; only renderings use it, one at a time.
QThreadPool& pagePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

// The serial queue of background renderings.
QThreadPool& backgroundQueue()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Poppler allocates and clears a new bitmap for every page (32 MB on the canvas). Left to
// glibc's defaults such blocks are soon mapped afresh for each page, and faulting the fresh
// pages in cost more CPU than the drawing itself when many workers do it at once. Keeping them
// in the heap lets every worker reuse its freed bitmap; the memory is given back once a
// rendering has ended (giveBackMemory).
void reusePageBitmaps()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024); // the largest glibc accepts
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    });
#endif
}

void giveBackMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

int renderThreadCount()
{
    const int wanted = s_maximumRenderThreads.load();
    return wanted > 0 ? wanted : std::max(1, QThread::idealThreadCount());
}

// Renders every page of `data` and writes the output; the caller holds the render lock.
std::unique_ptr<Poppler::Document> renderFaxDocument(const QByteArray& data, qint64 useType,
                                                     qint64 threshold, QList<int>* blankPages)
{
    const QString path = VLFaxFileManager::filePathForProcessedFaxFile();
    reusePageBitmaps();
    QString reason;
    std::unique_ptr<Poppler::Document> document = FaxPageRenderer::openDocument(data, &reason);
    if (!document)
        systemLog(QStringLiteral("Fax rendering: %1 The rendering has no pages.").arg(reason));
    const int pageCount = document ? std::max(0, document->numPages()) : 0;
    const int comparison = useType == 0 ? GraphicsAdditions::thresholdComparisonValue(
                                              VLPDFGenerator::thresholdForIndex(threshold))
                                        : -1;

    FaxDocumentWriter writer(pageCount);
    std::atomic<int> nextPage{0};
    QMutex blankMutex;
    QList<int> blank;
    int firstBlank = -1;
    QString firstBlankReason;

    auto work = [&](Poppler::Document* shared) {
        std::unique_ptr<Poppler::Document> own;
        Poppler::Document* doc = shared;
        if (!doc) {
            own = FaxPageRenderer::openDocument(data);
            doc = own.get();
        }
        FaxPageRenderer::FaxPageWorker worker;
        std::vector<std::uint8_t> bits(FaxPageRenderer::kFaxPageBytes);
        for (int i = nextPage++; i < pageCount; i = nextPage++) {
            QString why;
            QByteArray coded;
            if (doc && worker.render(*doc, i, comparison, bits.data(), &why) ==
                           FaxPageRenderer::FaxPageWorker::Outcome::Rendered) {
                coded = encodeFaxGroup4(bits.data(), FaxPageRenderer::kCanvasWidth,
                                        FaxPageRenderer::kCanvasHeight,
                                        FaxPageRenderer::kFaxBytesPerLine);
                if (coded.isEmpty())
                    why = QStringLiteral("The page could not be coded and was left blank.");
            } else if (!doc) {
                why = QStringLiteral("The document could not be opened again.");
            }
            if (coded.isEmpty()) {
                coded = FaxDocumentWriter::blankPage();
                QMutexLocker lock(&blankMutex);
                blank.append(i);
                if (firstBlank < 0 || i < firstBlank) {
                    firstBlank = i;
                    firstBlankReason = QStringLiteral("page %1: %2").arg(i + 1).arg(why);
                }
            }
            writer.setPage(i, coded);
        }
    };

    const int workers = std::min(renderThreadCount(), pageCount);
    QSemaphore finished;
    for (int w = 1; w < workers; ++w) {
        pagePool().start([&] {
            work(nullptr);
            finished.release();
        });
    }
    if (pageCount > 0)
        work(document.get());
    finished.acquire(std::max(0, workers - 1));
    document.reset();

    std::sort(blank.begin(), blank.end());
    if (!blank.isEmpty())
        systemLog(QStringLiteral("Fax rendering: %1 of %2 pages left blank (first %3)")
                      .arg(blank.size())
                      .arg(pageCount)
                      .arg(firstBlankReason));

    QString error;
    if (!writer.isValid() || !writer.write(path, &error)) {
        systemLog(QStringLiteral("Fax rendering could not be written: %1").arg(error));
        QFile::remove(path);
        return nullptr;
    }
    std::unique_ptr<Poppler::Document> result = Poppler::Document::load(path);
    if (result) {
        result->setRenderHint(Poppler::Document::Antialiasing, true);
        result->setRenderHint(Poppler::Document::TextAntialiasing, true);
        if (blankPages)
            *blankPages = blank;
    }
    return result;
}

enum class BookmarkRule
{
    Consult,
    Ignore
};

using WriteFailure = VLFaxFileManager::WriteFailure;

// Moves "_merge.pdf" onto `destination`, replacing it in one step.
WriteFailure replaceDestination(const QString& destination, BookmarkRule rule)
{
    const QString merge = VLFaxFileManager::filePathForFaxMerge();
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
    if (folder.isEmpty())
        return failure; // the destination and "_merge.pdf" stay as they are
    SecurityScopedBookmark::startAccessingSecurityScopedResource(folder);
    if (!VLFaxFileManager::replaceFile(merge, destination, &failure, &error))
        systemLog(QStringLiteral("Error Move File: %1").arg(error));
    SecurityScopedBookmark::stopAccessingSecurityScopedResource(folder);
    return failure;
}

// Writes `pdf` to "_merge.pdf"; None, or why it failed (logged).
WriteFailure writeMerge(QPDF& pdf)
{
    QString error;
    WriteFailure failure = WriteFailure::None;
    if (QpdfSupport::write(pdf, VLFaxFileManager::filePathForFaxMerge(), &error, {}, &failure))
        return WriteFailure::None;
    systemLog(
        QStringLiteral("Error writing %1: %2").arg(VLFaxFileManager::filePathForFaxMerge(), error));
    return failure == WriteFailure::None ? WriteFailure::Other : failure;
}

std::unique_ptr<QPDF> openSource(const QUrl& url)
{
    QString reason;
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
    QPDFPageDocumentHelper(out).addPage(page, false);
    if (sourceForms.hasAcroForm()) {
        QPDFObjectHandle copied = out.getAllPages().back();
        outForms.fixCopiedAnnotations(copied, page.getObjectHandle(), sourceForms);
    }
}

// A 595.2 x 841.8 point page showing `page` scaled down to fit (never up), centred, with its
// rotation applied.
void appendReportPage(QPDF& out, QPDFPageObjectHelper page)
{
    const QPDFObjectHandle form = out.copyForeignObject(page.getFormXObjectForPage());
    QPDFObjectHandle newPage = out.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595.2 841.8] >>"));
    QPDFPageObjectHelper helper(newPage);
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
WriteFailure finishJoin(QPDF& out, int added, const QUrl& destination, BookmarkRule rule)
{
    if (added == 0) {
        systemLog(QStringLiteral("Nothing to join: no page could be read; %1 is left as it is.")
                      .arg(destination.toLocalFile()));
        return WriteFailure::None;
    }
    const WriteFailure failure = writeMerge(out);
    if (failure != WriteFailure::None)
        return failure;
    return replaceDestination(destination.toLocalFile(), rule);
}

} // namespace

float VLPDFGenerator::thresholdForIndex(qint64 index)
{
    return index >= 0 && index < 5 ? kThresholds[index] : kDefaultThreshold;
}

void VLPDFGenerator::setMaximumRenderThreads(int count)
{
    s_maximumRenderThreads = std::max(0, count);
}

void VLPDFGenerator::setPageTimeLimit(std::chrono::milliseconds limit)
{
    FaxPageRenderer::setPageTimeLimit(limit);
}

QMutex& VLPDFGenerator::renderLock()
{
    static QMutex lock;
    return lock;
}

std::unique_ptr<Poppler::Document>
VLPDFGenerator::generatePDFWithData(const QByteArray& data, const QString& header, qint64 useType,
                                    qint64 threshold, QByteArray* renderedFile,
                                    QList<int>* blankPages)
{
    Q_UNUSED(header); // rendered pages carry no header line
    if (blankPages)
        blankPages->clear();
    QMutexLocker lock(&renderLock());
    std::unique_ptr<Poppler::Document> document =
        renderFaxDocument(data, useType, threshold, blankPages);
    giveBackMemory();
    if (renderedFile) {
        renderedFile->clear();
        QFile file(VLFaxFileManager::filePathForProcessedFaxFile());
        if (document && file.open(QIODevice::ReadOnly))
            *renderedFile = file.readAll();
    }
    return document;
}

void VLPDFGenerator::generatePDFInBackground(const QByteArray& data, const QString& header,
                                             qint64 useType, qint64 threshold, QObject* context,
                                             std::function<void(int pageCount)> done)
{
    generatePDFInBackground(data, header, useType, threshold, context,
                            [done = std::move(done)](int pageCount, const QList<int>&) {
                                if (done)
                                    done(pageCount);
                            });
}

void VLPDFGenerator::generatePDFInBackground(
    const QByteArray& data, const QString& header, qint64 useType, qint64 threshold,
    QObject* context, std::function<void(int pageCount, const QList<int>& blankPages)> done)
{
    // The outcome travels through a connection to `context`, made here while it surely lives:
    // Qt drops the connection, and any call already queued, when `context` is destroyed, so
    // the worker never touches a receiver that may be going away on its own thread.
    struct Outcome
    {
        int pageCount = -1;
        QList<int> blankPages;
    };
    // Written by the worker before it deletes the relay; read after the queued call arrives.
    auto outcome = std::make_shared<Outcome>();
    QObject* relay = nullptr;
    if (context) {
        relay = new QObject;
        QObject::connect(
            relay, &QObject::destroyed, context,
            [done = std::move(done), outcome] {
                if (done)
                    done(outcome->pageCount, outcome->blankPages);
            },
            Qt::QueuedConnection);
        relay->moveToThread(nullptr); // taken over by the worker thread, which deletes it
    }
    backgroundQueue().start([=] {
        {
            const std::unique_ptr<Poppler::Document> document = generatePDFWithData(
                data, header, useType, threshold, nullptr, &outcome->blankPages);
            outcome->pageCount = document ? document->numPages() : -1;
        }
        if (relay) {
            relay->moveToThread(QThread::currentThread());
            delete relay;
        }
    });
}

VLFaxFileManager::WriteFailure VLPDFGenerator::combinePDFURLs(const QList<QUrl>& urls,
                                                              const QUrl& destination,
                                                              bool forReport)
{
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
            sources.push_back(std::move(source));
        }
    } catch (const std::exception& e) {
        systemLog(
            QStringLiteral("Cannot join the documents: %1").arg(QString::fromLocal8Bit(e.what())));
        return WriteFailure::None;
    }
    return finishJoin(out, added, destination, BookmarkRule::Consult);
}

VLFaxFileManager::WriteFailure VLPDFGenerator::combineCoverSheet(const QUrl& cover,
                                                                 const QUrl& document,
                                                                 const QUrl& destination,
                                                                 bool hasExistingCoverSheet)
{
    std::unique_ptr<QPDF> coverPdf = openSource(cover);
    std::unique_ptr<QPDF> documentPdf = openSource(document);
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
        for (size_t i = hasExistingCoverSheet ? 1 : 0; i < pages.size(); ++i) {
            appendPage(out, outForms, pages[i], documentForms);
            ++added;
        }
    } catch (const std::exception& e) {
        systemLog(QStringLiteral("Cannot put the cover in front: %1")
                      .arg(QString::fromLocal8Bit(e.what())));
        return WriteFailure::None;
    }
    return finishJoin(out, added, destination, BookmarkRule::Ignore);
}

VLFaxFileManager::WriteFailure VLPDFGenerator::removePage(qint64 page, const QUrl& source,
                                                          const QUrl& destination)
{
    std::unique_ptr<QPDF> pdf = openSource(source);
    if (!pdf)
        return WriteFailure::None;
    try {
        QPDFPageDocumentHelper pages(*pdf);
        const auto all = pages.getAllPages();
        const qint64 count = qint64(all.size());
        if (count < 2)
            return WriteFailure::None;
        if (page >= 1 && page <= count)
            pages.removePage(all[size_t(page - 1)]);
    } catch (const std::exception& e) {
        systemLog(QStringLiteral("Cannot remove page %1: %2")
                      .arg(page)
                      .arg(QString::fromLocal8Bit(e.what())));
        return WriteFailure::None;
    }
    const WriteFailure failure = writeMerge(*pdf);
    if (failure != WriteFailure::None)
        return failure;
    return replaceDestination(destination.toLocalFile(), BookmarkRule::Ignore);
}
