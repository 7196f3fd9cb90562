#pragma once

#include <QByteArray>

#include <cstdint>

// CCITT Group 4 (T.6) coding of a one-bit page, in memory, with libtiff's encoder.
// `bits` holds `height` rows of `bytesPerLine` bytes, most significant bit first, where a 1 bit
// is black. The result is the bare coded data, as a PDF /CCITTFaxDecode stream with /K -1 and
// /BlackIs1 false expects it; empty when the coding failed. Safe on any thread.
[[nodiscard]] QByteArray encodeFaxGroup4(const std::uint8_t* bits, int width, int height,
                                         int bytesPerLine);
