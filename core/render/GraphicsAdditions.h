#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>

// Pixel operations behind the two fax looks. Each returns a new image (or a copy) and leaves
// its argument unchanged; a null image stands for "none". Safe on any thread.
namespace GraphicsAdditions {

// A Grayscale8 image of the same size (0 black, 255 white). Colour pixels are weighted
// 77:150:29 (ITU-R BT.601) after premultiplication, so a transparent pixel comes out black.
// Null for a null argument, or (with a log line) when the image cannot be allocated.
[[nodiscard]] QImage grayRepresentation(const QImage& image);

// A copy in which every pixel is `onColour` when the gray value of its red, green and blue
// samples (weighted as grayOf) is greater than T, else `offColour`, so coloured text stays as
// dark as it looks. T = clamp(threshold, 0, 1) x 255, rounded half to even (0.70 gives 178).
// Alpha samples and filler bytes are left as they are.
// Formats with byte-ordered samples (RGB888, RGBA8888*, RGBX8888) and the 32-bit ARGB
// formats are worked on directly; any other format is converted to ARGB32 first.
[[nodiscard]] QImage monochromeImageRepWithThreshold(const QImage& image, float threshold,
                                                     const QColor& offColour,
                                                     const QColor& onColour);

// Floyd-Steinberg error diffusion of the gray representation: a Grayscale8 image whose samples
// are all 0 or 255. Null when the gray conversion gives none.
[[nodiscard]] QImage errorDiffusionRepresentation(const QImage& image);

// The gray representation packed into Format_Mono (most significant bit first; bit 1, colour
// index 1, is white for gray >= 128). Null when the gray conversion gives none.
[[nodiscard]] QImage binaryRepresentation(const QImage& image);

// The 8-bit comparison value of a threshold, as described above.
[[nodiscard]] int thresholdComparisonValue(float threshold);

// Building blocks shared with the page renderer, so its fused passes give exactly the pixels
// of the operations above.
[[nodiscard]] inline std::uint8_t grayOf(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
}

// Diffuses a Grayscale8 buffer in place; rows are `bytesPerLine` apart and only the first
// `width` bytes of each row are touched.
void diffuseInPlace(std::uint8_t* bits, int width, int height, qsizetype bytesPerLine);

// One row of that diffusion: settles `row` to 0 and 255 and spreads its error into `row` and
// `below` (null for the last row). A row's error reaches no further, so diffusing row by row
// with two rows in memory gives the same pixels as diffusing the whole buffer.
void diffuseRow(std::uint8_t* row, std::uint8_t* below, int width);

} // namespace GraphicsAdditions
