#include "app/model/jsonio.h"
#include "app/model/plot.h"
#include "bench/common/bigplot.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

const QString &plotText(int cards)
{
    static std::map<int, QString> cache;
    auto it = cache.find(cards);
    if (it == cache.end())
        it = cache.emplace(cards, serializePlot(*Bench::buildBigPlot(cards))).first;
    return it->second;
}

void BM_ReadAndNormalise(benchmark::State &state)
{
    const QString &text = plotText(int(state.range(0)));
    PlotResult r;
    for (auto _ : state) {
        // Freeing the previous document is no part of opening one.
        state.PauseTiming();
        r = PlotResult();
        state.ResumeTiming();
        r = parsePlot(text);
        benchmark::DoNotOptimize(r.doc);
    }
    state.counters["MB"] = double(text.toUtf8().size()) / 1e6;
}

void BM_ParseJsonOnly(benchmark::State &state)
{
    const QString &text = plotText(int(state.range(0)));
    for (auto _ : state) {
        auto v = parseJson(text);
        benchmark::DoNotOptimize(v);
    }
}

void BM_Serialise(benchmark::State &state)
{
    const DocRef doc = parsePlot(plotText(int(state.range(0)))).doc;
    for (auto _ : state) {
        QString s = serializePlot(*doc);
        benchmark::DoNotOptimize(s);
    }
}

// Heap the open plot holds once it is read: what a tab of the big plot costs in memory.
void BM_PlotMemory(benchmark::State &state)
{
    const QString &text = plotText(int(state.range(0)));
    for (auto _ : state) {
        malloc_trim(0);
        const qint64 before = qint64(mallinfo2().uordblks + mallinfo2().hblkhd);
        PlotResult r = parsePlot(text);
        const qint64 after = qint64(mallinfo2().uordblks + mallinfo2().hblkhd);
        benchmark::DoNotOptimize(r.doc);
        state.counters["plot_MB"] = double(after - before) / 1e6;
    }
}

// The minimum shows the cost best on a machine shared with other work; the median goes in notes.
double minimum(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_ReadAndNormalise)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_PlotMemory)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJsonOnly)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_Serialise)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
} // namespace

BENCHMARK_MAIN();
