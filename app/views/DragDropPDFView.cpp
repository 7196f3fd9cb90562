#include "app/views/DragDropPDFView.h"

DragDropPDFView::DragDropPDFView(QWidget* parent)
    : QPdfView(parent)
{
}
