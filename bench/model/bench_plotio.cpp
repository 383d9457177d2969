#include "app/model/jsonio.h"
#include "app/model/jsontape_p.h"
#include "app/model/plot.h"
#include "bench/common/bigplot.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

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

// The file's bytes, as the program reads them.
const QByteArray &plotBytes(int cards)
{
    static std::map<int, QByteArray> cache;
    auto it = cache.find(cards);
    if (it == cache.end())
        it = cache.emplace(cards, plotText(cards).toUtf8()).first;
    return it->second;
}

void BM_ReadAndNormalise(benchmark::State &state)
{
    const QByteArray &text = plotBytes(int(state.range(0)));
    PlotResult r;
    for (auto _ : state) {
        // Freeing the previous document is no part of opening one.
        state.PauseTiming();
        r = PlotResult();
        state.ResumeTiming();
        r = parsePlot(text);
        benchmark::DoNotOptimize(r.doc);
    }
    state.counters["MB"] = double(text.size()) / 1e6;
}

// The way the program read until now, for comparison: the bytes decoded to text first.
void BM_DecodeThenRead(benchmark::State &state)
{
    const QByteArray &bytes = plotBytes(int(state.range(0)));
    PlotResult r;
    for (auto _ : state) {
        state.PauseTiming();
        r = PlotResult();
        state.ResumeTiming();
        r = parsePlot(textFromUtf8(bytes.constData(), bytes.size()));
        benchmark::DoNotOptimize(r.doc);
    }
}

// The baseline: simdjson's own DOM parse of the same text as UTF-8 into a parser that has
// its memory already, with nothing built from the document.
void BM_SimdjsonParse(benchmark::State &state)
{
    const QByteArray &utf8 = plotBytes(int(state.range(0)));
    const simdjson::padded_string padded(utf8.constData(), size_t(utf8.size()));
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(padded).get(root) != simdjson::SUCCESS)
            state.SkipWithError("simdjson refused the text");
        benchmark::DoNotOptimize(root);
    }
}

void BM_ParseJsonOnly(benchmark::State &state)
{
    const QString &text = plotText(int(state.range(0)));
    for (auto _ : state) {
        auto v = parseJson(text);
        benchmark::DoNotOptimize(v);
    }
}

// The tape alone: what checking and indexing the text costs before any record is made.
void BM_TapeScan(benchmark::State &state)
{
    const QByteArray &text = plotBytes(int(state.range(0)));
    Utf8JsonTape tape;
    for (auto _ : state) {
        const bool ok = tape.scan(text.constData(), text.size(), JSON_MAX_DEPTH);
        benchmark::DoNotOptimize(ok);
    }
}

void BM_Serialise(benchmark::State &state)
{
    const DocRef doc = parsePlot(plotBytes(int(state.range(0)))).doc;
    for (auto _ : state) {
        QString s = serializePlot(*doc);
        benchmark::DoNotOptimize(s);
    }
}

// Heap the open plot holds once it is read: what a tab of the big plot costs in memory.
void BM_PlotMemory(benchmark::State &state)
{
    const QByteArray &text = plotBytes(int(state.range(0)));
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
BENCHMARK(BM_DecodeThenRead)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_SimdjsonParse)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_PlotMemory)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJsonOnly)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_TapeScan)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_Serialise)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
// Prints each run as usual and keeps the fastest real time of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular)
    {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool usable = run.run_type == Run::RT_Iteration || run.aggregate_name == "min";
            if (!usable || run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            const double ms = run.GetAdjustedRealTime();
            auto [it, added] = m_fastest.emplace(name, ms);
            if (!added)
                it->second = std::min(it->second, ms);
        }
    }

    void printRatios() const
    {
        for (const char *cards : {"10000", "50000"}) {
            const auto read = m_fastest.find(std::string("BM_ReadAndNormalise/") + cards);
            const auto parse = m_fastest.find(std::string("BM_SimdjsonParse/") + cards);
            if (read == m_fastest.end() || parse == m_fastest.end())
                continue;
            std::printf("read + normalise %s cards: %.1f ms, %.2f x simdjson's parse (%.1f ms)\n",
                        cards, read->second, read->second / parse->second, parse->second);
        }
    }

private:
    std::map<std::string, double> m_fastest;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
