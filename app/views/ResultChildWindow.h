#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class PhoneEntriesController;
class QScrollArea;
class SearchResultView;

// The borderless window that hangs under the recipient field while the search has hits. It is
// a child of the field's window (a tool-tip-like window with the field's window as transient
// parent), never takes the keyboard focus, and follows the field when its window moves or
// changes size. It opens and closes with the hits of the results controller.
class ResultChildWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaximumFittingHeight = 200;
    static constexpr int kScrollingHeight = 320;
    static constexpr int kOverhang = 62; // past the field on each side

    // The window's frame (screen coordinates, y downward) for a view and a height: its top
    // edge on the view's bottom edge, 62 past the view on either side.
    [[nodiscard]] static QRect frameForView(const QWidget* view, int height);
    [[nodiscard]] static QRect frameForViewRect(const QRect& globalViewRect, int height);
    // The window's height for the list's desired height: as tall as the list up to 200, else
    // 320 (and the list scrolls); 0: closed.
    [[nodiscard]] static int heightForDesiredHeight(float desiredHeight);

    // `controlView` (the field) owns the window; `arrayController` may be none.
    ResultChildWindow(PhoneEntriesController* arrayController, QWidget* controlView);
    ~ResultChildWindow() override;

    // From now on the window follows the controller's hits.
    void setArrayController(PhoneEntriesController* arrayController);
    [[nodiscard]] PhoneEntriesController* arrayController() const;
    [[nodiscard]] QWidget* controlView() const { return m_controlView; }
    [[nodiscard]] SearchResultView* searchResultView() const { return m_resultView; }
    [[nodiscard]] QScrollArea* scrollView() const { return m_scrollView; }

    // Opens, resizes or closes the window for the list's desired height.
    void adjustFrameAndOrdering();

    // The window it hangs from (the field's window while open, else none).
    void setParentWindow(QWidget* parentWindow);
    [[nodiscard]] QWidget* parentWindow() const { return m_parentWindow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_controlView;
    QPointer<PhoneEntriesController> m_arrayController;
    QPointer<QWidget> m_parentWindow;
    QScrollArea* m_scrollView = nullptr;
    SearchResultView* m_resultView = nullptr;
};
