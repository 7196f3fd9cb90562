#include "app/views/ScaledWidgetHost.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>

namespace {

// Whether Tab (or Shift+Tab) from the hosted widget's focused child reaches another of its
// children before its chain comes round to the hosted widget itself.
bool hasFocusChildBeyond(QWidget* hosted, bool next)
{
    QWidget* current = hosted->focusWidget();
    if (!current)
        return true;
    for (QWidget* candidate = next ? current->nextInFocusChain() : current->previousInFocusChain();
         candidate && candidate != current && candidate != hosted;
         candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain()) {
        if ((candidate->focusPolicy() & Qt::TabFocus) && candidate->isVisibleTo(hosted) &&
            candidate->isEnabled() && hosted->isAncestorOf(candidate))
            return true;
    }
    return false;
}

// A scene has nothing after its last item but its first again, so Tab would go round the
// hosted widget's fields for ever; past its last (or before its first) field the focus moves
// on in the window around the view instead.
class FocusLeavingProxy : public QGraphicsProxyWidget
{
public:
    explicit FocusLeavingProxy(ScaledWidgetHost* host) : m_host(host) {}

protected:
    bool focusNextPrevChild(bool next) override
    {
        if (widget() && !hasFocusChildBeyond(widget(), next))
            return m_host->moveFocusOutOfView(next);
        return QGraphicsProxyWidget::focusNextPrevChild(next);
    }

private:
    ScaledWidgetHost* m_host;
};

} // namespace

ScaledWidgetHost::ScaledWidgetHost(QWidget* hosted, QWidget* parent)
    : QGraphicsView(parent), m_hosted(hosted)
{
    auto* scene = new QGraphicsScene(this);
    m_proxy = new FocusLeavingProxy(this);
    m_proxy->setWidget(hosted);
    scene->addItem(m_proxy);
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

bool ScaledWidgetHost::moveFocusOutOfView(bool next)
{
    // The window's own chain, from this view (the window's focus widget while a hosted field
    // has the focus).
    return QWidget::focusNextPrevChild(next);
}

QSizeF ScaledWidgetHost::scaleFactors() const
{
    return {transform().m11(), transform().m22()};
}

void ScaledWidgetHost::setScaleFactors(const QSizeF& factors)
{
    setTransform(QTransform::fromScale(factors.width(), factors.height()));
}
