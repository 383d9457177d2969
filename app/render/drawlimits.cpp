#include "app/render/drawlimits.h"

namespace Kasumiba {

QRectF boardReach()
{
    return {-BOARD_REACH, -BOARD_REACH, 2 * BOARD_REACH, 2 * BOARD_REACH};
}

bool withinReach(const QRectF &rect)
{
    // Written so that a NaN fails every comparison and counts as outside.
    return rect.left() >= -BOARD_REACH && rect.top() >= -BOARD_REACH
           && rect.left() + rect.width() <= BOARD_REACH
           && rect.top() + rect.height() <= BOARD_REACH;
}

bool cardInReach(const Card &card)
{
    return withinReach(QRectF(card.x, card.y, card.w, CARD_MIN_HEIGHT));
}

CardDetail lodForZoom(double zoom)
{
    if (zoom >= 0.85)
        return CardDetail::Full;
    if (zoom >= 0.5)
        return CardDetail::Medium;
    return CardDetail::Compact;
}

} // namespace Kasumiba
