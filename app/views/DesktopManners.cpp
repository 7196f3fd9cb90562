/*
 * Desktop window helpers, all free functions. They close a window with the Escape and Close keys,
 * fit a window to its screen before it is shown, and attach a ScreenKeeper that corrects the
 * window's place once the window manager has framed it. They also compute a colour contrast ratio,
 * send an accessibility alert through a test observer, and remember the folder last chosen in a
 * file dialog. Shared state is limited to the function-local alert observer and the user default
 * under kLastFolderKey.
 */
#include "app/views/DesktopManners.h"

#include "platform/UserDefaults.h"

#include <QAccessible>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMetaObject>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace DesktopManners {

void leaveWithKeys(QWidget* window, std::function<void()> leave)
{
    if (!window)
        return;
    if (!leave)
        leave = [window] { window->close(); };
    // Escape plus every binding the platform gives the standard Close key sequence.
    const QList<QKeySequence> keys = QList<QKeySequence>{QKeySequence(Qt::Key_Escape)} +
                                     QKeySequence::keyBindings(QKeySequence::Close);
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, window);
        // WindowShortcut: fires while focus is anywhere in the window, not only on one widget.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, leave);
    }
}

namespace {

// Brings a window inside its screen's free area once it is shown, when the frame that the
// window manager gave it is known: a guess made before showing cannot know the title bar's
// height, and a window that does not fit hides the controls at its edge.
class ScreenKeeper : public QObject
{
public:
    // fitOnScreen finds a keeper by this object name, so repeated calls never add a second one.
    static constexpr const char* kName = "ormelindScreenKeeper";

    // Parented to the window, so it is deleted with the window.
    explicit ScreenKeeper(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window) {
            switch (event->type()) {
            case QEvent::Show:
                // Settling lasts from show until keep() sees a framed window, or until the window
                // is hidden.
                m_settling = true;
                // After the show has been handled and the window is placed.
                QMetaObject::invokeMethod(
                    this, [this] { keep(); }, Qt::QueuedConnection);
                break;
            case QEvent::Move:
            case QEvent::Resize:
                // The window manager frames and places a window just after it is shown.
                if (m_settling)
                    QMetaObject::invokeMethod(
                        this, [this] { keep(); }, Qt::QueuedConnection);
                break;
            case QEvent::Hide:
                m_settling = false;
                break;
            default:
                break;
            }
        }
        // Never consumes an event; it only watches.
        return QObject::eventFilter(watched, event);
    }

private:
    void keep()
    {
        // Maximized and full-screen windows are placed by the window manager and are left alone.
        if (!m_window->isVisible() || m_window->isMaximized() || m_window->isFullScreen())
            return;
        const QRect frame = m_window->frameGeometry();
        const QRect inner = m_window->geometry();
        // Framed by now: later moves and resizes are the user's.
        if (frame != inner)
            m_settling = false;
        const QRect area = availableAreaAt(frame.center());
        if (!area.isValid() || area.contains(frame))
            return;
        // Decoration is the frame minus the client area on each side; frame (0,0) 820x630 around
        // client (10,30) 800x590 gives margins 10, 30, 10, 10.
        const QMargins decoration(inner.left() - frame.left(), inner.top() - frame.top(),
                                  frame.right() - inner.right(), frame.bottom() - inner.bottom());
        const QSize room = area.size().shrunkBy(decoration);
        // Shrinks the client to fit the area less the decoration, but never below the minimum
        // size, so a large minimum can still overflow the area.
        const QSize size = m_window->size().boundedTo(room).expandedTo(m_window->minimumSize());
        if (size != m_window->size())
            m_window->resize(size);
        // The new frame keeps its top-left corner, then keptInside shifts it back into the area.
        const QRect fitted = keptInside(QRect(frame.topLeft(), size.grownBy(decoration)), area);
        if (fitted.topLeft() != frame.topLeft())
            m_window->move(fitted.topLeft());
    }

    QWidget* m_window;
    bool m_settling = false;
};

} // namespace

void fitOnScreen(QWidget* window)
{
    if (!window)
        return;
    if (!window->findChild<QObject*>(QLatin1String(ScreenKeeper::kName),
                                     Qt::FindDirectChildrenOnly))
        new ScreenKeeper(window);
    QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame is the window manager's and unknown until shown: room for a title bar above
    // and a border on the other sides.
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // 8 pixels is the allowance for a border on each side.
    const int border = 8;
    // An area of 1280x800 with a 24-pixel title bar gives a room of 1264x768.
    const QSize room(area.width() - 2 * border, area.height() - titleBar - border);
    const QSize wanted = window->size();
    // A window that already fits is neither resized nor moved.
    if (wanted.width() <= room.width() && wanted.height() <= room.height())
        return;
    const QSize fitted =
        wanted.boundedTo(room).expandedTo(window->minimumSizeHint().boundedTo(room));
    window->resize(fitted);
    // Centred horizontally in the area, and vertically within the room below the title bar; a
    // fitted size of 1264x768 lands at area.left()+8, area.top()+24.
    window->move(area.left() + (area.width() - fitted.width()) / 2,
                 area.top() + titleBar + (room.height() - fitted.height()) / 2);
}

// Moves the frame without resizing it; right and bottom are fixed first, so a frame larger than
// the area ends aligned to its top-left corner.
QRect keptInside(const QRect& frame, const QRect& area)
{
    if (!area.isValid())
        return frame;
    QRect kept = frame;
    if (kept.right() > area.right())
        kept.moveRight(area.right());
    if (kept.bottom() > area.bottom())
        kept.moveBottom(area.bottom());
    if (kept.left() < area.left())
        kept.moveLeft(area.left());
    if (kept.top() < area.top())
        kept.moveTop(area.top());
    return kept;
}

QRect availableAreaAt(const QPoint& point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Falls back to the primary screen, and returns an invalid QRect when there is no screen at
    // all; callers treat that as leaving the window alone.
    return screen ? screen->availableGeometry() : QRect();
}

namespace {
// Linearises each sRGB channel (a linear segment up to 0.03928, a 2.4 power above it) and weights
// green most and blue least.
qreal relativeLuminance(const QColor& colour)
{
    const auto channel = [](float c) {
        return c <= 0.03928f ? qreal(c) / 12.92 : std::pow((qreal(c) + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}
} // namespace

qreal contrast(const QColor& a, const QColor& b)
{
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    // Symmetric in its arguments; it ranges from 1 for equal colours to 21 for black on white,
    // since (1+0.05)/(0+0.05) = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

namespace {
std::function<void(QWidget*)>& alertObserver()
{
    // A function-local static, created on first use and shared by every caller.
    static std::function<void(QWidget*)> observer;
    return observer;
}
} // namespace

void setAlertObserverForTesting(std::function<void(QWidget*)> observer)
{
    // Passing an empty function clears the observer.
    alertObserver() = std::move(observer);
}

void announceAlert(QWidget* widget)
{
    if (!widget)
        return;
    // The observer sees the widget before the accessibility event is sent.
    if (alertObserver())
        alertObserver()(widget);
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

namespace {
const QString kLastFolderKey = QStringLiteral("lastDialogFolder");
} // namespace

QString fileDialogFolder()
{
    const QString last = UserDefaults::standardUserDefaults().stringForKey(kLastFolderKey);
    // Fallback order: the remembered folder if it still exists, then the user's documents folder,
    // then the home folder.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void rememberFileDialogChoice(const QString& chosen)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // A chosen file remembers the folder that holds it; a chosen folder remembers itself.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    UserDefaults::standardUserDefaults().setObject(folder, kLastFolderKey);
}

} // namespace DesktopManners
