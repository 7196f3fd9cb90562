#pragma once

#include "core/files/VLFaxFileManager.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QImage;
namespace Poppler {
class Document;
}

// The fax look and the composition of PDF files. Class operations only.
class VLPDFGenerator
{
public:
    VLPDFGenerator() = delete;

    // Why a page of a rendering was left blank.
    enum class BlankReason
    {
        TimeLimit = 1, // drawing it ran past the page time limit (or renderings were cancelled)
        UnusableSize,  // its box, or an image on it, is of a size that cannot be drawn
        Unreadable     // it could not be read, or its page could not be coded
    };

    // Takes each page as soon as it is done, on the worker thread that rendered it, in no
    // particular order: its 0-based index and its fax image (2380 x 3368, Format_Mono, white
    // is 1; white for a page left blank).
    using PageHandOver = std::function<void(int pageIndex, const QImage& page)>;

    // Renders every page of the PDF `data` onto a white 2380 x 3368 pixel canvas (the page as
    // viewers show it, fitted and centred), turns it black and white and writes the result to
    // "_processedFaxFile.pdf": one 595 x 842 point page per input page, in order, each holding
    // one CCITT G4 image. `useType` 0 thresholds at the level of `threshold` (index 0-4 for
    // 0.34, 0.55, 0.70, 0.84, 0.99, any other index 0.84); any other type diffuses the error.
    // `header` is accepted and not drawn.
    //
    // Contract: synchronous and callable from any thread, the main thread included. It takes
    // renderLock() for its whole run, so renderings never overlap; pages are rendered in
    // parallel on worker threads of the render library's own pool while the caller waits.
    // Bytes that are no readable PDF (or a locked one) give a file without pages; a page that
    // cannot be rasterised gives a blank page; each such problem writes one log line. Returns
    // the document opened from the written file, or null when the file could not be written
    // (a stale "_processedFaxFile.pdf" is then removed, so nobody sends an old rendering).
    // With `renderedFile`, the bytes of the written file are read into it before the lock is
    // released, so no other rendering can replace them in between (empty when none was
    // written). With `blankPages`, it gets the indexes (0-based, ascending) of the pages that
    // were left blank because they could not be drawn (the page time limit ran out, the page
    // has an unusable size, drawing or coding failed); empty when every page was drawn. With
    // `blankReasons`, the reason of each of those pages, in the same order. The time limit
    // holds inside a page too: it is checked between the page's drawing operations, and an
    // image of an unusable size is not drawn at all. With `pageDone`, each page is handed over
    // as it is done, before the file is written.
    static std::unique_ptr<Poppler::Document> generatePDFWithData(
        const QByteArray& data, const QString& header, qint64 useType, qint64 threshold,
        QByteArray* renderedFile = nullptr, QList<int>* blankPages = nullptr,
        QList<BlankReason>* blankReasons = nullptr, const PageHandOver& pageDone = {});

    // Held by every rendering while it writes "_processedFaxFile.pdf". Whoever else rewrites
    // that file (a page reorder) takes it too. Never take it while holding it.
    static QMutex& renderLock();

    // Every page of every listed file, in list order, written to "_merge.pdf" and moved onto
    // `destination`. A file that does not open adds no pages. With `forReport` each page is
    // scaled down (never up) and centred, its rotation applied, on a 595.2 x 841.8 point page.
    // While the default "faxReportSavePathData" is set and does not resolve, the destination
    // is left unchanged. A result without any page never replaces the destination.
    // The destination is replaced in one step; when writing or moving failed it keeps its
    // content, and the answer tells why.
    static VLFaxFileManager::WriteFailure combinePDFURLs(const QList<QUrl>& urls,
                                                         const QUrl& destination, bool forReport);
    // The same through the scratch file `scratchPath` instead of "_merge.pdf", so a join of
    // one's own (a report's, on a worker) never meets another in the shared file.
    static VLFaxFileManager::WriteFailure combinePDFURLs(const QList<QUrl>& urls,
                                                         const QUrl& destination, bool forReport,
                                                         const QString& scratchPath);

    // Page 1 of `cover`, then the pages of `document` (without its page 1 when
    // `hasExistingCoverSheet`), written to "_merge.pdf" and moved onto `destination`. When
    // `document` cannot be read, nothing is changed. Answers as combinePDFURLs().
    static VLFaxFileManager::WriteFailure combineCoverSheet(const QUrl& cover, const QUrl& document,
                                                            const QUrl& destination,
                                                            bool hasExistingCoverSheet);

    // Every page of `source` but page `page` (1-based), written to "_merge.pdf" and moved onto
    // `destination`. A source with fewer than two pages changes nothing; a number out of range
    // writes the document again unchanged. Answers as combinePDFURLs().
    static VLFaxFileManager::WriteFailure removePage(qint64 page, const QUrl& source,
                                                     const QUrl& destination);
    // Removes the pages numbered `pages` (1-based) in one pass; at least one page stays.
    static VLFaxFileManager::WriteFailure removePages(const QList<qint64>& pages,
                                                      const QUrl& source, const QUrl& destination);

    // The threshold of an index (0.84 for any index outside 0-4).
    [[nodiscard]] static float thresholdForIndex(qint64 index);

    // Worker threads used by one rendering at most; 0 (the default) means one per core.
    static void setMaximumRenderThreads(int count);

    // How many workers a rendering of `pageCount` pages uses: one per `pagesPerWorker` pages
    // (every worker opens the document and loads its fonts once, which a few pages do not pay
    // back), at least one, never more than `maximum` nor kMemoryWorkerLimit (each worker holds
    // its own page bitmaps and fonts), nor more than there are pages. 0 for no pages.
    static constexpr int kPagesPerWorker = 30;
    static constexpr int kMemoryWorkerLimit = 4;
    [[nodiscard]] static int workersForPages(int pageCount, int maximum,
                                             int pagesPerWorker = kPagesPerWorker);

    // The pages one worker must have before another is added (kPagesPerWorker unless set; 0
    // or below restores it). Lets a short document be drawn by several workers.
    static void setPagesPerWorker(int pages);

    // How long one page may take to draw before it is given up and left blank (two minutes
    // unless set); a limit below zero restores the default.
    static void setPageTimeLimit(std::chrono::milliseconds limit);

    // While cancelled, every page being drawn and every page still to draw gives up at once
    // and is left blank (reason TimeLimit), so a rendering ends quickly; for leaving the
    // program. Thread-safe.
    static void cancelRenderings(bool cancel = true);
};
