/*
 * Shows one thumbnail row per page of a QPdfView's document, kept in a TWPDFThumbnailModel and
 * rebuilt whenever the document or its status changes. The document's source bytes, page sizes and
 * "extends" mark ride on the QPdfDocument as dynamic properties set through the static setters, so
 * a loader can attach them before the view sees the document. Selection and the page navigator
 * drive each other, with m_followingPage breaking the loop. A drag archives the selected positions
 * into mime data; the drop snapshots the shown document into a PageMove and runs the byte reorder
 * and the delegate's work on a thread pool. completePageMove then applies the result on the GUI
 * thread only if the same bytes are still shown, reloading the document under m_reloadingAfterMove
 * so that reload does not rebuild the thumbnails.
 */
#include "app/views/TWPDFCollectionView.h"

#include "app/models/PageMoveJob.h"
#include "app/models/TWPDFThumbnailModel.h"
#include "app/views/TWPDFThumbnailItem.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFutureWatcher>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QtConcurrent>

#include <algorithm>

// The mime format the positions are archived under; the drag events refuse any data without it.
const QString TWPDFCollectionView::kDragDropType =
    QStringLiteral("org.ormelind.ThumbnailView.DragDropType");

namespace {

// Dynamic property names on a QPdfDocument, so any code holding the document can attach its bytes,
// page sizes and extends mark through the static setters.
constexpr const char* kDocumentDataProperty = "ormelindDocumentData";
constexpr const char* kExtendsShownProperty = "ormelindExtendsShownDocument";
constexpr const char* kPageSizesProperty = "ormelindPageSizes";
// Object name of the QBuffer children that loadDocumentData parents to a document; earlier ones
// are found by this name and deleted after the next load.
constexpr const char* kReorderBufferName = "ormelindReorderBuffer";

// What a move's worker made.
struct PageMoveResult
{
    bool worked = false; // false: the shown document's new bytes could not be made
    QByteArray shown;    // the shown document in the new order
    // Filled by the delegate's work; its refused flag vetoes the move in completePageMove.
    TWPDFPageMoveOutcome outcome;
};

} // namespace

// A snapshot taken at the drop, compared in completePageMove to decide whether the worker's result
// still applies to what is shown.
struct TWPDFCollectionView::PageMove
{
    // Parented to the view; completePageMove disconnects it and deletes it later.
    QFutureWatcher<PageMoveResult>* watcher = nullptr;
    TWPDFIndexSet indexes;
    quint64 toIndex = 0;
    // Rows at the drop; the result is applied only if the model still has this many.
    qsizetype count = 0;
    QPointer<QPdfDocument> document; // the shown document when the move began, if any
    // Kept apart from the QPointer, which turns null if the document is destroyed; that must not
    // read as "no document at the drop".
    bool hadDocument = false;
    QByteArray shown;       // its bytes then
    bool delegated = false; // the drag delegate has work of its own in it
};

