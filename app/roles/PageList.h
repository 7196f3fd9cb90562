#pragma once

#include "app/models/PageReorder.h"
#include "core/files/VLFaxFileManager.h"

#include <QObject>
#include <QPointer>
#include <Qt>

#include <functional>

class QMessageBox;
class WorkingDocument;
class QWidget;
class TWPDFCollectionView;
class TWPDFCollectionViewDragDelegate;
struct TWPDFPageMoveOutcome;

// The page thumbnails' hold on the working document: which pages may be dragged and where to,
// the moves' work on the working files (PageMoveJob, on the working document's worker), and the
// deletion of pages (by the working document, which writes them).
// Pages are moved and deleted only while the shown pages stand for the working document as it
// is now. What it changed it says in its signals; what it must know of the preview and the
// cover sheet it asks through the questions it was given.
class PageList : public QObject
{
    Q_OBJECT

public:
    // What the page list asks, at the moment it needs to know.
    struct Questions
    {
        // Whether the shown pages are those of the working document as it is now: the whole
        // rendering of its last change is shown.
        std::function<bool()> shownPagesCurrent;
        // Whether page 1 of the working document is the cover page, which stays first.
        std::function<bool()> hasCoverPage;
    };

    // Which pages a deletion takes.
    enum class Deletion
    {
        ClickedPage,   // the page under the last context click
        SelectedPages, // the selected pages
    };

    // Becomes `view`'s drag delegate; `window` is the window its sheets go with. Moves and
    // deletions change `document`.
    PageList(TWPDFCollectionView* view, QWidget* window, WorkingDocument* document,
             Questions questions, QObject* parent = nullptr);

    // Whether the shown pages stand for the working document as it is now and no page move is
    // under way (no rendering of a changed working document is owed).
    [[nodiscard]] bool shownPagesMatchWorkingDocument() const;
    // Waits for a page move under way and takes it up.
    void finishPageMove();

    // The drag questions: the cover page stays first while the working document starts with
    // it, and nothing is dragged or dropped while the shown pages do not stand for it.
    [[nodiscard]] bool canDragPages(const TWPDFIndexSet& indexes) const;
    [[nodiscard]] Qt::DropAction validateDrop(quint64 proposedIndex) const;
    [[nodiscard]] bool shouldMovePages() const;
    // Takes up a move's work on the main thread: a working document that could not be
    // reordered refuses the move with a message (nothing moved); one that could not be written
    // refuses it too (nothing moved), tells writeFailed() and has the pages shown anew;
    // otherwise pagesMoved() follows.
    void takeUpPageMove(const TWPDFPageMoveOutcome& outcome, bool shownMoved);

    // Deletes pages from the working document, of which `shownPageCount` pages are shown, in
    // one pass on the working document's worker; pagesDeleted() follows once it is written. At
    // least one page stays; nothing is deleted while the shown pages do not stand for the
    // working document.
    void deletePages(Deletion which, int shownPageCount);

Q_SIGNALS:
    // A page move's work was taken up and the working document's pages changed (or, when its
    // files could not be written, the shown pages no longer stand for it). `shownCurrent`: the
    // shown pages moved with it and stand for it now; otherwise they are to be rendered anew.
    void pagesMoved(bool shownCurrent);
    // Page 1 was deleted: the new first page is an ordinary page.
    void firstPageDeleted();
    // Pages were deleted from the working document (with `failure` when a write failed); the
    // shown pages are to be rendered anew.
    void pagesDeleted(VLFaxFileManager::WriteFailure failure);
    // A working file could not be written.
    void writeFailed(VLFaxFileManager::WriteFailure failure);

private:
    void showPageMoveRefused();

    TWPDFCollectionView* m_view = nullptr;
    QWidget* m_window = nullptr;
    WorkingDocument* m_document = nullptr;
    Questions m_questions;
    TWPDFCollectionViewDragDelegate* m_dragDelegate = nullptr; // a child object
    QPointer<QMessageBox> m_pageMoveSheet;
};
