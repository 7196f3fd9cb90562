/*
 * Paints a widget filled with a settable colour; each setter stores its value and schedules a
 * repaint, and paintEvent hands its painter and dirty area to drawRect. With a shadow the fill is
 * inset by 10 on every side over stacked translucent rounded rectangles shifted 3 down; without
 * one, only the dirty area is filled.
 */
#include "app/views/TWColoredBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

TWColoredBackgroundView::TWColoredBackgroundView(QWidget* parent)
    : QWidget(parent)
      // Red, 10 down, blur 10.
      ,
      m_viewShadow{QColor(Qt::red), QPointF(0, 10), 10}
{}

void TWColoredBackgroundView::setBgColor(const QColor& color)
{
    m_bgColor = color;
    update();
}

void TWColoredBackgroundView::setHasShadow(bool hasShadow)
{
    m_hasShadow = hasShadow;
    update();
}

void TWColoredBackgroundView::drawRect(QPainter& painter, const QRect& dirty) const
{
    painter.save();
    if (m_hasShadow) {
        const QRectF filled = QRectF(rect()).adjusted(10, 10, -10, -10);
        // A black shadow 3 down with a blur radius of 5: rings of falling opacity around the
        // filled rectangle.
        constexpr int blur = 5;
        painter.setPen(Qt::NoPen);
        for (int ring = blur; ring >= 1; --ring) {
            // Ring 5, the outermost, gets 0.35 * (1 - 5/6) ≈ 0.058, scaled by 2/5 to ≈ 0.023
            // alpha; ring 1 gets ≈ 0.292, scaled to ≈ 0.117. Outer rings are drawn first, so the
            // inner ones stack on them and darken toward the fill.
            const qreal alpha = 0.35 * (1.0 - qreal(ring) / (blur + 1));
            painter.setBrush(QColor::fromRgbF(0, 0, 0, float(alpha / blur * 2)));
            painter.drawRoundedRect(filled.translated(0, 3).adjusted(-ring, -ring, ring, ring),
                                    ring, ring);
        }
        painter.fillRect(filled, m_bgColor);
    } else {
        painter.fillRect(dirty, m_bgColor);
    }
    painter.restore();
}

void TWColoredBackgroundView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    drawRect(painter, event->rect());
}
