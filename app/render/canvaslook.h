#pragma once

#include "app/model/jsoncanvas.h"

namespace Kasumiba {

// What a canvas file takes from the board's look: the day family's card accents and tag
// colour keys, and each card's height as the board draws it at full detail.
CanvasPalette boardCanvasPalette();
CanvasCardHeight drawnCardHeights(const PlotDocument &doc);

} // namespace Kasumiba
