#include "app/views/PopupBubble.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kSideCentred = 1;
constexpr int kSideExtendLeft = 10;
constexpr int kSideExtendRight = 11;
constexpr qreal kShadowOffsetY = 3.0;
} // namespace

PopupBubble::PopupBubble(QWidget* contentView, QPointF point, QWidget* parentWindow, int side,
                         qreal distance)
    : QWidget(parentWindow ? parentWindow->window() : nullptr,
              Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_contentView(contentView)
    , m_parentWindow(parentWindow ? parentWindow->window() : nullptr)
    , m_point(point)
    , m_side(side)
    , m_distance(distance)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("PopupBubble"));

    // The layout keeps the bubble exactly around the content: margin on every side, the arrow
    // above, the shadow's room outside; SetFixedSize follows the content when it changes size.
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const int margin = qRound(kViewMargin) + kShadowMargin;
    layout->setContentsMargins(margin, margin + qRound(kArrowHeight), margin, margin);
    if (contentView) {
        layout->addWidget(contentView);
        contentView->show();
        setFocusProxy(contentView);
    }
    layout->activate();
    placeAtPoint();
}

PopupBubble::~PopupBubble() = default;

QPointF PopupBubble::anchorOnScreen() const
{
    if (!m_parentWindow)
        return m_point;
    return QPointF(m_parentWindow->mapToGlobal(QPoint(0, 0))) + m_point;
}

qreal PopupBubble::arrowCentreX(qreal bubbleWidth) const
{
    switch (m_side) {
    case kSideExtendLeft:
        return bubbleWidth - kArrowInset;
    case kSideExtendRight:
        return kArrowInset;
    case kSideCentred:
    default:
        return bubbleWidth / 2;
    }
}

QRectF PopupBubble::outlineRect() const
{
    return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

QRectF PopupBubble::bubbleFrame() const
{
    return outlineRect().translated(pos());
}

QPointF PopupBubble::arrowTip() const
{
    const QRectF outline = bubbleFrame();
    return QPointF(outline.left() + arrowCentreX(outline.width()), outline.top());
}

void PopupBubble::placeAtPoint()
{
    const QPointF anchor = anchorOnScreen();
    const QRectF outline = outlineRect();
    const QPointF tip(anchor.x(), anchor.y() + m_distance);
    const QPointF outlineTopLeft(tip.x() - arrowCentreX(outline.width()), tip.y());
    move((outlineTopLeft - QPointF(kShadowMargin, kShadowMargin)).toPoint());
}

QPainterPath PopupBubble::outlinePath() const
{
    const QRectF outline = outlineRect();
    const qreal r = kCornerRadius;
    const qreal left = outline.left();
    const qreal right = outline.right();
    const qreal top = outline.top() + kArrowHeight; // the body's top edge
    const qreal bottom = outline.bottom();
    const qreal tipX = left + arrowCentreX(outline.width());
    const qreal halfBase = kArrowBaseWidth / 2;

    QPainterPath path;
    path.moveTo(left + r, top);
    path.lineTo(tipX - halfBase, top);
    path.lineTo(tipX, outline.top());
    path.lineTo(tipX + halfBase, top);
    path.lineTo(right - r, top);
    path.arcTo(QRectF(right - 2 * r, top, 2 * r, 2 * r), 90, -90);
    path.lineTo(right, bottom - r);
    path.arcTo(QRectF(right - 2 * r, bottom - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(left + r, bottom);
    path.arcTo(QRectF(left, bottom - 2 * r, 2 * r, 2 * r), 270, -90);
    path.lineTo(left, top + r);
    path.arcTo(QRectF(left, top, 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}

void PopupBubble::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const QPainterPath outline = outlinePath();

    // A soft drop shadow below the outline: widening strokes of fading black.
    const QPainterPath shadow = outline.translated(0, kShadowOffsetY);
    painter.setBrush(Qt::NoBrush);
    for (int spread = kShadowMargin - 2; spread > 0; spread -= 2) {
        painter.setPen(QPen(QColor(0, 0, 0, 14), spread * 2, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.drawPath(shadow);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawPath(shadow);

    // The fill replaces the shadow under the outline so it keeps its own transparency.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setBrush(fillColor());
    painter.drawPath(outline);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The border lies inside the outline: a stroke twice as wide, clipped to the outline.
    painter.setClipPath(outline);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(borderColor(), kBorderWidth * 2, Qt::SolidLine, Qt::FlatCap,
                        Qt::MiterJoin));
    painter.drawPath(outline);
}

void PopupBubble::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAtPoint();
    update();
}

void PopupBubble::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT didResignKey();
}

void PopupBubble::keyPressEvent(QKeyEvent* event)
{
    const QKeySequence pressed(event->keyCombination());
    // The close command closes the parent window (the bubble itself without one).
    if (QKeySequence(QKeySequence::Close).matches(pressed) == QKeySequence::ExactMatch) {
        if (m_parentWindow)
            m_parentWindow->close();
        else
            close();
        return;
    }
    // Other menu commands go to the parent window's actions, enabled as it validates them.
    if (m_parentWindow) {
        const QList<QAction*> actions = m_parentWindow->findChildren<QAction*>();
        for (QAction* action : actions) {
            if (!action->isEnabled())
                continue;
            for (const QKeySequence& shortcut : action->shortcuts()) {
                if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
                    close();
                    action->trigger();
                    return;
                }
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void PopupBubble::makeKeyAndOrderFront()
{
    placeAtPoint();
    show();
    raise();
    activateWindow();
    if (m_contentView)
        m_contentView->setFocus(Qt::PopupFocusReason);
}
