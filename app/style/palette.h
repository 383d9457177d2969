#pragma once

#include "app/style/tokens.h"

#include <QColor>
#include <QStringView>

#include <span>

namespace Kasumiba {

// One colour of the card or tag palette, with its Japanese label and a value per family.
struct PaletteEntry
{
    QStringView key;
    QStringView label;
    Rgba light;
    Rgba dark;

    QColor color(Family family) const { return (family == Family::Dark ? dark : light).toColor(); }
};

struct TagCategory
{
    QStringView key;
    QStringView label;
};

extern const std::span<const PaletteEntry> CARD_COLORS;
extern const std::span<const PaletteEntry> TAG_COLORS;
// The text colour of each tag palette entry, by the same keys and in the same order.
extern const std::span<const PaletteEntry> TAG_TEXT_COLORS;
extern const std::span<const TagCategory> TAG_CATEGORIES;

// The entry whose key is colorKey, or the palette's first entry when there is none.
const PaletteEntry &paletteEntry(std::span<const PaletteEntry> palette, QStringView colorKey);

// Background and text of a tag chip. The text colour follows the entry found for the
// background, so an unknown key is drawn entirely in the first entry's colours.
struct TagColors
{
    QColor background;
    QColor text;
};
TagColors tagColors(QStringView colorKey, Family family);

} // namespace Kasumiba
