// Exporting the 10k plot as PNG, SVG and PDF: the time from the plot to the file's bytes, the
// longest wait of the interface thread meanwhile (the export runs on another thread, as the
// program's does, while this thread keeps a 1 ms timer), and the peak memory of the process.
// Targets: PNG 3 s, SVG 2 s, PDF 3 s, a stall of at most 16 ms, 400 MB while exporting PNG.
//
//   bench_export [png|svg|pdf ...] [--runs N] [--cards N] [--threads N]
//
// Each format is run N times; give one format per run of the program to read its peak memory.

#include "app/render/plotpicture.h"
#include "app/style/fonts.h"
#include "bench/common/bigplot.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

long peakKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Run
{
    double seconds = 0;
    double stallMs = 0;
    qsizetype bytes = 0;
};

Run exportOnce(const DocRef &doc, PictureFormat format, int threads)
{
    Run run;
    std::atomic<bool> done = false;
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] {
        const PlotPicture picture(doc, threads);
        run.bytes
            = writePicture(picture, format, Family::Light, PNG_UNIT_PIXELS, threads).bytes.size();
        run.seconds = double(clock.nsecsElapsed()) / 1e9;
        done = true;
    });
    // The interface thread's loop: the longest time between two of its timer's turns.
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    qint64 last = clock.nsecsElapsed();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        run.stallMs = std::max(run.stallMs, double(now - last) / 1e6);
        last = now;
        if (done)
            loop.quit();
    });
    tick.start();
    loop.exec();
    worker.join();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    registerEmbeddedFonts();
    QStringList args = QCoreApplication::arguments().mid(1);
    int runs = 3;
    int cards = 10000;
    int threads = 0;
    if (const qsizetype at = args.indexOf(u"--threads"_s); at >= 0 && at + 1 < args.size()) {
        threads = std::max(1, args.at(at + 1).toInt());
        args.remove(at, 2);
    }
    if (const qsizetype at = args.indexOf(u"--runs"_s); at >= 0 && at + 1 < args.size()) {
        runs = std::max(1, args.at(at + 1).toInt());
        args.remove(at, 2);
    }
    if (const qsizetype at = args.indexOf(u"--cards"_s); at >= 0 && at + 1 < args.size()) {
        cards = std::max(1, args.at(at + 1).toInt());
        args.remove(at, 2);
    }
    if (args.isEmpty())
        args = {u"png"_s, u"svg"_s, u"pdf"_s};
    const DocRef doc = Bench::buildBigPlot(cards);
    for (const QString &name : args) {
        const PictureFormat format = name == u"svg"   ? PictureFormat::Svg
                                     : name == u"pdf" ? PictureFormat::Pdf
                                                      : PictureFormat::Png;
        for (int i = 0; i < runs; ++i) {
            const Run run = exportOnce(doc, format, threads);
            std::printf("%s cards=%d run=%d time=%.3f s stall=%.1f ms bytes=%lld peak=%ld MB\n",
                        qPrintable(name), cards, i + 1, run.seconds, run.stallMs,
                        qlonglong(run.bytes), peakKb() / 1024);
            std::fflush(stdout);
        }
    }
    return 0;
}
