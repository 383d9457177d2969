// JSON Canvas export and import of the 10k plot, as the program makes them on a pool thread.

#include "app/model/jsoncanvas.h"
#include "bench/common/bigplot.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// Used by both benchmarks, so the import reads text that was exported with the same palette.
const CanvasPalette PALETTE{{{u"slate"_s, u"#8a94a6"_s}, {u"blue"_s, u"#3b7be0"_s}},
                            {u"gray"_s, u"blue"_s}};

// The plot is built before the loop, so only the export and its UTF-8 conversion are timed.
void BM_ExportCanvas(benchmark::State &state)
{
    const DocRef doc = Bench::buildBigPlot(int(state.range(0)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = exportCanvas(*doc, PALETTE).toUtf8();
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ExportCanvas)->Arg(10000)->Unit(benchmark::kMillisecond);

// The text is exported once, before timing. The imported document is a local of the loop body, so
// freeing it counts in each round's time.
void BM_ImportCanvas(benchmark::State &state)
{
    const QString text = exportCanvas(*Bench::buildBigPlot(int(state.range(0))), PALETTE);
    for (auto _ : state) {
        const CanvasImport imported = importCanvas(text, u"t"_s, PALETTE, u"2027-01-01"_s);
        benchmark::DoNotOptimize(imported.doc.get());
    }
}
BENCHMARK(BM_ImportCanvas)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
