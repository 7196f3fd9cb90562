/*
 * Shows the pages stacked at page width and turns a drop into fileDropped() carrying the first
 * URL's local path. Drags are accepted whenever they offer URLs and allow copying; only the drop
 * itself checks for a local file. A word-wrapped notice label covers the top of the viewport and
 * is placed again on each setNotice() and resize.
 */
#include "app/views/DragDropPDFView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

DragDropPDFView::DragDropPDFView(QWidget* parent) : QPdfView(parent)
{
    setPageMode(PageMode::MultiPage);
    setZoomMode(ZoomMode::FitToWidth);
    setPageSpacing(12);
    setDocumentMargins(QMargins(12, 12, 12, 12));
    setAcceptDrops(true);
    // Drag and drop events reach a scroll area through its viewport, so the viewport must accept
    // drops as well as the view.
    viewport()->setAcceptDrops(true);

    // The label is a child of the view, not of the viewport, so it stays put while the pages
    // scroll; it stays hidden until a notice is set.
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("pdfViewNotice"));
    m_notice->setWordWrap(true);
    m_notice->setMargin(6);
    m_notice->setAutoFillBackground(true);
    m_notice->setBackgroundRole(QPalette::ToolTipBase);
    m_notice->setForegroundRole(QPalette::ToolTipText);
    m_notice->setFrameShape(QFrame::StyledPanel);
    m_notice->hide();
}

DragDropPDFView::~DragDropPDFView() = default;

void DragDropPDFView::setNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->setAccessibleName(text);
    m_notice->setVisible(!text.isEmpty());
    placeNotice();
}

QString DragDropPDFView::notice() const
{
    return m_notice->isVisible() || !m_notice->text().isEmpty() ? m_notice->text() : QString();
}

void DragDropPDFView::placeNotice()
{
    const QRect area = viewport()->geometry();
    // A word-wrapped label reports its height for a given width; where that gives no positive
    // height, the size hint's height is used.
    const int height = m_notice->heightForWidth(area.width());
    m_notice->setGeometry(area.x(), area.y(), area.width(),
                          height > 0 ? height : m_notice->sizeHint().height());
    m_notice->raise();
}

void DragDropPDFView::resizeEvent(QResizeEvent* event)
{
    QPdfView::resizeEvent(event);
    placeNotice();
}

QString DragDropPDFView::droppedFilePath(const QMimeData* mimeData)
{
    if (!mimeData || !mimeData->hasUrls())
        return QString();
    const QList<QUrl> urls = mimeData->urls();
    // Only a file on this machine: the path of any other address names nothing here.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return QString();
    return urls.first().toLocalFile();
}

void DragDropPDFView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DragDropPDFView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DragDropPDFView::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void DragDropPDFView::dropEvent(QDropEvent* event)
{
    // The drop is accepted as a copy even when it offers no local file; fileDropped is sent only
    // when there is a path.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const QString path = droppedFilePath(event->mimeData());
    if (!path.isEmpty())
        Q_EMIT fileDropped(path);
}
