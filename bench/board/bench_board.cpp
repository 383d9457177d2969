// The board of the real application frame at 1440 × 900 on the offscreen platform: opening the
// 10k plot to a painted board, pan frames (3 × 2 pixels each, painted the way the program paints
// what changed) with about 500 cards and with all 10,000 in view, one transient card move
// with the board's update, and Ctrl+wheel zoom steps within a mode on the 2k and 10k plots;
// the scale cases take pan frames, a drag step, fit all and the minimap's drawing on 1k, 10k
// and 50k cards, of the benchmark plot and of the peers' grid.
//
// With --plot FILE [--zoom Z] [--frames N] [--watch S] it measures any plot file instead and
// prints one JSON line, so that the board can be compared with other board tools on the same
// scene: the file opened into a tab of its own as the program opens it, to its first painted
// frame (open_ms), the longest stall of the interface thread in the S seconds (10) after
// (longest_stall_ms, while the background measuring runs to its end), pan frames (with the
// interface thread's processor time per frame beside the clock's, for busy machines), another
// tab shown and the plot's again (switch_back_ms to its frame, switch_back_stall_ms in the S
// seconds after), the teardown, and the resident memory at rest and at its peak (rss_mb,
// peak_mb); --write-plot FILE [--cards N] [--grid] writes the benchmark plot of N cards
// (10,000), or with --grid the peers' grid (248 × 176 cards in rows of 100, 320 × 220 apart),
// for them;
// --drag-session FILE [--drags N] drags cards in view N times (3,000), each as a gesture of
// eight painted steps, and reports every 500 drags what the session keeps.

#include "app/board/minimap/minimap.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/carditem.h"
#include "app/board/scene/edgelayer.h"
#include "app/board/view/boardview.h"
#include "app/chrome/frame/appframe.h"
#include "app/model/plot.h"
#include "app/platform/poolwork.h"
#include "app/store/docedit.h"
#include "app/store/workspacestore.h"
#include "app/style/fonts.h"
#include "app/ui/uistore.h"
#include "bench/common/bigplot.h"
#include "bench/common/gapmeter.h"
#include "bench/common/paintcounter.h"
#include "tests/support/manualtime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

using namespace Kasumiba;
using namespace Qt::StringLiterals;

namespace {

constexpr QSize WINDOW(1440, 900);

// The store, the frame and its board, shown at the window size.
struct Board
{
    Board()
    {
        store.set([](WorkspaceState &s) { s.restored = true; }, SessionSave::Skip);
        frame.resize(WINDOW);
        frame.show();
        frame.board()->viewport()->installEventFilter(&counter);
        settle();
    }

    BoardView &view() const { return *frame.board(); }
    // Lets every pending update be painted.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // Until the work started in the background (measuring every card, drawing connection
    // tiles ahead of the view) is done and shown: the board at rest.
    void settleFully()
    {
        for (int i = 0; i < 50; ++i) {
            waitForWorkerPools();
            settle();
            if (!workerPoolsBusy())
                break;
        }
    }
    // One frame: the events that follow a change, until the canvas has been painted.
    void paintFrame()
    {
        const int before = counter.paints;
        for (int i = 0; i < 8 && counter.paints == before; ++i)
            QCoreApplication::processEvents();
    }
    void open(const DocRef &doc)
    {
        store.patchTab(
            store.active()->key,
            [&](Tab &t) {
                t.doc = doc;
                t.savedDoc = doc;
            },
            SessionSave::Skip);
    }
    // The view with the content's centre in the canvas's centre at this zoom.
    void centreAt(double zoom)
    {
        const DocRef doc = store.active()->doc;
        QRectF box;
        for (const CardRef &card : doc->cards)
            box |= storedCardRect(*card);
        const QSizeF canvas = view().canvasSize();
        store.setView({canvas.width() / 2 - box.center().x() * zoom,
                       canvas.height() / 2 - box.center().y() * zoom, zoom});
    }
    int visibleCards() const
    {
        const QRectF area = view().worldTransform().inverted().mapRect(
            QRectF(QPointF(0, 0), view().canvasSize()));
        int n = 0;
        for (const CardRef &card : store.active()->doc->cards) {
            if (storedCardRect(*card).intersects(area))
                ++n;
        }
        return n;
    }

