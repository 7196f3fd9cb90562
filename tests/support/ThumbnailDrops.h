#pragma once

#include "app/views/TWPDFCollectionView.h"

#include <QMimeData>
#include <QSignalSpy>

// Tests that move thumbnails: a drag of `indexes` dropped at `toIndex`, each step asked of the
// view (and so of its drag delegate) as a real drag asks it, and the move's work waited for.
// False when any step refuses.
inline bool dropThumbnails(TWPDFCollectionView* view, const TWPDFIndexSet& indexes, quint64 toIndex)
{
    if (!view->collectionViewCanDragItemsAtIndexes(indexes, nullptr))
        return false;
    QMimeData data;
    view->collectionViewWriteItemsAtIndexes(indexes, &data);
    TWPDFDropOperation operation = TWPDFDropOperation::On;
    if (view->collectionViewValidateDrop(nullptr, toIndex, operation) == Qt::IgnoreAction)
        return false;
    QSignalSpy finished(view, &TWPDFCollectionView::pageMoveFinished);
    if (!view->collectionViewAcceptDrop(&data, toIndex, operation))
        return false;
    if (finished.isEmpty() && !finished.wait(60000))
        return false;
    return finished.first().first().toBool();
}
