/*
 * Paints a rounded panel and its shadow from cached pictures. layers() renders them for one
 * combination of size, pixel ratio, colour family and shadow setting, and renders again when any
 * of these differs. With a shadow host, the halo draws the shadow and background beneath the
 * panel, and the panel adds at most its content and edge; without one, the panel draws everything
 * itself. Painted content goes between the two pictures, which keeps the edge on top.
 */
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
    // The pixmap is sized in device pixels, but the ratio set on it lets painters keep using the
    // panel's logical coordinates.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The smallest rectangle outside which the image is fully transparent.
QRect visibleBounds(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int top = argb.height(), bottom = -1, left = argb.width(), right = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // No pixel with any alpha was found, so bottom still has its starting value.
    if (bottom < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

FloatingPanel::FloatingPanel(qreal radius, Content content, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_content(content)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // The cache need not be cleared here: layers() compares the family at the next paint. The halo
    // is a separate widget and needs its own update.
    connect(&Style::instance(), &Style::familyChanged, this, [this] {
        update();
        if (m_shadow)
            m_shadow->update();
    });
}

FloatingPanel::~FloatingPanel()
{
    // The halo is a child of the host, so it would outlive the panel. If the host went first, the
    // QPointer is already null.
    delete m_shadow.data();
}

int FloatingPanel::shadowReach()
{
    qreal reach = 0;
    // Taking the larger reach of both families lets the halo keep its size when the family
    // changes.
    for (const Family family : {Family::Light, Family::Dark}) {
        const QMarginsF m = shadowMargins(shadowLayers(ShadowToken::Pop, family));
        reach = std::max({reach, m.left(), m.top(), m.right(), m.bottom()});
    }
    return int(std::ceil(reach));
}

void FloatingPanel::setShadowHost(QWidget *host)
{
    // The old halo goes even when host is null, which is how the shadow is turned off. A new host
    // must be an ancestor of the panel, since the halo maps the panel's position into it.
    delete m_shadow.data();
    update();
    if (!host)
        return;
    const int reach = shadowReach();
    m_shadow = new Halo(
        this, reach, Halo::Layer::Below,
        [this, reach](QPainter &p, const QRectF &target) {
            const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
            const Layers &l = layers(ratio, true);
            // With a reach of 40 the target starts at (40, 40), so the uncropped picture starts at
            // (0, 0); an underAt of (10, 22) puts the cropped one at (10, 22).
            p.drawPixmap(target.topLeft() - QPointF(reach, reach) + l.underAt, l.under);
        },
        host);
    m_shadow->setActive(true);
}

const FloatingPanel::Layers &FloatingPanel::layers(qreal ratio, bool shadow) const
{
    const int family = int(Style::instance().family());
    // Only one set is kept, and the returned reference points into it: a call with other arguments
    // replaces the pictures behind it.
    if (m_layers.size == size() && m_layers.ratio == ratio && m_layers.family == family
        && m_layers.shadow == shadow)
        return m_layers;
    m_layers = {};
    m_layers.size = size();
    m_layers.ratio = ratio;
    m_layers.family = family;
    m_layers.shadow = shadow;
    const int reach = shadow ? shadowReach() : 0;
    const QRectF box(QPointF(reach, reach), QSizeF(size()));

    const auto paintEdge = [&](QPainter &p, const QRectF &at) {
        const ShadowLayer highlight{
            0, 1, 0, 0, tokenRgba(ColorToken::ChromeEdge, Style::instance().family()), true};
        paintInsetShadow(p, at, m_radius, std::span(&highlight, 1));
        p.setPen(QPen(Style::color(ColorToken::BorderDefault), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedRect(at.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5));
    };

    m_layers.under = blank(size() + QSize(2 * reach, 2 * reach), ratio);
    {
        // The inner scope ends this painter before the pixmap is read and replaced below.
        QPainter p(&m_layers.under);
        p.setRenderHint(QPainter::Antialiasing);
        if (shadow)
            paintShadow(p, box, m_radius, Style::shadow(ShadowToken::Pop));
        p.fillPath(roundedRect(box, m_radius), Style::color(ColorToken::BgPanel));
        // Without painted content nothing has to go beneath the edge, so it is drawn into the same
        // picture.
        if (m_content == Content::None)
            paintEdge(p, box);
    }
    if (shadow) {
        // The shadow is far from round: it reaches little above the panel and far below it.
        // Only the part that is not clear is kept, since the rest would be copied for nothing
        // with every frame.
        const QImage image = m_layers.under.toImage();
        const QRect kept = visibleBounds(image);
        m_layers.under = QPixmap::fromImage(image.copy(kept));
        m_layers.under.setDevicePixelRatio(ratio);
        // The bounds are in device pixels, underAt in logical ones: at ratio 2, (20, 44) becomes
        // (10, 22).
        m_layers.underAt = QPointF(kept.topLeft()) / ratio;
    }
    if (m_content == Content::Painted) {
        m_layers.edge = blank(size(), ratio);
        QPainter p(&m_layers.edge);
        p.setRenderHint(QPainter::Antialiasing);
        paintEdge(p, QRectF(QPointF(0, 0), QSizeF(size())));
    }
    return m_layers;
}

void FloatingPanel::paintContent(QPainter &) {}

void FloatingPanel::paintEvent(QPaintEvent *)
{
    // With a halo, the halo has painted the background already.
    if (m_shadow && m_content == Content::None)
        return;
    QPainter p(this);
    const qreal ratio = devicePixelRatioF();
    if (!m_shadow)
        p.drawPixmap(0, 0, layers(ratio, false).under);
    if (m_content == Content::Painted) {
        paintContent(p);
        // The shadow flag must match the one the halo passes; otherwise the two calls would evict
        // each other's pictures and render them anew with every frame.
        p.drawPixmap(0, 0, layers(ratio, bool(m_shadow)).edge);
    }
}

void FloatingPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The halo's event filter follows the panel's geometry; this requests the repaint in which
    // layers() meets the new size.
    if (m_shadow)
        m_shadow->update();
}

} // namespace Kasumiba
