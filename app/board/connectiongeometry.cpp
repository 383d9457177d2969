/*
 * Turns two card rectangles and a connection's stored sides into a cubic curve, and a connection's
 * type, state and zoom into the widths, dashes, colour token and opacity it is stroked with.
 * routeConnection settles the two sides, anchorPoint and sideDirection give each end its place and
 * heading, and curveBetween builds the curve from them; arrowHead then works from the finished
 * curve. Results depend on the arguments and constant tables alone, so calls may come in any
 * order.
 */
#include "app/board/connectiongeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr double SIDEWAYS_GAP = 24;
constexpr double CONTROL_SHARE = 0.42;
constexpr double CONTROL_MIN = 36;
constexpr double CONTROL_MAX = 140;
constexpr double ARROW_SPREAD = 0.55;
constexpr double FACTOR_FROM_ZOOM = 0.85;
constexpr double FACTOR_MAX = 1.8;
constexpr double DISABLED_ARROW = 0.8;

// A name's position in its table is cast straight to the enum value, so both tables have to keep
// the order of EdgeSide and EdgeType.
constexpr std::array<QStringView, 4> SIDE_NAMES = {u"left", u"right", u"top", u"bottom"};
constexpr std::array<QStringView, 4> TYPE_NAMES = {u"main", u"branch", u"if", u"reference"};

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

} // namespace

std::optional<EdgeSide> edgeSideOf(QStringView name)
{
    for (size_t i = 0; i < SIDE_NAMES.size(); ++i) {
        if (SIDE_NAMES[i] == name)
            return EdgeSide(i);
    }
    return std::nullopt;
}

QString edgeSideName(EdgeSide side)
{
    return SIDE_NAMES[size_t(side)].toString();
}

// An unknown name falls back to Main, unlike an unknown side, which gives no value and so leads to
// automatic sides.
EdgeType edgeTypeOf(QStringView name)
{
    for (size_t i = 0; i < TYPE_NAMES.size(); ++i) {
        if (TYPE_NAMES[i] == name)
            return EdgeType(i);
    }
    return EdgeType::Main;
}

QPointF anchorPoint(const QRectF &r, EdgeSide side)
{
    switch (side) {
    case EdgeSide::Left:
        return {r.x(), r.y() + r.height() / 2};
    case EdgeSide::Right:
        return {r.x() + r.width(), r.y() + r.height() / 2};
    case EdgeSide::Top:
        return {r.x() + r.width() / 2, r.y()};
    case EdgeSide::Bottom:
        return {r.x() + r.width() / 2, r.y() + r.height()};
    }
    return r.center();
}

QPointF sideDirection(EdgeSide side)
{
    switch (side) {
    case EdgeSide::Left:
        return {-1, 0};
    case EdgeSide::Right:
        return {1, 0};
    case EdgeSide::Top:
        return {0, -1};
    case EdgeSide::Bottom:
        return {0, 1};
    }
    return {};
}

// Compares the free space between the facing edges; a negative gap means the cards overlap along
// that axis. With a at (0, 0) and b at (200, 0), both 100 by 50, dx is 200 and gapX is 100, above
// SIDEWAYS_GAP, so the line leaves a on the right and enters b on the left.
SidePair autoSides(const QRectF &a, const QRectF &b)
{
    const double dx = b.center().x() - a.center().x();
    const double dy = b.center().y() - a.center().y();
    const double gapX = dx > 0 ? b.x() - (a.x() + a.width()) : a.x() - (b.x() + b.width());
    const double gapY = dy > 0 ? b.y() - (a.y() + a.height()) : a.y() - (b.y() + b.height());
    // A card clearly above or below and to the left is always reached vertically, so that
    // lines going back do not loop round their cards.
    const bool sideways
        = !(gapY > SIDEWAYS_GAP && dx < 0)
          && (gapX > SIDEWAYS_GAP || (gapY <= SIDEWAYS_GAP && 0.8 * std::abs(dx) > std::abs(dy)));
    if (sideways)
        return dx >= 0 ? SidePair{EdgeSide::Right, EdgeSide::Left}
                       : SidePair{EdgeSide::Left, EdgeSide::Right};
    return dy >= 0 ? SidePair{EdgeSide::Bottom, EdgeSide::Top}
                   : SidePair{EdgeSide::Top, EdgeSide::Bottom};
}

// Offsets are measured in half widths and half heights, so the rectangle's diagonals part the
// sides. In a 200 by 100 card, a point 60 right of and 40 below the centre gives u = 0.6 and v =
// 0.8, hence Bottom.
EdgeSide sideFacing(const QRectF &rect, QPointF point)
{
    const QPointF c = rect.center();
    const double u = (point.x() - c.x()) / (rect.width() / 2);
    const double v = (point.y() - c.y()) / (rect.height() / 2);
    if (std::abs(u) > std::abs(v))
        return u > 0 ? EdgeSide::Right : EdgeSide::Left;
    return v > 0 ? EdgeSide::Bottom : EdgeSide::Top;
}

QPainterPath RoutedCurve::path() const
{
    QPainterPath p(start);
    p.cubicTo(c1, c2, end);
    return p;
}

