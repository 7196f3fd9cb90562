#pragma once

#include "app/models/PageReorder.h"

#include <QByteArray>
#include <Qt>

#include <any>
#include <functional>
#include <optional>

class QDropEvent;
class QMouseEvent;
class TWPDFCollectionView;

// Where a drop lands: on the item at the drop index, or in the gap before it.
enum class TWPDFDropOperation
{
    On = 0,
    Before = 1,
};

// What the drag delegate's own part of a page move did, on a worker thread.
struct TWPDFPageMoveOutcome
{
    bool refused = false; // nothing moves: thumbnails and shown document stay as they are
    std::any detail;      // the delegate's own account, handed back to it on the view's thread
};

// The drag delegate's own part of a page move, given the shown document in the new order
// (empty when the view shows none).
using TWPDFPageMoveWork = std::function<TWPDFPageMoveOutcome(const QByteArray& shownReordered)>;

// Answers the thumbnail view's drag questions. A message left unanswered (std::nullopt, the
// default) lets the view apply its own rule; the last one is only told.
class TWPDFCollectionViewDragDelegate
{
public:
    virtual ~TWPDFCollectionViewDragDelegate() = default;

    virtual std::optional<bool> collectionViewCanDragItemsAtIndexes(TWPDFCollectionView* view,
                                                                    const TWPDFIndexSet& indexes,
                                                                    const QMouseEvent* event)
    {
        Q_UNUSED(view)
        Q_UNUSED(indexes)
        Q_UNUSED(event)
        return std::nullopt;
    }

    // May change the proposed index and operation; answers the drag operation.
    virtual std::optional<Qt::DropAction> collectionViewValidateDrop(TWPDFCollectionView* view,
                                                                     const QDropEvent* info,
                                                                     quint64& proposedIndex,
                                                                     TWPDFDropOperation& operation)
    {
        Q_UNUSED(view)
        Q_UNUSED(info)
        Q_UNUSED(proposedIndex)
        Q_UNUSED(operation)
        return std::nullopt;
    }

    // Asked when a validated drop is about to be carried out; false leaves thumbnails, shown
    // document and working files as they are (the delegate tells the user why).
    virtual std::optional<bool> collectionViewShouldMovePagesAtIndexes(TWPDFCollectionView* view,
                                                                       const TWPDFIndexSet& indexes,
                                                                       quint64 toIndex)
    {
        Q_UNUSED(view)
        Q_UNUSED(indexes)
        Q_UNUSED(toIndex)
        return std::nullopt;
    }

    // The delegate's part of a move about to be carried out (its files, say). It runs on a
    // worker thread after the shown document's new bytes were made, so it must not touch
    // widgets; none leaves the move to the view alone.
    virtual TWPDFPageMoveWork collectionViewPageMoveWork(TWPDFCollectionView* view,
                                                         const TWPDFIndexSet& indexes,
                                                         quint64 toIndex)
    {
        Q_UNUSED(view)
        Q_UNUSED(indexes)
        Q_UNUSED(toIndex)
        return {};
    }

    // Told on the view's thread when a move's work is done, after the view carried it out:
    // `outcome` is what the delegate's work answered; `shownMoved` whether thumbnails and shown
    // document were reordered (not when the work refused, nor when the view shows another
    // document by now).
    virtual void draggingMovedPDFDocumentPagesAtIndexes(const TWPDFIndexSet& indexes,
                                                        quint64 toIndex,
                                                        const TWPDFPageMoveOutcome& outcome,
                                                        bool shownMoved)
    {
        Q_UNUSED(indexes)
        Q_UNUSED(toIndex)
        Q_UNUSED(outcome)
        Q_UNUSED(shownMoved)
    }
};