TWPDFCollectionView::TWPDFCollectionView(QWidget* parent)
    : QListView(parent), m_items(new TWPDFThumbnailModel(this)),
      m_itemPrototype(new TWPDFThumbnailItem(this))
{
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(false); // drawn by the view itself, where the block will land
    // The item delegate doubles as the thumbnail painter.
    setItemDelegate(m_itemPrototype);
    setModel(m_items);
    // Rows map to page keys through the model, so a page keeps its size after a reorder; a key
    // outside m_pageSizes gives an empty QSizeF.
    m_itemPrototype->setPageSizeProvider([this](int row) {
        const int key = m_items->originalPageAt(row);
        return key >= 0 && key < m_pageSizes.size() ? m_pageSizes.at(key) : QSizeF();
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TWPDFCollectionView::selectionFollowed);
}

TWPDFCollectionView::~TWPDFCollectionView()
{
    // The work writes files: it ends before whoever made this view goes on.
    if (m_pageMove)
        waitForPageMoveWork();
}

// Needs m_pageMove set, as both callers check, since the watcher is dereferenced.
void TWPDFCollectionView::waitForPageMoveWork()
{
    // A wait for a job not yet begun would run it here, out of its turn on its worker: the
    // worker is let finish instead.
    if (m_pageMoveWorker)
        m_pageMoveWorker->waitForDone();
    // After the pool has drained, the future is finished, so this returns without running the job
    // here.
    m_pageMove->watcher->waitForFinished();
}

// --- the shown document -------------------------------------------------------------------

void TWPDFCollectionView::setPdfView(QPdfView* pdfView)
{
    // Same view: its connections already stand.
    if (m_pdfView == pdfView)
        return;
    if (m_pdfView) {
        disconnect(m_pdfView, nullptr, this, nullptr);
        disconnect(m_pdfView->pageNavigator(), nullptr, this, nullptr);
    }
    m_pdfView = pdfView;
    if (pdfView) {
        connect(pdfView, &QPdfView::documentChanged, this, &TWPDFCollectionView::documentChanged);
        connect(pdfView->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
                &TWPDFCollectionView::presentPageChanged);
    }
    // Shows the new view's current document at once; a null view clears the thumbnails.
    documentChanged(pdfView ? pdfView->document() : nullptr);
}

void TWPDFCollectionView::documentChanged(QPdfDocument* document)
{
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    // The reload flag belonged to the previous document.
    m_reloadingAfterMove = false;
    if (document) {
        connect(document, &QPdfDocument::statusChanged, this,
                &TWPDFCollectionView::documentStatusChanged);
        // A page count change outside a move's reload rebuilds, and only when the document is
        // Ready and the count differs from the rows shown.
        connect(document, &QPdfDocument::pageCountChanged, this, [this](int count) {
            if (m_document && m_document->status() == QPdfDocument::Status::Ready &&
                count != m_items->rowCount() && !m_reloadingAfterMove)
                rebuild();
        });
    }
    rebuild();
}

void TWPDFCollectionView::documentStatusChanged()
{
    if (!m_document)
        return;
    const QPdfDocument::Status status = m_document->status();
    // During a reload of the view's own reordered bytes, Ready and Error end the reload; anything
    // but Error returns without a rebuild, since the thumbnails are already in the new order.
    // Error falls through and clears them.
    if (m_reloadingAfterMove) {
        // The same pages in the order the view already shows.
        if (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error)
            m_reloadingAfterMove = false;
        if (status != QPdfDocument::Status::Error)
            return;
    }
    // The property is dropped only when it still shares its data with m_ownData (pointer
    // comparison), so bytes another loader has already set are kept.
    if (status == QPdfDocument::Status::Loading || status == QPdfDocument::Status::Unloading) {
        // Someone else loads other bytes: bytes this view left behind no longer apply.
        if (!m_ownData.isNull() &&
            m_document->property(kDocumentDataProperty).toByteArray().constData() ==
                m_ownData.constData())
            m_document->setProperty(kDocumentDataProperty, QVariant());
        m_ownData = QByteArray();
    }
    // Loading and Unloading wait for the next status change; the other states rebuild.
    if (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Null ||
        status == QPdfDocument::Status::Error)
        rebuild();
}

void TWPDFCollectionView::rebuild()
{
    QPdfDocument* document = m_document;
    // A clicked position belongs to the thumbnails it was clicked among; pages that stay
    // keep it.
    if (!document || !document->property(kExtendsShownProperty).toBool())
        m_rightClickedItemIndex = NoIndex;
    // No document, not Ready or no pages: clear sizes and rows, resetting the model only when it
    // holds something.
    if (!document || document->status() != QPdfDocument::Status::Ready ||
        document->pageCount() <= 0) {
        m_pageSizes.clear();
        if (m_items->rowCount() > 0 || !m_items->documentData().isNull())
            m_items->clear();
        return;
    }
    const QVariant sizes = document->property(kPageSizesProperty);
    // Sizes handed over by the loader are used only when their count matches the page count;
    // otherwise each page is asked now, before painting needs them.
    if (sizes.canConvert<QList<QSizeF>>() &&
        sizes.value<QList<QSizeF>>().size() == document->pageCount()) {
        m_pageSizes = sizes.value<QList<QSizeF>>();
    } else {
        m_pageSizes.clear();
        for (int page = 0; page < document->pageCount(); ++page)
            m_pageSizes.append(document->pagePointSize(page));
    }
    // Extending keeps the thumbnails already made; otherwise the model starts over.
    if (document->property(kExtendsShownProperty).toBool())
        m_items->extendDocument(documentData(document), document->pageCount());
    else
        m_items->setDocument(documentData(document), document->pageCount());
    // Reselects the navigator's current page; -1 when there is no view, which presentPageChanged
    // ignores.
    presentPageChanged(pageNavigatorPage());
}

void TWPDFCollectionView::setDocumentData(QPdfDocument* document, const QByteArray& data)
{
    // Each static setter does nothing for a null document.
    if (document)
        document->setProperty(kDocumentDataProperty, data);
}

void TWPDFCollectionView::setPageSizes(QPdfDocument* document, const QList<QSizeF>& sizes)
{
    if (document)
        document->setProperty(kPageSizesProperty, QVariant::fromValue(sizes));
}

void TWPDFCollectionView::setExtendsShownDocument(QPdfDocument* document)
{
    if (document)
        document->setProperty(kExtendsShownProperty, true);
}

QByteArray TWPDFCollectionView::documentData(const QPdfDocument* document)
{
    // Null QByteArray when there is no document or the property was never set; a reorder of such a
    // document makes no bytes.
    if (!document)
        return {};
    // Only the bytes the document was loaded from: a file on disk may already hold other pages.
    return document->property(kDocumentDataProperty).toByteArray();
}

int TWPDFCollectionView::pageNavigatorPage() const
{
    return m_pdfView ? m_pdfView->pageNavigator()->currentPage() : -1;
}

// --- selection and page view follow each other ---------------------------------------------

void TWPDFCollectionView::presentPageChanged(int page)
{
    // Ignored while the view reloads its own bytes, and for pages without a row.
    if (m_reloadingAfterMove || page < 0 || page >= m_items->rowCount())
        return;
    const QModelIndex index = m_items->index(page);
    // Raised around the selection change so selectionFollowed does not jump the navigator back.
    m_followingPage = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_followingPage = false;
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

TWPDFIndexSet TWPDFCollectionView::selectedPositions() const
{
    TWPDFIndexSet positions;
    const QModelIndexList rows = selectionModel()->selectedRows();
    positions.reserve(rows.size());
    for (const QModelIndex& index : rows)
        positions.append(quint64(index.row()));
    // normalized gives the positions in ascending order, as the header promises.
    return PageReorder::normalized(positions);
}

void TWPDFCollectionView::selectionFollowed()
{
    // Skipped while presentPageChanged drives the selection.
    if (m_followingPage || !m_pdfView || !m_pdfView->document())
        return;
    const TWPDFIndexSet selected = selectedPositions();
    if (selected.isEmpty())
        return;
    // With several rows selected, the navigator follows the first one and keeps its zoom.
    const int page = int(selected.first());
    QPdfPageNavigator* navigator = m_pdfView->pageNavigator();
    if (page < m_pdfView->document()->pageCount() && page != navigator->currentPage())
        navigator->jump(page, QPointF(), navigator->currentZoom());
}

// --- moves ---------------------------------------------------------------------------------

bool TWPDFCollectionView::moveItemsAtIndexes(const TWPDFIndexSet& indexes, quint64 toIndex)
{
    // Only the rows move; no document is touched.
    return m_items->moveItemsAtIndexes(indexes, toIndex);
}

QPdfDocument* TWPDFCollectionView::movePagesAtIndexes(const TWPDFIndexSet& indexes, quint64 toIndex,
                                                      QPdfDocument* document)
{
    if (!document)
        return document;
    const QByteArray reordered =
        PageReorder::reorderedPdfData(documentData(document), indexes, toIndex);
    // Unknown bytes or a failed reorder give empty data, and the document stays as it was.
    if (!reordered.isEmpty())
        loadDocumentData(document, reordered);
    return document;
}

bool TWPDFCollectionView::movePagesAtIndexes(const TWPDFIndexSet& indexes, quint64 toIndex,
                                             QByteArray& document, QString* error)
{
    // `document` is replaced only on success, so a failure leaves the caller's bytes intact.
    QByteArray reordered = PageReorder::reorderedPdfData(document, indexes, toIndex, error);
    if (reordered.isEmpty())
        return false;
    document = std::move(reordered);
    return true;
}

void TWPDFCollectionView::loadDocumentData(QPdfDocument* document, const QByteArray& data)
{
    // Buffers from earlier loads are collected now but deleted only after load() has switched the
    // document to the new buffer.
    const QList<QBuffer*> previous = document->findChildren<QBuffer*>(
        QLatin1String(kReorderBufferName), Qt::FindDirectChildrenOnly);
    auto* buffer = new QBuffer(document);
    buffer->setObjectName(QLatin1String(kReorderBufferName));
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    // Only the shown document raises the reload flag, so its coming status changes do not rebuild
    // the rows the caller has already moved.
    const bool shown = document == m_document;
    if (shown)
        m_reloadingAfterMove = true;
    document->load(buffer);
    // Set after load(), which announces the unloading of the old bytes.
    document->setProperty(kDocumentDataProperty, data);
    // Remembered so documentStatusChanged can tell its own bytes from another loader's.
    m_ownData = data;
    if (shown)
        m_items->setDocumentDataAfterMove(data);
    qDeleteAll(previous);
}

// --- drag source and drop target ----------------------------------------------------------

bool TWPDFCollectionView::collectionViewCanDragItemsAtIndexes(const TWPDFIndexSet& indexes,
                                                              const QMouseEvent* event)
{
    // One move at a time.
    if (m_pageMove)
        return false;
    // A delegate answer decides; nullopt falls back to the default, which needs at least two rows
    // and dragging enabled.
    if (m_dragDelegate) {
        if (const std::optional<bool> answer =
                m_dragDelegate->collectionViewCanDragItemsAtIndexes(this, indexes, event))
            return *answer;
    }
    return m_items->rowCount() >= 2 && m_draggingEnabled;
}

bool TWPDFCollectionView::collectionViewWriteItemsAtIndexes(const TWPDFIndexSet& indexes,
                                                            QMimeData* pasteboard)
{
    QByteArray archive;
    QDataStream stream(&archive, QIODevice::WriteOnly);
    // The version is pinned on both sides, in indexesFromPasteboard too, so reader and writer
    // agree.
    stream.setVersion(QDataStream::Qt_6_0);
    stream << indexes;
    pasteboard->setData(kDragDropType, archive);
    return true;
}

TWPDFIndexSet TWPDFCollectionView::indexesFromPasteboard(const QMimeData* pasteboard)
{
    if (!pasteboard || !pasteboard->hasFormat(kDragDropType))
        return {};
    QDataStream stream(pasteboard->data(kDragDropType));
    stream.setVersion(QDataStream::Qt_6_0);
    TWPDFIndexSet indexes;
    stream >> indexes;
    // A short or malformed archive gives an empty set, which isValid rejects later.
    if (stream.status() != QDataStream::Ok)
        return {};
    return PageReorder::normalized(indexes);
}

Qt::DropAction TWPDFCollectionView::collectionViewValidateDrop(const QDropEvent* info,
                                                               quint64& proposedIndex,
                                                               TWPDFDropOperation& operation)
{
    // The delegate may rewrite proposedIndex and operation through the references; nullopt keeps
    // the default move.
    if (m_dragDelegate) {
        if (const std::optional<Qt::DropAction> answer =
                m_dragDelegate->collectionViewValidateDrop(this, info, proposedIndex, operation))
            return *answer;
    }
    return Qt::MoveAction;
}

bool TWPDFCollectionView::collectionViewAcceptDrop(const QMimeData* pasteboard, quint64 index,
                                                   TWPDFDropOperation operation)
{
    Q_UNUSED(operation) // only the index counts
    const TWPDFIndexSet indexes = indexesFromPasteboard(pasteboard);
    // One move at a time: a drop's positions name the thumbnails as they are shown.
    if (m_pageMove || !PageReorder::isValid(indexes, m_items->rowCount()))
        return false;
    // Only an explicit false vetoes; nullopt lets the move go ahead.
    if (m_dragDelegate) {
        const std::optional<bool> answer =
            m_dragDelegate->collectionViewShouldMovePagesAtIndexes(this, indexes, index);
        if (answer && !*answer)
            return false;
    }
    // Snapshot of the rows and the shown document's bytes, compared again on completion.
    auto move = std::make_unique<PageMove>();
    move->indexes = indexes;
    move->toIndex = index;
    move->count = m_items->rowCount();
    move->document = m_pdfView ? m_pdfView->document() : nullptr;
    move->hadDocument = move->document != nullptr;
    move->shown = documentData(move->document);
    const TWPDFPageMoveWork work =
        m_dragDelegate ? m_dragDelegate->collectionViewPageMoveWork(this, indexes, index)
                       : TWPDFPageMoveWork();
    move->watcher = new QFutureWatcher<PageMoveResult>(this);
    connect(move->watcher, &QFutureWatcherBase::finished, this,
            &TWPDFCollectionView::completePageMove);
    // The job uses only values captured here, never members of the view, since it runs on another
    // thread.
    auto job = [shown = move->shown, hadDocument = move->hadDocument, count = move->count, indexes,
                index, work] {
        PageMoveJob::callWorkHook();
        PageMoveResult result;
        // The shown document's new bytes come first: when they cannot be made nothing
        // moves, so thumbnails and pages never disagree.
        if (hadDocument) {
            result.shown = PageReorder::reorderedPdfData(shown, indexes, index, nullptr, count);
            if (result.shown.isEmpty())
                return result;
        }
        // The work gets the reordered shown bytes, empty when no document was shown.
        if (work)
            result.outcome = work(result.shown);
        result.worked = true;
        return result;
    };
    const QFuture<PageMoveResult> future =
        m_pageMoveWorker ? QtConcurrent::run(m_pageMoveWorker.data(), job) : QtConcurrent::run(job);
    move->delegated = bool(work);
    // Stored before setFuture, so a finished signal always finds m_pageMove set.
    m_pageMove = std::move(move);
    m_pageMove->watcher->setFuture(future);
    return true;
}

void TWPDFCollectionView::finishPageMove()
{
    if (!m_pageMove)
        return;
    // Blocks until the job is done, then applies the result at once; the later finished signal is
    // disconnected in completePageMove.
    waitForPageMoveWork();
    completePageMove();
}

void TWPDFCollectionView::completePageMove()
{
    if (!m_pageMove)
        return;
    // Taking ownership first makes isMovingPages false and turns a second call into a no-op.
    const std::unique_ptr<PageMove> move = std::move(m_pageMove);
    disconnect(move->watcher, nullptr, this, nullptr);
    // Deleted later, so its result can still be read below.
    move->watcher->deleteLater();
    const PageMoveResult result = move->watcher->result();
    if (!result.worked) {
        // The shown bytes could not be made: nothing moves, and the delegate is not told.
        Q_EMIT pageMoveFinished(false);
        return;
    }
    const TWPDFIndexSet& indexes = move->indexes;
    const quint64 index = move->toIndex;
    QPdfDocument* document = m_pdfView ? m_pdfView->document() : nullptr;
    // The pages shown when the move began, still shown: another rendering shown meanwhile is
    // not reordered (its own rendering follows the working document).
    const bool sameShown = move->hadDocument
                               ? document && document == move->document &&
                                     documentData(document).constData() == move->shown.constData()
                               : document == nullptr;
    const bool carriedOut =
        !result.outcome.refused && sameShown && m_items->rowCount() == move->count;
    if (carriedOut) {
        // Rows move before the reload, and the reload flag set in loadDocumentData keeps its
        // status changes from rebuilding them.
        moveItemsAtIndexes(indexes, index);
        // The clicked position named a thumbnail that may now stand elsewhere.
        m_rightClickedItemIndex = NoIndex;
        if (document)
            loadDocumentData(document, result.shown);
        // The moved pages stay selected where they are now, and the page view shows the first.
        const qsizetype start = PageReorder::insertionPosition(m_items->rowCount(), indexes, index);
        // The moved block is contiguous: rows start to start + n - 1.
        QItemSelection moved(m_items->index(int(start)),
                             m_items->index(int(start + indexes.size() - 1)));
        // The selection is set under the guard, and the navigator is then jumped explicitly to the
        // first moved page.
        m_followingPage = true;
        selectionModel()->select(moved, QItemSelectionModel::ClearAndSelect);
        selectionModel()->setCurrentIndex(m_items->index(int(start)),
                                          QItemSelectionModel::NoUpdate);
        m_followingPage = false;
        if (m_pdfView && document)
            m_pdfView->pageNavigator()->jump(int(start), QPointF(),
                                             m_pdfView->pageNavigator()->currentZoom());
    }
    // The delegate is told even when the move was not carried out, with carriedOut saying which.
    if (m_dragDelegate)
        m_dragDelegate->draggingMovedPDFDocumentPagesAtIndexes(indexes, index, result.outcome,
                                                               carriedOut);
    // Made, also when another rendering is shown by now: the delegate's files are in the new
    // order, and so will be the rendering that follows them.
    Q_EMIT pageMoveFinished(!result.outcome.refused && (carriedOut || move->delegated));
}

// Rows are scanned top to bottom, matching the top-to-bottom flow set in the constructor. With
// rows at y 0–99, 100–199 and 200–299, y = 150 gives {1, On}, a point in a gap above row 2 gives
// {2, Before}, and y = 350 gives {3, Before}.
std::pair<quint64, TWPDFDropOperation>
TWPDFCollectionView::proposedDropIndexAt(const QPoint& viewportPoint) const
{
    const int count = m_items->rowCount();
    for (int row = 0; row < count; ++row) {
        const QRect rect = visualRect(m_items->index(row));
        if (rect.contains(viewportPoint))
            return {quint64(row), TWPDFDropOperation::On};
        if (viewportPoint.y() < rect.top())
            return {quint64(row), TWPDFDropOperation::Before};
    }
    return {quint64(count), TWPDFDropOperation::Before};
}

void TWPDFCollectionView::startDrag(Qt::DropActions supportedActions)
{
    // Always a move, whatever the base class offers.
    Q_UNUSED(supportedActions)
    const TWPDFIndexSet indexes = selectedPositions();
    if (indexes.isEmpty() || !collectionViewCanDragItemsAtIndexes(indexes, nullptr))
        return;
    auto* data = new QMimeData;
    collectionViewWriteItemsAtIndexes(indexes, data);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The first selected page's cached image, fitted into 80×80 and held at its centre; without
    // one the drag shows no pixmap.
    const QImage image = m_items->cachedImageAt(int(indexes.first()));
    if (!image.isNull()) {
        QPixmap pixmap =
            QPixmap::fromImage(image.scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        drag->setPixmap(pixmap);
        drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    }
    // The drop itself is handled by dropEvent on this view, which starts the move.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void TWPDFCollectionView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only thumbnails of this view: files and other data are not taken here.
    if (event->source() != this || !event->mimeData()->hasFormat(kDragDropType)) {
        event->ignore();
        return;
    }
    // Drag state lets the base class auto-scroll while dragging.
    setState(QAbstractItemView::DraggingState);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TWPDFCollectionView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != this || !event->mimeData()->hasFormat(kDragDropType)) {
        event->ignore();
        return;
    }
    // Validation may change the index and operation before the indicator uses them.
    auto [index, operation] = proposedDropIndexAt(event->position().toPoint());
    const bool accepted = collectionViewValidateDrop(event, index, operation) != Qt::IgnoreAction;
    if (accepted) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    updateDropIndicator(event, accepted);
    // Auto-scroll starts when the pointer is within autoScrollMargin of the top or bottom edge.
    const QRect inner = viewport()->rect().adjusted(0, autoScrollMargin(), 0, -autoScrollMargin());
    if (hasAutoScroll() && !inner.contains(event->position().toPoint()))
        startAutoScroll();
}

void TWPDFCollectionView::dragLeaveEvent(QDragLeaveEvent* event)
{
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    m_dropIndicator.reset();
    viewport()->update();
    event->accept();
}

void TWPDFCollectionView::dropEvent(QDropEvent* event)
{
    // Drag state and indicator are cleared first, whether or not the drop is taken.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    m_dropIndicator.reset();
    viewport()->update();
    if (event->source() != this || !event->mimeData()->hasFormat(kDragDropType)) {
        event->ignore();
        return;
    }
    auto [index, operation] = proposedDropIndexAt(event->position().toPoint());
    if (collectionViewValidateDrop(event, index, operation) == Qt::IgnoreAction ||
        !collectionViewAcceptDrop(event->mimeData(), index, operation)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// With five rows: dragging {1} to index 3 gives before = false, a line at the bottom of row 3;
// dragging {4} to index 1 gives a line at the top of row 1; dragging {0} to index 5 clamps to row
// 4 and draws at its bottom.
void TWPDFCollectionView::updateDropIndicator(const QDropEvent* event, bool accepted)
{
    std::optional<QLineF> line;
    const int count = m_items->rowCount();
    const TWPDFIndexSet indexes = indexesFromPasteboard(event->mimeData());
    if (accepted && count > 0 && PageReorder::isValid(indexes, count)) {
        const quint64 index = proposedDropIndexAt(event->position().toPoint()).first;
        // The block takes the target's place: before it when coming from below, after it when
        // coming from above.
        const bool before = indexes.first() >= index;
        const int row = int(std::min<quint64>(index, quint64(count - 1)));
        const QRect rect = visualRect(m_items->index(row));
        const double y = before && index < quint64(count) ? rect.top() + 1 : rect.bottom();
        // Inset 8 pixels from the row's sides.
        line = QLineF(rect.left() + 8, y, rect.right() - 8, y);
    }
    // The viewport is repainted only when the line changes.
    if (line != m_dropIndicator) {
        m_dropIndicator = line;
        viewport()->update();
    }
}

void TWPDFCollectionView::paintEvent(QPaintEvent* event)
{
    // Images for the screen the view is on now: sharp at any scale.
    m_items->setDevicePixelRatio(viewport()->devicePixelRatioF());
    // The indicator is drawn over the items.
    QListView::paintEvent(event);
    if (!m_dropIndicator)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(*m_dropIndicator);
}

void TWPDFCollectionView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Thumbnails span the column: lay out at once for the new width (also when the scroll bar
    // comes or goes), not after the base class's delay.
    if (event->oldSize().width() != event->size().width())
        doItemsLayout();
}

// --- context click -----------------------------------------------------------------------

QMenu* TWPDFCollectionView::menuForEvent(const QPoint& viewportPoint)
{
    // Reset before hit-testing, so a click beside every thumbnail clears the old position.
    m_rightClickedItemIndex = NoIndex;
    const int count = m_items->rowCount();
    for (int row = 0; row < count; ++row) {
        if (visualRect(m_items->index(row)).contains(viewportPoint)) {
            m_rightClickedItemIndex = quint64(row);
            break;
        }
    }
    // No menu without a hit or without actions on the view.
    if (m_rightClickedItemIndex == NoIndex || actions().isEmpty())
        return nullptr;
    // Created once and refilled each time, so it lists the view's actions as they are now.
    if (!m_menu)
        m_menu = new QMenu(this);
    m_menu->clear();
    m_menu->addActions(actions());
    return m_menu;
}

void TWPDFCollectionView::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint point = event->pos(); // viewport coordinates, as for mouse events
    // From the keyboard, the menu opens at the current thumbnail's centre.
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
        point = visualRect(currentIndex()).center();
    if (QMenu* menu = menuForEvent(point))
        menu->popup(viewport()->mapToGlobal(point));
    event->accept();
}

void TWPDFCollectionView::mousePressEvent(QMouseEvent* event)
{
    // A context click changes neither the selection nor the shown page.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}