// A cubic curve stays within the hull of its four points, so this box holds the curve without
// solving for its extremes, though it may be larger than the curve.
QRectF RoutedCurve::controlBounds() const
{
    const double left = std::min({start.x(), c1.x(), c2.x(), end.x()});
    const double right = std::max({start.x(), c1.x(), c2.x(), end.x()});
    const double top = std::min({start.y(), c1.y(), c2.y(), end.y()});
    const double bottom = std::max({start.y(), c1.y(), c2.y(), end.y()});
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPointF RoutedCurve::pointAt(double t) const
{
    const double u = 1 - t;
    return u * u * u * start + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * end;
}

// The control points stand k away from the ends: 0.42 of the distance, held between 36 and 140, so
// 200 units give 84 and 50 units give 36. Without an end side, as for a free end, c2 lies halfway
// between c1 and the end.
RoutedCurve curveBetween(QPointF p0, EdgeSide s0, QPointF p3, std::optional<EdgeSide> s3)
{
    const double k = std::min(CONTROL_MAX, std::max(CONTROL_MIN, CONTROL_SHARE * length(p3 - p0)));
    RoutedCurve curve;
    curve.start = p0;
    curve.end = p3;
    curve.startSide = s0;
    curve.c1 = p0 + k * sideDirection(s0);
    curve.c2 = s3 ? p3 + k * sideDirection(*s3) : (curve.c1 + p3) / 2;
    // The curve's point at t = 0.5, where the cubic weights are 1/8, 3/8, 3/8 and 1/8.
    curve.mid = 0.125 * p0 + 0.375 * curve.c1 + 0.375 * curve.c2 + 0.125 * p3;
    const QPointF toEnd = p3 - curve.c2;
    const double len = length(toEnd);
    // Stays a zero vector when c2 falls on the end, which avoids dividing by zero; arrowHead then
    // collapses into the tip.
    curve.endDir = len == 0 ? QPointF() : toEnd / len;
    return curve;
}

RoutedCurve routeConnection(const QRectF &from, const QRectF &to, std::optional<EdgeSide> fromSide,
                            std::optional<EdgeSide> toSide)
{
    // One stored side alone is not enough to keep a drawn shape: both are chosen afresh.
    const SidePair sides = fromSide && toSide ? SidePair{*fromSide, *toSide} : autoSides(from, to);
    return curveBetween(anchorPoint(from, sides.from), sides.from, anchorPoint(to, sides.to),
                        sides.to);
}

RoutedCurve routeConnection(const Connection &connection, const QRectF &from, const QRectF &to)
{
    return routeConnection(from, to, edgeSideOf(connection.fromSide),
                           edgeSideOf(connection.toSide));
}

QPainterPath ArrowHead::path() const
{
    QPainterPath p(left);
    p.lineTo(tip);
    p.lineTo(right);
    return p;
}

ArrowHead arrowHead(const RoutedCurve &curve, double a)
{
    const QPointF base = curve.end - a * curve.endDir;
    const QPointF n = QPointF(-curve.endDir.y(), curve.endDir.x()) * (ARROW_SPREAD * a);
    return {base + n, curve.end, base - n};
}

// Thickens strokes in board units as the view zooms out, so that they thin more slowly on screen:
// 0.5 gives 1.7, and 1.8 is the ceiling.
double strokeFactor(double zoom)
{
    return zoom < FACTOR_FROM_ZOOM ? std::min(FACTOR_MAX, FACTOR_FROM_ZOOM / zoom) : 1.0;
}

const EdgeStyle &edgeStyle(EdgeType type)
{
    static const std::array<EdgeStyle, 4> styles = {
        EdgeStyle{2, {}, 1, 10, false, ColorToken::ConnMain},
        EdgeStyle{1.9, {}, 0.95, 10, true, ColorToken::ConnBranch},
        EdgeStyle{1.65, {7, 5}, 0.8, 10, false, ColorToken::ConnIf},
        EdgeStyle{1.35, {9, 4, 1.5, 4}, 0.85, 7, false, ColorToken::ConnReference},
    };
    return styles[size_t(type)];
}

EdgeLook edgeLook(const Connection &connection, const EdgeState &state, double zoom)
{
    const EdgeStyle &style = edgeStyle(edgeTypeOf(connection.type));
    EdgeLook look;
    const double f = strokeFactor(zoom);
    look.factor = f;
    const double extra = state.selected ? 0.9 : state.touches ? 0.5 : 0.0;
    look.width = (style.width + extra + EDGE_HOVER_WIDEN * state.hover) * f;
    look.casingWidth = look.width + 4 * f;
    look.color = connection.disabled ? ColorToken::ConnDisabled : style.color;
    double opacity = connection.disabled ? EDGE_DISABLED_OPACITY
                     : state.dimmed      ? style.opacity * EDGE_DIM
                                         : style.opacity;
    // Hover moves the opacity towards solid: 0.8 at half hover becomes 0.9.
    look.opacity = opacity + (1 - opacity) * state.hover;
    for (const qreal d : style.dash)
        look.dash.append(d * f);
    if (connection.directed)
        look.arrowLength = style.arrowLength * (connection.disabled ? DISABLED_ARROW : 1.0) * f;
    look.branchDot = style.branchDot;
    look.disabledMark = connection.disabled;
    look.handles = state.selected;
    return look;
}

} // namespace Kasumiba
