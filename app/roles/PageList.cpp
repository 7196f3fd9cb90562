/*
 * Connects the page thumbnail view to the working document. A drag delegate forwards the view's
 * drag questions to PageList, which allows drags, drops and moves only while the shown pages match
 * the working document, and keeps a cover page at position 0 in place. The move itself is work
 * built from PageMoveJob and run on the document's worker. Its outcome comes back through
 * takeUpPageMove(), which logs and signals a refusal, a failed write or success. deletePages()
 * filters the chosen positions and queues the deletion on WorkingDocument, answering through
 * signals.
 */
#include "app/roles/PageList.h"

#include "app/base/AppStrings.h"
#include "app/models/PageMoveJob.h"
#include "app/models/TWPDFThumbnailModel.h"
#include "app/models/WorkingDocument.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/views/TWPDFCollectionViewDragDelegate.h"
#include "core/render/VLPDFGenerator.h"
#include "platform/SystemLog.h"

#include <QMessageBox>
#include <QPdfView>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

// Hands the view's drag messages to the page list.
class ThumbnailDragDelegate : public QObject, public TWPDFCollectionViewDragDelegate
{
public:
    // The page list is both the owner and the QObject parent, so the delegate is destroyed with
    // it.
    explicit ThumbnailDragDelegate(PageList* owner) : QObject(owner), m_owner(owner) {}

    std::optional<bool> collectionViewCanDragItemsAtIndexes(TWPDFCollectionView* view,
                                                            const TWPDFIndexSet& indexes,
                                                            const QMouseEvent* event) override
    {
        Q_UNUSED(view)
        Q_UNUSED(event)
        return m_owner->canDragPages(indexes);
    }

    std::optional<Qt::DropAction> collectionViewValidateDrop(TWPDFCollectionView* view,
                                                             const QDropEvent* info,
                                                             quint64& proposedIndex,
                                                             TWPDFDropOperation& operation) override
    {
        Q_UNUSED(view)
        Q_UNUSED(info)
        Q_UNUSED(operation)
        return m_owner->validateDrop(proposedIndex);
    }

    std::optional<bool> collectionViewShouldMovePagesAtIndexes(TWPDFCollectionView* view,
                                                               const TWPDFIndexSet& indexes,
                                                               quint64 toIndex) override
    {
        Q_UNUSED(view)
        Q_UNUSED(indexes)
        Q_UNUSED(toIndex)
        return m_owner->shouldMovePages();
    }

    TWPDFPageMoveWork collectionViewPageMoveWork(TWPDFCollectionView* view,
                                                 const TWPDFIndexSet& indexes,
                                                 quint64 toIndex) override
    {
        // Everything the work needs is captured by value now, including the number of shown rows,
        // because the work runs later on the worker that the constructor gives the view.
        return [indexes, toIndex,
                shownPages = qsizetype(view->items()->rowCount())](const QByteArray& shown) {
            PageMoveJob::WorkingFiles files =
                PageMoveJob::moveWorkingFiles(indexes, toIndex, shownPages, shown);
            TWPDFPageMoveOutcome outcome;
            // A new order that could not be written is not shown as made.
            outcome.refused = !files.refusal.isEmpty() || !files.written;
            // The whole WorkingFiles result travels in the std::any so that takeUpPageMove() can
            // read the refusal, the failure and the paths.
            outcome.detail = std::move(files);
            return outcome;
        };
    }

    void draggingMovedPDFDocumentPagesAtIndexes(const TWPDFIndexSet& indexes, quint64 toIndex,
                                                const TWPDFPageMoveOutcome& outcome,
                                                bool shownMoved) override
    {
        Q_UNUSED(indexes)
        Q_UNUSED(toIndex)
        m_owner->takeUpPageMove(outcome, shownMoved);
    }

private:
    PageList* m_owner;
};

} // namespace

PageList::PageList(TWPDFCollectionView* view, QWidget* window, WorkingDocument* document,
                   Questions questions, QObject* parent)
    : QObject(parent), m_view(view), m_window(window), m_document(document),
      m_questions(std::move(questions))
{
    // Page moves go on the same worker as every other write to the working document, so a move and
    // a change never overlap.
    m_view->setPageMoveWorker(m_document->worker());
    auto* dragDelegate = new ThumbnailDragDelegate(this);
    m_dragDelegate = dragDelegate;
    m_view->setDragDelegate(dragDelegate);
}

bool PageList::shownPagesMatchWorkingDocument() const
{
    // Shown pages count as matching only when the questions say they are current, no move is under
    // way and no document work is still waiting for its answer.
    return m_questions.shownPagesCurrent() && !m_view->isMovingPages() && !m_document->isBusy();
}

