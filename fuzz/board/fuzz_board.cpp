#include "app/model/jsonreader.h"
#include "app/model/plot.h"
#include "app/platform/clock.h"
#include "app/store/workspacestore.h"
#include "fuzz/board/boardprobe.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Kasumiba;

namespace {

// Made once and never destroyed: the process ends with it, after the statics that it uses.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "fuzz_board";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace

// Under libFuzzer the application is made before the first input, so that it does not count
// as that input's leak.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    application();
    return 0;
}

// Every plot the reader accepts opens, draws, hovers, fits and zooms on the board.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    const QString text = textFromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const PlotResult plot = parsePlot(text);
    if (!plot.ok())
        return 0;
    SystemClock clock;
    QtScheduler scheduler;
    WorkspaceStore store(clock, scheduler);
    store.set([](WorkspaceState &state) { state.restored = true; }, SessionSave::Skip);
    probeBoard(store, plot.doc);
    return 0;
}
