#include "app/board/snapping/guidelayer.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// Dashes of 4 and gaps of 3 board units.
constexpr double GUIDE_DASH = 4;
constexpr double GUIDE_GAP = 3;

QLineF lineOf(const Guide &g)
{
    return g.axis == Guide::Axis::X ? QLineF(g.pos, g.a, g.pos, g.b)
                                    : QLineF(g.a, g.pos, g.b, g.pos);
}

} // namespace

GuideLayer::GuideLayer()
{
    setObjectName(u"guide-layer"_s);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void GuideLayer::setGuides(std::vector<Guide> guides)
{
    if (guides == m_guides)
        return;
    prepareGeometryChange();
    m_guides = std::move(guides);
    m_bounds = QRectF();
    for (const Guide &g : m_guides) {
        const QLineF line = lineOf(g);
        // Room for a line one screen pixel wide at the smallest zoom.
        m_bounds |= QRectF(line.p1(), line.p2()).normalized().adjusted(-5, -5, 5, 5);
    }
    update();
}

void GuideLayer::setFamily(Family family)
{
    if (family == m_family)
        return;
    m_family = family;
    update();
}

QRectF GuideLayer::boundingRect() const
{
    return m_bounds;
}

void GuideLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_guides.empty())
        return;
    const double zoom = painter->worldTransform().m11();
    if (zoom <= 0)
        return;
    // One screen pixel wide; Qt counts dashes in pen widths, so they are given in pixels.
    QPen pen(tokenColor(ColorToken::StateSelected, m_family), 1 / zoom);
    pen.setDashPattern({GUIDE_DASH * zoom, GUIDE_GAP * zoom});
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    for (const Guide &g : m_guides)
        painter->drawLine(lineOf(g));
}

} // namespace Kasumiba
