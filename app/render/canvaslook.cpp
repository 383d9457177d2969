/*
 * Supplies a canvas file with the board's light accent colours as hex strings, its tag colour keys
 * and a function that measures cards.
 */
#include "app/render/canvaslook.h"

#include "app/render/cardlayout.h"
#include "app/style/fonts.h"
#include "app/style/palette.h"

namespace Kasumiba {

CanvasPalette boardCanvasPalette()
{
    CanvasPalette palette;
    for (const PaletteEntry &entry : CARD_COLORS)
        palette.cardColors.emplace_back(entry.key.toString(),
                                        entry.light.toColor().name(QColor::HexRgb));
    for (const PaletteEntry &entry : TAG_COLORS)
        palette.tagColors << entry.key.toString();
    return palette;
}

CanvasCardHeight drawnCardHeights(const PlotDocument &doc)
{
    registerEmbeddedFonts();
    // The returned function owns its tag map and keeps no reference to `doc`.
    return [tags = makeTagMap(doc.tags)](const Card &card) {
        return layoutCard(card, *tags, CardDetail::Full).height;
    };
}

} // namespace Kasumiba
