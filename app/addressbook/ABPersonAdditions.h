#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <utility>

// Contact-photo operations. Sizes are in points, one pixel each. Main thread only: the photo
// cache is not locked.
namespace ABPersonAdditions {

// A fully transparent image of `size`.
[[nodiscard]] QImage clearedImageWithSize(const QSizeF& size);

// A new image of `size` with `image` scaled to fit (aspect kept, never less than one pixel on
// either side) and centred in it; the rest transparent.
[[nodiscard]] QImage resizedImageWithSize(const QImage& image, const QSizeF& size);

// The photo of the person `uuid` at `size`: decoded from `data` and fitted on the first call
// for that person and size, then the same image from the process-wide cache. A null image when
// `data` is empty or does not decode. The cache keeps the first picture of a person for the
// life of the process.
[[nodiscard]] QImage imageWithData(const QByteArray& data, const QString& uuid, const QSizeF& size);

// imageWithData for several sizes at once, decoding the data at most once.
[[nodiscard]] QList<QImage> imagesWithData(const QByteArray& data, const QString& uuid,
                                           const QList<QSizeF>& sizes);

// imagesWithData for many persons ({data, uuid} each): the same answers as asking one after the
// other, with the decoding of uncached photos spread over the thread pool.
[[nodiscard]] QList<QList<QImage>>
imagesWithDataForPersons(const QList<std::pair<QByteArray, QString>>& photos,
                         const QList<QSizeF>& sizes);

} // namespace ABPersonAdditions
