/*
 * Computes a popover panel's position by plain arithmetic, without touching a widget.
 * placePopover() picks one of two strategies: besideAnchor() keeps the panel below or above the
 * anchor and limits its height to the room there, while avoiding() tries fixed positions around
 * the anchor and scores each with coveredArea().
 */
#include "app/chrome/popover/popoverplacement.h"

#include <algorithm>

namespace Kasumiba {

namespace {

constexpr qreal M = POPOVER_WINDOW_MARGIN;

PopoverPlacement besideAnchor(const QRectF &a, const QSizeF &window, qreal w, qreal gap, qreal h)
{
    const qreal W = window.width();
    const qreal H = window.height();
    qreal left = a.left();
    // Past the right edge, the panel lines up with the anchor's right edge instead.
    if (left + w > W - M)
        left = std::max(M, a.right() - w);
    // Needed when the anchor itself reaches into the margin: in a window 800 wide, a panel of 300
    // whose anchor spans 700 to 795 is first moved to 495 and then to 490.
    if (left + w > W - M)
        left = W - M - w;
    left = std::max(M, left);

    qreal top = a.bottom() + gap;
    qreal maxHeight = H - M - top;
    const qreal roomBelow = maxHeight;
    const qreal roomAbove = a.top() - gap - M;
    // In a window 600 high, an anchor from 400 to 430 with a gap of 8 leaves 152 below and 382
    // above, so a panel of 300 goes above with its top at 92. A panel too high for both sides
    // takes the larger one, and maxHeight holds it to that room.
    if (h > roomBelow && roomAbove > roomBelow) {
        maxHeight = roomAbove;
        top = std::max(M, a.top() - gap - std::min(h, roomAbove));
    }
    return {left, top, maxHeight};
}

qreal coveredArea(const QRectF &panel, const QList<QRectF> &avoid)
{
    qreal area = 0;
    for (const QRectF &r : avoid) {
        const QRectF shared = panel.intersected(r);
        if (!shared.isEmpty())
            area += shared.width() * shared.height();
    }
    return area;
}

PopoverPlacement avoiding(const QRectF &a, const QSizeF &window, qreal w, qreal gap, qreal h,
                          const QList<QRectF> &avoid)
{
    const qreal W = window.width();
    const qreal H = window.height();
    const auto clampX = [&](qreal x) {
        return std::min(std::max(M, x), W - M - w);
    };
    // A panel higher than the window keeps its top at the margin and runs over at the bottom.
    const auto clampY = [&](qreal y) {
        return std::min(std::max(M, y), std::max(M, H - M - h));
    };
    const qreal mx = a.center().x();
    const qreal my = a.center().y();
    const qreal below = a.bottom() + gap;
    const qreal above = a.top() - gap - h;
    const qreal right = a.right() + gap;
    const qreal left = a.left() - gap - w;
    const QPointF candidates[] = {
        {mx - w / 2, below}, {mx - w / 2, above}, {right, my - h / 2}, {left, my - h / 2},
        {mx, below},         {mx - w, below},     {mx, above},         {mx - w, above},
        {right, below},      {left, below},       {right, above},      {left, above},
    };

    QPointF best;
    qreal bestCost = 0;
    bool first = true;
    for (const QPointF &c : candidates) {
        // The cost is taken after clamping, because moving a position back into the window can
        // push it onto a rectangle it was clear of.
        const QPointF at(clampX(c.x()), clampY(c.y()));
        const qreal cost = coveredArea(QRectF(at, QSizeF(w, h)), avoid);
        // Ties keep the earlier position; a free one ends the search.
        if (first || cost < bestCost) {
            best = at;
            bestCost = cost;
            first = false;
        }
        // With an empty list the first position costs nothing, so the panel is centred below the
        // anchor, as far as the clamping lets it.
        if (bestCost == 0)
            break;
    }
    return {best.x(), best.y(), H - M - best.y()};
}

} // namespace

PopoverPlacement placePopover(const QRectF &anchor, const QSizeF &window, qreal width, qreal gap,
                              qreal height, const std::optional<QList<QRectF>> &avoid)
{
    if (avoid)
        return avoiding(anchor, window, width, gap, height, *avoid);
    return besideAnchor(anchor, window, width, gap, height);
}

} // namespace Kasumiba
