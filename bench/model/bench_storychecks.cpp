// The story checks after an edit, and one walk of a route, on the 10k and 50k plots and on a
// plot of the same size made of many story lines: lines of 20 cards, each with "if" routes into
// the lines below, and each line joining the next one halfway, so that the walk from every
// line's start runs through all the lines after it.

#include "app/model/route.h"
#include "app/model/storychecks.h"
#include "bench/common/bigplot.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

constexpr int LINE_LENGTH = 20;

DocRef buildStoryLines(int n)
{
    PlotDocument doc = *Bench::buildBigPlot(n);
    std::vector<ConnectionRef> connections;
    const auto connect = [&](qsizetype from, qsizetype to, ConnectionType type) {
        auto c = std::make_shared<Connection>();
        c->id = makeId(u"conn");
        c->from = doc.cards[from]->id;
        c->to = doc.cards[to]->id;
        c->type = type;
        connections.push_back(c);
    };
    for (int i = 0; i < n; ++i) {
        const int k = i % LINE_LENGTH;
        if (k + 1 < LINE_LENGTH)
            connect(i, i + 1, ConnectionType::Main);
        else if (i + LINE_LENGTH / 2 + 1 < n)
            connect(i, i + LINE_LENGTH / 2 + 1, ConnectionType::Main); // joins the next line
        if (k % 5 == 2 && i + 2 * LINE_LENGTH + k < n)
            connect(i, i + 2 * LINE_LENGTH + k, ConnectionType::If);
    }
    doc.connections = RecordList<Connection>::fromVector(connections);
    return std::make_shared<const PlotDocument>(std::move(doc));
}

const DocRef &plot(int cards, bool lines)
{
    static std::map<std::pair<int, bool>, DocRef> cache;
    auto it = cache.find({cards, lines});
    if (it == cache.end())
        it = cache
                 .emplace(std::pair(cards, lines),
                          lines ? buildStoryLines(cards) : Bench::buildBigPlot(cards))
                 .first;
    return it->second;
}

void BM_CheckStory(benchmark::State &state)
{
    const PlotDocument &doc = *plot(int(state.range(0)), state.range(1) != 0);
    size_t findings = 0;
    for (auto _ : state) {
        const StoryChecks checks = checkStory(doc);
        findings = checks.findings.size();
        benchmark::DoNotOptimize(checks);
    }
    state.counters["findings"] = double(findings);
}
BENCHMARK(BM_CheckStory)
    ->ArgsProduct({{10000, 50000}, {0, 1}})
    ->ArgNames({"cards", "lines"})
    ->Unit(benchmark::kMillisecond);

void BM_WalkRoute(benchmark::State &state)
{
    const PlotDocument &doc = *plot(int(state.range(0)), state.range(1) != 0);
    const QString start = doc.cards[0]->id;
    size_t rows = 0;
    for (auto _ : state) {
        const RouteOutline outline = walkRoute(doc, start);
        rows = outline.rows.size();
        benchmark::DoNotOptimize(outline);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_WalkRoute)
    ->ArgsProduct({{10000, 50000}, {0, 1}})
    ->ArgNames({"cards", "lines"})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
