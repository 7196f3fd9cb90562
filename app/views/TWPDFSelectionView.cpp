/*
 * Holds the geometry and painting of a thumbnail's selection backdrop, along with a free helper
 * that moves a rectangle inside bounds.
 */
#include "app/views/TWPDFSelectionView.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QRectF TWPDFSelectionView::selectionRect() const
{
    // Grows the image rectangle by 9 on every side: origin (20, 14) and size 100×160 give (11, 5)
    // with size 118×178.
    return QRectF(m_selectionOrigin.x() - 9.0, m_selectionOrigin.y() - 9.0,
                  m_selectionSize.width() + 18.0, m_selectionSize.height() + 18.0);
}

void TWPDFSelectionView::drawRect(QPainter& painter) const
{
    if (!m_selected)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(selectionRect(), kCornerRadius, kCornerRadius);
    painter.fillPath(path, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f));
    painter.restore();
}

QRectF constrainRectToBounds(const QRectF& rect, const QRectF& bounds)
{
    double x = rect.x();
    double y = rect.y();
    const double w = std::min(rect.width(), bounds.width());
    const double h = std::min(rect.height(), bounds.height());
    if (bounds.x() > x)
        x = bounds.x();
    else if (x + w > bounds.x() + bounds.width())
        x = bounds.x() + bounds.width() - w;
    if (bounds.y() > y)
        y = bounds.y();
    else if (y + h > bounds.y() + bounds.height())
        y = bounds.y() + bounds.height() - h;
    return QRectF(x, y, w, h);
}