    ManualTime time;
    WorkspaceStore store{time, time};
    UiStore ui;
    AppFrame frame{store, ui};
    Bench::PaintCounter counter;
};

const QString &bigPlotText()
{
    static const QString text = serializePlot(*Bench::buildBigPlot(10000));
    return text;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

// The interface thread's own processor time, in milliseconds: on a busy machine it varies
// less than the time on the clock.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The process's resident memory in megabytes, or -1 where /proc does not tell.
double residentMb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

struct Frames
{
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Frames of a pan by 3 × 2 pixels, each painted; their times in milliseconds. The pan turns
// back every 60 frames, so that the same part of the plot stays in view however many frames
// are asked for.
Frames panFrames(Board &board, int frames)
{
    static int done = 0;
    Frames out;
    out.wall.reserve(size_t(frames));
    out.cpu.reserve(size_t(frames));
    QElapsedTimer clock;
    for (int i = 0; i < frames; ++i, ++done) {
        const ViewState v = board.store.active()->doc->view;
        const int sign = (done / 60) % 2 == 0 ? 1 : -1;
        const double cpu = threadCpuMs();
        clock.start();
        board.store.setView({v.x + 3 * sign, v.y + 2 * sign, v.zoom});
        board.paintFrame();
        out.wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        out.cpu.push_back(threadCpuMs() - cpu);
    }
    return out;
}

void openPlot(benchmark::State &state)
{
    Board board;
    const QString &text = bigPlotText();
    for (auto _ : state) {
        state.PauseTiming();
        board.open(newPlotDocument());
        board.settle();
        state.ResumeTiming();
        const PlotResult read = parsePlot(text);
        board.open(read.doc);
        board.paintFrame();
    }
    state.counters["cards"] = double(board.store.active()->doc->cards.size());
}

// Pan frames at a zoom in thousandths: 175 shows about 500 cards of the 10k plot, 33 all of them.
void panFrame(benchmark::State &state)
{
    Board board;
    board.open(parsePlot(bigPlotText()).doc);
    board.centreAt(double(state.range(0)) / 1000);
    board.settleFully();
    // Once round a small circle first, so that the frames measured are those of a pan in
    // progress, not the first drawing of the cards.
    panFrames(board, 30);
    std::vector<double> times;
    std::vector<double> cpu;
    const int visible = board.visibleCards();
    for (auto _ : state) {
        const Frames one = panFrames(board, 1);
        times.push_back(one.wall.front());
        cpu.push_back(one.cpu.front());
    }
    state.counters["visible"] = visible;
    state.counters["p95_ms"] = percentile(times, 0.95);
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["cpu_p95_ms"] = percentile(cpu, 0.95);
}

// One Ctrl+wheel notch over the canvas's centre, in (+1) or out (-1), until the canvas has
// been painted.
void wheelNotch(Board &board, int direction)
{
    QWidget *viewport = board.view().viewport();
    const QPointF at = QRectF(viewport->rect()).center();
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * direction),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
    board.paintFrame();
}

// Zoom steps of one notch each, in and out in turn, on a plot of range(0) cards at a zoom in
// thousandths (range(1)); both zooms lie in one mode. Each step is timed from the wheel event to
// the painted canvas; what the interface thread spends afterwards until the board is at rest
// again (taking up renderings made elsewhere) is counted apart.
void zoomStep(benchmark::State &state)
{
    Board board;
    board.open(Bench::buildBigPlot(int(state.range(0))));
    board.centreAt(double(state.range(1)) / 1000);
    board.settleFully();
    const CardDetail lod = lodForZoom(board.view().view().zoom);
    for (int i = 0; i < 4; ++i) {
        wheelNotch(board, i % 2 == 0 ? 1 : -1);
        board.settleFully();
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> after;
    int direction = 1;
    const quint64 renders = CardItem::renderCount();
    for (auto _ : state) {
        const double before = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        wheelNotch(board, direction);
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        const double stepped = threadCpuMs();
        cpu.push_back(stepped - before);
        state.PauseTiming();
        board.settleFully();
        after.push_back(threadCpuMs() - stepped);
        state.ResumeTiming();
        direction = -direction;
    }
    if (lodForZoom(board.view().view().zoom) != lod)
        state.SkipWithError("the zoom left its mode");
    state.counters["visible"] = board.visibleCards();
    state.counters["median_ms"] = percentile(wall, 0.5);
    state.counters["p95_ms"] = percentile(wall, 0.95);
    state.counters["max_ms"] = percentile(wall, 1);
    state.counters["cpu_median_ms"] = percentile(cpu, 0.5);
    state.counters["cpu_p95_ms"] = percentile(cpu, 0.95);
    state.counters["cpu_max_ms"] = percentile(cpu, 1);
    state.counters["settle_cpu_ms"] = percentile(after, 0.5);
    state.counters["renders_per_step"]
        = double(CardItem::renderCount() - renders) / double(state.iterations());
}

void transientMove(benchmark::State &state)
{
    Board board;
    board.open(parsePlot(bigPlotText()).doc);
    board.centreAt(0.5);
    board.settleFully();
    const QString id = board.store.active()->doc->cards.at(5050)->id;
    double dx = 1;
    // The interface thread's own time as well: the connection tiles that each move makes stale
    // are drawn again on every other core meanwhile, which the clock's time also counts.
    double threadMs = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        board.store.transient(
            [&](const DocRef &doc) { return withCard(doc, id, [&](Card &c) { c.x += dx; }); });
        threadMs += threadCpuMs() - before;
        dx = -dx;
        state.PauseTiming();
        board.settle();
        state.ResumeTiming();
    }
    state.counters["thread_cpu_us"] = 1000 * threadMs / double(state.iterations());
}

// The plots of the scale cases, by kind (0: the benchmark plot, 1: the peers' grid) and cards.
DocRef scalePlot(int kind, int cards)
{
    static std::map<std::pair<int, int>, DocRef> made;
    DocRef &doc = made[{kind, cards}];
    if (!doc)
        doc = kind == 0 ? Bench::buildBigPlot(cards) : Bench::buildPeerGrid(cards);
    return doc;
}

// The zoom that shows every card of the plot, unclamped.
double zoomShowingAll(Board &board)
{
    QRectF box;
    for (const CardRef &card : board.store.active()->doc->cards)
        box |= storedCardRect(*card);
    const QSizeF canvas = board.view().canvasSize();
    return std::min(canvas.width() / box.width(), canvas.height() / box.height()) * 0.98;
}

Minimap &minimapOf(Board &board)
{
    return *board.frame.findChild<Minimap *>();
}

// Pan frames on the plot of a kind and size (range(0), range(1)) at a zoom in thousandths
// (range(2); 0 shows every card), with the minimap's redraws of its plot.
void scalePan(benchmark::State &state)
{
    Board board;
    board.open(scalePlot(int(state.range(0)), int(state.range(1))));
    board.centreAt(state.range(2) > 0 ? double(state.range(2)) / 1000 : zoomShowingAll(board));
    board.settleFully();
    panFrames(board, 30);
    board.settleFully();
    std::vector<double> wall;
    std::vector<double> cpu;
    const int visible = board.visibleCards();
    const int draws = minimapOf(board).contentDraws();
    for (auto _ : state) {
        const Frames one = panFrames(board, 1);
        wall.push_back(one.wall.front());
        cpu.push_back(one.cpu.front());
    }
    state.counters["visible"] = visible;
    state.counters["p95_ms"] = percentile(wall, 0.95);
    state.counters["median_ms"] = percentile(wall, 0.5);
    state.counters["cpu_p95_ms"] = percentile(cpu, 0.95);
    state.counters["cpu_median_ms"] = percentile(cpu, 0.5);
    state.counters["minimap_draws"] = minimapOf(board).contentDraws() - draws;
}

// One drag step (a transient move of a card in view) on the benchmark plot of range(0) cards at
// zoom 1: the store's work and the board's update, then the painted frame apart.
void scaleDrag(benchmark::State &state)
{
    Board board;
    board.open(scalePlot(0, int(state.range(0))));
    board.centreAt(1);
    board.settleFully();
    const QPointF centre = board.view().worldTransform().inverted().map(
        QPointF(board.view().canvasSize().width() / 2, board.view().canvasSize().height() / 2));
    QString id;
    double best = 1e300;
    for (const CardRef &card : board.store.active()->doc->cards) {
        const double d = QLineF(storedCardRect(*card).center(), centre).length();
        if (d < best) {
            best = d;
            id = card->id;
        }
    }
    board.store.select(Selection::card(id));
    board.store.beginGesture();
    board.settleFully();
    std::vector<double> step;
    std::vector<double> stepCpu;
    std::vector<double> frame;
    double dx = 1;
    QElapsedTimer clock;
    for (auto _ : state) {
        const double before = threadCpuMs();
        clock.start();
        board.store.transient(
            [&](const DocRef &doc) { return withCard(doc, id, [&](Card &c) { c.x += dx; }); });
        step.push_back(double(clock.nsecsElapsed()) / 1e6);
        stepCpu.push_back(threadCpuMs() - before);
        dx = -dx;
        state.PauseTiming();
        clock.start();
        board.paintFrame();
        frame.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
    }
    board.store.commitGesture();
    state.counters["step_median_ms"] = percentile(step, 0.5);
    state.counters["step_p95_ms"] = percentile(step, 0.95);
    state.counters["step_cpu_median_ms"] = percentile(stepCpu, 0.5);
    state.counters["frame_median_ms"] = percentile(frame, 0.5);
}

// Fit all from zoom 1 on the plot of a kind and size (range(0), range(1)), to the painted frame.
void scaleFitAll(benchmark::State &state)
{
    Board board;
    board.open(scalePlot(int(state.range(0)), int(state.range(1))));
    board.centreAt(1);
    board.settleFully();
    std::vector<double> wall;
    std::vector<double> cpu;
    QElapsedTimer clock;
    for (auto _ : state) {
        const double before = threadCpuMs();
        clock.start();
        board.store.setView(fitAll(*board.store.active()->doc, board.view().canvasSize()));
        board.paintFrame();
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - before);
        state.PauseTiming();
        board.settleFully();
        board.centreAt(1);
        board.settleFully();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = percentile(wall, 0.5);
    state.counters["cpu_median_ms"] = percentile(cpu, 0.5);
    state.counters["max_ms"] = percentile(wall, 1);
}

// The minimap's drawing of the whole plot of a kind and size (range(0), range(1)), made on a
// worker for large plots.
void scaleMinimap(benchmark::State &state)
{
    Board board;
    board.open(scalePlot(int(state.range(0)), int(state.range(1))));
    board.centreAt(0.2);
    board.settle();
    const PlotDocument &doc = *board.store.active()->doc;
    const MinimapMapping &m = minimapOf(board).mapping();
    const Minimap::ContentKey key{doc.cards, doc.lanes, doc.connections, m.scale, m.ox, m.oy, 0, 1};
    for (auto _ : state)
        benchmark::DoNotOptimize(renderMinimapContent(key));
}

// Peak resident memory (VmHWM) in megabytes, or -1 where /proc does not tell.
double peakResidentMb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// Runs the interface thread's event loop for this long, as the program would while the user
// does nothing; answers the longest stall in milliseconds, and when the background work had
// ended (-1 if it never did).
struct Watched
{
    double stallMs = 0;
    double quietMs = -1;
};

Watched watchFor(int ms)
{
    Bench::GapMeter meter;
    Watched out;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (out.quietMs < 0 && !workerPoolsBusy())
            out.quietMs = meter.elapsedMs();
    });
    poll.start(5);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    meter.mark();
    out.stallMs = meter.stallMs();
    return out;
}

