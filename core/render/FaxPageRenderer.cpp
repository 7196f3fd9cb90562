#include "core/render/FaxPageRenderer.h"

#include "core/render/GraphicsAdditions.h"
#include "platform/SystemLog.h"

#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/SplashOutputDev.h>
#include <poppler/Stream.h>
#include <poppler/splash/SplashBitmap.h>

#include <QFont>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace FaxPageRenderer {

namespace {

// A page whose drawing takes longer than this is given up and left blank, so that no document
// can hold the render lock for ever.
constexpr std::chrono::milliseconds kDefaultPageTimeLimit{120'000};
std::atomic<std::chrono::milliseconds::rep> s_pageTimeLimit{kDefaultPageTimeLimit.count()};
std::atomic<bool> s_cancelled{false};

void quietDiagnostics(ErrorCategory, Goffset, const char*) {}

// The library's global state, made once and kept for the life of the process: other users
// of the library in the process (thumbnails) count on it too, and tearing it down at exit
// while a worker might still draw gains nothing.
void ensureLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Damaged documents make the library print a line per broken object; the rendering
        // reports one line per problem itself.
        static auto* initer = new GlobalParamsIniter(quietDiagnostics);
        Q_UNUSED(initer);
        setErrorCallback(quietDiagnostics);
    });
}

// The output device of one worker: 8-bit gray, white paper, anti-aliased like the preview
// library's default. It refuses images whose size cannot be drawn in reasonable time, and
// the page is then given up.
class GuardedOutputDev final : public SplashOutputDev
{
public:
    // No paper colour: the device keeps the page's coverage in its alpha plane instead of
    // laying the page on paper in a pass of its own; grayRow lays it on white while the page
    // is read anyway, with the same arithmetic.
    GuardedOutputDev() : SplashOutputDev(splashModeMono8, 1, false, nullptr) {}

    bool refusedImage = false;

    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                       bool invert, bool interpolate, bool inlineImg) override
    {
        if (!refuse(width, height))
            SplashOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate,
                                           inlineImg);
    }
    void setSoftMaskFromImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                                  bool invert, bool inlineImg, double* baseMatrix) override
    {
        m_softMaskRefused = refuse(width, height);
        if (!m_softMaskRefused)
            SplashOutputDev::setSoftMaskFromImageMask(state, ref, str, width, height, invert,
                                                      inlineImg, baseMatrix);
    }
    void unsetSoftMaskFromImageMask(GfxState* state, double* baseMatrix) override
    {
        // Only a mask that was set is taken down again.
        if (!std::exchange(m_softMaskRefused, false))
            SplashOutputDev::unsetSoftMaskFromImageMask(state, baseMatrix);
    }
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                   GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                   bool inlineImg) override
    {
        if (!refuse(width, height))
            SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate,
                                       maskColors, inlineImg);
    }
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                         GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                         int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override
    {
        if (!refuse(width, height) && !refuse(maskWidth, maskHeight))
            SplashOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate,
                                             maskStr, maskWidth, maskHeight, maskInvert,
                                             maskInterpolate);
    }
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                             int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
                             bool maskInterpolate) override
    {
        if (!refuse(width, height) && !refuse(maskWidth, maskHeight))
            SplashOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap,
                                                 interpolate, maskStr, maskWidth, maskHeight,
                                                 maskColorMap, maskInterpolate);
    }

private:
    bool refuse(int width, int height)
    {
        if (qint64(width) * qint64(height) <= kMaxImagePixels)
            return false;
        refusedImage = true;
        return true;
    }

    bool m_softMaskRefused = false;
};

struct PageDeadline
{
    std::chrono::steady_clock::time_point end;
    const GuardedOutputDev* device = nullptr;
    bool expired = false;
};

// Asked by the library between drawing operations.
bool shouldAbort(void* data)
{
    auto* deadline = static_cast<PageDeadline*>(data);
    if (deadline->device->refusedImage)
        return true;
    if (!deadline->expired && (s_cancelled.load(std::memory_order_relaxed) ||
                               std::chrono::steady_clock::now() > deadline->end))
        deadline->expired = true;
    return deadline->expired;
}

#ifdef __SSE2__
// Each byte with its bits in reverse order.
constexpr std::array<std::uint8_t, 256> kReversedBits = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (int k = 0; k < 8; ++k)
            r |= ((b >> k) & 1u) << (7 - k);
        table[b] = static_cast<std::uint8_t>(r);
    }
    return table;
}();
#endif

