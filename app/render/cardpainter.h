#pragma once

#include "app/render/cardlayout.h"
#include "app/style/tokens.h"

#include <QColor>
#include <QMarginsF>

class QPainter;

namespace Kasumiba {

// The state of a card's drawing beyond its layout: colours, selection, pointer.
struct CardLook
{
    Family family = Family::Light;
    bool selected = false;
    bool menuOpen = false;
    double hover = 0; // 0..1: the raised shadow
    double lift = 0;  // 0..1 of the 2-unit lift
    bool resizeHandle = false;
    double connectHandle = 0; // opacity
    double connectGrow = 0;   // 0..1 of the growth to 1.2
    CardPart hoverPart = CardPart::None;
    QString hoverTag;
    // The soft shadow is a picture: vector files leave it out rather than embed one per card.
    bool shadow = true;
};

// Colours of a card sheet: the accent and what is mixed from it.
struct CardColors
{
    QColor accent;
    QColor sheet;
    QColor border;
};
CardColors cardColors(QStringView colorKey, Family family);

// Two colours mixed as a colour-mix in sRGB does, with `share` of the first.
QColor mixColors(const QColor &a, double share, const QColor &b);

// Room around the sheet that a card's drawing takes: the raised shadow, the lift, the selection
// outline and the connect handle grown under the pointer.
inline constexpr QMarginsF CARD_PAINT_MARGINS(12, 8, 12, 24);

// Draws a card in its own units, the sheet's top-left corner at (0, 0).
void paintCard(QPainter &painter, const CardLayout &layout, const Card &card, const CardLook &look);

} // namespace Kasumiba
