// How long the user-interface thread is held while the 10k and 50k plots are saved, while the
// session holding them is written, while a backup of them is exported and while the 10k plot
// is opened from its file, through the real desktop platform and
// the host's command channel (QA mode on a temporary folder). A timer ticks every millisecond on
// the interface thread while the operation runs; the longest gap between two ticks, less the tick,
// is the stall. The whole time until the operation completes is reported beside it.

#include "app/model/plot.h"
#include "app/platform/background.h"
#include "app/platform/clock.h"
#include "app/platform/desktopplatform.h"
#include "app/store/workspacestore.h"
#include "bench/common/bigplot.h"
#include "bench/common/gapmeter.h"
#include "host/commandchannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <map>

using namespace Kasumiba;
using namespace Qt::StringLiterals;

namespace {

Host::HostSettings qaSettings(const QString &dir)
{
    Host::HostSettings s;
    s.qaMode = true;
    s.qaDir = Host::toFsPath(dir);
    s.qaDirText = dir;
    return s;
}

struct Desktop
{
    explicit Desktop(const QString &dir)
        : channel(qaSettings(dir))
    {
        QCoro::waitFor(platform.initQaMode());
        platform.setBackgroundRunner(runOnWorker);
        setPlatform(&platform);
    }
    ~Desktop() { setPlatform(nullptr); }

    Host::CommandChannel channel;
    ChannelInvoker invoker{channel};
    NativeFileDialogs dialogs;
    DesktopPlatform platform{invoker, dialogs};
};

using Bench::GapMeter;

// The benchmark plot of range(0) cards, made once for every case that asks for it.
DocRef plotOf(benchmark::State &state)
{
    static std::map<int, DocRef> made;
    const int cards = int(state.range(0));
    DocRef &doc = made[cards];
    if (!doc)
        doc = Bench::buildBigPlot(cards);
    return doc;
}

template<typename Start>
void measureStall(benchmark::State &state, Start start)
{
    QTemporaryDir dir;
    Desktop desktop(dir.path());
    SystemClock clock;
    QtScheduler scheduler;
    WorkspaceStore store(clock, scheduler);
    store.setBackgroundRunner(runOnWorker);
    store.set([](WorkspaceState &s) { s.restored = true; }, SessionSave::Skip);
    store.replaceActiveDoc(plotOf(state));
    double total = 0;
    for (auto _ : state) {
        store.renamePlot(u"大きなプロット %1"_s.arg(state.iterations()));
        GapMeter meter;
        auto task = start(store);
        // The call itself holds the thread until it first waits.
        meter.mark();
        QCoro::waitFor(std::move(task));
        meter.mark();
        state.SetIterationTime(meter.stall());
        total += meter.elapsedMs();
    }
    state.counters["complete_ms"] = total / double(state.iterations());
}

void saveStall(benchmark::State &state)
{
    measureStall(state, [](WorkspaceStore &store) { return store.save(); });
}

void sessionStall(benchmark::State &state)
{
    measureStall(state, [](WorkspaceStore &store) { return store.flushSession(); });
}

// A backup of every open plot, written without a dialog into the QA folder.
void exportStall(benchmark::State &state)
{
    measureStall(state,
                 [](WorkspaceStore &store) -> QCoro::Task<void> { co_await store.exportBackup(); });
}

// The same measure with the interface thread idle while two workers keep busy for as long as
// a save takes: what the machine itself adds to the gaps.
void idleWithBusyWorkers(benchmark::State &state)
{
    for (auto _ : state) {
        GapMeter meter;
        std::atomic<int> running = 2;
        for (int i = 0; i < 2; ++i) {
            QThreadPool::globalInstance()->start([&running] {
                QElapsedTimer busy;
                busy.start();
                volatile double sink = 0;
                while (busy.elapsed() < 100)
                    sink = sink + 1;
                --running;
            });
        }
        while (running > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        meter.mark();
        state.SetIterationTime(meter.stall());
    }
}

// Opening the saved 10k plot from its file, another copy of it each round.
constexpr int OPEN_ROUNDS = 10;

void openStall(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray text = serializePlot(*plotOf(state)).toUtf8();
    QStringList paths;
    for (int i = 0; i < OPEN_ROUNDS; ++i) {
        paths << dir.filePath(u"大きなプロット %1.kasumiba"_s.arg(i));
        QFile file(paths.last());
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            state.SkipWithError("cannot write the plot files");
            return;
        }
    }
    int round = 0;
    measureStall(state, [&](WorkspaceStore &store) -> QCoro::Task<void> {
        co_await store.openPath(paths.at(round++ % OPEN_ROUNDS));
    });
}

} // namespace

BENCHMARK(openStall)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(idleWithBusyWorkers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(saveStall)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(sessionStall)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(exportStall)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
