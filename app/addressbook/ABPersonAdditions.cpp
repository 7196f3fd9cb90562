/*
 * Fits contact photos into transparent canvases and memoizes each result per person id and size in
 * a process-wide cache. imagesWithData is the core: it serves cached sizes, decodes the data at
 * most once for the rest and stores each new fit. imagesWithDataForPersons first fills that same
 * cache by decoding uncached persons on the thread pool, then answers every request through
 * imagesWithData so both paths give the same images.
 */
#include "app/addressbook/ABPersonAdditions.h"

#include <QHash>
#include <QPainter>
#include <QSet>
#include <QtConcurrent>

#include <cmath>

namespace {

// Rounds each side up so a fractional point size still gets a whole pixel (31.2 becomes 32);
// negative sides become 0.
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

// Linear search by size; the pointer points into the list, so callers copy the image before
// appending to that list.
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
    // A zero-sized target yields a null canvas, returned as is; a null source leaves the canvas
    // fully transparent.
    if (image.isNull() || canvas.isNull())
        return canvas;
    const double w = image.width();
    const double h = image.height();
    const double W = size.width();
    const double H = size.height();
    QSizeF fitted;
    // Landscape sources take the full width, others the full height; floor keeps the other side
    // from rounding up, and max keeps it at least one pixel. Example: 400×200 into 64×64 gives
    // 64×32, drawn at (0, 16).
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
        // Decodes on the first uncached size only; later sizes reuse the decoded image, and a
        // fully cached request never decodes.
        if (!std::exchange(triedDecoding, true))
            decoded = QImage::fromData(data);
        // Undecodable data are not cached, so a later call for the same person decodes them again.
        if (decoded.isNull()) {
            results.append(QImage());
            continue;
        }
        images.append({size, resizedImageWithSize(decoded, size)});
        results.append(images.last().image);
    }
    return results;
}

QList<QList<QImage>> imagesWithDataForPersons(const QList<std::pair<QByteArray, QString>>& photos,
                                              const QList<QSizeF>& sizes)
{
    struct Job
    {
        QString uuid;
        QByteArray data;
        QList<QSizeF> sizes;
        QList<QImage> images; // empty when the data do not decode
    };
    // The first request of a person decides, as it would when asked one after the other.
    QList<Job> jobs;
    QSet<QString> scheduled;
    for (const auto& [data, uuid] : photos) {
        // Empty data need no decoding.
        if (data.isEmpty() || scheduled.contains(uuid))
            continue;
        scheduled.insert(uuid);
        const QList<SizedImage> cached = photoCache().value(uuid);
        QList<QSizeF> missing;
        // Only sizes absent from the cache are decoded, each once even if listed twice.
        for (const QSizeF& size : sizes)
            if (!cachedImage(cached, size) && !missing.contains(size))
                missing.append(size);
        if (!missing.isEmpty())
            jobs.append({uuid, data, missing, {}});
    }
    // Each job writes only its own images, and the cache is untouched until every job is done, so
    // the pool threads share no mutable state.
    QtConcurrent::blockingMap(jobs, [](Job& job) {
        const QImage decoded = QImage::fromData(job.data);
        if (decoded.isNull())
            return;
        for (const QSizeF& size : std::as_const(job.sizes))
            job.images.append(resizedImageWithSize(decoded, size));
    });
    // Failed decodes are remembered so the final pass answers them with null images instead of
    // decoding again on this thread.
    QSet<QString> undecodable;
    for (const Job& job : std::as_const(jobs)) {
        QList<SizedImage>& images = photoCache()[job.uuid];
        if (job.images.isEmpty())
            undecodable.insert(job.uuid);
        for (qsizetype i = 0; i < job.images.size(); ++i)
            images.append({job.sizes.at(i), job.images.at(i)});
    }
    QList<QList<QImage>> results;
    results.reserve(photos.size());
    // The remaining requests now find their sizes cached, so imagesWithData only copies images;
    // one list per input, in input order.
    for (const auto& [data, uuid] : photos) {
        if (undecodable.contains(uuid))
            results.append(QList<QImage>(sizes.size()));
        else
            results.append(imagesWithData(data, uuid, sizes));
    }
    return results;
}

QImage imageWithData(const QByteArray& data, const QString& uuid, const QSizeF& size)
{
    return imagesWithData(data, uuid, {size}).constFirst();
}

} // namespace ABPersonAdditions
