/*
 * Renders one PDF page through a fresh ThumbnailPDF sized for the device pixel ratio, then tags
 * the image with that ratio so it shows at kThumbnailSize logical pixels.
 */
#include "app/models/TWPDFPageToImageValueTransformer.h"

#include "app/models/ThumbnailPDF.h"

QImage TWPDFPageToImageValueTransformer::transformedValue(const QByteArray& documentData,
                                                          int pageIndex,
                                                          qreal devicePixelRatio) const
{
    if (documentData.isEmpty())
        return {};
    // A non-positive ratio falls back to 1. With ratio 2 the request is qRound(160 × 2) = 320
    // pixels.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    ThumbnailPDF maker;
    QImage image = maker.thumbnailFromData(documentData, qRound(kThumbnailSize * ratio), pageIndex);
    image.setDevicePixelRatio(ratio);
    return image;
}
