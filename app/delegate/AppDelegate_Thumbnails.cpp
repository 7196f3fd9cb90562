// Page thumbnails and page moves.
#include "app/delegate/AppDelegate.h"
#include "app/roles/CoverSheet.h"

#include "app/base/AppStrings.h"
#include "app/models/PageMoveJob.h"
#include "app/models/PageReorder.h"
#include "app/models/TWPDFThumbnailModel.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/TWPDFCollectionView.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"
#include "platform/SystemLog.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QMutex>
#include <QObject>
#include <QTimer>

namespace {

// Hands the view's drag messages to the application delegate.
class ThumbnailDragDelegate : public QObject, public TWPDFCollectionViewDragDelegate
{
public:
    explicit ThumbnailDragDelegate(AppDelegate* owner) : QObject(owner), m_owner(owner) {}

    std::optional<bool> collectionViewCanDragItemsAtIndexes(TWPDFCollectionView* view,
                                                            const TWPDFIndexSet& indexes,
                                                            const QMouseEvent* event) override
    {
        return m_owner->collectionViewCanDragItemsAtIndexes(view, indexes, event);
    }

    std::optional<Qt::DropAction> collectionViewValidateDrop(TWPDFCollectionView* view,
                                                             const QDropEvent* info,
                                                             quint64& proposedIndex,
                                                             TWPDFDropOperation& operation) override
    {
        return m_owner->collectionViewValidateDrop(view, info, proposedIndex, operation);
    }

    std::optional<bool> collectionViewShouldMovePagesAtIndexes(TWPDFCollectionView* view,
                                                               const TWPDFIndexSet& indexes,
                                                               quint64 toIndex) override
    {
        return m_owner->collectionViewShouldMovePagesAtIndexes(view, indexes, toIndex);
    }

    TWPDFPageMoveWork collectionViewPageMoveWork(TWPDFCollectionView* view,
                                                 const TWPDFIndexSet& indexes,
                                                 quint64 toIndex) override
    {
        return [indexes, toIndex,
                shownPages = qsizetype(view->items()->rowCount())](const QByteArray& shown) {
            PageMoveJob::WorkingFiles files =
                PageMoveJob::moveWorkingFiles(indexes, toIndex, shownPages, shown);
            TWPDFPageMoveOutcome outcome;
            outcome.refused = !files.refusal.isEmpty();
            outcome.detail = std::move(files);
            return outcome;
        };
    }

    void draggingMovedPDFDocumentPagesAtIndexes(const TWPDFIndexSet& indexes, quint64 toIndex,
                                                const TWPDFPageMoveOutcome& outcome,
                                                bool shownMoved) override
    {
        m_owner->draggingMovedPDFDocumentPagesAtIndexes(indexes, toIndex, outcome, shownMoved);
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
    // The thumbnails' context menu: delete the page clicked on. An item of its own, so the
    // menu bar's item and its key keep to the selection.
    contextDeletePageItem = new QAction(deletePageMenuItem->text(), collectionView);
    contextDeletePageItem->setObjectName(QStringLiteral("contextDeletePageItem"));
    connect(contextDeletePageItem, &QAction::triggered, this,
            [this] { deletePage(contextDeletePageItem); });
    collectionView->addAction(contextDeletePageItem);
}

bool AppDelegate::collectionViewCanDragItemsAtIndexes(TWPDFCollectionView* view,
                                                      const TWPDFIndexSet& indexes,
                                                      const QMouseEvent* event)
{
    Q_UNUSED(view)
    Q_UNUSED(event)
    // Pages whose rendering is still owed stand for no page of the working document.
    if (!shownPagesMatchWorkingDocument())
        return false;
    if (m_coverSheet->hasCoverSheet())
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
    if (!shownPagesMatchWorkingDocument())
        return Qt::IgnoreAction;
    if (m_coverSheet->hasCoverSheet() && proposedIndex == 0)
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

bool AppDelegate::collectionViewShouldMovePagesAtIndexes(TWPDFCollectionView* view,
                                                         const TWPDFIndexSet& indexes,
                                                         quint64 toIndex)
{
    Q_UNUSED(view)
    Q_UNUSED(indexes)
    Q_UNUSED(toIndex)
    return shownPagesMatchWorkingDocument();
}

void AppDelegate::showPageMoveRefused()
{
    if (m_pageMoveSheet)
        m_pageMoveSheet->close();
    auto* sheet = new QMessageBox(window);
    sheet->setObjectName(QStringLiteral("pageMoveRefusedSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setIcon(QMessageBox::Warning);
    sheet->setTextFormat(Qt::PlainText);
    sheet->setText(AppStrings::localized("page_move_failed_header"));
    sheet->setInformativeText(AppStrings::localized("page_move_failed_body"));
    sheet->setStandardButtons(QMessageBox::Ok);
    m_pageMoveSheet = sheet;
    // Shown once the drop has ended, not inside it.
    QTimer::singleShot(0, sheet, [sheet] { sheet->open(); });
}

void AppDelegate::draggingMovedPDFDocumentPagesAtIndexes(const TWPDFIndexSet& indexes,
                                                         quint64 toIndex,
                                                         const TWPDFPageMoveOutcome& outcome,
                                                         bool shownMoved)
{
    Q_UNUSED(indexes)
    Q_UNUSED(toIndex)
    const auto* files = std::any_cast<PageMoveJob::WorkingFiles>(&outcome.detail);
    if (!files)
        return;
    if (!files->refusal.isEmpty()) {
        systemLog(QStringLiteral("Page move: the working document was not reordered: %1")
                      .arg(files->refusal));
        showPageMoveRefused();
        return;
    }
    if (!files->written) {
        systemLog(QStringLiteral("Page move: could not write %1").arg(files->failedPath));
        // The shown pages moved and the working document did not: show what would be sent.
        workingDocumentChanged();
        processSFFForData(_originalPDFDocument);
        showWriteFailure(files->failure);
        return;
    }
    workingDocumentChanged();
    if (shownMoved)
        m_shownWorkingGeneration = m_workingGeneration;
    else
        processSFFForData(_originalPDFDocument); // other pages are shown by now: render anew
    if (files->previewFailure != VLFaxFileManager::WriteFailure::None) {
        systemLog(QStringLiteral("Page move: could not write %1").arg(files->failedPath));
        showWriteFailure(files->previewFailure);
    }
}
