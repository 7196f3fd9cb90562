#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

// What a window on a Linux desktop is expected to do beyond what the widgets do by themselves.
namespace DesktopManners {

// Escape and the desktop's close keys (Ctrl+W) leave `window`: `leave` runs, or the window
// closes when none is given. A control that uses Escape itself (an open list, an edit that
// can be undone) keeps it.
void leaveWithKeys(QWidget* window, std::function<void()> leave = {});

// A window about to be shown first is made to fit the free area of its screen, window frame
// included, and is centred there when it had to shrink; a window that fits keeps its size.
// Whenever it is shown it is brought inside that area again, with the frame the window
// manager gave it (as small as its minimum size allows).
void fitOnScreen(QWidget* window);

// `frame` moved as little as it takes to lie inside `area`; a frame larger than the area keeps
// its top-left corner inside it.
[[nodiscard]] QRect keptInside(const QRect& frame, const QRect& area);

// The area of the screen showing `point` (global coordinates) that windows may use; the
// primary screen's when no screen shows it.
[[nodiscard]] QRect availableAreaAt(const QPoint& point);

// The contrast ratio of two colours as readability guidelines measure it: 1 (none) to 21.
[[nodiscard]] qreal contrast(const QColor& a, const QColor& b);

// The folder a file dialog starts in: the one the user last chose a file or folder in, else
// the user's documents folder (never the folder the program was started from).
[[nodiscard]] QString fileDialogFolder();
// Keeps the folder of `chosen` (a file, or a folder itself) for the next file dialog.
void rememberFileDialogChoice(const QString& chosen);

// Tells assistive technology that `widget` has just come up as an alert, so a screen reader
// reads it out without the user moving there.
void announceAlert(QWidget* widget);
// Tests see each alert here as well (the accessibility bus is off without a reader).
void setAlertObserverForTesting(std::function<void(QWidget*)> observer);

} // namespace DesktopManners
