/*
 * libtiff encodes the page as a single-strip CCITT Group 4 TIFF, written into a growable in-memory
 * buffer through the client callbacks below. Before the TIFF is closed, the strip's offset and
 * byte count are read. The function then returns only those bytes and drops the TIFF header and
 * directory, because the PDF stream needs the bare coded data.
 */
#include "core/render/FaxG4Encoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace {

// A growable in-memory file for libtiff.
struct MemoryFile
{
    QByteArray data;
    qint64 position = 0;
};

tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // A read at or past the end of the data yields zero bytes.
    const qint64 available = std::max<qint64>(0, file->data.size() - file->position);
    const qint64 count = std::min<qint64>(available, size);
    std::memcpy(buffer, file->data.constData() + file->position, size_t(count));
    file->position += count;
    return tmsize_t(count);
}

tmsize_t memoryWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // A write past the end grows the buffer so it covers the written range.
    const qint64 end = file->position + size;
    if (end > file->data.size())
        file->data.resize(end);
    std::memcpy(file->data.data() + file->position, buffer, size_t(size));
    file->position = end;
    return size;
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->data.size();
    // The position may lie beyond the end of the data; a later write then grows the data to reach
    // it.
    file->position = base + qint64(offset);
    return toff_t(file->position);
}

int memoryClose(thandle_t)
{
    // There is nothing to release, because the MemoryFile lives in encodeFaxGroup4's stack frame.
    return 0;
}

toff_t memorySize(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile*>(handle)->data.size());
}

int memoryMap(thandle_t, void**, toff_t*)
{
    // Returning 0 tells libtiff that no mapping is available, so it falls back to the read
    // callback.
    return 0;
}

void memoryUnmap(thandle_t, void*, toff_t) {}

} // namespace

QByteArray encodeFaxGroup4(const std::uint8_t* bits, int width, int height, int bytesPerLine)
{
    // Each row must hold at least width bits. For example, a width of 2380 needs (2380 + 7) / 8 =
    // 298 bytes.
    if (width <= 0 || height <= 0 || bytesPerLine < (width + 7) / 8)
        return {};
    MemoryFile file;
    file.data.reserve(64 * 1024);
    TIFF* tiff = TIFFClientOpen("fax", "w", &file, memoryRead, memoryWrite, memorySeek, memoryClose,
                                memorySize, memoryMap, memoryUnmap);
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Putting every row in one strip means strip 0 holds the whole coded page.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // MINISWHITE makes a 1 bit black, which matches the input convention.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_GROUP4OPTIONS, 0);

    const int packed = (width + 7) / 8;
    QByteArray rows;
    const std::uint8_t* source = bits;
    // With a stride of, say, 300 bytes and 298 packed bytes, each row is copied without its 2
    // trailing filler bytes.
    if (bytesPerLine != packed) {
        // libtiff expects rows without filler bytes.
        rows.resize(qsizetype(packed) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(rows.data() + qsizetype(y) * packed, bits + qsizetype(y) * bytesPerLine,
                        size_t(packed));
        source = reinterpret_cast<const std::uint8_t*>(rows.constData());
    }
    // libtiff's encoder takes a non-const buffer but does not change it.
    const tmsize_t written = TIFFWriteEncodedStrip(tiff, 0, const_cast<std::uint8_t*>(source),
                                                   tmsize_t(packed) * height);
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    const bool located = written >= 0 && TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) &&
                         TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) && offsets && counts;
    // The strip arrays belong to the TIFF handle, so their values are copied before TIFFClose
    // frees it.
    const qint64 offset = located ? qint64(offsets[0]) : -1;
    const qint64 count = located ? qint64(counts[0]) : -1;
    TIFFClose(tiff);
    // This check guarantees that mid stays within the bytes actually written.
    if (offset < 0 || count <= 0 || offset + count > file.data.size())
        return {};
    return file.data.mid(offset, count);
}
