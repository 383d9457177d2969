#pragma once

#include "app/style/halo.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace Kasumiba {

// A floating panel over the board (toolbar, zoom bar, minimap): the panel look with its
// shadow-pop, painted from cached pictures, since it is painted again with every frame of the
// board beneath it. The shadow reaches far beyond the panel and is painted by a halo in a host
// that has room for it, together with the panel's background (and its border when nothing is
// painted above that), so that a frame copies one picture per panel.
class FloatingPanel : public QWidget
{
    Q_OBJECT

public:
    // Whether the panel paints content of its own between its background and its border;
    // child widgets need nothing.
    enum class Content { None, Painted };

    explicit FloatingPanel(qreal radius, Content content = Content::None,
                           QWidget *parent = nullptr);
    ~FloatingPanel() override;

    qreal radius() const { return m_radius; }
    // Where the shadow is painted; without a host the panel has none.
    void setShadowHost(QWidget *host);
    bool hasShadow() const { return bool(m_shadow); }

    // How far the shadow reaches beyond the panel in either family.
    static int shadowReach();

protected:
    // What the panel shows between its background and its border; the caller does not clip it
    // to the rounded box.
    virtual void paintContent(QPainter &painter);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layers
    {
        QPixmap under;   // shadow when there is a halo, background, and border unless content
        QPointF underAt; // where `under` lies from the top-left of the shadow's reach
        QPixmap edge;    // border and top highlight, above the content
        QSize size;
        qreal ratio = 0;
        int family = -1;
        bool shadow = false;
    };
    const Layers &layers(qreal ratio, bool shadow) const;

    qreal m_radius;
    Content m_content;
    QPointer<Halo> m_shadow;
    mutable Layers m_layers;
};

} // namespace Kasumiba
