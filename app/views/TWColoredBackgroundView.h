#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>

// A backdrop: fills itself with its colour, either inset by 10 with a soft drop shadow around
// the filled area, or edge to edge.
class TWColoredBackgroundView : public QWidget
{
    Q_OBJECT

public:
    // The shadow the view carries as its own (colour, offset in the view's y-down coordinates,
    // blur radius), kept for whoever composes the view onto a layer.
    struct Shadow
    {
        QColor color;
        QPointF offset;
        qreal blurRadius = 0;
    };

    explicit TWColoredBackgroundView(QWidget* parent = nullptr);

    [[nodiscard]] QColor bgColor() const { return m_bgColor; }
    void setBgColor(const QColor& color);
    [[nodiscard]] bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool hasShadow);
    [[nodiscard]] Shadow viewShadow() const { return m_viewShadow; }

    // Draws the backdrop for the area `dirty` onto `painter` (the paint event's work).
    void drawRect(QPainter& painter, const QRect& dirty) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_bgColor = Qt::white;
    bool m_hasShadow = true;
    Shadow m_viewShadow;
};
