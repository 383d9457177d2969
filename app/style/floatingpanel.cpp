#include "app/style/floatingpanel.h"

#include "app/style/halo.h"
#include "app/style/painting.h"
#include "app/style/style.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Kasumiba {

namespace {

QPixmap blank(QSize size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

FloatingPanel::FloatingPanel(qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&Style::instance(), &Style::familyChanged, this, [this] {
        update();
        if (m_shadow)
            m_shadow->update();
    });
}

FloatingPanel::~FloatingPanel()
{
    delete m_shadow.data();
}

int FloatingPanel::shadowReach()
{
    qreal reach = 0;
    for (const Family family : {Family::Light, Family::Dark}) {
        const QMarginsF m = shadowMargins(shadowLayers(ShadowToken::Pop, family));
        reach = std::max({reach, m.left(), m.top(), m.right(), m.bottom()});
    }
    return int(std::ceil(reach));
}

void FloatingPanel::setShadowHost(QWidget *host)
{
    delete m_shadow.data();
    if (!host)
        return;
    const int reach = shadowReach();
    m_shadow = new Halo(
        this, reach, Halo::Layer::Below,
        [this, reach](QPainter &p, const QRectF &target) {
            const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
            p.drawPixmap(target.topLeft() - QPointF(reach, reach), layers(ratio).shadow);
        },
        host);
    m_shadow->setActive(true);
}

const FloatingPanel::Layers &FloatingPanel::layers(qreal ratio) const
{
    const int family = int(Style::instance().family());
    if (m_layers.size == size() && m_layers.ratio == ratio && m_layers.family == family)
        return m_layers;
    m_layers = {};
    m_layers.size = size();
    m_layers.ratio = ratio;
    m_layers.family = family;
    const QRectF box(QPointF(0, 0), QSizeF(size()));

    m_layers.body = blank(size(), ratio);
    {
        QPainter p(&m_layers.body);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedRect(box, m_radius), Style::color(ColorToken::BgPanel));
    }
    // The border and the top highlight lie above the content.
    m_layers.edge = blank(size(), ratio);
    {
        QPainter p(&m_layers.edge);
        p.setRenderHint(QPainter::Antialiasing);
        const ShadowLayer highlight{
            0, 1, 0, 0, tokenRgba(ColorToken::ChromeEdge, Style::instance().family()), true};
        paintInsetShadow(p, box, m_radius, std::span(&highlight, 1));
        p.setPen(QPen(Style::color(ColorToken::BorderDefault), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5));
    }
    const int reach = shadowReach();
    m_layers.shadow = blank(size() + QSize(2 * reach, 2 * reach), ratio);
    {
        QPainter p(&m_layers.shadow);
        p.setRenderHint(QPainter::Antialiasing);
        paintShadow(p, box.translated(reach, reach), m_radius, Style::shadow(ShadowToken::Pop));
    }
    return m_layers;
}

void FloatingPanel::paintContent(QPainter &) {}

void FloatingPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Layers &l = layers(devicePixelRatioF());
    p.drawPixmap(0, 0, l.body);
    p.save();
    p.setClipPath(roundedRect(QRectF(rect()), m_radius));
    paintContent(p);
    p.restore();
    p.drawPixmap(0, 0, l.edge);
}

void FloatingPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_shadow)
        m_shadow->update();
}

} // namespace Kasumiba
