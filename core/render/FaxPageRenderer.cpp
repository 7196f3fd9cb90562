#include "core/render/FaxPageRenderer.h"

#include "core/render/GraphicsAdditions.h"
#include "platform/SystemLog.h"

#include <poppler-qt6.h>

#include <QFont>
#include <QPainter>
#include <QRectF>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

namespace FaxPageRenderer {

namespace {

// A page whose drawing takes longer than this is given up and left blank, so that no document
// can hold the render lock for ever.
constexpr std::chrono::milliseconds kDefaultPageTimeLimit{120'000};
std::atomic<std::chrono::milliseconds::rep> s_pageTimeLimit{kDefaultPageTimeLimit.count()};

struct RenderDeadline
{
    std::chrono::steady_clock::time_point end;
    bool expired = false;
};

bool shouldAbort(const QVariant& payload)
{
    auto* deadline = reinterpret_cast<RenderDeadline*>(payload.value<quintptr>());
    if (!deadline->expired && std::chrono::steady_clock::now() > deadline->end)
        deadline->expired = true;
    return deadline->expired;
}

void quietPopplerDiagnostics()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Damaged documents make Poppler print a line per broken object; the render reports
        // one line per problem itself.
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    });
}

// The page drawn at its fit: page->renderToImage draws the crop box with the rotation applied.
QImage renderPageBitmap(const Poppler::Page& page, const PageFit& fit, QString* reason)
{
    RenderDeadline deadline{std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(s_pageTimeLimit.load())};
    const double dpi = 72.0 * fit.scale;
    QImage image = page.renderToImage(dpi, dpi, 0, 0, fit.width, fit.height, Poppler::Page::Rotate0,
                                      nullptr, nullptr, shouldAbort,
                                      QVariant::fromValue(reinterpret_cast<quintptr>(&deadline)));
    if (deadline.expired) {
        if (reason)
            *reason = QStringLiteral("The page took too long to draw and was left blank.");
        return {};
    }
    if (image.isNull()) {
        if (reason)
            *reason = QStringLiteral("The page could not be drawn and was left blank.");
        return {};
    }
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    else if (image.format() == QImage::Format_ARGB32 && image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

std::optional<PageFit> fitOfPage(const Poppler::Page& page, QString* reason)
{
    const QSizeF size = page.pageSizeF();
    std::optional<PageFit> fit = pageFitForSize(size);
    if (!fit) {
        // No page bitmap can be made for an empty fit: the bitmap context's own failure text.
        standardErrorLine(QStringLiteral("Context not created!"));
        if (reason)
            *reason =
                QStringLiteral("The page has an unusable size (%1 x %2 points) and was left blank.")
                    .arg(size.width())
                    .arg(size.height());
    }
    return fit;
}

inline void setBlack(std::uint8_t* row, int x)
{
    row[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
}

// Packs a run of gray samples into fax bits (1 = black for gray below 128).
void packGrayRow(const std::uint8_t* gray, std::uint8_t* out)
{
    std::memset(out, 0, kFaxBytesPerLine);
    for (int x = 0; x < kCanvasWidth; ++x) {
        if (gray[x] < 128)
            setBlack(out, x);
    }
}

} // namespace

std::optional<PageFit> pageFitForSize(const QSizeF& size)
{
    const double w = size.width();
    const double h = size.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return std::nullopt;
    const double s = std::min(kCanvasWidth / w, kCanvasHeight / h);
    const double scaledW = w * s;
    const double scaledH = h * s;
    // trunc of values that may exceed the canvas by a rounding step only.
    const int bitmapW = static_cast<int>(std::min<double>(scaledW, kCanvasWidth));
    const int bitmapH = static_cast<int>(std::min<double>(scaledH, kCanvasHeight));
    if (bitmapW <= 0 || bitmapH <= 0 || !std::isfinite(s))
        return std::nullopt;
    PageFit fit;
    fit.scale = s;
    fit.width = bitmapW;
    fit.height = bitmapH;
    // The centred origin is fractional; the page bitmap goes to the nearest whole pixel.
    fit.originX = std::clamp(static_cast<int>(std::lround((kCanvasWidth - scaledW) / 2)), 0,
                             kCanvasWidth - bitmapW);
    fit.originY = std::clamp(static_cast<int>(std::lround((kCanvasHeight - scaledH) / 2)), 0,
                             kCanvasHeight - bitmapH);
    return fit;
}

std::unique_ptr<Poppler::Document> openDocument(const QByteArray& data, QString* reason)
{
    quietPopplerDiagnostics();
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(data);
    if (!document) {
        if (reason)
            *reason = QStringLiteral("The document is no readable PDF.");
        return nullptr;
    }
    if (document->isLocked()) {
        if (reason)
            *reason = QStringLiteral("The document is encrypted and cannot be opened.");
        return nullptr;
    }
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    return document;
}

QImage createRGBBitmapContext(int width, int height)
{
    if (width <= 0 || height <= 0) {
        standardErrorLine(QStringLiteral("Context not created!"));
        return {};
    }
    const qint64 bytes = 4 * qint64(width) * qint64(height);
    if (bytes > std::numeric_limits<std::int32_t>::max()) {
        standardErrorLine(QStringLiteral("Memory not allocated!"));
        return {};
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        standardErrorLine(QStringLiteral("Memory not allocated!"));
        return {};
    }
    image.fill(Qt::transparent);
    return image;
}

QImage rasterizePDFPage(Poppler::Document& document, int pageNumber)
{
    if (pageNumber < 1 || pageNumber > document.numPages())
        return {};
    const std::unique_ptr<Poppler::Page> page = document.page(pageNumber - 1);
    if (!page)
        return {};
    QImage canvas = createRGBBitmapContext(kCanvasWidth, kCanvasHeight);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    const std::optional<PageFit> fit = fitOfPage(*page, nullptr);
    if (!fit)
        return canvas;
    const QImage bitmap = renderPageBitmap(*page, *fit, nullptr);
    if (bitmap.isNull())
        return canvas;
    const int rows = std::min(bitmap.height(), fit->height);
    const int columns = std::min(bitmap.width(), fit->width);
    for (int y = 0; y < rows; ++y)
        std::memcpy(canvas.scanLine(fit->originY + y) + 4 * fit->originX, bitmap.constScanLine(y),
                    size_t(columns) * 4);
    return canvas;
}

void setPageTimeLimit(std::chrono::milliseconds limit)
{
    s_pageTimeLimit = (limit.count() < 0 ? kDefaultPageTimeLimit : limit).count();
}

void drawPageHeader(QPainter& painter, const QString& left, const QString& right,
                    const QRectF& rect)
{
    painter.save();
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(10);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0));
    const qreal baseline = 15;
    painter.drawText(QPointF(10, baseline), left);
    painter.drawText(QPointF(rect.width() - 40, baseline), right);
    painter.restore();
}

