#include "app/model/jsonio.h"
#include "app/model/plot.h"
#include "fuzz/fuzz_common.h"

#include <cstdlib>

using namespace Kasumiba;

// Reading never crashes, and whatever it accepts writes out as text that reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    const PlotResult plot = parsePlot(text);
    if (!plot.ok()) {
        if (plot.errorMessage().isEmpty())
            std::abort();
        return 0;
    }
    const QString written = serializePlot(*plot.doc);
    const PlotResult again = parsePlot(written);
    if (!again.ok() || serializePlot(*again.doc) != written)
        std::abort();
    return 0;
}
