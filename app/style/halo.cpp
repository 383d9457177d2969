#include "app/style/halo.h"

#include <QEvent>
#include <QPainter>

namespace Kasumiba {

Halo::Halo(QWidget *target, int reach, Layer layer, PaintFn paint)
    : QWidget(target->parentWidget())
    , m_target(target)
    , m_reach(reach)
    , m_layer(layer)
    , m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    hide();
}

void Halo::setActive(bool active)
{
    m_active = active;
    sync();
    update();
}

bool Halo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::ParentChange:
            setParent(m_target->parentWidget());
            sync();
            break;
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
    setGeometry(m_target->geometry().adjusted(-m_reach, -m_reach, m_reach, m_reach));
    if (isHidden())
        QWidget::show();
    if (m_layer == Layer::Above)
        raise();
    else
        stackUnder(m_target);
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
