#pragma once

#include <QByteArray>
#include <QImage>
#include <QUrl>

#include <functional>

class QObject;

// Makes the thumbnail of one page of PDF data with poppler. One maker serves one request at a
// time; the properties keep only the last request.
//
// Thread use: a maker may be used on any thread. Each thread keeps its own poppler document of
// the last data it was asked about, so a worker that makes the thumbnails of many pages of one
// document opens that document once.
class ThumbnailPDF
{
public:
    ThumbnailPDF() = default;

    // The thumbnail of page `indexPage()` of `data`, its longer side at most `size` pixels, the
    // page's rotation applied; null when none could be made (a line on stderr says why).
    QImage thumbnailFromData(const QByteArray& data, qint32 size);
    // Sets indexPage to `pageIndex`, then as above.
    QImage thumbnailFromData(const QByteArray& data, qint32 size, qint32 pageIndex);

    // Makes the thumbnail on a thread of its own, then calls `completion` on the main thread
    // with this maker and true; the result is in myThumbnailImage(). The maker must outlive
    // the call; `completion` is dropped when `context` is destroyed first.
    void startWithCompletionHandler(const QByteArray& data, qint32 size, QObject* context,
                                    std::function<void(ThumbnailPDF*, bool)> completion);

    [[nodiscard]] QUrl baseURL() const { return m_baseURL; }
    void setBaseURL(const QUrl& url) { m_baseURL = url; }
    [[nodiscard]] QByteArray data() const { return m_data; }
    void setData(const QByteArray& data) { m_data = data; }
    [[nodiscard]] QImage myThumbnailImage() const { return m_myThumbnailImage; }
    void setMyThumbnailImage(const QImage& image) { m_myThumbnailImage = image; }
    [[nodiscard]] qint32 imageSize() const { return m_imageSize; }
    void setImageSize(qint32 size) { m_imageSize = size; }
    [[nodiscard]] qint32 indexPage() const { return m_indexPage; }
    void setIndexPage(qint32 index) { m_indexPage = index; }

    // Drops the calling thread's kept document (tests; a thread's copy goes when it ends).
    static void releaseThreadDocument();

private:
    QUrl m_baseURL;
    QByteArray m_data;
    QImage m_myThumbnailImage;
    qint32 m_imageSize = 0;
    qint32 m_indexPage = 0;
};
