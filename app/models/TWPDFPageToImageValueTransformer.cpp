#include "app/models/TWPDFPageToImageValueTransformer.h"

#include "app/models/ThumbnailPDF.h"

QImage TWPDFPageToImageValueTransformer::transformedValue(const QByteArray& documentData,
                                                          int pageIndex) const
{
    if (documentData.isEmpty())
        return {};
    ThumbnailPDF maker;
    return maker.thumbnailFromData(documentData, kThumbnailSize, pageIndex);
}
