#pragma once

#include "app/render/connectiongeometry.h"
#include "app/style/tokens.h"

class QPainter;

namespace Kasumiba {

// Paints one connection as the board shows it, in board units; with an area, only what falls
// into it (a tile), which for a long curve is a small part of it. Answers whether anything of it
// lay there.
bool paintConnection(QPainter &painter, const RoutedCurve &curve, const EdgeLook &look,
                     Family family, const QRectF *area = nullptr);

} // namespace Kasumiba
