#include "app/views/ScaledWidgetHost.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>

ScaledWidgetHost::ScaledWidgetHost(QWidget* hosted, QWidget* parent)
    : QGraphicsView(parent), m_hosted(hosted)
{
    auto* scene = new QGraphicsScene(this);
    m_proxy = scene->addWidget(hosted);
    scene->setSceneRect(QRectF(QPointF(0, 0), hosted->size()));
    // Under the widget its own background colour: where the scaled pieces of its background
    // meet at fractions of a pixel, the blend shows that colour, not hairlines of the backdrop.
    scene->setBackgroundBrush(hosted->palette().color(QPalette::Window));
    setScene(scene);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setStyleSheet(QStringLiteral("background: transparent"));
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
    // Partial updates of a scaled, antialiased scene leave hairlines behind at their edges.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

QSizeF ScaledWidgetHost::scaleFactors() const
{
    return {transform().m11(), transform().m22()};
}

void ScaledWidgetHost::setScaleFactors(const QSizeF& factors)
{
    setTransform(QTransform::fromScale(factors.width(), factors.height()));
}
