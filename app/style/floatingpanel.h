#pragma once

#include "app/style/halo.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace Kasumiba {

// A floating panel over the board (toolbar, zoom bar, minimap): the panel look with its
// shadow-pop, painted from cached pictures so that repainting it under a panning board is a
// few copies. The shadow reaches far beyond the panel and is painted by a halo in a host that
// has room for it.
class FloatingPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FloatingPanel(qreal radius, QWidget *parent = nullptr);
    ~FloatingPanel() override;

    qreal radius() const { return m_radius; }
    // Where the shadow is painted; without a host the panel has none.
    void setShadowHost(QWidget *host);
    bool hasShadow() const { return bool(m_shadow); }

    // How far the shadow reaches beyond the panel in either family.
    static int shadowReach();

protected:
    // What the panel shows inside its border, clipped to its rounded box.
    virtual void paintContent(QPainter &painter);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layers
    {
        QPixmap body;
        QPixmap edge;
        QPixmap shadow;
        QSize size;
        qreal ratio = 0;
        int family = -1;
    };
    const Layers &layers(qreal ratio) const;

    qreal m_radius;
    QPointer<Halo> m_shadow;
    mutable Layers m_layers;
};

} // namespace Kasumiba
