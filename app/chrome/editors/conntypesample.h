#pragma once

#include "app/model/records.h"

#include <QRectF>
#include <QSizeF>

class QPainter;

namespace Kasumiba {

// The drawing of a connection type (ConnTypeSample) is this many units.
inline constexpr QSizeF CONN_TYPE_SAMPLE_SIZE{34, 12};

// Paints the line sample of a connection type into box (34 × 12 units, scaled): a line with an
// open arrow head in the type's colour and width, only the line dashed, and for a branch a dot
// at its start.
void paintConnTypeSample(QPainter &painter, const QRectF &box, ConnectionType type);

} // namespace Kasumiba
