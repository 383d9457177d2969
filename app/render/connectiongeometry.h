#pragma once

#include "app/model/records.h"
#include "app/style/tokens.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <utility>
#include <vector>

namespace Kasumiba {

// The side of a card that a connection leaves or reaches, and the kind of line it is drawn as:
// the model's own, under the board's names.
using EdgeSide = CardSide;
using EdgeType = ConnectionType;

// The middle of a side of the rectangle, and the unit vector pointing out of it.
QPointF anchorPoint(const QRectF &rect, EdgeSide side);
QPointF sideDirection(EdgeSide side);

struct SidePair
{
    EdgeSide from = EdgeSide::Right;
    EdgeSide to = EdgeSide::Left;
    friend bool operator==(const SidePair &, const SidePair &) = default;
};

// The sides that join two cards when none are stored: sideways when there is more than 24
// units of room between them across, else up or down.
SidePair autoSides(const QRectF &a, const QRectF &b);

// The side of the rectangle that faces a point, measured in half-widths and half-heights.
EdgeSide sideFacing(const QRectF &rect, QPointF point);

// One cubic segment from start to end, with what drawing and placement need of it.
struct RoutedCurve
{
    QPointF start;
    QPointF c1;
    QPointF c2;
    QPointF end;
    QPointF endDir; // unit direction at the end, or (0, 0)
    QPointF mid;    // the point at parameter 0.5
    EdgeSide startSide = EdgeSide::Right;

    QPainterPath path() const;
    // Contains the whole curve: the box of its four points.
    QRectF controlBounds() const;
    QPointF pointAt(double t) const;
    // The stretch of the curve from t0 to t1 as a cubic of its own, as a path.
    QPainterPath piece(double t0, double t1) const;
    // The length of the curve from its start to parameter t.
    double lengthTo(double t) const;
    // The parameter ranges, in order, within which the curve may pass through `area`; outside
    // them it certainly does not. Drawing only these keeps long curves cheap in small tiles.
    std::vector<std::pair<double, double>> rangesWithin(const QRectF &area) const;
    friend bool operator==(const RoutedCurve &, const RoutedCurve &) = default;
};

// The curve leaving p0 straight out of side s0 and reaching p3 through side s3, or bending
// towards p3 when there is no s3. The control distance is 0.42 of the span, within 36..140.
RoutedCurve curveBetween(QPointF p0, EdgeSide s0, QPointF p3, std::optional<EdgeSide> s3);

// A stored connection between two card rectangles: its own sides when both are stored,
// otherwise both chosen by autoSides.
RoutedCurve routeConnection(const QRectF &from, const QRectF &to, std::optional<EdgeSide> fromSide,
                            std::optional<EdgeSide> toSide);
RoutedCurve routeConnection(const Connection &connection, const QRectF &from, const QRectF &to);

// The open chevron at the end of a curve, `length` long along the end direction.
struct ArrowHead
{
    QPointF left;
    QPointF tip;
    QPointF right;
    QPainterPath path() const;
};
ArrowHead arrowHead(const RoutedCurve &curve, double length);

// How much lines grow as the board is zoomed out, so that they stay legible.
double strokeFactor(double zoom);

// The fixed look of each connection type, in board units at stroke factor 1.
struct EdgeStyle
{
    double width = 2;
    QList<qreal> dash; // empty: solid
    double opacity = 1;
    double arrowLength = 10;
    bool branchDot = false;
    ColorToken color = ColorToken::ConnMain;
};
const EdgeStyle &edgeStyle(EdgeType type);

inline constexpr double EDGE_HIT_WIDTH = 16;
inline constexpr double EDGE_HANDLE_RADIUS = 4.5;
inline constexpr double EDGE_HANDLE_WIDTH = 2;
inline constexpr double EDGE_HOVER_WIDEN = 0.8;
inline constexpr double EDGE_DIM = 0.45;
inline constexpr double EDGE_DISABLED_OPACITY = 0.75;
inline constexpr double BRANCH_DOT_RADIUS = 4.2;
inline constexpr double DISABLED_MARK_RADIUS = 7;
inline constexpr double DISABLED_MARK_WIDTH = 1.6;
inline constexpr double DISABLED_MARK_SLASH = 3.6;

// Where one connection stands on the board.
struct EdgeState
{
    bool selected = false; // it is the selected connection
    bool touches = false;  // the selected card is one of its ends
    bool dimmed = false;   // a card is selected and it is not one of its ends
    double hover = 0;      // 0 to 1 while the pointer eases onto it
    double veil = 1;       // what find and the tag filter leave of its opacity
};

// Everything that decides how one connection is drawn, in board units.
struct EdgeLook
{
    double factor = 1;
    double width = 2;
    double casingWidth = 6;
    double opacity = 1;
    double arrowLength = 0; // 0: no arrowhead
    QList<qreal> dash;      // in board units, empty for solid
    ColorToken color = ColorToken::ConnMain;
    bool branchDot = false;
    bool disabledMark = false;
    bool handles = false;
};
EdgeLook edgeLook(const Connection &connection, const EdgeState &state, double zoom);

} // namespace Kasumiba