// The plot opened as the program opens a file: into a tab of its own beside the one shown,
// which becomes the active one.
void openInNewTab(Board &board, const DocRef &doc)
{
    const TabRef tab = makeTab(doc, u"/tmp/bench.kasumiba"_s, doc);
    board.store.set(
        [&](WorkspaceState &s) {
            s.tabs.append(tab);
            s.activeKey = tab->key;
            s.selection = Selection::none();
        },
        SessionSave::Skip);
}

// Another tab shown and then the plot's again; answers the time from the switch back to its
// first painted frame and the longest stall in the seconds after.
struct SwitchBack
{
    double switchMs = 0;
    Watched after;
};

SwitchBack switchAwayAndBack(Board &board, int watchMs)
{
    const QString plotTab = board.store.active()->key;
    const QString other = board.store.getState()->tabs.front()->key;
    board.store.activate(other);
    board.paintFrame();
    watchFor(500);
    SwitchBack out;
    QElapsedTimer clock;
    clock.start();
    board.store.activate(plotTab);
    board.paintFrame();
    out.switchMs = double(clock.nsecsElapsed()) / 1e6;
    out.after = watchFor(watchMs);
    return out;
}

int runPlotFile(const QString &path, double zoom, int frames, int watchMs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    // The program keeps no text of an open file.
    auto text = std::make_unique<QString>(QString::fromUtf8(file.readAll()));
    auto board = std::make_unique<Board>();
    // The tab shown before: a plot of its own, which opening the file does not replace.
    board->open(Bench::buildBigPlot(1));
    board->settleFully();
    QElapsedTimer clock;
    clock.start();
    const PlotResult read = parsePlot(*text);
    text.reset();
    if (!read.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(read.errorMessage()));
        return 1;
    }
    DocRef doc = read.doc;
    {
        // Centred at the zoom asked for, as the file would have stored its view.
        QRectF box;
        for (const CardRef &card : doc->cards)
            box |= storedCardRect(*card);
        const QSizeF canvas = board->view().canvasSize();
        PlotDocument centred = *doc;
        centred.view = {canvas.width() / 2 - box.center().x() * zoom,
                        canvas.height() / 2 - box.center().y() * zoom, zoom};
        doc = std::make_shared<const PlotDocument>(std::move(centred));
    }
    QElapsedTimer paint;
    openInNewTab(*board, doc);
    paint.start();
    board->paintFrame();
    const double firstPaint = double(paint.nsecsElapsed()) / 1e6;
    const double open = double(clock.nsecsElapsed()) / 1e6;
    const int visible = board->visibleCards();
    const Watched afterOpen = watchFor(watchMs);
    const double restMb = residentMb();
    board->settleFully();
    const Frames times = panFrames(*board, frames);
    const SwitchBack back = switchAwayAndBack(*board, watchMs);
    const double peakMb = peakResidentMb();
    clock.start();
    board.reset();
    const double teardown = double(clock.nsecsElapsed()) / 1e6;
    // What the pools still run for the board ends before the application does.
    waitForWorkerPools();
    QJsonObject out;
    out.insert(u"cards"_s, qint64(read.doc->cards.size()));
    out.insert(u"visible"_s, visible);
    out.insert(u"zoom"_s, zoom);
    out.insert(u"open_ms"_s, open);
    out.insert(u"first_paint_ms"_s, firstPaint);
    out.insert(u"longest_stall_ms"_s, afterOpen.stallMs);
    out.insert(u"measured_ms"_s, afterOpen.quietMs);
    out.insert(u"switch_back_ms"_s, back.switchMs);
    out.insert(u"switch_back_stall_ms"_s, back.after.stallMs);
    out.insert(u"frame_median_ms"_s, percentile(times.wall, 0.5));
    out.insert(u"frame_p95_ms"_s, percentile(times.wall, 0.95));
    out.insert(u"frame_cpu_median_ms"_s, percentile(times.cpu, 0.5));
    out.insert(u"frame_cpu_p95_ms"_s, percentile(times.cpu, 0.95));
    out.insert(u"teardown_ms"_s, teardown);
    out.insert(u"rss_mb"_s, restMb);
    out.insert(u"peak_mb"_s, peakMb);
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}

