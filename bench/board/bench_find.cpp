// One keystroke's search on the board: the folded query looked for in every card of the 10k
// and 50k plots, the ids of the matches collected in reading order. Targets: 4 ms on the 10k
// plot, 15 ms on the 50k plot. The index of folded texts is built by the first search of a
// version of the plot; the "afterEdit" rows measure the search that follows an edit of one
// card (the other cards keep their folded text), the "cold" rows the very first search.

#include "app/model/search.h"
#include "bench/common/bigplot.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

const DocRef &bigPlot(int cards)
{
    static std::map<int, DocRef> cache;
    auto it = cache.find(cards);
    if (it == cache.end())
        it = cache.emplace(cards, Bench::buildBigPlot(cards)).first;
    return it->second;
}

// What the writer typed: a few cards' title, every card's body, a tag name given in hiragana.
const QString QUERIES[] = {u"出来事 4321"_s, u"郵便局"_s, u"たぐ7"_s};

void keystroke(benchmark::State &state)
{
    const PlotDocument &doc = *bigPlot(int(state.range(0)));
    const QString &query = QUERIES[state.range(1)];
    benchmark::DoNotOptimize(findCards(doc, query)); // builds the index
    qsizetype matches = 0;
    for (auto _ : state) {
        const QList<QString> ids = findCards(doc, query);
        matches = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    state.counters["matches"] = double(matches);
}

void afterEdit(benchmark::State &state)
{
    const DocRef base = bigPlot(int(state.range(0)));
    benchmark::DoNotOptimize(findCards(*base, QUERIES[0]));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlotDocument edited = *base;
        auto card = std::make_shared<Card>(*base->cards.at(n % base->cards.size()));
        card->title += u"！"_s;
        edited.cards = base->cards.replaced(n++ % base->cards.size(), card);
        state.ResumeTiming();
        benchmark::DoNotOptimize(findCards(edited, QUERIES[0]));
    }
}

void cold(benchmark::State &state)
{
    const DocRef base = bigPlot(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // New records throughout: nothing folded before can be reused.
        PlotDocument fresh = *base;
        std::vector<CardRef> cards;
        for (const CardRef &c : base->cards)
            cards.push_back(std::make_shared<Card>(*c));
        fresh.cards = RecordList<Card>::fromVector(std::move(cards));
        state.ResumeTiming();
        benchmark::DoNotOptimize(findCards(fresh, QUERIES[0]));
    }
}

} // namespace

BENCHMARK(keystroke)
    ->ArgsProduct({{10000, 50000}, {0, 1, 2}})
    ->ArgNames({"cards", "query"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(afterEdit)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(cold)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
