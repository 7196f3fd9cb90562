#pragma once

#include <QByteArray>
#include <QImage>

// A page of a PDF document as its thumbnail image: at most 160 logical pixels on the longer
// side, drawn for the screen's device pixel ratio (one image pixel per device pixel).
// Stateless; callable on any thread.
class TWPDFPageToImageValueTransformer
{
public:
    static constexpr qint32 kThumbnailSize = 160;

    [[nodiscard]] static bool allowsReverseTransformation() { return false; }

    // The image of page `pageIndex` of the PDF `documentData`; null for no data, and when no
    // thumbnail could be made.
    [[nodiscard]] QImage transformedValue(const QByteArray& documentData, int pageIndex,
                                          qreal devicePixelRatio = 1.0) const;
};
