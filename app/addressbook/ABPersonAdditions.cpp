#include "app/addressbook/ABPersonAdditions.h"

#include <QHash>
#include <QPainter>

#include <cmath>

namespace {

QSize pixelSize(const QSizeF& size)
{
    return {std::max(0, static_cast<int>(std::ceil(size.width()))),
            std::max(0, static_cast<int>(std::ceil(size.height())))};
}

struct SizedImage
{
    QSizeF size;
    QImage image;
};

// Person id -> the images made for that person, one per size.
QHash<QString, QList<SizedImage>>& photoCache()
{
    static QHash<QString, QList<SizedImage>> cache;
    return cache;
}

const QImage* cachedImage(const QList<SizedImage>& images, const QSizeF& size)
{
    for (const SizedImage& sized : images)
        if (sized.size == size)
            return &sized.image;
    return nullptr;
}

} // namespace

namespace ABPersonAdditions {

QImage clearedImageWithSize(const QSizeF& size)
{
    QImage image(pixelSize(size), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage resizedImageWithSize(const QImage& image, const QSizeF& size)
{
    QImage canvas = clearedImageWithSize(size);
    if (image.isNull() || canvas.isNull())
        return canvas;
    const double w = image.width();
    const double h = image.height();
    const double W = size.width();
    const double H = size.height();
    QSizeF fitted;
    if (w > h)
        fitted = QSizeF(W, std::max(1.0, std::floor(h / w * W)));
    else
        fitted = QSizeF(std::max(1.0, std::floor(w / h * H)), H);
    // Scaling first averages every source pixel (a painter's smooth transform alone would skip
    // most of them when shrinking a large photo).
    const QImage scaled =
        image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(pixelSize(fitted), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF((W - fitted.width()) / 2, (H - fitted.height()) / 2), scaled);
    painter.end();
    return canvas;
}

QList<QImage> imagesWithData(const QByteArray& data, const QString& uuid,
                             const QList<QSizeF>& sizes)
{
    QList<QImage> results;
    results.reserve(sizes.size());
    if (data.isEmpty()) {
        results.resize(sizes.size());
        return results;
    }
    QList<SizedImage>& images = photoCache()[uuid];
    QImage decoded;
    bool triedDecoding = false;
    for (const QSizeF& size : sizes) {
        if (const QImage* cached = cachedImage(images, size)) {
            results.append(*cached);
            continue;
        }
        if (!std::exchange(triedDecoding, true))
            decoded = QImage::fromData(data);
        if (decoded.isNull()) {
            results.append(QImage());
            continue;
        }
        images.append({size, resizedImageWithSize(decoded, size)});
        results.append(images.last().image);
    }
    return results;
}

QImage imageWithData(const QByteArray& data, const QString& uuid, const QSizeF& size)
{
    return imagesWithData(data, uuid, {size}).constFirst();
}

} // namespace ABPersonAdditions
