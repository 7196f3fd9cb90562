#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QRectF;
namespace Poppler {
class Document;
}

// The page steps of the fax look: every page is fitted into a white canvas of 2380 x 3368
// pixels (288 dpi on a 595 x 842 point page), then turned black and white. Internal to the
// render library.
namespace FaxPageRenderer {

inline constexpr int kCanvasWidth = 2380;
inline constexpr int kCanvasHeight = 3368;
inline constexpr int kFaxBytesPerLine = (kCanvasWidth + 7) / 8;
inline constexpr int kFaxPageBytes = kFaxBytesPerLine * kCanvasHeight;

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

// A Poppler document set up for rendering (anti-aliasing on), or null for bytes that are no
// readable PDF or a locked one. `reason` gets a line for the log on failure.
[[nodiscard]] std::unique_ptr<Poppler::Document> openDocument(const QByteArray& data,
                                                              QString* reason = nullptr);

// A zero-filled (fully transparent) ARGB32 premultiplied bitmap, or null with a line on
// standard error: "Context not created!" for a width or height below 1, "Memory not
// allocated!" when 4 x width x height does not fit 32 bits or cannot be had.
[[nodiscard]] QImage createRGBBitmapContext(int width, int height);

// The canvas with page `pageNumber` (1-based) fitted and centred on white; null when the page
// is missing or the canvas cannot be made. A page that cannot be drawn leaves the canvas white;
// one whose size gives no page bitmap also writes "Context not created!" to standard error.
[[nodiscard]] QImage rasterizePDFPage(Poppler::Document& document, int pageNumber);

// How long one page may take to draw before it is given up and left blank; a negative limit
// restores the default of two minutes. Thread-safe.
void setPageTimeLimit(std::chrono::milliseconds limit);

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
    Outcome render(Poppler::Document& document, int pageIndex, int threshold, std::uint8_t* faxBits,
                   QString* reason = nullptr);

    static void fillBlank(std::uint8_t* faxBits);

private:
    std::vector<std::uint8_t> m_grayRows; // two canvas rows for the error diffusion
};

} // namespace FaxPageRenderer
