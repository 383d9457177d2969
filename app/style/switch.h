#pragma once

#include "app/style/control.h"

#include <QCheckBox>

class QVariantAnimation;

namespace Kasumiba {

// A switch: a check box drawn as a track with a sliding knob, followed by its label.
class Switch : public StyledControl<QCheckBox>
{
    Q_OBJECT

public:
    explicit Switch(const QString &label, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRectF trackRect() const;
    // 0 off, 1 on; in between while the knob moves.
    qreal knobProgress() const { return m_progress; }

protected:
    QRectF focusRect() const override { return trackRect(); }
    qreal focusRadius() const override { return 10; }
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void checkStateSet() override;
    void nextCheckState() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void moveKnob();

    qreal m_progress = 0;
    QVariantAnimation *m_animation;
};

} // namespace Kasumiba
