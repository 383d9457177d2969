/*
 * Works out the shape and the look of the lines between cards. A route goes from two rectangles to
 * a pair of sides, from those to anchor points, and from there to one cubic Bézier curve, which
 * also carries its middle and the direction at its end for the arrowhead. The curve can then be
 * measured, cut into pieces or asked which parameter ranges come near an area, so that a long line
 * can be drawn in parts. Separately, edgeLook combines a connection's type, its state and the zoom
 * into widths, dashes and opacity. The functions keep no changing state, so equal input gives
 * equal output.
 */
#include "app/render/connectiongeometry.h"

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

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

} // namespace

// Anchors sit at the middle of a side. The centre is returned only for a value outside the four
// sides.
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

// Unit vectors pointing out of the card, with y growing downwards, so Top is (0, -1). curveBetween
// multiplies them by the control distance.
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

// Chooses facing sides from the free space between the rectangles and the offset of their centres.
// From (0, 0) sized 100 by 50 to (200, 10) of the same size, gapX is 100 and the line goes from
// Right to Left. With the second card at (-50, 200), gapY is 150 and dx is negative, so it goes
// from Bottom to Top.
SidePair autoSides(const QRectF &a, const QRectF &b)
{
    const double dx = b.center().x() - a.center().x();
    const double dy = b.center().y() - a.center().y();
    // The gap between the edges that face each other; it is negative when the cards overlap along
    // that axis.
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

// Offsets are measured in half widths and half heights, so the rectangle's diagonals divide the
// sides. For a 200 by 100 card and a point 60 right of and 40 below its centre, u is 0.6 and v is
// 0.8, which gives Bottom although the point is further off sideways. A tie goes to the vertical
// sides, and the exact centre gives Top.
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

// A Bézier curve stays within the box of its control points, so this box contains the whole curve,
// though it may be larger than the curve needs.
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

namespace {

struct Cubic
{
    QPointF p0, p1, p2, p3;

    // Halves the curve at t = 0.5 by repeated midpoints. Both halves share the point m, so no gap
    // opens between them.
    std::pair<Cubic, Cubic> split() const
    {
        const QPointF a = (p0 + p1) / 2, b = (p1 + p2) / 2, c = (p2 + p3) / 2;
        const QPointF d = (a + b) / 2, e = (b + c) / 2;
        const QPointF m = (d + e) / 2;
        return {{p0, a, d, m}, {m, e, c, p3}};
    }
    QRectF bounds() const
    {
        return QRectF(QPointF(std::min({p0.x(), p1.x(), p2.x(), p3.x()}),
                              std::min({p0.y(), p1.y(), p2.y(), p3.y()})),
                      QPointF(std::max({p0.x(), p1.x(), p2.x(), p3.x()}),
                              std::max({p0.y(), p1.y(), p2.y(), p3.y()})));
    }
};

// Splitting stops at pieces this small against the area, or after this many halvings.
constexpr double PIECE_SHARE = 0.25;
// Twelve halvings leave pieces of 1/4096 of the parameter range, which bounds the recursion.
constexpr int PIECE_DEPTH = 12;

// Appends the parameter ranges whose control box meets the area. The test uses boxes rather than
// the curve itself, so a range may reach somewhat beyond the area, but a part that crosses it is
// not dropped.
void collectRanges(const Cubic &c, double t0, double t1, const QRectF &area, int depth,
                   std::vector<std::pair<double, double>> &out)
{
    const QRectF box = c.bounds();
    // A straight piece has an empty box along one axis: widened, so that it still meets.
    if (!box.adjusted(-0.01, -0.01, 0.01, 0.01).intersects(area))
        return;
    const double small = PIECE_SHARE * std::max(area.width(), area.height());
    if (depth >= PIECE_DEPTH || area.contains(box)
        || (box.width() < small && box.height() < small)) {
        // Joins neighbouring pieces: 0 to 0.25 followed by 0.25 to 0.5 becomes 0 to 0.5. The exact
        // comparison works because both ends come from the same halvings of 0 to 1, which a double
        // holds exactly.
        if (!out.empty() && out.back().second == t0)
            out.back().second = t1;
        else
            out.emplace_back(t0, t1);
        return;
    }
    const auto [left, right] = c.split();
    const double mid = (t0 + t1) / 2;
    // The left half must go first: the ranges then come out in ascending order, and comparing with
    // the last one is enough to join them.
    collectRanges(left, t0, mid, area, depth + 1, out);
    collectRanges(right, mid, t1, area, depth + 1, out);
}

} // namespace

QPainterPath RoutedCurve::piece(double t0, double t1) const
{
    // De Casteljau twice: cut off what follows t1, then what precedes t0 in what is left.
    const auto cut = [](const Cubic &c, double t) {
        const QPointF a = c.p0 + (c.p1 - c.p0) * t, b = c.p1 + (c.p2 - c.p1) * t,
                      d = c.p2 + (c.p3 - c.p2) * t;
        const QPointF e = a + (b - a) * t, f = b + (d - b) * t;
        const QPointF m = e + (f - e) * t;
        return std::pair<Cubic, Cubic>{{c.p0, a, e, m}, {m, f, d, c.p3}};
    };
    Cubic c{start, c1, c2, end};
    if (t1 < 1)
        c = cut(c, t1).first;
    // After the first cut the remaining curve has its own range of 0 to 1, so t0 is rescaled: 0.25
    // to 0.5 cuts at 0.5. For t1 = 0 the curve has already shrunk to its start point and the
    // division is skipped.
    if (t0 > 0 && t1 > 0)
        c = cut(c, t0 / t1).second;
    QPainterPath p(c.p0);
    p.cubicTo(c.p1, c.p2, c.p3);
    return p;
}

double RoutedCurve::lengthTo(double t) const
{
    // Gauss–Legendre with eight points: exact enough for these smooth curves, and the same
    // answer for the same t wherever it is asked, so that dashes meet across tiles.
    static constexpr double X[]
        = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
           0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
    static constexpr double W[]
        = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
           0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    // In sixteenths of the curve, each with its own eight points.
    constexpr int PARTS = 16;
    double total = 0;
    for (int k = 0; k < PARTS; ++k) {
        // The sixteenths divide the range from 0 to t, so for t = 0.5 each part spans 1/32.
        const double a = t * k / PARTS;
        const double b = t * (k + 1) / PARTS;
        double sum = 0;
        for (int i = 0; i < 8; ++i) {
            // Maps a node from the range -1 to 1 onto a to b; the half width returns below as the
            // factor on the sum.
            const double s = a + (b - a) / 2 * (X[i] + 1);
            const double u = 1 - s;
            // The curve's derivative at s. Its length is the speed along the curve, and
            // integrating that gives the distance.
            const QPointF d
                = 3 * u * u * (c1 - start) + 6 * u * s * (c2 - c1) + 3 * s * s * (end - c2);
            sum += W[i] * std::hypot(d.x(), d.y());
        }
        total += sum * (b - a) / 2;
    }
    return total;
}

// The ranges are ascending and do not overlap; the result is empty when the curve's control box
// misses the area.
std::vector<std::pair<double, double>> RoutedCurve::rangesWithin(const QRectF &area) const
{
    std::vector<std::pair<double, double>> out;
    collectRanges({start, c1, c2, end}, 0, 1, area, 0, out);
    return out;
}

RoutedCurve curveBetween(QPointF p0, EdgeSide s0, QPointF p3, std::optional<EdgeSide> s3)
{
    // The control points move out with the distance, within limits: a distance of 200 gives 84, 50
    // gives the minimum of 36 and 400 the maximum of 140.
    const double k = std::min(CONTROL_MAX, std::max(CONTROL_MIN, CONTROL_SHARE * length(p3 - p0)));
    RoutedCurve curve;
    curve.start = p0;
    curve.end = p3;
    curve.startSide = s0;
    curve.c1 = p0 + k * sideDirection(s0);
    // Without a side at the end, the second control point lies halfway between the first one and
    // the end, so the line simply runs in from there.
    curve.c2 = s3 ? p3 + k * sideDirection(*s3) : (curve.c1 + p3) / 2;
    // The Bézier weights at t = 0.5, the same point that pointAt(0.5) yields.
    curve.mid = 0.125 * p0 + 0.375 * curve.c1 + 0.375 * curve.c2 + 0.125 * p3;
    const QPointF toEnd = p3 - curve.c2;
    const double len = length(toEnd);
    // The length is zero when c2 falls on the end, as when an end without a side lies 36 units
    // straight out from the start. The direction is then zero and the arrowhead shrinks to a
    // point, instead of a division by zero.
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
    return routeConnection(from, to, connection.fromSide, connection.toSide);
}

QPainterPath ArrowHead::path() const
{
    QPainterPath p(left);
    p.lineTo(tip);
    p.lineTo(right);
    return p;
}

// `a` is the arrow's length along the line. For a = 10, an end at (100, 0) and a direction of (1,
// 0), the wings lie at (90, 5.5) and (90, -5.5).
ArrowHead arrowHead(const RoutedCurve &curve, double a)
{
    const QPointF base = curve.end - a * curve.endDir;
    const QPointF n = QPointF(-curve.endDir.y(), curve.endDir.x()) * (ARROW_SPREAD * a);
    return {base + n, curve.end, base - n};
}

// Below a zoom of 0.85 strokes are thickened so that they keep their width on screen: at 0.5 the
// factor is 1.7, and 1.7 × 0.5 is again 0.85. From about 0.47 downwards the limit of 1.8 holds and
// lines get thinner after all.
double strokeFactor(double zoom)
{
    return zoom < FACTOR_FROM_ZOOM ? std::min(FACTOR_MAX, FACTOR_FROM_ZOOM / zoom) : 1.0;
}

// The rows are picked by the type's numeric value, so their order must follow EdgeType, and a new
// type needs a row here. The table is static, so the reference stays valid.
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
    const EdgeStyle &style = edgeStyle(connection.type);
    EdgeLook look;
    const double f = strokeFactor(zoom);
    look.factor = f;
    // Selection outranks touching; the two additions are not summed.
    const double extra = state.selected ? 0.9 : state.touches ? 0.5 : 0.0;
    // Everything is added up before scaling: a selected line of style width 2, not hovered, at
    // zoom 0.5 gets (2 + 0.9) × 1.7 = 4.93.
    look.width = (style.width + extra + EDGE_HOVER_WIDEN * state.hover) * f;
    // The casing shows 2 units on each side of the line, scaled like the line itself.
    look.casingWidth = look.width + 4 * f;
    look.color = connection.disabled ? ColorToken::ConnDisabled : style.color;
    // A disabled connection has its fixed opacity and is not dimmed further.
    double opacity = connection.disabled ? EDGE_DISABLED_OPACITY
                     : state.dimmed      ? style.opacity * EDGE_DIM
                                         : style.opacity;
    // Hovering closes that share of the distance to full opacity: 0.8 at a hover of 0.5 becomes
    // 0.9. The veil multiplies last, so it fades hovered lines as well.
    look.opacity = (opacity + (1 - opacity) * state.hover) * state.veil;
    for (const qreal d : style.dash)
        look.dash.append(d * f);
    // An undirected connection leaves arrowLength at its default. A disabled one gets a shorter
    // head, 8 instead of 10 before scaling.
    if (connection.directed)
        look.arrowLength = style.arrowLength * (connection.disabled ? DISABLED_ARROW : 1.0) * f;
    look.branchDot = style.branchDot;
    look.disabledMark = connection.disabled;
    look.handles = state.selected;
    return look;
}

} // namespace Kasumiba