// A long session of card drags: the resident memory, the heap in use, the documents and cards
// still alive, and the time of one notification and of one plot text, at the start and after
// each 500 drags. Once the history is at its cap, none of them may grow.
int runDragSession(const QString &path, int drags)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const PlotResult read = parsePlot(QString::fromUtf8(file.readAll()));
    if (!read.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(read.errorMessage()));
        return 1;
    }
    Board board;
    board.open(read.doc);
    board.centreAt(1);
    board.settleFully();
    std::vector<std::weak_ptr<const PlotDocument>> docs;
    std::vector<std::weak_ptr<const Card>> cards;
    auto report = [&](int done) {
        board.settleFully();
        qsizetype liveDocs = 0;
        for (const auto &d : docs)
            liveDocs += d.expired() ? 0 : 1;
        qsizetype liveCards = 0;
        for (const auto &c : cards)
            liveCards += c.expired() ? 0 : 1;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 20; ++i)
            board.store.select(i % 2 ? Selection{} : board.store.getState()->selection);
        const double notifyMs = double(clock.nsecsElapsed()) / 1e6 / 20;
        clock.start();
        const qsizetype textSize = serializePlot(*board.store.active()->doc).size();
        const double serializeMs = double(clock.nsecsElapsed()) / 1e6;
        QJsonObject out;
        out.insert(u"drags"_s, done);
        out.insert(u"rss_mb"_s, residentMb());
