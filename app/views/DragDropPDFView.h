#pragma once

#include <QPdfView>

// The main page view: shows the working document's fax-look rendering.
class DragDropPDFView : public QPdfView
{
    Q_OBJECT

public:
    explicit DragDropPDFView(QWidget* parent = nullptr);
};
