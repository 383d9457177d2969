/*
 * Finds, for each axis on its own, the closest pairing of one of the moving rectangle's three
 * lines with one of a neighbour's. The rectangle is shifted onto the winners, and each axis that
 * snapped then gets a guide spanning the rectangles on its line. An axis without a match keeps its
 * position, apart from the final rounding.
 */
#include "app/board/snapping/snapping.h"

#include "app/store/docedit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace Kasumiba {

namespace {

// Lines within this of a snapped line count as lying on it for its guide.
constexpr double ON_LINE = 0.5;

std::array<double, 3> verticalLines(const QRectF &r)
{
    return {r.x(), r.x() + r.width() / 2, r.x() + r.width()};
}

std::array<double, 3> horizontalLines(const QRectF &r)
{
    return {r.y(), r.y() + r.height() / 2, r.y() + r.height()};
}

struct Candidate
{
    // The distance is in board units; the offset runs from the moving rectangle's start to its
    // matched line.
    double distance = 0;
    double line = 0;
    double offset = 0;
};

template<typename Lines>
std::optional<Candidate> bestSnap(const std::vector<QRectF> &others, const Lines &linesOf,
                                  double start, double size, double tolerance)
{
    std::optional<Candidate> best;
    const std::array<double, 3> offsets{0, size / 2, size};
    for (const QRectF &other : others) {
        for (const double line : linesOf(other)) {
            for (const double offset : offsets) {
                const double d = std::abs(line - (start + offset));
                // Strictly less, so ties keep the earlier pair: for cards of equal width, left,
                // centre and right all match equally well and the left edge wins.
                if (d <= tolerance && (!best || d < best->distance))
                    best = Candidate{d, line, offset};
            }
        }
    }
    return best;
}

} // namespace

SnapResult snapToNeighbours(const QRectF &moving, const std::vector<QRectF> &others, double zoom)
{
    // Constant on screen: 3 board units at zoom 2, 12 at zoom 0.5. The zoom must be above zero.
    const double tolerance = SNAP_TOLERANCE_PX / zoom;
    const auto bestX = bestSnap(others, verticalLines, moving.x(), moving.width(), tolerance);
    const auto bestY = bestSnap(others, horizontalLines, moving.y(), moving.height(), tolerance);

    SnapResult result;
    const double x = bestX ? bestX->line - bestX->offset : moving.x();
    const double y = bestY ? bestY->line - bestY->offset : moving.y();
    const QRectF snapped(x, y, moving.width(), moving.height());
    const auto onLine = [](const std::array<double, 3> &lines, double line) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](double l) { return std::abs(l - line) <= ON_LINE; });
    };
    // The extent starts from the rectangle snapped on both axes, then grows over every neighbour
    // on the line, not just the one that won.
    if (bestX) {
        double top = snapped.top();
        double bottom = snapped.bottom();
        for (const QRectF &other : others) {
            if (onLine(verticalLines(other), bestX->line)) {
                top = std::min(top, other.top());
                bottom = std::max(bottom, other.bottom());
            }
        }
        result.guides.push_back(
            {Guide::Axis::X, bestX->line, top - GUIDE_OVERHANG, bottom + GUIDE_OVERHANG});
    }
    if (bestY) {
        double left = snapped.left();
        double right = snapped.right();
        for (const QRectF &other : others) {
            if (onLine(horizontalLines(other), bestY->line)) {
                left = std::min(left, other.left());
                right = std::max(right, other.right());
            }
        }
        result.guides.push_back(
            {Guide::Axis::Y, bestY->line, left - GUIDE_OVERHANG, right + GUIDE_OVERHANG});
    }
    // Rounded only after the guides are built, so they keep the exact line, such as a centre at
    // 37.5.
    result.x = roundHalfUp(x);
    result.y = roundHalfUp(y);
    return result;
}

} // namespace Kasumiba
