// The page thumbnails' entry points, forwarded to the page list, and what its page moves and
// deletions change in the preview and the cover sheet.
#include "app/delegate/AppDelegate.h"

#include "app/roles/CoverSheet.h"
#include "app/roles/PageList.h"
#include "app/roles/Preview.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/TWPDFCollectionView.h"

#include <QAction>
#include <QMainWindow>

#include <utility>

void AppDelegate::connectThumbnailActions()
{
    // The thumbnails get the PDF view first. PageList receives its questions as lambdas, so it
    // asks the preview and the cover sheet at call time instead of keeping values from now.
    collectionView->setPdfView(pdfView);
    PageList::Questions questions;
    questions.shownPagesCurrent = [this] { return m_preview->shownPagesCurrent(); };
    questions.hasCoverPage = [this] { return m_coverSheet->hasCoverSheet(); };
    m_pageList = new PageList(collectionView, window, m_preview->workingDocument(),
                              std::move(questions), this);
    connect(m_pageList, &PageList::pagesMoved, this, [this](bool shownCurrent) {
        m_preview->workingDocumentChanged();
        // If the pages already shown still match, they are only marked current; otherwise the
        // original document is processed again.
        if (shownCurrent)
            m_preview->markShownPagesCurrent();
        else
            processSFFForData(m_preview->originalDocument());
    });
    connect(m_pageList, &PageList::firstPageDeleted, this,
            [this] { m_coverSheet->setHasCoverSheet(false); });
    connect(m_pageList, &PageList::pagesDeleted, this,
            [this](VLFaxFileManager::WriteFailure failure) {
                m_preview->workingDocumentChanged();
                // After a deletion the shown rendering is processed again, and the write failure
                // is then shown; showWriteFailure does nothing for None.
                processSFFForData(m_preview->shownRendering());
                showWriteFailure(failure);
            });
    connect(m_pageList, &PageList::writeFailed, this, &AppDelegate::showWriteFailure);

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
    return m_pageList->canDragPages(indexes);
}

Qt::DropAction AppDelegate::collectionViewValidateDrop(TWPDFCollectionView* view,
                                                       const QDropEvent* info,
                                                       quint64& proposedIndex,
                                                       TWPDFDropOperation& operation)
{
    Q_UNUSED(view)
    Q_UNUSED(info)
    Q_UNUSED(operation)
    return m_pageList->validateDrop(proposedIndex);
}

bool AppDelegate::collectionViewShouldMovePagesAtIndexes(TWPDFCollectionView* view,
                                                         const TWPDFIndexSet& indexes,
                                                         quint64 toIndex)
{
    Q_UNUSED(view)
    Q_UNUSED(indexes)
    Q_UNUSED(toIndex)
    return m_pageList->shouldMovePages();
}

void AppDelegate::draggingMovedPDFDocumentPagesAtIndexes(const TWPDFIndexSet& indexes,
                                                         quint64 toIndex,
                                                         const TWPDFPageMoveOutcome& outcome,
                                                         bool shownMoved)
{
    Q_UNUSED(indexes)
    Q_UNUSED(toIndex)
    m_pageList->takeUpPageMove(outcome, shownMoved);
}

bool AppDelegate::shownPagesMatchWorkingDocument() const
{
    return m_pageList->shownPagesMatchWorkingDocument();
}

quint64 AppDelegate::rightClickedItemIndex() const
{
    // Gives NoIndex when there is no thumbnail view.
    return collectionView ? collectionView->rightClickedItemIndex() : TWPDFCollectionView::NoIndex;
}

void AppDelegate::deletePage(QObject* sender)
{
    // The context menu's item removes the page clicked on; the menu, the toolbar and the key
    // remove what is selected.
    const PageList::Deletion which = sender && sender == contextDeletePageItem
                                         ? PageList::Deletion::ClickedPage
                                         : PageList::Deletion::SelectedPages;
    // The shown page count is passed along with the choice of pages to delete.
    m_pageList->deletePages(which, m_preview->shownPageCount());
}
