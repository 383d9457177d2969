// The processor time the ambient sky costs: the real application frame at 1440 × 900 with the
// sample plot open, on real time and real timers, measured over several seconds while the sky
// animates and while a hold keeps it still. The figure is the whole process's processor time
// (every thread) as a share of one core; the window is painted on the offscreen platform
// unless QT_QPA_PLATFORM names another (xcb, to include handing the frames to a display).
//
// --seconds N sets the measuring time of each case (10 s). --check makes the program fail when
// a case that ran is over its target: 3 % of a core while the sky animates, and nothing while it
// is still, where "nothing" is up to 0.25 %: the clock's tick once a second costs a hundredth
// of that, a single repaint of the window once a second already more.

#include "app/board/sky/ambientbackground.h"
#include "app/board/view/boardview.h"
#include "app/chrome/frame/appframe.h"
#include "app/platform/poolwork.h"
#include "app/store/workspacestore.h"
#include "app/style/fonts.h"
#include "app/ui/uistore.h"
#include "bench/common/paintcounter.h"
#include "tests/support/fakeplatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <vector>

using namespace Kasumiba;
using namespace Qt::StringLiterals;

namespace {

constexpr QSize WINDOW(1440, 900);
constexpr double ANIMATING_TARGET_PERCENT = 3;
constexpr double STILL_TARGET_PERCENT = 0.25;
double g_seconds = 10;

// The share of a core each measured case took, for --check.
struct Measured
{
    std::string name;
    double cpuPercent;
    double targetPercent;
};
std::vector<Measured> g_measured;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The frame with the sample plot, shown and active, on real time.
struct App
{
    App()
    {
        store.set([](WorkspaceState &s) { s.restored = true; }, SessionSave::Skip);
        frame.resize(WINDOW);
        frame.show();
        frame.activateWindow();
        QApplication::setActiveWindow(&frame);
        (void)QTest::qWaitForWindowActive(&frame);
        frame.openSamplePlot();
        // The fit comes 30 ms later; then the cards are measured on the pool's threads.
        run(1.0);
        waitForWorkerPools();
        run(0.5);
        ambient().installEventFilter(&skyPaints);
    }

    AmbientBackground &ambient() const { return *frame.ambient(); }

    static void run(double seconds)
    {
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Runs the event loop for the measuring time: the share of one core, the sky's paints
    // per second.
    void measure(benchmark::State &state, const std::string &name, double targetPercent)
    {
        double cpu = 0;
        double wall = 0;
        int paints = 0;
        for (auto _ : state) {
            const int before = skyPaints.paints;
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = processCpuSeconds();
            run(g_seconds);
            cpu = processCpuSeconds() - cpuBefore;
            wall = double(clock.nsecsElapsed()) / 1e9;
            paints = skyPaints.paints - before;
            state.SetIterationTime(wall);
        }
        state.counters["cpu_percent"] = 100 * cpu / wall;
        g_measured.push_back({name, 100 * cpu / wall, targetPercent});
        state.counters["sky_paints_per_s"] = paints / wall;
        state.counters["ms_per_paint"] = paints ? 1000 * cpu / paints : 0;
    }

    Test::FakePlatform platform;
    SystemClock clock;
    QtScheduler scheduler;
    WorkspaceStore store{clock, scheduler};
    UiStore ui;
    AppFrame frame{store, ui};
    Bench::PaintCounter skyPaints;
};

std::unique_ptr<App> g_app;

App &app()
{
    if (!g_app)
        g_app = std::make_unique<App>();
    return *g_app;
}

// In each theme at its representative hour: the morning and the day have motes, which move
// more often than the rest.
void animating(benchmark::State &state)
{
    App &a = app();
    const SkyTheme &theme = SKY_THEMES[state.range(0)];
    a.store.setTheme(theme.key.toString());
    App::run(2.0); // the glide to the theme's hour
    a.ambient().clock().setHold(AmbientClock::Hold::Saver, false);
    a.measure(state, "animating " + theme.key.toString().toStdString(), ANIMATING_TARGET_PERCENT);
    state.SetLabel(theme.key.toString().toStdString()
                   + " holds: " + a.ambient().publishedHolds().toStdString());
}

// Still because another window has the focus, or because the window is hidden.
void still(benchmark::State &state)
{
    App &a = app();
    const bool hide = state.range(0) == 1;
    QWidget other;
    if (hide) {
        a.frame.hide();
    } else {
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        (void)QTest::qWaitForWindowActive(&other);
    }
    App::run(0.2);
    a.measure(state, hide ? "still, hidden" : "still, unfocused", STILL_TARGET_PERCENT);
    state.SetLabel(a.ambient().publishedHolds().toStdString());
    a.frame.show();
    a.frame.activateWindow();
    QApplication::setActiveWindow(&a.frame);
    (void)QTest::qWaitForWindowActive(&a.frame);
}

// One frame of the sky: the soft layers drawn small, then the whole window painted over them.
void skyFrame(benchmark::State &state)
{
    App &a = app();
    a.ambient().clock().setHold(AmbientClock::Hold::Saver, true);
    AmbientLayers layers;
    const AmbientLayers::Frame frame = a.ambient().currentFrame();
    for (auto _ : state) {
        const QImage &full = layers.render(frame, WINDOW);
        benchmark::DoNotOptimize(full.constBits());
    }
    a.ambient().clock().setHold(AmbientClock::Hold::Saver, false);
}

void softOnly(benchmark::State &state)
{
    App &a = app();
    AmbientLayers layers;
    const AmbientLayers::Frame frame = a.ambient().currentFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(layers.renderSoft(frame));
    }
}
BENCHMARK(softOnly)->Unit(benchmark::kMillisecond);

void windowRepaint(benchmark::State &state)
{
    App &a = app();
    a.ambient().clock().setHold(AmbientClock::Hold::Saver, true);
    for (auto _ : state) {
        a.ambient().update();
        a.frame.repaint();
    }
    a.ambient().clock().setHold(AmbientClock::Hold::Saver, false);
}

} // namespace

BENCHMARK(skyFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(windowRepaint)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(animating)->DenseRange(0, 3)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(still)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    registerEmbeddedFonts();
    const QStringList args = QCoreApplication::arguments();
    if (const qsizetype at = args.indexOf(u"--seconds"_s); at >= 0 && at + 1 < args.size())
        g_seconds = std::max(1.0, args.at(at + 1).toDouble());
    const bool check = args.contains(u"--check"_s);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_app.reset();
    if (!check)
        return 0;
    bool over = false;
    for (const Measured &m : g_measured) {
        const bool fails = m.cpuPercent > m.targetPercent;
        over = over || fails;
        std::printf("bench_ambient: %s: %.3f %% of a core (target %.2f %%)%s\n", m.name.c_str(),
                    m.cpuPercent, m.targetPercent, fails ? ": OVER" : "");
    }
    if (g_measured.empty())
        std::printf("bench_ambient: --check measured nothing\n");
    return over || g_measured.empty() ? 1 : 0;
}