// Packs a canvas row of gray samples into fax bits: 1 (black) where gray is not above T.
void packRow(const std::uint8_t* gray, int threshold, std::uint8_t* out)
{
    constexpr int whole = kCanvasWidth / 8;
    int i = 0;
#ifdef __SSE2__
    // Sixteen samples at a time: g <= T exactly where min(g, T) == g. The mask has the first
    // sample in its lowest bit, the fax byte in its highest.
    const __m128i limit = _mm_set1_epi8(static_cast<char>(threshold));
    for (; i + 2 <= whole; i += 2) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + 8 * i));
        const unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(g, limit), g)));
        out[i] = kReversedBits[mask & 0xffu];
        out[i + 1] = kReversedBits[mask >> 8];
    }
#endif
    for (; i < whole; ++i) {
        const std::uint8_t* g = gray + 8 * i;
        unsigned byte = 0;
        for (int k = 0; k < 8; ++k)
            byte |= unsigned(g[k] <= threshold) << (7 - k);
        out[i] = static_cast<std::uint8_t>(byte);
    }
    if constexpr (kCanvasWidth % 8 != 0) {
        unsigned byte = 0;
        for (int k = 0; k < kCanvasWidth % 8; ++k)
            byte |= unsigned(gray[8 * whole + k] <= threshold) << (7 - k);
        out[whole] = static_cast<std::uint8_t>(byte);
    }
}

} // namespace

struct Source::Private
{
    QByteArray data; // read in place by the document
    std::unique_ptr<PDFDoc> doc;
    GuardedOutputDev device;
};

Source::Source(std::unique_ptr<Private> dd) : d(std::move(dd)) {}

Source::~Source() = default;

std::unique_ptr<Source> Source::open(const QByteArray& data, QString* reason)
{
    ensureLibrary();
    auto d = std::make_unique<Private>();
    d->data = data;
    // The document owns the stream object, which reads the shared bytes without a copy.
    auto* stream = new MemStream(d->data.constData(), 0, d->data.size(), Object(objNull));
    d->doc = std::make_unique<PDFDoc>(stream);
    if (!d->doc->isOk()) {
        if (reason)
            *reason = d->doc->getErrorCode() == errEncrypted
                          ? QStringLiteral("The document is encrypted and cannot be opened.")
                          : QStringLiteral("The document is no readable PDF.");
        return nullptr;
    }
    d->device.setFontAntialias(true);
    d->device.setFreeTypeHinting(false, false);
    d->device.setVectorAntialias(true);
    d->device.startDoc(d->doc.get());
    return std::unique_ptr<Source>(new Source(std::move(d)));
}

int Source::pageCount() const
{
    return std::max(0, d->doc->getNumPages());
}

QSizeF Source::pageSize(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= pageCount() || !d->doc->getPage(pageIndex + 1))
        return {};
    const int page = pageIndex + 1;
    const QSizeF size(d->doc->getPageCropWidth(page), d->doc->getPageCropHeight(page));
    const int rotate = d->doc->getPageRotate(page);
    return rotate == 90 || rotate == 270 ? size.transposed() : size;
}

void Source::grayRow(int y, int width, std::uint8_t* out) const
{
    const SplashBitmap* bitmap = d->device.getBitmap();
    const std::uint8_t* gray = bitmap->getDataPtr() + qsizetype(y) * bitmap->getRowSize();
    const std::uint8_t* alpha = bitmap->getAlphaPtr() + qsizetype(y) * bitmap->getWidth();
    for (int x = 0; x < width; ++x) {
        // The library's own compositing onto paper, (255 - a) x 255 + a x c over 255.
        const unsigned v = (255u - alpha[x]) * 255u + unsigned{alpha[x]} * gray[x];
        out[x] = static_cast<std::uint8_t>((v + (v >> 8) + 0x80) >> 8);
    }
}

