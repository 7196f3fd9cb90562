#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

// A borderless bubble with an arrow on its top edge, pointing up at a spot of a parent window.
// Sides: 1 centres the bubble on the point, 10 makes it extend to the left (arrow near its
// right edge), 11 to the right (arrow near its left edge). The bubble's size is the content
// view's size plus the margins and the arrow; the content keeps its size.
class PopupBubble : public QWidget
{
    Q_OBJECT

public:
    // `point` is in the parent window's coordinates (screen coordinates without a parent).
    PopupBubble(QWidget* contentView, QPointF point, QWidget* parentWindow, int side,
                qreal distance);
    ~PopupBubble() override;

    [[nodiscard]] QWidget* contentView() const { return m_contentView; }
    [[nodiscard]] int side() const { return m_side; }

    // Shows the bubble in front and gives it the keyboard focus.
    void makeKeyAndOrderFront();

Q_SIGNALS:
    // The bubble lost the focus (the user clicked elsewhere).
    void didResignKey();

private:
    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_parentWindow;
    QPointF m_point;
    int m_side;
    qreal m_distance;
};
