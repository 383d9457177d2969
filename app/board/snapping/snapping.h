#pragma once

#include <QRectF>

#include <vector>

namespace Kasumiba {

// A dashed alignment line: vertical ("x") at x = pos from y = a to b, or horizontal ("y").
struct Guide
{
    enum class Axis { X, Y };
    Axis axis = Axis::X;
    double pos = 0;
    double a = 0;
    double b = 0;
    friend bool operator==(const Guide &, const Guide &) = default;
};

struct SnapResult
{
    double x = 0;
    double y = 0;
    std::vector<Guide> guides;
};

// How close, in screen pixels, an edge or centre must come to another card's to snap to it.
inline constexpr double SNAP_TOLERANCE_PX = 6;
// How far guides reach past the rectangles they join.
inline constexpr double GUIDE_OVERHANG = 16;

// Aligns the moving rectangle's left, centre or right with those of the other cards, and its
// top, middle or bottom, each axis on its own; the closest candidate wins, the first found
// among equally close ones. The others are in plot order.
SnapResult snapToNeighbours(const QRectF &moving, const std::vector<QRectF> &others, double zoom);

} // namespace Kasumiba
