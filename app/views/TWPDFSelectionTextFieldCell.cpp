/*
 * Lays out and paints the page-number label under a thumbnail. layoutFor works on geometry alone:
 * a Measure callback gives text sizes, an overflowing title is shrunk in whole point steps, and
 * the text is centred vertically and placed by its horizontal alignment. A pill is added only for
 * a selected, centred label. drawInteriorWithFrame builds a Measure from the cell font's metrics,
 * calls layoutFor, then paints the pill and the text between a save and restore of the painter.
 */
#include "app/views/TWPDFSelectionTextFieldCell.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include <cmath>

TWPDFSelectionTextFieldCell::Layout
TWPDFSelectionTextFieldCell::layoutFor(const QString& title, double pointSize,
                                       Qt::Alignment alignment, bool selected, const QRectF& frame,
                                       const Measure& measure)
{
    Layout layout;
    layout.pointSize = pointSize;
    layout.textSize = measure(title, pointSize);
    // Only an overflowing title starts the search; a title that fits keeps the given size,
    // fractional or not.
    if (layout.textSize.width() > frame.width()) {
        // The search starts one below the truncated size: 13.5 points tries 12, then 11 and so on,
        // so 13 is never tried.
        const int whole = int(std::trunc(pointSize));
        // Stays 1 when no size from whole - 1 down to 1 fits, so such a title is drawn at 1 point,
        // wider than the frame.
        layout.pointSize = 1.0;
        for (int size = whole - 1; size >= 1; --size) {
            const QSizeF measured = measure(title, size);
            if (measured.width() <= frame.width()) {
                layout.pointSize = size;
                break;
            }
        }
        // Measured again at the chosen size, because the origin below is computed from the width
        // at the final point size.
        layout.textSize = measure(title, layout.pointSize);
    }
    const double tw = layout.textSize.width();
    const double th = layout.textSize.height();
    // Centres the text vertically: frame y 172, height 18 and text height 14 give y = 172 + 9 - 7
    // = 174.
    const double y = frame.y() + frame.height() * 0.5 - th * 0.5;
    // Only the horizontal bits count; AlignLeft, AlignJustify and no horizontal flag at all take
    // the left-edge branch.
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal == Qt::AlignRight) {
        layout.textOrigin = QPointF(frame.x() + frame.width() - tw, y);
    } else if (horizontal == Qt::AlignHCenter) {
        // For example, frame x 8, width 184 and text width 20 give x = 8 + 92 - 10 = 90.
        layout.textOrigin = QPointF(frame.x() + frame.width() * 0.5 - tw * 0.5, y);
        if (selected)
            layout.pill =
                QRectF(layout.textOrigin.x() - 3.0, y + 2.0, tw + 6.0, frame.height() - 2.0);
    } else {
        layout.textOrigin = QPointF(frame.x(), y);
    }
    return layout;
}

void TWPDFSelectionTextFieldCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame,
                                                        const QWidget* view) const
{
    const QFont base = m_font;
    // Each tried size is measured with a copy of the cell font at that size: the width is the
    // horizontal advance and the height is the font's line height.
    const Measure measure = [&base](const QString& text, double pointSize) {
        QFont font = base;
        font.setPointSizeF(pointSize);
        const QFontMetricsF metrics(font);
        return QSizeF(metrics.horizontalAdvance(text), metrics.height());
    };
    // A font with no point size (pixel-sized fonts report -1) falls back to 13 points.
    const double pointSize = base.pointSizeF() > 0 ? base.pointSizeF() : 13.0;
    const Layout layout = layoutFor(m_title, pointSize, m_alignment, m_selected, frame, measure);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // An empty pill rectangle means the label is not centred or not selected.
    if (!layout.pill.isEmpty()) {
        // The highlight colour comes from the view's palette when a view is given, else from the
        // application's palette.
        const QPalette palette = view ? view->palette() : QApplication::palette();
        QPainterPath pill;
        pill.addRoundedRect(layout.pill, 3.0, 3.0);
        painter.fillPath(pill, palette.color(QPalette::Active, QPalette::Highlight));
    }
    QFont font = base;
    font.setPointSizeF(layout.pointSize);
    painter.setFont(font);
    painter.setPen(m_selected ? QColor::fromRgbF(1, 1, 1, 1) : QColor::fromRgbF(0, 0, 0, 1));
    // The text is drawn into exactly the measured box, aligned top left, so the layout's origin
    // alone decides where it lands. TextSingleLine draws line breaks as spaces.
    painter.drawText(QRectF(layout.textOrigin, layout.textSize),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_title);
    painter.restore();
}
