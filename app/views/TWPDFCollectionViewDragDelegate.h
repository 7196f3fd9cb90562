#pragma once

#include "app/models/PageReorder.h"

#include <Qt>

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
        Q_UNUSED(view) Q_UNUSED(indexes) Q_UNUSED(event)
        return std::nullopt;
    }

    // May change the proposed index and operation; answers the drag operation.
    virtual std::optional<Qt::DropAction>
    collectionViewValidateDrop(TWPDFCollectionView* view, const QDropEvent* info,
                               quint64& proposedIndex, TWPDFDropOperation& operation)
    {
        Q_UNUSED(view) Q_UNUSED(info) Q_UNUSED(proposedIndex) Q_UNUSED(operation)
        return std::nullopt;
    }

    // Asked when a validated drop is about to be carried out; false leaves thumbnails, shown
    // document and working files as they are (the delegate tells the user why).
    virtual std::optional<bool> collectionViewShouldMovePagesAtIndexes(TWPDFCollectionView* view,
                                                                       const TWPDFIndexSet& indexes,
                                                                       quint64 toIndex)
    {
        Q_UNUSED(view) Q_UNUSED(indexes) Q_UNUSED(toIndex)
        return std::nullopt;
    }

    // Told after a drop has been carried out in the view and its shown document.
    virtual void draggingMovedPDFDocumentPagesAtIndexes(const TWPDFIndexSet& indexes,
                                                        quint64 toIndex)
    {
        Q_UNUSED(indexes) Q_UNUSED(toIndex)
    }
};
