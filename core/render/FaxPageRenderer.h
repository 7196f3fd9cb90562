#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QRectF;

// The page steps of the fax look: every page is fitted into a white canvas of 2380 x 3368
// pixels (288 dpi on a 595 x 842 point page), then turned black and white. Internal to the
// render library; nothing outside it knows which PDF library draws the pages.
namespace FaxPageRenderer {

inline constexpr int kCanvasWidth = 2380;
inline constexpr int kCanvasHeight = 3368;
inline constexpr int kFaxBytesPerLine = (kCanvasWidth + 7) / 8;
inline constexpr int kFaxPageBytes = kFaxBytesPerLine * kCanvasHeight;

// An image that claims more source pixels than this is not drawn: the page is left blank as
// one of unusable size. Scaling such an image down takes far longer than any page may.
inline constexpr qint64 kMaxImagePixels = qint64(1) << 28;

// Where a page of `size` points (as viewers show it: crop box, rotation applied) lands on the
// canvas: s = min(2380 / w, 3368 / h); the page bitmap is trunc(w s) x trunc(h s) pixels,
// centred. None when the size is zero, negative, not finite, or gives an empty bitmap.
struct PageFit
{
    double scale = 0;
    int width = 0;
    int height = 0;
    int originX = 0;
    int originY = 0;
};
[[nodiscard]] std::optional<PageFit> pageFitForSize(const QSizeF& size);

// Why a page came out blank.
enum class BlankReason
{
    None,
    TimeLimit,    // drawing ran past the page time limit, or the rendering was cancelled
    UnusableSize, // the page's box or an image on it is of a size that cannot be drawn
    Unreadable    // the page or the document could not be read
};

// One worker's open document together with its 8-bit gray output device, whose font and
// glyph caches live as long as the document, so a worker loads each font once for all its
// pages. Shares the bytes it was opened from (no copy). One per thread.
class Source
{
public:
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Null for bytes that are no readable PDF or a locked one; `reason` gets a line for the
    // log on failure.
    [[nodiscard]] static std::unique_ptr<Source> open(const QByteArray& data,
                                                      QString* reason = nullptr);

    [[nodiscard]] int pageCount() const;

    // The size of page `pageIndex` (0-based) as viewers show it: crop box, rotation applied.
    [[nodiscard]] QSizeF pageSize(int pageIndex) const;

    // Draws page `pageIndex` at `fit` into the device's bitmap; false with `reason` set when
    // the page was given up. The bitmap stays valid until the next call.
    bool drawPage(int pageIndex, const PageFit& fit, BlankReason* reason);

    // Row `y` (0 to fit.height - 1) of the page last drawn, laid on white: `fit.width` gray
    // samples (0 black, 255 white) written to `out`.
    void grayRow(int y, int width, std::uint8_t* out) const;

private:
    struct Private;
    explicit Source(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

// The text for the log of a blank page's reason.
[[nodiscard]] QString describe(BlankReason reason);

// A zero-filled (fully transparent) ARGB32 premultiplied bitmap, or null with a line on
// standard error: "Context not created!" for a width or height below 1, "Memory not
// allocated!" when 4 x width x height does not fit 32 bits or cannot be had.
[[nodiscard]] QImage createRGBBitmapContext(int width, int height);

// The canvas with page `pageNumber` (1-based) fitted and centred on white, as an ARGB32 image
// of the gray page; null when the page is missing or the canvas cannot be made. A page that
// cannot be drawn leaves the canvas white; one whose size gives no page bitmap also writes
// "Context not created!" to standard error.
[[nodiscard]] QImage rasterizePDFPage(Source& document, int pageNumber);

// How long one page may take to draw before it is given up and left blank; a negative limit
// restores the default of two minutes. Thread-safe. The limit is checked while the page is
// drawn, between its drawing operations.
void setPageTimeLimit(std::chrono::milliseconds limit);

// Makes every page being drawn, and every page drawn from now on, give up at once (left blank
// for the time limit) until resumed; for leaving the program while a rendering runs.
void cancelDrawing(bool cancel);

// Draws `left` at x = 10 and `right` at x = width - 40, baselines 15 points below the top of
// `rect`, in Courier 10 pt, opaque black. Nothing in the rendering calls it.
void drawPageHeader(QPainter& painter, const QString& left, const QString& right,
                    const QRectF& rect);

// Renders pages to the one-bit fax page (kFaxBytesPerLine x kCanvasHeight, 1 = black) in one
// fused pass that gives exactly the pixels of GraphicsAdditions applied to the canvas of
// rasterizePDFPage. Keeps its scratch buffers between pages; one per thread.
class FaxPageWorker
{
public:
    enum class Outcome
    {
        Rendered,
        Blank
    };

    // `threshold` < 0 selects error diffusion, else it is the comparison value T (0-255).
    // A page that cannot be rasterised comes out Blank (white), with `reason` set.
    Outcome render(Source& document, int pageIndex, int threshold, std::uint8_t* faxBits,
                   BlankReason* reason = nullptr);

    static void fillBlank(std::uint8_t* faxBits);

private:
    std::vector<std::uint8_t> m_grayRows; // two canvas rows for the error diffusion
};

} // namespace FaxPageRenderer
