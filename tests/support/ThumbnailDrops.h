#pragma once

#include "app/views/TWPDFCollectionView.h"

#include <QMimeData>

// Tests that move thumbnails: a drag of `indexes` dropped at `toIndex`, each step asked of the
// view (and so of its drag delegate) as a real drag asks it. False when any step refuses.
inline bool dropThumbnails(TWPDFCollectionView* view, const TWPDFIndexSet& indexes,
                           quint64 toIndex)
{
    if (!view->collectionViewCanDragItemsAtIndexes(indexes, nullptr))
        return false;
    QMimeData data;
    view->collectionViewWriteItemsAtIndexes(indexes, &data);
    TWPDFDropOperation operation = TWPDFDropOperation::On;
    if (view->collectionViewValidateDrop(nullptr, toIndex, operation) == Qt::IgnoreAction)
        return false;
    return view->collectionViewAcceptDrop(&data, toIndex, operation);
}
