#include "app/views/PopupBubble.h"

#include "app/views/DesktopManners.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

#include <QApplication>
#include <QGuiApplication>
#if __has_include(<xcb/xcb.h>) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <dlfcn.h>
#define ORMELIND_X11_COMPOSITING_CHECK 1
#endif

namespace {
constexpr int kSideCentred = 1;
constexpr int kSideExtendLeft = 10;
constexpr int kSideExtendRight = 11;
constexpr qreal kShadowOffsetY = 3.0;

// Whether the window system shows translucent windows as such. X11 does only while a
// compositing manager runs (it owns the selection "_NET_WM_CM_S0"); elsewhere they are black.
// libxcb is looked up at run time: it is loaded whenever the xcb platform runs.
bool translucentWindowsShow()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
#ifdef ORMELIND_X11_COMPOSITING_CHECK
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11 || !library)
        return false;
    using InternAtom =
        xcb_intern_atom_cookie_t (*)(xcb_connection_t*, uint8_t, uint16_t, const char*);
    using InternAtomReply =
        xcb_intern_atom_reply_t* (*)(xcb_connection_t*, xcb_intern_atom_cookie_t,
                                     xcb_generic_error_t**);
    using SelectionOwner = xcb_get_selection_owner_cookie_t (*)(xcb_connection_t*, xcb_atom_t);
    using SelectionOwnerReply =
        xcb_get_selection_owner_reply_t* (*)(xcb_connection_t*, xcb_get_selection_owner_cookie_t,
                                             xcb_generic_error_t**);
    const auto internAtom = reinterpret_cast<InternAtom>(dlsym(library, "xcb_intern_atom"));
    const auto internAtomReply =
        reinterpret_cast<InternAtomReply>(dlsym(library, "xcb_intern_atom_reply"));
    const auto selectionOwner =
        reinterpret_cast<SelectionOwner>(dlsym(library, "xcb_get_selection_owner"));
    const auto selectionOwnerReply =
        reinterpret_cast<SelectionOwnerReply>(dlsym(library, "xcb_get_selection_owner_reply"));
    dlclose(library);
    if (!internAtom || !internAtomReply || !selectionOwner || !selectionOwnerReply)
        return false;
    xcb_connection_t* connection = x11->connection();
    static const char name[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom =
        internAtomReply(connection, internAtom(connection, 0, sizeof(name) - 1, name), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        selectionOwnerReply(connection, selectionOwner(connection, atom->atom), nullptr);
    const bool compositing = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return compositing;
#else
    return false;
#endif
}

// To assistive technology a bubble is an alert that reads as its content does.
class AccessibleBubble : public QAccessibleWidget
{
public:
    explicit AccessibleBubble(PopupBubble* bubble)
        : QAccessibleWidget(bubble, QAccessible::AlertMessage)
    {}

    QString text(QAccessible::Text t) const override
    {
        QString own = QAccessibleWidget::text(t);
        const QWidget* content = static_cast<const PopupBubble*>(widget())->contentView();
        if (!own.isEmpty() || !content)
            return own;
        if (t == QAccessible::Name && !content->accessibleName().isEmpty())
            return content->accessibleName();
        if (t == QAccessible::Name || t == QAccessible::Description) {
            // What the bubble says, as its labels show it.
            QStringList texts;
            for (const QLabel* label : content->findChildren<QLabel*>()) {
                if (label->isVisibleTo(content) && !label->text().isEmpty())
                    texts.append(label->text());
            }
            return texts.join(QLatin1Char('\n'));
        }
        return own;
    }
};

QAccessibleInterface* accessibleBubbleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("PopupBubble") && object && object->isWidgetType())
        return new AccessibleBubble(static_cast<PopupBubble*>(object));
    return nullptr;
}
} // namespace

PopupBubble::PopupBubble(QWidget* contentView, QPointF point, QWidget* parentWindow, int side,
                         qreal distance, Input input)
    : QWidget(parentWindow ? parentWindow->window() : nullptr,
              (input == Input::PassesThrough
                   ? Qt::ToolTip | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput
                   : Qt::Popup) |
                  Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      m_contentView(contentView), m_parentWindow(parentWindow ? parentWindow->window() : nullptr),
      m_point(point), m_side(side), m_distance(distance), m_input(input)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleBubbleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled)
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("PopupBubble"));
    // Texts inside stand on the bubble's dark fill: light, whatever the desktop's palette.
    // Buttons draw their own face, so their text keeps the desktop's colour.
    QPalette onDark = palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        onDark.setColor(role, Qt::white);
    setPalette(onDark);

    // The layout keeps the bubble exactly around the content: margin on every side, the arrow
    // above, the shadow's room outside; SetFixedSize follows the content when it changes size.
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const int margin = qRound(kViewMargin) + kShadowMargin;
    layout->setContentsMargins(margin, margin + qRound(kArrowHeight), margin, margin);
    if (contentView) {
        layout->addWidget(contentView);
        contentView->show();
        if (input == Input::TakesKeyboard)
            setFocusProxy(contentView);
    }
    if (input == Input::PassesThrough) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        for (QWidget* child : findChildren<QWidget*>())
            child->setFocusPolicy(Qt::NoFocus);
        // The user's first click or key press anywhere in the application ends the hint.
        qApp->installEventFilter(this);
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
    // Where the bubble had to move to stay on screen, the arrow moves the other way, as far as
    // the body's straight edge allows.
    if (m_arrowShift == 0)
        return sideArrowCentreX(bubbleWidth);
    const qreal least = kCornerRadius + kArrowBaseWidth / 2;
    return qBound(least, sideArrowCentreX(bubbleWidth) + m_arrowShift,
                  qMax(least, bubbleWidth - least));
}

qreal PopupBubble::sideArrowCentreX(qreal bubbleWidth) const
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
    const QPointF outlineTopLeft(tip.x() - sideArrowCentreX(outline.width()), tip.y());
    // The outline stays inside the screen's free area; the shadow may fall outside it.
    const QRect wanted(outlineTopLeft.toPoint(), outline.size().toSize());
    const QRect kept =
        DesktopManners::keptInside(wanted, DesktopManners::availableAreaAt(anchor.toPoint()));
    const qreal shift = wanted.left() - kept.left();
    move(kept.topLeft() - QPoint(kShadowMargin, kShadowMargin));
    if (shift != m_arrowShift) {
        m_arrowShift = shift;
        if (!translucentWindowsShow())
            setMask(QRegion(outlinePath().toFillPolygon().toPolygon()));
        update();
    }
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
        painter.setPen(
            QPen(QColor(0, 0, 0, 14), spread * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
    painter.setPen(
        QPen(borderColor(), kBorderWidth * 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(outline);
}

void PopupBubble::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAtPoint();
    // Where translucent windows show black, the window is cut to the outline instead (without
    // the shadow and the soft edge).
    if (!translucentWindowsShow())
        setMask(QRegion(outlinePath().toFillPolygon().toPolygon()));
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

bool PopupBubble::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        // Only a shown hint goes; the event itself goes on to where it was sent.
        if (isVisible() && watched->isWidgetType())
            close();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (watched == m_parentWindow && isVisible())
            placeAtPoint();
        break;
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        if (watched == m_parentWindow && isVisible())
            close();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PopupBubble::makeKeyAndOrderFront()
{
    placeAtPoint();
    show();
    raise();
    if (m_input == Input::PassesThrough) {
        DesktopManners::announceAlert(this);
        return;
    }
    activateWindow();
    if (m_contentView)
        m_contentView->setFocus(Qt::PopupFocusReason);
    DesktopManners::announceAlert(this);
}
