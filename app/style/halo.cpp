#include "app/style/halo.h"

#include <QEvent>
#include <QPainter>

namespace Kasumiba {

Halo::Halo(QWidget *target, int reach, Layer layer, PaintFn paint, QWidget *host)
    : QWidget(host ? host : target->parentWidget())
    , m_target(target)
    , m_reach(reach)
    , m_layer(layer)
    , m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    watchChain();
    hide();
}

void Halo::watchChain()
{
    // The target and every widget between it and the host move the target within the host.
    for (QWidget *w = m_target; w && w != parentWidget(); w = w->parentWidget())
        w->installEventFilter(this);
}

void Halo::setActive(bool active)
{
    // Showing the halo repaints what lies over it, the target included: a target that
    // confirms its state while painting must not start another paint.
    if (active == m_active)
        return;
    m_active = active;
    sync();
    update();
}

bool Halo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && event->type() == QEvent::ParentChange) {
        if (!parentWidget() || !parentWidget()->isAncestorOf(m_target)) {
            setParent(m_target->parentWidget());
            watchChain();
        }
        sync();
        return false;
    }
    if (m_target && watched->isWidgetType()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            sync();
            break;
        default:
            break;
        }
    }
    return false;
}

void Halo::sync()
{
    // A control without a parent has nowhere outside itself to paint.
    const bool show = m_active && m_target && parentWidget() && m_target->isVisible();
    if (!show) {
        hide();
        return;
    }
    const QRect inHost(m_target->mapTo(parentWidget(), QPoint(0, 0)), m_target->size());
    setGeometry(inHost.adjusted(-m_reach, -m_reach, m_reach, m_reach));
    if (isHidden())
        QWidget::show();
    if (m_layer == Layer::Above) {
        raise();
    } else {
        // Below the target, or below the target's ancestor that is the host's child.
        QWidget *sibling = m_target;
        while (sibling && sibling->parentWidget() != parentWidget())
            sibling = sibling->parentWidget();
        if (sibling)
            stackUnder(sibling);
    }
}

void Halo::paintEvent(QPaintEvent *)
{
    if (!m_target)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_paint(p, QRectF(m_reach, m_reach, m_target->width(), m_target->height()));
}

} // namespace Kasumiba
