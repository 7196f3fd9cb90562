/*
 * Turns images into gray, two-colour, error-diffused and one-bit forms. grayRepresentation is the
 * shared first step, mapping every pixel through grayOf into an 8-bit gray image.
 * errorDiffusionRepresentation and binaryRepresentation then settle those gray values at 128, the
 * first spreading each pixel's error onto neighbours not yet visited, the second packing the
 * outcome into bits. monochromeImageRepWithThreshold works on the colour image itself, painting
 * each pixel in one of two colours by comparing its gray with the 0-255 value from
 * thresholdComparisonValue.
 */
#include "core/render/GraphicsAdditions.h"

#include "platform/SystemLog.h"

#include <cmath>
#include <cstring>

namespace GraphicsAdditions {

namespace {

inline std::uint8_t clampToByte(int value)
{
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

struct Rgb
{
    std::uint8_t r, g, b;
};

// Example: a component of 0.5 gives 127.5, stored as 127.
Rgb componentsOf(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    // Each component x 255, truncated.
    return {static_cast<std::uint8_t>(rgb.redF() * 255.0f),
            static_cast<std::uint8_t>(rgb.greenF() * 255.0f),
            static_cast<std::uint8_t>(rgb.blueF() * 255.0f)};
}

} // namespace

// Example: 0.5 gives 127.5, which rounds to the even 128; NaN and values below 0 give 0, values
// above 1 give 255.
int thresholdComparisonValue(float threshold)
{
    if (std::isnan(threshold))
        threshold = 0.0f;
    if (threshold > 1.0f)
        threshold = 1.0f;
    if (threshold < 0.0f)
        threshold = 0.0f;
    // nearbyint rounds halves to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(static_cast<double>(threshold) * 255.0));
}

QImage grayRepresentation(const QImage& image)
{
    if (image.isNull())
        return {};
    // A deep copy, so writes to the result, as diffuseInPlace makes, leave the caller's image
    // untouched.
    if (image.format() == QImage::Format_Grayscale8)
        return image.copy();

    QImage source = image;
    // The loop below reads 32-bit pixels, so other formats are converted first; premultiplied
    // pixels are read as stored, their colour already scaled by alpha.
    if (source.format() != QImage::Format_ARGB32_Premultiplied &&
        source.format() != QImage::Format_RGB32)
        source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage gray;
    if (!source.isNull())
        gray = QImage(source.size(), QImage::Format_Grayscale8);
    if (gray.isNull()) {
        systemLog(QStringLiteral(
            "***  -[NSBitmapImageRep(GraphicsAdditions) grayRepresentation] context is nil"));
        return {};
    }
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
        std::uint8_t* out = gray.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = in[x];
            out[x] = grayOf((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
        }
    }
    return gray;
}

QImage monochromeImageRepWithThreshold(const QImage& image, float threshold,
                                       const QColor& offColour, const QColor& onColour)
{
    if (image.isNull())
        return {};
    const Rgb off = componentsOf(offColour);
    const Rgb on = componentsOf(onColour);
    // A pixel counts as on only when its gray is strictly above t, so with threshold 0.5 (t = 128)
    // a gray of 128 is off.
    const int t = thresholdComparisonValue(threshold);

    int samples = 0;
    switch (image.format()) {
    case QImage::Format_RGB888:
        samples = 3;
        break;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888:
        samples = 4;
        break;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
        samples = 0; // native 32-bit pixels
        break;
    // ARGB32 is handled by the 32-bit case, so this recurses at most once; a failed conversion
    // ends at the null-image check.
    default:
        return monochromeImageRepWithThreshold(image.convertToFormat(QImage::Format_ARGB32),
                                               threshold, offColour, onColour);
    }

    QImage result = image.copy();
    if (result.isNull())
        return {};
    const int width = result.width();
    if (samples == 0) {
        const std::uint32_t offPixel = (std::uint32_t{off.r} << 16) | (off.g << 8) | off.b;
        const std::uint32_t onPixel = (std::uint32_t{on.r} << 16) | (on.g << 8) | on.b;
        for (int y = 0; y < result.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = row[x];
                const int gray = grayOf((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
                // The alpha byte is kept; only the colour bytes become the on or off colour.
                row[x] = (p & 0xff000000u) | (gray > t ? onPixel : offPixel);
            }
        }
        return result;
    }
    for (int y = 0; y < result.height(); ++y) {
        std::uint8_t* row = result.scanLine(y);
        std::uint8_t* end = row + qsizetype(width) * samples;
        // In these byte formats a pixel's first three bytes are red, green and blue; any fourth
        // byte is left as it was.
        for (std::uint8_t* px = row; px < end; px += samples) {
            const Rgb& c = grayOf(px[0], px[1], px[2]) > t ? on : off;
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
        }
    }
    return result;
}

// Settles each pixel, left to right, at 0 or 255 and passes its error on in sixteenths: 7 to the
// right pixel, not yet settled in this pass, and 3, 5 and 1 to the row below. Example: 100 settles
// to 0 with e = 100, adding 43, 18, 31 and 6, so truncation loses 2; shares past either edge or
// below the last row are dropped.
void diffuseRow(std::uint8_t* row, std::uint8_t* below, int width)
{
    const int last = width - 1;
    for (int x = 0; x <= last; ++x) {
        const int p = row[x];
        const int settled = p >= 128 ? 255 : 0;
        const int e = p - settled;
        if (e == 0)
            continue; // already 0 or 255, nothing to spread
        row[x] = static_cast<std::uint8_t>(settled);
        // Each share on its own, truncated toward zero, and clamped at once.
        if (x < last)
            row[x + 1] = clampToByte(row[x + 1] + e * 7 / 16);
        if (below) {
            if (x > 0)
                below[x - 1] = clampToByte(below[x - 1] + e * 3 / 16);
            below[x] = clampToByte(below[x] + e * 5 / 16);
            if (x < last)
                below[x + 1] = clampToByte(below[x + 1] + e / 16);
        }
    }
}

void diffuseInPlace(std::uint8_t* bits, int width, int height, qsizetype bytesPerLine)
{
    if (width <= 0 || height <= 0)
        return;
    // Rows must go top to bottom: each row takes its share from the row above before it is
    // settled.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bits + qsizetype(y) * bytesPerLine;
        diffuseRow(row, y + 1 < height ? row + bytesPerLine : nullptr, width);
    }
}

QImage errorDiffusionRepresentation(const QImage& image)
{
    QImage gray = grayRepresentation(image);
    if (gray.isNull())
        return {};
    diffuseInPlace(gray.bits(), gray.width(), gray.height(), gray.bytesPerLine());
    return gray;
}

QImage binaryRepresentation(const QImage& image)
{
    const QImage gray = grayRepresentation(image);
    if (gray.isNull())
        return {};
    QImage mono(gray.size(), QImage::Format_Mono);
    if (mono.isNull())
        return {};
    // Index 0 is black and 1 white; the zeroed bits leave every pixel black until a gray of 128 or
    // more sets its bit, most significant bit first.
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    std::memset(mono.bits(), 0, size_t(mono.sizeInBytes()));
    const int width = gray.width();
    for (int y = 0; y < gray.height(); ++y) {
        const std::uint8_t* in = gray.constScanLine(y);
        std::uint8_t* out = mono.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (in[x] >= 128)
                out[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
        }
    }
    return mono;
}

} // namespace GraphicsAdditions
