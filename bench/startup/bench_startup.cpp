// Start-up to the first painted frame: the preview's start-up sequence with a stored 5-tab
// session (restore, frame, layout, one paint of the whole window), on the offscreen platform.

#include "app/chrome/frame/appframe.h"
#include "app/model/sample.h"
#include "app/platform/clock.h"
#include "app/platform/detached.h"
#include "app/platform/keyvaluestore.h"
#include "app/platform/previewplatform.h"
#include "app/startup/startup.h"
#include "bench/common/bigplot.h"
#include "host/mainwindow.h"
#include "tests/support/manualtime.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Kasumiba;
using namespace Qt::StringLiterals;

namespace {

// The session text of five tabs, each holding `doc`.
QString fiveTabSession(const DocRef &doc)
{
    ManualTime time;
    WorkspaceStore store(time, time);
    store.set([](WorkspaceState &state) { state.restored = true; }, SessionSave::Skip);
    store.replaceActiveDoc(doc);
    // The store already has one active tab, filled above, so four more make five;
    // replaceActiveDoc() fills the tab newPlot() has just opened.
    for (int i = 1; i < 5; ++i) {
        store.newPlot();
        store.replaceActiveDoc(doc);
    }
    return store.sessionText();
}

// Writes the session once, then starts a new window on the same folder each round. Timing covers
// construction, restore and painting, and stops before the check and the teardown.
void startToFirstFrame(benchmark::State &state, const DocRef &doc)
{
    QTemporaryDir folder;
    FileKeyValueStore(folder.path()).put(PREVIEW_SESSION_KEY.toString(), fiveTabSession(doc));
    SystemClock clock;
    QtScheduler scheduler;
    for (auto _ : state) {
        auto *window = new Host::MainWindow;
        {
            // The inner scope ends Startup before the window it was given is deleted.
            Startup startup(*window, folder.path(), clock, scheduler);
            startDetached(startup.run(),
                          "with no file to read, start-up ends before run() returns");
            window->resize(1440, 900);
            // The first frame: everything laid out and painted once.
            const QPixmap frame = window->grab();
            benchmark::DoNotOptimize(frame.cacheKey());
            state.PauseTiming();
            // A start without the five tabs could look fast, so it is reported as an error.
            if (!startup.frame() || startup.store().getState()->tabs.size() != 5)
                state.SkipWithError("the session was not restored");
        }
        delete window;
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Registered at run time because each case takes a ready-built plot; the building is thus done
    // before any timing.
    benchmark::RegisterBenchmark("startToFirstFrame/5 sample tabs", startToFirstFrame,
                                 buildSamplePlot())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startToFirstFrame/5 tabs of 1k cards", startToFirstFrame,
                                 Bench::buildBigPlot(1000))
        ->Unit(benchmark::kMillisecond);
    // QApplication has by now taken Qt's own options out of argv, which leaves the rest to the
    // benchmark library.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