bool Source::drawPage(int pageIndex, const PageFit& fit, BlankReason* reason)
{
    auto fail = [reason](BlankReason why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (pageIndex < 0 || pageIndex >= pageCount() || !d->doc->getPage(pageIndex + 1))
        return fail(BlankReason::Unreadable);
    PageDeadline deadline{std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(s_pageTimeLimit.load()),
                          &d->device};
    d->device.refusedImage = false;
    if (s_cancelled.load())
        return fail(BlankReason::TimeLimit);
    const double dpi = 72.0 * fit.scale;
    // Crop box, the page's own rotation applied, as viewers show it.
    d->doc->displayPageSlice(&d->device, pageIndex + 1, dpi, dpi, 0, false, true, false, 0, 0,
                             fit.width, fit.height, shouldAbort, &deadline);
    if (d->device.refusedImage)
        return fail(BlankReason::UnusableSize);
    if (deadline.expired)
        return fail(BlankReason::TimeLimit);
    SplashBitmap* bitmap = d->device.getBitmap();
    if (!bitmap || bitmap->getWidth() < fit.width || bitmap->getHeight() < fit.height ||
        !bitmap->getDataPtr() || !bitmap->getAlphaPtr())
        return fail(BlankReason::Unreadable);
    return true;
}

QString describe(BlankReason reason)
{
    switch (reason) {
    case BlankReason::TimeLimit:
        return QStringLiteral("The page took too long to draw and was left blank.");
    case BlankReason::UnusableSize:
        return QStringLiteral("The page or an image on it has an unusable size and was left "
                              "blank.");
    case BlankReason::Unreadable:
        return QStringLiteral("The page could not be read and was left blank.");
    case BlankReason::None:
        break;
    }
    return {};
}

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

namespace {

// The fit of a page; none (with the bitmap context's own failure text) when no page bitmap
// can be made for it.
std::optional<PageFit> fitOfPage(const QSizeF& size)
{
    std::optional<PageFit> fit = pageFitForSize(size);
    if (!fit)
        standardErrorLine(QStringLiteral("Context not created!"));
    return fit;
}

} // namespace

QImage rasterizePDFPage(Source& document, int pageNumber)
{
    if (pageNumber < 1 || pageNumber > document.pageCount())
        return {};
    QImage canvas = createRGBBitmapContext(kCanvasWidth, kCanvasHeight);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    const QSizeF size = document.pageSize(pageNumber - 1);
    const std::optional<PageFit> fit = size.isValid() ? fitOfPage(size) : std::nullopt;
    if (!fit || !document.drawPage(pageNumber - 1, *fit, nullptr))
        return canvas;
    std::vector<std::uint8_t> gray(size_t(fit->width));
    for (int y = 0; y < fit->height; ++y) {
        document.grayRow(y, fit->width, gray.data());
        auto* out =
            reinterpret_cast<std::uint32_t*>(canvas.scanLine(fit->originY + y)) + fit->originX;
        for (int x = 0; x < fit->width; ++x)
            out[x] = 0xff000000u | (std::uint32_t{gray[size_t(x)]} * 0x010101u);
    }
    return canvas;
}

void setPageTimeLimit(std::chrono::milliseconds limit)
{
    s_pageTimeLimit = (limit.count() < 0 ? kDefaultPageTimeLimit : limit).count();
}

void cancelDrawing(bool cancel)
{
    s_cancelled = cancel;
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

FaxPageWorker::Outcome FaxPageWorker::render(Source& document, int pageIndex, int threshold,
                                             std::uint8_t* faxBits, BlankReason* reason)
{
    if (reason)
        *reason = BlankReason::None;
    const QSizeF size = document.pageSize(pageIndex);
    const std::optional<PageFit> fit = size.isValid() ? fitOfPage(size) : std::nullopt;
    if (!fit) {
        if (reason)
            *reason = size.isValid() ? BlankReason::UnusableSize : BlankReason::Unreadable;
        fillBlank(faxBits);
        return Outcome::Blank;
    }
    if (!document.drawPage(pageIndex, *fit, reason)) {
        fillBlank(faxBits);
        return Outcome::Blank;
    }
    const int x0 = fit->originX;
    const int x1 = x0 + fit->width;
    const int y0 = fit->originY;
    const int y1 = y0 + fit->height;

    // The gray canvas row by row (white around the page): two rows instead of a whole canvas.
    m_grayRows.resize(size_t(2) * kCanvasWidth);
    std::uint8_t* current = m_grayRows.data();
    std::uint8_t* below = current + kCanvasWidth;
    const auto grayRow = [&](int y, std::uint8_t* out) {
        if (y < y0 || y >= y1) {
            std::memset(out, 255, kCanvasWidth);
            return;
        }
        std::memset(out, 255, size_t(x0));
        document.grayRow(y - y0, x1 - x0, out + x0);
        std::memset(out + x1, 255, size_t(kCanvasWidth - x1));
    };

    if (threshold >= 0) {
        // Threshold: white where the gray value is above T, the white around the page too.
        for (int y = 0; y < kCanvasHeight; ++y) {
            grayRow(y, current);
            packRow(current, threshold, faxBits + qsizetype(y) * kFaxBytesPerLine);
        }
        return Outcome::Rendered;
    }

    grayRow(0, current);
    for (int y = 0; y < kCanvasHeight; ++y) {
        const bool last = y + 1 == kCanvasHeight;
        if (!last)
            grayRow(y + 1, below);
        GraphicsAdditions::diffuseRow(current, last ? nullptr : below, kCanvasWidth);
        packRow(current, 127, faxBits + qsizetype(y) * kFaxBytesPerLine);
        std::swap(current, below);
    }
    return Outcome::Rendered;
}

} // namespace FaxPageRenderer
