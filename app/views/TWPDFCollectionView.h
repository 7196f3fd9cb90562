#pragma once

#include "app/models/PageReorder.h"
#include "app/views/TWPDFCollectionViewDragDelegate.h"

#include <QByteArray>
#include <QLineF>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QSizeF>
#include <QThreadPool>

#include <limits>
#include <memory>
#include <optional>
#include <utility>

class QMenu;
class QMimeData;
class QPdfDocument;
class QPdfView;
class TWPDFThumbnailItem;
class TWPDFThumbnailModel;

// The page thumbnails beside the main page view: one per page of the page view's document, in
// page order, labelled with the page number. Selecting a thumbnail shows its page; paging in
// the page view selects its thumbnail. Thumbnails are dragged to reorder the pages: the drop
// reorders the thumbnails and the shown document alike and then tells the drag delegate, which
// writes the working files. The new bytes are made and the files written on a worker thread;
// the view takes the result up when it is done, and takes no other drop meanwhile.
//
// The shown document's bytes are needed for the images and for a reorder. Whoever loads the
// page view's document hands them over first with setDocumentData(); a document without them
// shows thumbnails without images and cannot be reordered.
class TWPDFCollectionView : public QListView
{
    Q_OBJECT

public:
    // The index of no thumbnail.
    static constexpr quint64 NoIndex = quint64(std::numeric_limits<qint64>::max());
    // The only drag type written and accepted.
    static const QString kDragDropType;

    explicit TWPDFCollectionView(QWidget* parent = nullptr);
    ~TWPDFCollectionView() override;

    // Position of the thumbnail under the last context click, or NoIndex.
    [[nodiscard]] quint64 rightClickedItemIndex() const { return m_rightClickedItemIndex; }
    void setRightClickedItemIndex(quint64 index) { m_rightClickedItemIndex = index; }

    // The page view whose document the thumbnails follow; set once.
    void setPdfView(QPdfView* pdfView);
    [[nodiscard]] QPdfView* pdfView() const { return m_pdfView; }

    // The records ("label", "page") in page order.
    [[nodiscard]] TWPDFThumbnailModel* items() const { return m_items; }

    void setDragDelegate(TWPDFCollectionViewDragDelegate* delegate) { m_dragDelegate = delegate; }
    [[nodiscard]] TWPDFCollectionViewDragDelegate* dragDelegate() const { return m_dragDelegate; }
    [[nodiscard]] bool draggingEnabled() const { return m_draggingEnabled; }
    void setDraggingEnabled(bool enabled) { m_draggingEnabled = enabled; }

    // The PDF bytes a document was loaded from (see the class comment).
    static void setDocumentData(QPdfDocument* document, const QByteArray& data);
    [[nodiscard]] static QByteArray documentData(const QPdfDocument* document);
    // The sizes of `document`'s pages in points, for a loader that knows them before the page
    // view draws from it; without them, they are read from the document when it is set.
    static void setPageSizes(QPdfDocument* document, const QList<QSizeF>& sizes);
    // Marks `document` as holding the pages of the document shown before it, in the same order,
    // and maybe more after them: the thumbnails already made stay.
    static void setExtendsShownDocument(QPdfDocument* document);

    // Reorders the records and renumbers the labels (the shared rule of PageReorder).
    bool moveItemsAtIndexes(const TWPDFIndexSet& indexes, quint64 toIndex);
    // Reorders the pages of `document` the same way (it is loaded again from the reordered
    // bytes, no page is rendered) and answers it. Unchanged when its bytes are unknown.
    QPdfDocument* movePagesAtIndexes(const TWPDFIndexSet& indexes, quint64 toIndex,
                                     QPdfDocument* document);
    // The same for a document held as PDF bytes; false (bytes unchanged) when they cannot be
    // read or the positions do not fit its pages, with `error` set.
    bool movePagesAtIndexes(const TWPDFIndexSet& indexes, quint64 toIndex, QByteArray& document,
                            QString* error = nullptr);

    // Drag source and drop target, in the order a drag asks them.
    bool collectionViewCanDragItemsAtIndexes(const TWPDFIndexSet& indexes,
                                             const QMouseEvent* event);
    bool collectionViewWriteItemsAtIndexes(const TWPDFIndexSet& indexes, QMimeData* pasteboard);
    Qt::DropAction collectionViewValidateDrop(const QDropEvent* info, quint64& proposedIndex,
                                              TWPDFDropOperation& operation);
    // True when the move was started; pageMoveFinished() tells whether it was carried out.
    bool collectionViewAcceptDrop(const QMimeData* pasteboard, quint64 index,
                                  TWPDFDropOperation operation);
    // The worker a move's work runs on, in turn with the other work there; none: any thread.
    void setPageMoveWorker(QThreadPool* worker) { m_pageMoveWorker = worker; }
    // Whether a move's work is under way.
    [[nodiscard]] bool isMovingPages() const { return m_pageMove != nullptr; }
    // Waits for the move under way, if any, and takes up its result now: for whoever is about
    // to change the files it writes.
    void finishPageMove();
    // The positions stored by a drag of this view; empty for any other data.
    [[nodiscard]] static TWPDFIndexSet indexesFromPasteboard(const QMimeData* pasteboard);

    // The drop index and operation for a point of the viewport.
    [[nodiscard]] std::pair<quint64, TWPDFDropOperation>
    proposedDropIndexAt(const QPoint& viewportPoint) const;

    // Context click at a point of the viewport: records the thumbnail hit (or NoIndex) and
    // answers the view's context menu only when one was hit.
    QMenu* menuForEvent(const QPoint& viewportPoint);

    // The positions of the selected thumbnails, ascending.
    [[nodiscard]] TWPDFIndexSet selectedPositions() const;

    // The page view shows `page`: its thumbnail becomes the only selected one, in sight.
    void presentPageChanged(int page);

Q_SIGNALS:
    // A move started by a drop is done: `moved` unless it was refused (or, without a drag
    // delegate, the shown document changed meanwhile).
    void pageMoveFinished(bool moved);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void documentChanged(QPdfDocument* document);
    void documentStatusChanged();
    void rebuild();
    void selectionFollowed();
    void loadDocumentData(QPdfDocument* document, const QByteArray& data);
    void updateDropIndicator(const QDropEvent* event, bool accepted);
    void completePageMove();
    void waitForPageMoveWork();
    [[nodiscard]] int pageNavigatorPage() const;

    TWPDFThumbnailModel* m_items = nullptr;
    TWPDFThumbnailItem* m_itemPrototype = nullptr;
    QPointer<QPdfView> m_pdfView;
    QPointer<QPdfDocument> m_document;
    TWPDFCollectionViewDragDelegate* m_dragDelegate = nullptr;
    QMenu* m_menu = nullptr;
    bool m_draggingEnabled = true;
    quint64 m_rightClickedItemIndex = NoIndex;
    bool m_reloadingAfterMove = false;
    bool m_followingPage = false;
    QByteArray m_ownData; // the bytes this view last loaded into a document after a move
    // Page sizes by a record's key, known when the document was set: asking the document
    // while painting would wait for the page view, which draws from it on its own thread.
    QList<QSizeF> m_pageSizes;
    std::optional<QLineF> m_dropIndicator;
    struct PageMove;
    std::unique_ptr<PageMove> m_pageMove; // the move under way
    QPointer<QThreadPool> m_pageMoveWorker;
};
