/*
 * Turns an icon about its centre for as long as the widget is visible and motion isn't reduced.
 * Show and hide events and a change of the motion setting all go through syncMotion(), which alone
 * starts and stops the animation; the animation's values set m_angle, which paintEvent() reads.
 */
#include "app/style/spinner.h"

#include "app/style/lineicon.h"
#include "app/style/style.h"

#include <QPainter>
#include <QVariantAnimation>

namespace Kasumiba {

Spinner::Spinner(int size, ColorToken color, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(color)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("spin"));
    setFixedSize(size, size);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(TURN_MS);
    // Loops until stopped; 360 and 0 degrees look alike, so the wrap shows no jump. At a linear
    // 900 ms a turn, 225 ms is 90 degrees.
    m_animation->setLoopCount(-1);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
    connect(&Style::instance(), &Style::reducedMotionChanged, this, &Spinner::syncMotion);
    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
}

bool Spinner::isTurning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void Spinner::syncMotion()
{
    if (isVisible() && !Style::motionReduced()) {
        if (!isTurning())
            m_animation->start();
        return;
    }
    m_animation->stop();
    m_angle = 0;
    update();
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncMotion();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncMotion();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // rotate() turns about the origin, so the centre is moved there first and back after: (9, 9)
    // for an 18-pixel spinner.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_angle);
    p.translate(-width() / 2.0, -height() / 2.0);
    LineIcon::paint(p, QRectF(rect()), Icon::Spinner, Style::color(this, m_color), m_size);
}

} // namespace Kasumiba
