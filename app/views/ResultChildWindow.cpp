/*
 * Shows the search results in a frameless tool-tip window hung below a control view, as wide as
 * the view plus kOverhang on each side. The controller's arrangedObjectsChanged signal drives
 * adjustFrameAndOrdering(). That method sizes the window from the result view's desired height,
 * shows it when that height is positive and hides it otherwise. While the window is shown, an
 * event filter on the control's top window makes it follow that window's moves and resizes.
 */
#include "app/views/ResultChildWindow.h"

#include "app/models/PhoneEntriesController.h"
#include "app/views/SearchResultView.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

QRect ResultChildWindow::frameForViewRect(const QRect& globalViewRect, int height)
{
    // Example: a view at global (100, 50) sized 200×24 gives a frame at x 100 − kOverhang, y 74,
    // width 200 + 2·kOverhang, with the given height.
    return {globalViewRect.x() - kOverhang, globalViewRect.y() + globalViewRect.height(),
            globalViewRect.width() + 2 * kOverhang, height};
}

QRect ResultChildWindow::frameForView(const QWidget* view, int height)
{
    // Without a view, only the width of the two overhangs is left, at the origin.
    if (!view)
        return {0, 0, 2 * kOverhang, height};
    return frameForViewRect(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()), height);
}

int ResultChildWindow::heightForDesiredHeight(float desiredHeight)
{
    // Taller lists get a fixed scrolling height. A non-positive height becomes 0, which makes
    // adjustFrameAndOrdering() hide the window, and a fraction is cut off, so 39.9 gives 39.
    if (desiredHeight > kMaximumFittingHeight)
        return kScrollingHeight;
    return desiredHeight > 0 ? int(desiredHeight) : 0;
}

ResultChildWindow::ResultChildWindow(PhoneEntriesController* arrayController, QWidget* controlView)
    : QWidget(controlView, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_controlView(controlView)
{
    setObjectName(QStringLiteral("resultChildWindow"));
    // Shown without taking activation or focus, so the keyboard stays with the control while
    // results appear.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowOpacity(0.9);
    // A tool-tip window takes its colours from the tool-tip palette: the list draws its own.
    setPalette(controlView ? controlView->palette() : palette());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("resultScrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setFocusPolicy(Qt::NoFocus);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    m_scrollView->verticalScrollBar()->setSingleStep(SearchResultView::kRowHeight);
    // The result view keeps the size it sets itself; the scroll area scrolls it rather than
    // stretching it.
    m_scrollView->setWidgetResizable(false);
    // A list of one person is 40 tall, less than the scroller's own minimum.
    m_scrollView->setMinimumSize(1, 1);
    layout->addWidget(m_scrollView);
    m_resultView = new SearchResultView;
    m_scrollView->setWidget(m_resultView);
    m_resultView->noteEnclosingScrollView();

    // Starts one row tall until adjustFrameAndOrdering() sets the frame.
    resize(frameForView(controlView, SearchResultView::kRowHeight).size());
    setArrayController(arrayController);
}

ResultChildWindow::~ResultChildWindow()
{
    // Removes the event filter from the parent window it follows.
    setParentWindow(nullptr);
}

void ResultChildWindow::setArrayController(PhoneEntriesController* arrayController)
{
    // A replaced controller is disconnected so its changes no longer resize this window.
    if (m_arrayController)
        disconnect(m_arrayController, nullptr, this, nullptr);
    m_arrayController = arrayController;
    if (arrayController)
        connect(arrayController, &PhoneEntriesController::arrangedObjectsChanged, this,
                &ResultChildWindow::adjustFrameAndOrdering);
}

PhoneEntriesController* ResultChildWindow::arrayController() const
{
    return m_arrayController;
}

void ResultChildWindow::adjustFrameAndOrdering()
{
    const int height = heightForDesiredHeight(m_resultView->desiredHeight());
    if (height > 0 && m_controlView) {
        setGeometry(frameForView(m_controlView, height));
        if (!isVisible()) {
            // The parent window is filtered only while the list is shown.
            setParentWindow(m_controlView->window());
            show();
            raise();
        }
    } else if (isVisible()) {
        setParentWindow(nullptr);
        hide();
    }
}

void ResultChildWindow::setParentWindow(QWidget* parentWindow)
{
    if (m_parentWindow == parentWindow)
        return;
    if (m_parentWindow)
        m_parentWindow->removeEventFilter(this);
    m_parentWindow = parentWindow;
    if (parentWindow)
        parentWindow->installEventFilter(this);
}

bool ResultChildWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A window of its own does not move with its parent: it follows moves as well as resizes.
    if (watched == m_parentWindow &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        adjustFrameAndOrdering();
    return QWidget::eventFilter(watched, event);
}
