#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

// The selection look behind a page thumbnail: a translucent gray rounded rectangle 9 points
// around the image as it lies in the item. Drawn by the thumbnail item, not a widget of its
// own.
class TWPDFSelectionView
{
public:
    [[nodiscard]] bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    [[nodiscard]] QPointF selectionOrigin() const { return m_selectionOrigin; }
    void setSelectionOrigin(const QPointF& origin) { m_selectionOrigin = origin; }
    [[nodiscard]] QSizeF selectionSize() const { return m_selectionSize; }
    void setSelectionSize(const QSizeF& size) { m_selectionSize = size; }

    // The rounded rectangle drawn while selected, in item coordinates.
    [[nodiscard]] QRectF selectionRect() const;
    static constexpr double kCornerRadius = 10.0;

    // Fills the rounded rectangle when selected; draws nothing otherwise.
    void drawRect(QPainter& painter) const;

private:
    bool m_selected = false;
    QPointF m_selectionOrigin;
    QSizeF m_selectionSize;
};

// `rect` moved into `bounds`, first shrunk to fit them.
[[nodiscard]] QRectF constrainRectToBounds(const QRectF& rect, const QRectF& bounds);
