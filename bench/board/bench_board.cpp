// The board canvas while panning: one frame of the canvas (veil and dot grid) at the window's
// size, with the view moved by a few pixels each frame, on the offscreen platform.

#include "app/board/boardview.h"
#include "app/board/uistore.h"
#include "app/store/workspacestore.h"
#include "tests/support/manualtime.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace Kasumiba;

namespace {

void panFrame(benchmark::State &state)
{
    ManualTime time;
    WorkspaceStore store(time, time);
    store.set([](WorkspaceState &s) { s.restored = true; }, SessionSave::Skip);
    UiStore ui;
    BoardView board(store, ui);
    const QSize size = BoardView::canvasRectInStage(QRect(0, 0, 1440, 900 - 54)).size();
    board.resize(size);
    const double zoom = double(state.range(0)) / 100;
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        store.setView(ViewState{80.0 + frame * 3.5, 80.0 + frame * 1.5, zoom});
        target.fill(Qt::transparent);
        board.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(panFrame)->Arg(20)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
