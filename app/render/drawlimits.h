#pragma once

#include "app/model/records.h"

#include <QRectF>

namespace Kasumiba {

// How far from the board origin anything is drawn, hit, fitted or mapped, in board units.
// Farther out, device pixels, tile numbers and the integer rectangles of the drawing code
// overflow, and doubles no longer hold a pixel apart. A plot keeps whatever values it was read
// with; only what is drawn of them stays within this reach.
inline constexpr double BOARD_REACH = 1e8;
// No card is drawn taller than this, whatever height it was given.
inline constexpr double CARD_DRAWN_HEIGHT_LIMIT = 1e6;
// The square of the reach around the origin.
QRectF boardReach();
// Whether a rectangle lies wholly within the reach.
bool withinReach(const QRectF &rect);
// Whether a card is drawn at all: its corner and width lie within the reach.
bool cardInReach(const Card &card);

// How much of a card is drawn: everything, or less as the board is zoomed out.
enum class CardDetail { Full, Medium, Compact };
CardDetail lodForZoom(double zoom);

} // namespace Kasumiba
