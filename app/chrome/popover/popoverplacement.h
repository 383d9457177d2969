#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace Kasumiba {

// The room a popover panel keeps free at the window's edges.
inline constexpr qreal POPOVER_WINDOW_MARGIN = 10;

// Where a popover panel goes, in window pixels: its left and top edges and the most it may be
// high before it scrolls; a negative maximum means no limit (the anchor lies below the window).
struct PopoverPlacement
{
    qreal left = 0;
    qreal top = 0;
    qreal maxHeight = 0;

    friend bool operator==(const PopoverPlacement &, const PopoverPlacement &) = default;
};

// Places a panel of the given width and height next to the anchor, `gap` away from it: below
// it, or above when it does not fit below and there is more room above. With `avoid` given
// (even empty), the first of twelve positions around the anchor that covers the least of those
// rectangles wins instead. Everything is in window pixels; `window` is the window's inner size.
PopoverPlacement placePopover(const QRectF &anchor, const QSizeF &window, qreal width, qreal gap,
                              qreal height, const std::optional<QList<QRectF>> &avoid = {});

} // namespace Kasumiba
