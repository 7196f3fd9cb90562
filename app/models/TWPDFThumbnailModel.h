#pragma once

#include "app/models/PageReorder.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QThreadPool>

// The page thumbnails of the shown document: one record per page, in page order, with the
// keys "label" (the 1-based page number as text) and "page" (the page's index in the shown
// document). Record i always holds page i and the label i + 1.
//
// Images (Qt::DecorationRole) are made on demand, off the main thread, from the document's
// bytes: asking for a page's image that is not made yet answers a null image and starts the
// work; dataChanged() announces it when it arrives. Images are cached per page, follow their
// page through moves and are dropped when another document is set.
class TWPDFThumbnailModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        LabelRole = Qt::UserRole + 1,
        PageRole,
    };

    explicit TWPDFThumbnailModel(QObject* parent = nullptr);
    ~TWPDFThumbnailModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index,
                                int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rebuilds the list for a document of `pageCount` pages whose PDF bytes are `data` (empty:
    // no images). Every cached image is dropped.
    void setDocument(const QByteArray& data, int pageCount);
    // The bytes of a document whose first pages are the ones listed, in the same order, and
    // `pageCount` pages in all (not fewer): the list and its images stay, rows are added.
    void extendDocument(const QByteArray& data, int pageCount);
    // No document: the list becomes empty.
    void clear();
    // The bytes of the same pages in a new order, after a move: the list and its images stay.
    void setDocumentDataAfterMove(const QByteArray& data);
    [[nodiscard]] QByteArray documentData() const { return m_data; }

    // Reorders the records by the shared rule and renumbers their labels. False (nothing
    // changed) when the positions do not fit the list.
    bool moveItemsAtIndexes(const TWPDFIndexSet& indexes, quint64 toIndex);

    // The label of a record (tests and the view).
    [[nodiscard]] QString labelAt(int row) const;
    // The page a record showed when the document was set (stable across moves).
    [[nodiscard]] int originalPageAt(int row) const;
    // The cached image of a record, without asking for one.
    [[nodiscard]] QImage cachedImageAt(int row) const;
    // Images being made (tests, benchmarks).
    [[nodiscard]] int pendingImageCount() const { return int(m_pending.size()); }

    // Worker threads that make images (default: a quarter of the cores, 1 or 2).
    void setMaximumThreadCount(int count);

    // The device pixel ratio the images are made for (the view's screen); a new ratio makes
    // them anew.
    void setDevicePixelRatio(qreal ratio);
    [[nodiscard]] qreal devicePixelRatio() const { return m_devicePixelRatio; }

Q_SIGNALS:
    void imageArrived(int row);

private:
    struct Record
    {
        QString label;
        int key = 0; // the page's index when the document was set
    };

    void requestImage(int row) const;
    void imageReady(quint64 generation, int key, const QImage& image);
    [[nodiscard]] int rowForKey(int key) const;

    QList<Record> m_records;
    QByteArray m_data;
    quint64 m_generation = 0;
    mutable QHash<int, QImage> m_images;
    mutable QSet<int> m_pending;
    mutable int m_nextPriority = 0;
    mutable QThreadPool m_pool;
    qreal m_devicePixelRatio = 1.0;
};