void PageList::finishPageMove()
{
    if (!m_view->isMovingPages())
        return;
    // The move's work runs in turn with the working document's other work.
    m_document->settle();
    m_view->finishPageMove();
}

bool PageList::canDragPages(const TWPDFIndexSet& indexes) const
{
    // Pages whose rendering is still owed stand for no page of the working document.
    if (!shownPagesMatchWorkingDocument())
        return false;
    if (m_questions.hasCoverPage())
        return !indexes.isEmpty() && indexes.first() != 0;
    return true;
}

Qt::DropAction PageList::validateDrop(quint64 proposedIndex) const
{
    if (!shownPagesMatchWorkingDocument())
        return Qt::IgnoreAction;
    // Dropping at position 0 would put a page in front of the cover page.
    if (m_questions.hasCoverPage() && proposedIndex == 0)
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

bool PageList::shouldMovePages() const
{
    return shownPagesMatchWorkingDocument();
}

void PageList::showPageMoveRefused()
{
    // Only one refusal sheet is open at a time; an earlier one is closed first.
    if (m_pageMoveSheet)
        m_pageMoveSheet->close();
    auto* sheet = new QMessageBox(m_window);
    sheet->setObjectName(QStringLiteral("pageMoveRefusedSheet"));
    // The sheet deletes itself once closed.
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

void PageList::takeUpPageMove(const TWPDFPageMoveOutcome& outcome, bool shownMoved)
{
    // The pointer form of any_cast gives null when the detail holds some other type, and then
    // nothing is done.
    const auto* files = std::any_cast<PageMoveJob::WorkingFiles>(&outcome.detail);
    if (!files)
        return;
    // A refusal is checked before the write result, so a refused move never reaches the
    // written-or-failed branches.
    if (!files->refusal.isEmpty()) {
        systemLog(QStringLiteral("Page move: the working document was not reordered: %1")
                      .arg(files->refusal));
        showPageMoveRefused();
        return;
    }
    if (!files->written) {
        systemLog(QStringLiteral("Page move: could not write %1").arg(files->failedPath));
        // Nothing moved; what is shown is made again from the working document as it is.
        Q_EMIT pagesMoved(false);
        Q_EMIT writeFailed(files->failure);
        return;
    }
    // Other pages shown by now are rendered anew.
    Q_EMIT pagesMoved(shownMoved);
    // The page order was written, so the move stands; only the preview failed, and it is reported
    // without undoing anything.
    if (files->previewFailure != VLFaxFileManager::WriteFailure::None) {
        systemLog(QStringLiteral("Page move: could not write %1").arg(files->failedPath));
        Q_EMIT writeFailed(files->previewFailure);
    }
}

void PageList::deletePages(Deletion which, int shownPageCount)
{
    // With fewer than two pages nothing can go, since one page must stay.
    if (shownPageCount < 2)
        return;
    TWPDFIndexSet positions;
    if (which == Deletion::ClickedPage) {
        const quint64 index = m_view->rightClickedItemIndex();
        // A value below NoIndex is an actual clicked item; NoIndex means nothing was
        // right-clicked.
        if (index < TWPDFCollectionView::NoIndex)
            positions.append(index);
    } else {
        positions = m_view->selectedPositions();
    }
    const auto count = quint64(shownPageCount);
    // Positions past the shown count are dropped. For example, with 3 pages {1, 5} becomes {1},
    // while {0, 1, 2} keeps all 3, which is not fewer than 3, so the deletion is refused.
    positions.removeIf([count](quint64 position) { return position >= count; });
    // At least one page stays; and positions name the working document's pages only while
    // the shown pages stand for it.
    if (positions.isEmpty() || quint64(positions.size()) >= count ||
        !shownPagesMatchWorkingDocument())
        return;

    // The right-clicked index is cleared before the deletion is queued.
    m_view->setRightClickedItemIndex(TWPDFCollectionView::NoIndex);
    // Whether page 1 is among the deleted is taken now, before the change, because the answer
    // comes later.
    const bool firstPage = positions.contains(0);
    m_document->deletePages(positions, [this, firstPage](VLFaxFileManager::WriteFailure failure) {
        // Without its cover page the document's first page is an ordinary page again, which
        // the next cover sheet must not replace.
        if (firstPage && failure == VLFaxFileManager::WriteFailure::None)
            Q_EMIT firstPageDeleted();
        Q_EMIT pagesDeleted(failure);
    });
}
