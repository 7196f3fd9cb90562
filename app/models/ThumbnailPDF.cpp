/*
 * Renders page thumbnails from PDF bytes with poppler, keeping one opened document per thread.
 * documentForData reuses that document while the same byte buffer is passed, and renderThumbnail
 * picks a resolution so the longer side fits the requested size. ThumbnailPDF stores each request
 * and its result in its properties. startWithCompletionHandler runs the same path on a new thread
 * and reports back on the main thread.
 */
#include "app/models/ThumbnailPDF.h"

#include "platform/SystemLog.h"

#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <cmath>
#include <memory>

namespace {

// The document of the data last asked about on this thread. Holding the bytes keeps their
// buffer alive, so the same buffer address means the same data.
struct ThreadDocument
{
    QByteArray data;
    std::unique_ptr<Poppler::Document> document;
};

thread_local ThreadDocument t_document;

Poppler::Document* documentForData(const QByteArray& data)
{
    if (data.isEmpty())
        return nullptr;
    // Copies of a QByteArray share one buffer, so the same pointer and size identify data already
    // loaded. A different buffer with equal bytes is loaded again.
    if (t_document.document && t_document.data.constData() == data.constData() &&
        t_document.data.size() == data.size())
        return t_document.document.get();
    // The old document is dropped before loading, so a load that fails leaves nothing kept.
    t_document.document.reset();
    t_document.data = QByteArray();
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(data);
    // A locked (password-protected) document cannot be rendered and counts as no document.
    if (!document || document->isLocked())
        return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    t_document.data = data;
    t_document.document = std::move(document);
    return t_document.document.get();
}

QImage renderThumbnail(Poppler::Page& page, int size)
{
    QSizeF points = page.pageSizeF();
    const Poppler::Page::Orientation orientation = page.orientation();
    // Sides are swapped for landscape and seascape pages, so the longer side is measured as the
    // page is drawn.
    if (orientation == Poppler::Page::Landscape || orientation == Poppler::Page::Seascape)
        points.transpose();
    const double longer = std::max(points.width(), points.height());
    if (longer <= 0.0 || size <= 0)
        return {};
    // Page sizes are in points (1/72 inch). An A4 page of 595 × 842 points at size 320 gives 72 ×
    // 320 / 842 ≈ 27.4 dpi, about 226 × 320 pixels.
    const double dpi = 72.0 * size / longer;
    QImage image = page.renderToImage(dpi, dpi);
    if (image.isNull())
        return {};
    // The rasteriser rounds the pixel size up; the longer side never exceeds the request.
    if (image.width() > size || image.height() > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

QImage ThumbnailPDF::thumbnailFromData(const QByteArray& data, qint32 size)
{
    // The result is reset first, so a failed request leaves a null myThumbnailImage rather than
    // the previous image.
    m_myThumbnailImage = QImage();
    m_data = data;
    m_imageSize = size;

    Poppler::Document* document = documentForData(data);
    if (!document) {
        standardErrorLine(QStringLiteral("Image Source is NULL"));
        return {};
    }
    // An out-of-range page logs this line, then the null-image line below.
    if (m_indexPage < 0 || m_indexPage >= document->numPages()) {
        standardErrorLine(
            QStringLiteral("Thumbnail not created because indexPage it's not valid."));
    } else if (std::unique_ptr<Poppler::Page> page = document->page(m_indexPage)) {
        m_myThumbnailImage = renderThumbnail(*page, size);
    }
    if (m_myThumbnailImage.isNull())
        standardErrorLine(QStringLiteral("Thumbnail image not created from image source."));
    return m_myThumbnailImage;
}

QImage ThumbnailPDF::thumbnailFromData(const QByteArray& data, qint32 size, qint32 pageIndex)
{
    m_indexPage = pageIndex;
    return thumbnailFromData(data, size);
}

void ThumbnailPDF::startWithCompletionHandler(const QByteArray& data, qint32 size, QObject* context,
                                              std::function<void(ThumbnailPDF*, bool)> completion)
{
    QPointer<QObject> guard(context);
    QThread* thread = QThread::create([this, data, size, guard, completion] {
        thumbnailFromData(data, size);
        // This thread renders once, so its kept document is dropped before the result is posted.
        releaseThreadDocument();
        // The context is looked at only on the main thread, where it is destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, guard, completion] {
                if (guard)
                    completion(this, true);
            },
            Qt::QueuedConnection);
    });
    // The thread deletes itself once its function returns.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void ThumbnailPDF::releaseThreadDocument()
{
    t_document.document.reset();
    t_document.data = QByteArray();
}
