// Page thumbnails and page moves.
#include "app/delegate/AppDelegate.h"

#include "app/models/PageReorder.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/TWPDFCollectionView.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"
#include "platform/SystemLog.h"

#include <QFile>
#include <QMutexLocker>
#include <QObject>

namespace {

// Hands the view's drag messages to the application delegate.
class ThumbnailDragDelegate : public QObject, public TWPDFCollectionViewDragDelegate
{
public:
    explicit ThumbnailDragDelegate(AppDelegate* owner)
        : QObject(owner)
        , m_owner(owner)
    {
    }

    std::optional<bool> collectionViewCanDragItemsAtIndexes(TWPDFCollectionView* view,
                                                            const TWPDFIndexSet& indexes,
                                                            const QMouseEvent* event) override
    {
        return m_owner->collectionViewCanDragItemsAtIndexes(view, indexes, event);
    }

    std::optional<Qt::DropAction>
    collectionViewValidateDrop(TWPDFCollectionView* view, const QDropEvent* info,
                               quint64& proposedIndex, TWPDFDropOperation& operation) override
    {
        return m_owner->collectionViewValidateDrop(view, info, proposedIndex, operation);
    }

    void draggingMovedPDFDocumentPagesAtIndexes(const TWPDFIndexSet& indexes,
                                                quint64 toIndex) override
    {
        m_owner->draggingMovedPDFDocumentPagesAtIndexes(indexes, toIndex);
    }

private:
    AppDelegate* m_owner;
};

} // namespace

void AppDelegate::connectThumbnailActions()
{
    collectionView->setPdfView(pdfView);
    auto* dragDelegate = new ThumbnailDragDelegate(this);
    m_thumbnailDragDelegate = dragDelegate;
    collectionView->setDragDelegate(dragDelegate);
    // The thumbnails' context menu: delete the page clicked on.
    collectionView->addAction(deletePageMenuItem);
}

bool AppDelegate::collectionViewCanDragItemsAtIndexes(TWPDFCollectionView* view,
                                                      const TWPDFIndexSet& indexes,
                                                      const QMouseEvent* event)
{
    Q_UNUSED(view)
    Q_UNUSED(event)
    if (_hasCoverSheet)
        return !indexes.isEmpty() && indexes.first() != 0;
    return true;
}

Qt::DropAction AppDelegate::collectionViewValidateDrop(TWPDFCollectionView* view,
                                                       const QDropEvent* info,
                                                       quint64& proposedIndex,
                                                       TWPDFDropOperation& operation)
{
    Q_UNUSED(view)
    Q_UNUSED(info)
    Q_UNUSED(operation)
    if (_hasCoverSheet && proposedIndex == 0)
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

void AppDelegate::draggingMovedPDFDocumentPagesAtIndexes(const TWPDFIndexSet& indexes,
                                                         quint64 toIndex)
{
    // Both files are made in memory first and then replaced one right after the other, each
    // in one step (a file beside it renamed onto it): a crash leaves a file whole, in the old
    // order or the new one.
    QString reason;
    const QString workingPath = VLFaxFileManager::filePathForOriginale();
    QByteArray working;
    QFile workingFile(workingPath);
    if (!workingFile.open(QIODevice::ReadOnly)) {
        reason = workingFile.errorString();
    } else {
        working = workingFile.readAll();
        workingFile.close();
        if (!collectionView->movePagesAtIndexes(indexes, toIndex, working, &reason))
            working.clear();
    }
    if (working.isEmpty())
        systemLog(QStringLiteral("Page move: the working document was not reordered: %1")
                      .arg(reason));

    const QByteArray shown = TWPDFCollectionView::documentData(pdfView->document());
    // A preview rendering writes the same file: never at the same time.
    QMutexLocker lock(&VLPDFGenerator::renderLock());
    VLFaxFileManager::WriteFailure failure = VLFaxFileManager::WriteFailure::None;
    if (!working.isEmpty()
        && !VLFaxFileManager::writeFileAtomically(workingPath, working, &failure))
        systemLog(QStringLiteral("Page move: could not write %1").arg(workingPath));
    const QString previewPath = VLFaxFileManager::filePathForProcessedFaxFile();
    VLFaxFileManager::WriteFailure previewFailure = VLFaxFileManager::WriteFailure::None;
    if (!shown.isEmpty() && !VLFaxFileManager::writeFileAtomically(previewPath, shown, &previewFailure))
        systemLog(QStringLiteral("Page move: could not write %1").arg(previewPath));
    lock.unlock();
    showWriteFailure(failure != VLFaxFileManager::WriteFailure::None ? failure : previewFailure);
}
