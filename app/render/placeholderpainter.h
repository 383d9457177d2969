#pragma once

#include "app/style/tokens.h"

#include <QRectF>
#include <QStringView>

class QPainter;

namespace Kasumiba {

inline constexpr QStringView PLACEHOLDER_TEXT = u"イベントを追加";

// Draws the dashed "add an event" button filling a box, in board units.
void paintPlaceholder(QPainter &painter, const QRectF &box, Family family, bool hovered);

} // namespace Kasumiba
