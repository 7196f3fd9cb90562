// Page thumbnails and page moves.
#include "app/delegate/AppDelegate.h"
#include "app/roles/CoverSheet.h"

#include "app/base/AppStrings.h"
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

    std::optional<bool> collectionViewShouldMovePagesAtIndexes(TWPDFCollectionView* view,
                                                               const TWPDFIndexSet& indexes,
                                                               quint64 toIndex) override
    {
        return m_owner->collectionViewShouldMovePagesAtIndexes(view, indexes, toIndex);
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

namespace {

// "_orgfile.pdf" in the new order; empty with `reason` set when it cannot be made for a
// document of `shownPages` pages.
QByteArray reorderedWorkingDocument(const TWPDFIndexSet& indexes, quint64 toIndex,
                                    qsizetype shownPages, QString* reason)
{
    QFile file(VLFaxFileManager::filePathForOriginale());
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return {};
    }
    // The working document must have the shown pages, as the page library that rendered them
    // counts them; otherwise the same positions would move other pages.
    return PageReorder::reorderedPdfData(file.readAll(), indexes, toIndex, reason, shownPages);
}

} // namespace

bool AppDelegate::collectionViewShouldMovePagesAtIndexes(TWPDFCollectionView* view,
                                                         const TWPDFIndexSet& indexes,
                                                         quint64 toIndex)
{
    m_preparedMove.reset();
    if (!shownPagesMatchWorkingDocument())
        return false;
    QString reason;
    QByteArray working =
        reorderedWorkingDocument(indexes, toIndex, view->items()->rowCount(), &reason);
    if (working.isEmpty()) {
        systemLog(QStringLiteral("Page move: the working document was not reordered: %1")
                      .arg(reason));
        showPageMoveRefused();
        return false;
    }
    m_preparedMove = PreparedMove{indexes, toIndex, std::move(working)};
    return true;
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
                                                         quint64 toIndex)
{
    QByteArray working;
    if (m_preparedMove && m_preparedMove->indexes == indexes && m_preparedMove->toIndex == toIndex)
        working = std::move(m_preparedMove->working);
    m_preparedMove.reset();
    const bool inStep = shownPagesMatchWorkingDocument();
    if (working.isEmpty() && inStep) {
        QString reason;
        working = reorderedWorkingDocument(indexes, toIndex, collectionView->items()->rowCount(),
                                           &reason);
        if (working.isEmpty())
            systemLog(QStringLiteral("Page move: the working document was not reordered: %1")
                          .arg(reason));
    }

    // Each file is replaced in one step (a file beside it renamed onto it): a crash leaves it
    // whole, in the old order or the new one. A rendering reading the working document
    // meanwhile reads one or the other; its result is not shown but done again.
    const QString workingPath = VLFaxFileManager::filePathForOriginale();
    bool written = false;
    VLFaxFileManager::WriteFailure failure = VLFaxFileManager::WriteFailure::None;
    if (!working.isEmpty()) {
        written = VLFaxFileManager::writeFileAtomically(workingPath, working, &failure);
        if (!written)
            systemLog(QStringLiteral("Page move: could not write %1").arg(workingPath));
    }
    if (written) {
        ++m_workingGeneration;
        m_shownWorkingGeneration = m_workingGeneration;
    } else {
        // The shown pages moved and the working document did not: show what would be sent.
        workingDocumentChanged();
        processSFFForData(_originalPDFDocument);
        showWriteFailure(failure);
        return;
    }

    // The preview file is the shown pages' copy. While a rendering holds the file the window
    // does not wait for it: that rendering is done again and writes the file in the new order.
    const QByteArray shown = TWPDFCollectionView::documentData(pdfView->document());
    QMutex& renderLock = VLPDFGenerator::renderLock();
    if (shown.isEmpty() || !renderLock.tryLock())
        return;
    const QString previewPath = VLFaxFileManager::filePathForProcessedFaxFile();
    VLFaxFileManager::WriteFailure previewFailure = VLFaxFileManager::WriteFailure::None;
    if (!VLFaxFileManager::writeFileAtomically(previewPath, shown, &previewFailure))
        systemLog(QStringLiteral("Page move: could not write %1").arg(previewPath));
    renderLock.unlock();
    showWriteFailure(previewFailure);
}
