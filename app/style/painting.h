#pragma once

#include "app/style/tokens.h"

#include <QColor>
#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace Kasumiba {

QPainterPath roundedRect(const QRectF &rect, qreal radius);

// The outer layers of a shadow token around a rounded box, kept out from under the box so
// that translucent boxes do not show it through. Blurred shapes are cached.
void paintShadow(QPainter &painter, const QRectF &box, qreal radius,
                 std::span<const ShadowLayer> layers);
// The inset layers (sharp ones, offset inside the box).
void paintInsetShadow(QPainter &painter, const QRectF &box, qreal radius,
                      std::span<const ShadowLayer> layers);
// How far the outer layers reach beyond the box on each side.
QMarginsF shadowMargins(std::span<const ShadowLayer> layers);

enum class PanelLook { Panel, Notice };
// The floating panel look: shadow-pop, background, a 1-pixel border and the top highlight.
// The caller leaves room for shadowMargins(shadow-pop) around box.
void paintPanel(QPainter &painter, const QRectF &box, qreal radius,
                PanelLook look = PanelLook::Panel);

// The keyboard-focus outline: a 2-pixel ring of the gap colour round the element, then a
// 2-pixel outline; it reaches 4 pixels beyond the element.
void paintFocusOutline(QPainter &painter, const QRectF &element, qreal radius);
inline constexpr int FOCUS_OUTLINE_REACH = 4;

// A colour with its red, green and blue scaled, as a brightness filter does.
QColor brightness(const QColor &color, qreal factor);

} // namespace Kasumiba