#ifdef __GLIBC__
        out.insert(u"heap_in_use_mb"_s, double(mallinfo2().uordblks) / 1048576);
#endif
        out.insert(u"past"_s, board.store.active()->past.size());
        out.insert(u"live_docs"_s, liveDocs);
        out.insert(u"live_moved_cards"_s, liveCards);
        out.insert(u"qobjects"_s, board.frame.findChildren<QObject *>().size());
        out.insert(u"scene_items"_s, board.view().scene()->items().size());
        out.insert(u"notify_ms"_s, notifyMs);
        out.insert(u"serialize_ms"_s, serializeMs);
        out.insert(u"text"_s, textSize);
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    };
    report(0);
    const QRectF canvasRect(QPointF(0, 0), board.view().canvasSize());
    quint32 seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(n));
    };
    std::vector<QString> inView;
    {
        const QRectF area = board.view().worldTransform().inverted().mapRect(
            canvasRect.adjusted(150, 150, -150, -150));
        for (const CardRef &card : board.store.active()->doc->cards) {
            if (area.contains(storedCardRect(*card).center()))
                inView.push_back(card->id);
        }
    }
    for (int done = 1; done <= drags && !inView.empty(); ++done) {
        // A card in view, moved as a drag moves it: a step per frame, then one commit.
        const QString id = inView.at(size_t(next(int(inView.size()))));
        board.store.select(Selection::card(id));
        board.store.beginGesture();
        const double dx = next(241) - 120;
        const double dy = next(241) - 120;
        for (int i = 1; i <= 8; ++i) {
            board.store.transient([&](const DocRef &doc) {
                return withCard(doc, id, [&](Card &c) {
                    c.x += dx / 8;
                    c.y += dy / 8;
                });
            });
            board.paintFrame();
        }
        board.store.commitGesture();
        board.settle();
        const DocRef after = board.store.active()->doc;
        docs.push_back(after);
        cards.push_back(after->cards.find(id));
        if (done % 500 == 0)
            report(done);
    }
    return 0;
}

} // namespace

