#include "app/views/PopupBubble.h"

#include <QVBoxLayout>

PopupBubble::PopupBubble(QWidget* contentView, QPointF point, QWidget* parentWindow, int side,
                         qreal distance)
    : QWidget(parentWindow, Qt::Popup | Qt::FramelessWindowHint)
    , m_contentView(contentView)
    , m_parentWindow(parentWindow)
    , m_point(point)
    , m_side(side)
    , m_distance(distance)
{
    auto* layout = new QVBoxLayout(this);
    if (contentView)
        layout->addWidget(contentView);
}

PopupBubble::~PopupBubble() = default;

void PopupBubble::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
}
