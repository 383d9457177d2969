#include "app/model/jsonio.h"
#include "app/model/plot.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// The "10k plot" and its larger sibling: n cards with 3 tags each, 1.5 n connections and
// n / 250 lanes, written as a file would be.
QString bigPlotText(int cards)
{
    PlotDocument doc = *newPlotDocument(u"大きなプロット"_s);
    const int tagCount = 60;
    std::vector<TagRef> tags;
    for (int i = 0; i < tagCount; ++i) {
        auto t = std::make_shared<Tag>();
        t->id = makeId(u"tag");
        t->name = u"タグ%1"_s.arg(i);
        t->color = u"blue"_s;
        t->category = u"character"_s;
        t->createdAt = isoUtcText(QDateTime::currentDateTimeUtc());
        tags.push_back(t);
    }
    std::vector<CardRef> list;
    for (int i = 0; i < cards; ++i) {
        auto c = std::make_shared<Card>();
        c->id = makeId(u"card");
        c->eventNo = formatEventNo(i + 1);
        c->title = u"出来事 %1 の見出し"_s.arg(i);
        c->body = u"澪は港町の郵便局で手紙を受け取る。二行目の説明がここに続く。"_s;
        c->color = u"teal"_s;
        for (int k = 0; k < 3; ++k)
            c->tagIds.append(tags[size_t((i + k * 7) % tagCount)]->id);
        c->x = (i % 100) * 320;
        c->y = (i / 100) * 240;
        list.push_back(c);
    }
    std::vector<ConnectionRef> conns;
    for (int i = 0; i < cards * 3 / 2; ++i) {
        auto e = std::make_shared<Connection>();
        e->id = makeId(u"conn");
        e->from = list[size_t(i % cards)]->id;
        e->to = list[size_t((i * 7 + 1) % cards)]->id;
        if (e->from == e->to)
            e->to = list[size_t((i + 1) % cards)]->id;
        e->type = (i % 4 == 0) ? u"branch"_s : u"main"_s;
        conns.push_back(e);
    }
    std::vector<LaneRef> lanes;
    for (int i = 0; i < cards / 250; ++i) {
        auto l = std::make_shared<Lane>();
        l->id = makeId(u"lane");
        l->title = u"第%1幕"_s.arg(i + 1);
        l->y = i * 600;
        l->w = 32000;
        l->h = 560;
        lanes.push_back(l);
    }
    doc.tags = RecordList<Tag>::fromVector(tags);
    doc.cards = RecordList<Card>::fromVector(list);
    doc.connections = RecordList<Connection>::fromVector(conns);
    doc.lanes = RecordList<Lane>::fromVector(lanes);
    doc.nextEventNo = cards + 1;
    return serializePlot(doc);
}

const QString &plotText(int cards)
{
    static std::map<int, QString> cache;
    auto it = cache.find(cards);
    if (it == cache.end())
        it = cache.emplace(cards, bigPlotText(cards)).first;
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
