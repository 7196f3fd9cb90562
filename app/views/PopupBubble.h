#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

// A borderless bubble with an arrow on its top edge, pointing up at a spot of a parent window.
// Sides: 1 centres the bubble on the point, 10 makes it extend to the left (arrow near its
// right edge), 11 to the right (arrow near its left edge). The bubble's size is the content
// view's size plus the margins and the arrow; the content keeps its size.
//
// It is a popup window of its parent (a transient child the compositor places relative to the
// parent, also on Wayland): it takes the keyboard while shown, is never the main window, and
// is hidden when the user clicks elsewhere, which it reports as didResignKey(). Its outline
// stays inside the screen's free area, the arrow still pointing at the spot where it can.
// Shown, it is announced to assistive technology as an alert. All sizes are logical pixels;
// the display's scale is applied by Qt.
//
// A bubble that only points something out (Input::PassesThrough) takes neither the keyboard
// nor a click: clicks on it reach the window beneath, the parent window keeps the focus, and
// the bubble goes with the user's first click or key press in the parent window, which still
// does what it does.
class PopupBubble : public QWidget
{
    Q_OBJECT

public:
    enum class Input
    {
        TakesKeyboard,
        PassesThrough
    };

    // The look every bubble is made with.
    static constexpr qreal kViewMargin = 2.0;
    static constexpr qreal kBorderWidth = 2.0;
    static constexpr qreal kArrowBaseWidth = 20.0;
    static constexpr qreal kArrowHeight = 16.0;
    static constexpr qreal kCornerRadius = 8.0;
    // Distance of the arrow's centre from the bubble's near edge for sides 10 and 11.
    static constexpr qreal kArrowInset = kCornerRadius + kArrowBaseWidth / 2;
    // Room around the outline for the drop shadow, transparent except for the shadow.
    static constexpr int kShadowMargin = 10;

    // `point` is in the parent window's coordinates (screen coordinates without a parent).
    PopupBubble(QWidget* contentView, QPointF point, QWidget* parentWindow, int side,
                qreal distance, Input input = Input::TakesKeyboard);
    ~PopupBubble() override;

    [[nodiscard]] QWidget* contentView() const { return m_contentView; }
    [[nodiscard]] int side() const { return m_side; }
    [[nodiscard]] qreal distance() const { return m_distance; }

    // The bubble's outline (arrow included) in screen coordinates, and the arrow's tip there.
    [[nodiscard]] QRectF bubbleFrame() const;
    [[nodiscard]] QPointF arrowTip() const;
    // The outline in widget coordinates.
    [[nodiscard]] QPainterPath outlinePath() const;

    static QColor fillColor() { return QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.75f); }
    static QColor borderColor() { return QColor(Qt::white); }

    [[nodiscard]] Input input() const { return m_input; }

    // Shows the bubble in front and gives it the keyboard focus (a bubble that passes input
    // through is only shown).
    void makeKeyAndOrderFront();

Q_SIGNALS:
    // The bubble lost the keyboard (the user clicked elsewhere, or it was closed).
    void didResignKey();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeAtPoint();
    [[nodiscard]] QPointF anchorOnScreen() const;
    [[nodiscard]] qreal arrowCentreX(qreal bubbleWidth) const;     // from the outline's left edge
    [[nodiscard]] qreal sideArrowCentreX(qreal bubbleWidth) const; // as the side puts it
    [[nodiscard]] QRectF outlineRect() const;                      // widget coordinates

    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_parentWindow;
    QPointF m_point;
    int m_side;
    qreal m_distance;
    Input m_input;
    qreal m_arrowShift = 0; // how far the arrow moved for the bubble to stay on screen
};