void FaxPageWorker::fillBlank(std::uint8_t* faxBits)
{
    std::memset(faxBits, 0, kFaxPageBytes);
}

FaxPageWorker::Outcome FaxPageWorker::render(Poppler::Document& document, int pageIndex,
                                             int threshold, std::uint8_t* faxBits, QString* reason)
{
    const std::unique_ptr<Poppler::Page> page = document.page(pageIndex);
    if (!page) {
        if (reason)
            *reason = QStringLiteral("The page could not be read and was left blank.");
        fillBlank(faxBits);
        return Outcome::Blank;
    }
    const std::optional<PageFit> fit = fitOfPage(*page, reason);
    if (!fit) {
        fillBlank(faxBits);
        return Outcome::Blank;
    }
    const QImage bitmap = renderPageBitmap(*page, *fit, reason);
    if (bitmap.isNull()) {
        fillBlank(faxBits);
        return Outcome::Blank;
    }
    const int rows = std::min(bitmap.height(), fit->height);
    const int columns = std::min(bitmap.width(), fit->width);
    const int x0 = fit->originX;
    const int x1 = x0 + columns;
    const int y0 = fit->originY;
    const int y1 = y0 + rows;

    if (threshold >= 0) {
        // Threshold: white where the gray value is above T; the white canvas around the page
        // obeys the same rule.
        const bool bandBlack = !(255 > threshold);
        const std::uint8_t bandByte = bandBlack ? 0xff : 0x00;
        for (int y = 0; y < kCanvasHeight; ++y) {
            std::uint8_t* out = faxBits + qsizetype(y) * kFaxBytesPerLine;
            std::memset(out, bandByte, kFaxBytesPerLine);
            if (y < y0 || y >= y1)
                continue;
            if (bandBlack) // the page's bits are set below
                std::memset(out, 0, kFaxBytesPerLine);
            const auto* in = reinterpret_cast<const std::uint32_t*>(bitmap.constScanLine(y - y0));
            if (bandBlack) {
                for (int x = 0; x < x0; ++x)
                    setBlack(out, x);
                for (int x = x1; x < kCanvasWidth; ++x)
                    setBlack(out, x);
            }
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = in[x - x0];
                if ((p & 0x00ffffffu) == 0x00ffffffu && !bandBlack)
                    continue;
                const int gray =
                    GraphicsAdditions::grayOf((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
                if (!(gray > threshold))
                    setBlack(out, x);
            }
        }
        return Outcome::Rendered;
    }

    // Error diffusion of the gray canvas (white around the page), row by row: two gray rows
    // instead of a whole gray canvas per worker.
    m_grayRows.resize(size_t(2) * kCanvasWidth);
    std::uint8_t* current = m_grayRows.data();
    std::uint8_t* below = current + kCanvasWidth;
    const auto grayRow = [&](int y, std::uint8_t* out) {
        if (y < y0 || y >= y1) {
            std::memset(out, 255, kCanvasWidth);
            return;
        }
        const auto* in = reinterpret_cast<const std::uint32_t*>(bitmap.constScanLine(y - y0));
        std::memset(out, 255, size_t(x0));
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = in[x - x0];
            out[x] = (p & 0x00ffffffu) == 0x00ffffffu
                         ? 255
                         : GraphicsAdditions::grayOf((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
        }
        std::memset(out + x1, 255, size_t(kCanvasWidth - x1));
    };
    grayRow(0, current);
    for (int y = 0; y < kCanvasHeight; ++y) {
        const bool last = y + 1 == kCanvasHeight;
        if (!last)
            grayRow(y + 1, below);
        GraphicsAdditions::diffuseRow(current, last ? nullptr : below, kCanvasWidth);
        packGrayRow(current, faxBits + qsizetype(y) * kFaxBytesPerLine);
        std::swap(current, below);
    }
    return Outcome::Rendered;
}

} // namespace FaxPageRenderer