BENCHMARK(openPlot)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(panFrame)
    ->Arg(1000)
    ->Arg(500)
    ->Arg(200)
    ->Arg(175)
    ->Arg(33)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK(transientMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(zoomStep)
    ->Args({2000, 1000})
    ->Args({10000, 1000})
    ->Args({10000, 300})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// The growth from 1k to 10k to 50k cards, on the benchmark plot (kind 0) and the peers' grid
// (kind 1).
BENCHMARK(scalePan)
    ->ArgsProduct({{0}, {1000, 10000, 50000}, {1000, 200, 0}})
    ->ArgsProduct({{1}, {1000, 10000, 50000}, {200}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK(scaleDrag)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);
BENCHMARK(scaleFitAll)
    ->ArgsProduct({{0, 1}, {1000, 10000, 50000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK(scaleMinimap)
    ->ArgsProduct({{0, 1}, {1000, 10000, 50000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerEmbeddedFonts();
    const QStringList args = QCoreApplication::arguments();
    if (const qsizetype at = args.indexOf(u"--write-plot"_s); at >= 0 && at + 1 < args.size()) {
        int cards = 10000;
        if (const qsizetype n = args.indexOf(u"--cards"_s); n >= 0 && n + 1 < args.size())
            cards = std::max(1, args.at(n + 1).toInt());
        QFile file(args.at(at + 1));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        const DocRef doc
            = args.contains(u"--grid"_s) ? Bench::buildPeerGrid(cards) : Bench::buildBigPlot(cards);
        file.write(serializePlot(*doc).toUtf8());
        return 0;
    }
    if (const qsizetype at = args.indexOf(u"--drag-session"_s); at >= 0 && at + 1 < args.size()) {
        int drags = 3000;
        if (const qsizetype n = args.indexOf(u"--drags"_s); n >= 0 && n + 1 < args.size())
            drags = std::max(1, args.at(n + 1).toInt());
        return runDragSession(args.at(at + 1), drags);
    }
    if (const qsizetype at = args.indexOf(u"--plot"_s); at >= 0 && at + 1 < args.size()) {
        double zoom = 1;
        int frames = 120;
        if (const qsizetype z = args.indexOf(u"--zoom"_s); z >= 0 && z + 1 < args.size())
            zoom = args.at(z + 1).toDouble();
        if (const qsizetype f = args.indexOf(u"--frames"_s); f >= 0 && f + 1 < args.size())
            frames = std::max(1, args.at(f + 1).toInt());
        int watchMs = 10000;
        if (const qsizetype w = args.indexOf(u"--watch"_s); w >= 0 && w + 1 < args.size())
            watchMs = std::max(100, int(args.at(w + 1).toDouble() * 1000));
        return runPlotFile(args.at(at + 1), zoom, frames, watchMs);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
