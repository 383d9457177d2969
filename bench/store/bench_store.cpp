// Store work on the 10k plot: recorded edits (time and memory), undo and redo, and one step of a
// card drag with its undo.
#include "app/model/plot.h"
#include "app/store/docedit.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "bench/common/bigplot.h"
#include "tests/support/manualtime.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

constexpr int CARDS = 10'000;

// The 10k plot as read from its file: 10,000 cards with 3 tags each, 15,000 connections, 40 lanes.
DocRef tenThousandPlot()
{
    static const DocRef plot = [] {
        // Read back from its text, so that the records are what a real open produces.
        const PlotResult read = parsePlot(serializePlot(*Bench::buildBigPlot(CARDS)));
        // Build the lookups once; they belong to the plot, not to the edits.
        read.doc->cards.indexOf(u"none");
        read.doc->connections.indexOf(u"none");
        read.doc->lanes.indexOf(u"none");
        read.doc->tags.indexOf(u"none");
        return read.doc;
    }();
    return plot;
}

// Bytes the allocator has handed out and not got back, its chunk overhead included.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

double micros(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// A restored store with the 10k plot in its tab and one view watching the active tab, as the
// board does.
struct Workspace
{
    Workspace()
    {
        store.set([](WorkspaceState &s) { s.restored = true; }, SessionSave::Skip);
        const DocRef doc = tenThousandPlot();
        store.patchTab(store.active()->key, [&](Tab &t) {
            t.doc = doc;
            t.savedDoc = doc;
        });
        view = makeSelector(
            store, [](const WorkspaceState &s) { return s.active()->doc; },
            [this](const DocRef &) { ++redraws; });
    }

    QString cardId(int i) const { return tenThousandPlot()->cards.at(i % CARDS)->id; }

    ManualTime time;
    WorkspaceStore store{time, time};
    std::unique_ptr<Selector<DocRef, WorkspaceStore>> view;
    int redraws = 0;
};

void BM_RecordedEdit(benchmark::State &state)
{
    Workspace w;
    int i = 0;
    for (auto _ : state) {
        const QString id = w.cardId(i * 7919);
        const QString title = u"見出し %1"_s.arg(i);
        const auto start = std::chrono::steady_clock::now();
        w.store.updateCard(id, {.title = title});
        state.SetIterationTime(micros(std::chrono::steady_clock::now() - start) / 1e6);
        ++i;
    }
    state.counters["past"] = double(w.store.active()->past.size());
}

// Memory of 300 recorded title edits above the plot itself, and what the new title texts take.
void BM_HistoryMemory(benchmark::State &state)
{
    for (auto _ : state) {
        auto w = std::make_unique<Workspace>();
        std::vector<QString> titles;
        titles.reserve(HISTORY_LIMIT);
        const qint64 beforeText = heapInUse();
        for (int i = 0; i < HISTORY_LIMIT; ++i)
            titles.push_back(u"見出し %1"_s.arg(i)); // as long as the card editor's texts
        const qint64 text = heapInUse() - beforeText;

        // Warm the store's own structures (state, tab, history list) before measuring.
        w->store.updateCard(w->cardId(0), {.title = u"warm"_s});
        w->store.undo();
        w->store.updateCard(w->cardId(0), {.title = u"warm"_s});
        const qint64 before = heapInUse();
        std::vector<qint64> deltas;
        for (int i = 0; i < HISTORY_LIMIT - 1; ++i) {
            const qint64 at = heapInUse();
            w->store.updateCard(w->cardId(i * 7919 + 1), {.title = titles[size_t(i)]});
            deltas.push_back(heapInUse() - at);
        }
        const qint64 total = heapInUse() - before;
        std::sort(deltas.begin(), deltas.end());

        // The same versions of the document alone, without the store, for comparison.
        std::vector<DocRef> versions{tenThousandPlot()};
        const qint64 docsBefore = heapInUse();
        for (int i = 0; i < HISTORY_LIMIT - 1; ++i) {
            versions.reserve(HISTORY_LIMIT);
            versions.push_back(withCard(versions.back(), w->cardId(i * 7919 + 1),
                                        [&](Card &c) { c.title = titles[size_t(i)]; }));
        }
        const qint64 docs = heapInUse() - docsBefore;

        state.counters["total_KB"] = double(total) / 1024;
        state.counters["text_KB"] = double(text) / 1024;
        state.counters["per_edit_B"] = double(total) / (HISTORY_LIMIT - 1);
        state.counters["median_edit_B"] = double(deltas[deltas.size() / 2]);
        state.counters["largest_edit_B"] = double(deltas.back());
        state.counters["doc_only_per_edit_B"] = double(docs) / (HISTORY_LIMIT - 1);
        state.counters["past"] = double(w->store.active()->past.size());
        benchmark::DoNotOptimize(titles);
    }
}

void BM_UndoRedo(benchmark::State &state)
{
    const bool undo = state.range(0) == 0;
    Workspace w;
    for (int i = 0; i < HISTORY_LIMIT; ++i)
        w.store.updateCard(w.cardId(i * 7919), {.title = u"見出し %1"_s.arg(i)});
    if (!undo) {
        while (!w.store.active()->past.isEmpty())
            w.store.undo();
    }
    for (auto _ : state) {
        if (undo && w.store.active()->past.isEmpty()) {
            while (!w.store.active()->future.isEmpty())
                w.store.redo();
        } else if (!undo && w.store.active()->future.isEmpty()) {
            while (!w.store.active()->past.isEmpty())
                w.store.undo();
        }
        const auto start = std::chrono::steady_clock::now();
        if (undo)
            w.store.undo();
        else
            w.store.redo();
        state.SetIterationTime(micros(std::chrono::steady_clock::now() - start) / 1e6);
    }
}

// One drag: many transient steps, then the gesture ends and is undone.
void BM_DragStep(benchmark::State &state)
{
    Workspace w;
    const QString id = w.cardId(5000);
    const CardRef card = tenThousandPlot()->cards.find(id);
    int step = 0;
    w.store.beginGesture();
    for (auto _ : state) {
        const double dx = ++step;
        const auto start = std::chrono::steady_clock::now();
        w.store.transient([&](const DocRef &doc) {
            return withCard(doc, id, [&](Card &c) {
                c.x = card->x + dx;
                c.y = card->y + dx / 2;
            });
        });
        state.SetIterationTime(micros(std::chrono::steady_clock::now() - start) / 1e6);
        if (step % 60 == 0) {
            w.store.commitGesture();
            w.store.beginGesture();
        }
    }
}

void BM_GestureCommitAndUndo(benchmark::State &state)
{
    Workspace w;
    const QString id = w.cardId(5000);
    for (auto _ : state) {
        w.store.beginGesture();
        for (int s = 1; s <= 30; ++s)
            w.store.transient(
                [&](const DocRef &doc) { return withCard(doc, id, [&](Card &c) { c.x += 1; }); });
        const auto start = std::chrono::steady_clock::now();
        w.store.commitGesture();
        w.store.undo();
        state.SetIterationTime(micros(std::chrono::steady_clock::now() - start) / 1e6);
    }
}

// Adding a card, then typing its title: what the toolbar's add button and the card editor do.
void BM_AddCardThenEdit(benchmark::State &state)
{
    Workspace w;
    const qint64 before = heapInUse();
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QString id = w.store.addCard(i, i);
        w.store.updateCard(id, {.title = u"新しい出来事"_s}, MergeKeys::cardTitle(id));
        state.SetIterationTime(micros(std::chrono::steady_clock::now() - start) / 1e6);
        ++i;
    }
    state.counters["per_add_KB"] = double(heapInUse() - before) / 1024 / i;
}

void BM_DeleteCardAndUndo(benchmark::State &state)
{
    Workspace w;
    int i = 0;
    for (auto _ : state) {
        const QString id = w.cardId(i++ * 7919);
        const auto start = std::chrono::steady_clock::now();
        w.store.deleteCard(id);
        w.store.undo();
        state.SetIterationTime(micros(std::chrono::steady_clock::now() - start) / 1e6);
    }
}

} // namespace

BENCHMARK(BM_AddCardThenEdit)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_DeleteCardAndUndo)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_RecordedEdit)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_HistoryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedo)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"redo"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3000);
BENCHMARK(BM_DragStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_GestureCommitAndUndo)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1000);

BENCHMARK_MAIN();
