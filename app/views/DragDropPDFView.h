#pragma once

#include <QPdfView>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMimeData;

// The main page view: shows the working document's fax-look rendering, one page below the
// other, and hands a file of any type dropped on it on with fileDropped().
class DragDropPDFView : public QPdfView
{
    Q_OBJECT

public:
    explicit DragDropPDFView(QWidget* parent = nullptr);
    ~DragDropPDFView() override;

    // A line shown above the pages (empty: none), for what the pages themselves cannot say.
    void setNotice(const QString& text);
    [[nodiscard]] QString notice() const;

    // The local file a drop of `mimeData` would take in; empty when it offers none.
    [[nodiscard]] static QString droppedFilePath(const QMimeData* mimeData);

Q_SIGNALS:
    // A local file was dropped on the view.
    void fileDropped(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeNotice();

    QLabel* m_notice = nullptr;
};
