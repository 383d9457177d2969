/*
 * Paints a check box as a sliding knob on a track with an optional label. m_progress runs from 0
 * (off) to 1 (on) and drives both the knob's position and the track's colour; the animation writes
 * it, or moveKnob() does so directly when motion is reduced or the switch isn't visible. The
 * checked state itself changes at once, and only the drawing lags behind.
 */
#include "app/style/switch.h"

#include "app/style/fonts.h"

#include <QPainter>
#include <QVariantAnimation>

namespace Kasumiba {

namespace {

constexpr QSizeF TRACK{34, 20};
constexpr qreal KNOB = 16;
constexpr qreal KNOB_INSET = 2;
// Track width less the knob and an inset on each side: 34 - 16 - 2 * 2 = 14.
constexpr qreal KNOB_TRAVEL = 14;
constexpr int LABEL_GAP = 8;
constexpr int MOVE_MS = 150;
constexpr ShadowLayer KNOB_SHADOW{0, 1, 2, 0, {0, 0, 0, 0.3}};

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    const auto lerp = [t](float x, float y) {
        return x + (y - x) * float(t);
    };
    QColor c;
    c.setRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
              lerp(a.alphaF(), b.alphaF()));
    return c;
}

} // namespace

Switch::Switch(const QString &label, QWidget *parent)
    : StyledControl(parent)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("switch"));
    setText(label);
    setFont(uiFont(13, 500));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(MOVE_MS);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
}

QSize Switch::sizeHint() const
{
    const QFontMetrics fm(font());
    const int textWidth = text().isEmpty() ? 0 : LABEL_GAP + fm.horizontalAdvance(text());
    // Two pixels more than the track, for the knob's shadow.
    return {int(TRACK.width()) + textWidth, std::max(int(TRACK.height()) + 2, fm.height())};
}

QRectF Switch::trackRect() const
{
    return QRectF(QPointF(0, (height() - TRACK.height()) / 2), TRACK);
}

// setChecked() arrives here, a click in nextCheckState(); both are overridden so that either moves
// the knob. The base runs first, so moveKnob() reads the new state.
void Switch::checkStateSet()
{
    QCheckBox::checkStateSet();
    moveKnob();
}

void Switch::nextCheckState()
{
    QCheckBox::nextCheckState();
    moveKnob();
}

void Switch::moveKnob()
{
    const qreal target = isChecked() ? 1 : 0;
    m_animation->stop();
    if (Style::motionReduced() || !isVisible()) {
        m_progress = target;
        update();
        return;
    }
    // Starting at the current progress lets a toggle in mid-move turn back from where the knob
    // stands, say from 0.4 to 0, again over 150 ms.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const QRectF track = trackRect();
    p.fillPath(roundedRect(track, 10),
               mix(Style::color(this, ColorToken::BorderStrong),
                   Style::color(this, ColorToken::StateDisabled), m_progress));
    // At progress 0.5 the knob's left edge is at 2 + 14 * 0.5 = 9; at 1 it is at 16, which leaves
    // the inset of 2 on the right.
    const QRectF knob(track.left() + KNOB_INSET + KNOB_TRAVEL * m_progress,
                      track.top() + (track.height() - KNOB) / 2, KNOB, KNOB);
    paintShadow(p, knob, KNOB / 2, std::span(&KNOB_SHADOW, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    if (!text().isEmpty()) {
        p.setPen(Style::color(this, ColorToken::TextSub));
        p.setFont(font());
        p.drawText(
            QRectF(track.right() + LABEL_GAP, 0, width() - track.right() - LABEL_GAP, height()),
            Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

} // namespace Kasumiba
