#pragma once

#include "app/style/tokens.h"

#include <QWidget>

class QVariantAnimation;

namespace Kasumiba {

// The saving spinner (spin): the spinner icon turning once every 0.9 s while shown, still when
// motion is reduced.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TURN_MS = 900;

    explicit Spinner(int size = 18, ColorToken color = ColorToken::TextSub,
                     QWidget *parent = nullptr);

    bool isTurning() const;
    qreal angle() const { return m_angle; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void syncMotion();

    int m_size;
    ColorToken m_color;
    qreal m_angle = 0;
    QVariantAnimation *m_animation;
};

} // namespace Kasumiba
