#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

// The page number under a thumbnail: black, or white while selected; a centred label of a
// selected item sits on a pill of the selection colour. Text too wide for the frame is drawn
// at the first smaller whole point size that fits, never below 1 point.
class TWPDFSelectionTextFieldCell
{
public:
    // Measures a text at a point size.
    using Measure = std::function<QSizeF(const QString& text, double pointSize)>;

    struct Layout
    {
        double pointSize = 0.0;
        QPointF textOrigin; // top left of the text
        QSizeF textSize;
        QRectF pill; // empty: no pill
    };

    [[nodiscard]] bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    [[nodiscard]] QFont font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }
    [[nodiscard]] Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

    // Where and how big the title is drawn in `frame` (pure geometry; `measure` gives sizes).
    [[nodiscard]] static Layout layoutFor(const QString& title, double pointSize,
                                          Qt::Alignment alignment, bool selected,
                                          const QRectF& frame, const Measure& measure);

    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QWidget* view) const;

private:
    bool m_selected = false;
    QString m_title;
    QFont m_font;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
};
