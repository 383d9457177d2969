#include "app/model/jsoncanvas.h"
#include "app/model/plot.h"
#include "fuzz/fuzz_common.h"

#include <cstdlib>

using namespace Kasumiba;

namespace {

const CanvasPalette PALETTE{{{QStringLiteral("slate"), QStringLiteral("#8a94a6")},
                             {QStringLiteral("red"), QStringLiteral("#d0504c")}},
                            {QStringLiteral("gray"), QStringLiteral("blue")}};

} // namespace

// Reading never crashes; whatever it accepts is a plot that the program writes and reads back
// the same, and whose own canvas text reads again into as many cards, lanes and connections.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    const CanvasImport imported
        = importCanvas(text, QStringLiteral("fuzz"), PALETTE, QStringLiteral("2027-01-01"));
    if (!imported.ok()) {
        // A refusal always says why.
        if (imported.error.isEmpty())
            std::abort();
        return 0;
    }
    if (imported.adapted < 0)
        std::abort();
    const QString written = serializePlot(*imported.doc);
    const PlotResult reread = parsePlot(written);
    if (!reread.ok() || serializePlot(*reread.doc) != written)
        std::abort();
    const CanvasImport again
        = importCanvas(exportCanvas(*imported.doc, PALETTE), QStringLiteral("fuzz"), PALETTE,
                       QStringLiteral("2027-01-01"));
    if (!again.ok() || again.doc->cards.size() != imported.doc->cards.size()
        || again.doc->lanes.size() != imported.doc->lanes.size()
        || again.doc->connections.size() != imported.doc->connections.size())
        std::abort();
    return 0;
}
