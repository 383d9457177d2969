/*
 * Moves a number towards its target through a short-lived animation that reports each step to a
 * callback. A new target replaces the running animation, while a jump drops it silently. The
 * object owns the animation until it finishes, then hands it to the event loop for deletion.
 */
#include "app/board/canvas/easedvalue.h"

#include "app/style/style.h"

#include <QEasingCurve>
#include <QVariantAnimation>

namespace Kasumiba {

namespace {

const QEasingCurve &easeCurve()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

} // namespace

EasedValue::EasedValue(int durationMs)
    : m_duration(durationMs)
{}

EasedValue::~EasedValue() = default;

void EasedValue::jump(double target)
{
    m_animation.reset();
    m_value = m_target = target;
}

void EasedValue::setTarget(double target, const std::function<void()> &changed)
{
    // Asking again for the current target neither restarts the run nor calls back.
    if (target == m_target)
        return;
    m_target = target;
    // Here the callback runs once, before this call returns.
    if (Style::motionReduced() || m_duration <= 0) {
        m_animation.reset();
        m_value = target;
        changed();
        return;
    }
    // A reversal starts from where the value stands, as a transition does.
    m_animation = std::make_unique<QVariantAnimation>();
    m_animation->setDuration(m_duration);
    m_animation->setEasingCurve(easeCurve());
    // Turning back at 0.6 on the way from 0 to 1 runs from 0.6 to 0 over the full duration.
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    QVariantAnimation *animation = m_animation.get();
    // With the animation as context, deleting it also ends these connections, so a replaced run
    // reports no further steps.
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [this, changed](const QVariant &v) {
                         m_value = v.toDouble();
                         changed();
                     });
    QObject::connect(animation, &QVariantAnimation::finished, animation, [this, animation] {
        m_value = m_target;
        // Dropped once the event that finished it has been handled.
        animation->deleteLater();
        (void)m_animation.release();
    });
    m_animation->start();
}

} // namespace Kasumiba
