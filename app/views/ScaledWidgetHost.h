#pragma once

#include <QGraphicsView>
#include <QSizeF>

class QGraphicsProxyWidget;

// Shows one widget drawn at a scale, still fully editable: the widget lives in a graphics
// scene at its own size and the view maps it onto its frame.
class ScaledWidgetHost : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ScaledWidgetHost(QWidget* hosted, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* hostedWidget() const { return m_hosted; }
    // The horizontal and vertical factors at which the hosted widget is drawn.
    [[nodiscard]] QSizeF scaleFactors() const;
    void setScaleFactors(const QSizeF& factors);
    // Moves the keyboard focus from the view to the window's next (or previous) widget.
    bool moveFocusOutOfView(bool next);

private:
    QWidget* m_hosted;
    QGraphicsProxyWidget* m_proxy;
};
