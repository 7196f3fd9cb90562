#pragma once

#include <QPdfView>
#include <QPointer>

class AppDelegate;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMimeData;

// The main page view: shows the working document's fax-look rendering, one page below the
// other, and takes in a file of any type dropped on it through its delegate's intake.
class DragDropPDFView : public QPdfView
{
    Q_OBJECT

public:
    explicit DragDropPDFView(QWidget* parent = nullptr);
    ~DragDropPDFView() override;

    [[nodiscard]] AppDelegate* delegate() const { return m_delegate; }
    void setDelegate(AppDelegate* delegate) { m_delegate = delegate; }

    // A line shown above the pages (empty: none), for what the pages themselves cannot say.
    void setNotice(const QString& text);
    [[nodiscard]] QString notice() const;

    // The local file a drop of `mimeData` would take in; empty when it offers none.
    [[nodiscard]] static QString droppedFilePath(const QMimeData* mimeData);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeNotice();

    QPointer<AppDelegate> m_delegate;
    QLabel* m_notice = nullptr;
};
