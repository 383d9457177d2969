#include "app/platform/background.h"
#include "app/platform/clock.h"
#include "app/platform/detached.h"
#include "app/startup/startup.h"
#include "host/appidentity.h"
#include "host/hostapplication.h"
#include "host/mainwindow.h"

#include <QApplication>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QPointer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using namespace Kasumiba;

// The board application with its own time services, which must outlive its store.
struct BoardApplication
{
    template<typename... Args>
    explicit BoardApplication(Args &&...args)
        : startup(std::forward<Args>(args)..., clock, scheduler)
    {}

    SystemClock clock;
    QtScheduler scheduler;
    Startup startup;
};

bool wantsPreview(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--preview") == 0)
            return true;
    }
    return false;
}

// The board application alone, on the preview platform: no host, no single instance.
int runPreview(int argc, char **argv)
{
    QApplication app(argc, argv);
    Host::applyApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    // The window deletes itself when closed.
    const QPointer<Host::MainWindow> window = new Host::MainWindow;
    QObject::connect(window, &QObject::destroyed, &app, [] { QCoreApplication::exit(0); });
    BoardApplication board(*window, Startup::defaultPreviewFolder());
    startDetached(board.startup.run(), "the event loop below runs start-up to its end");
    window->show();
    window->activateWindow();
    const int status = QApplication::exec();
    delete window.data(); // still there when the loop ended some other way
    // No worker may still be making a text for the store when it goes, and what the workers
    // made reaches the coroutines that wait for it.
    finishBackgroundWork();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef __GLIBC__
    // Plot and session texts of megabytes come and go with every save. A fixed threshold keeps
    // them in their own mappings, returned at once: glibc's moving threshold otherwise keeps
    // each one in the heap of whichever thread freed it (a 10k plot: 80 MB resident, not 167).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Session texts are made and connection tiles drawn on the pool's threads after every edit;
    // glibc gives each thread an arena of its own that keeps what it freed, and over a long
    // session they grow (a 2,000-card plot: 8 MB per 500 drags past the history's cap, against
    // 4.6 MB with two arenas).
    mallopt(M_ARENA_MAX, 2);
#endif
    // Answered without a display, and without handing anything to a running copy.
    if (Host::versionRequested(argc, argv)) {
        std::printf("%s\n", Host::versionText().toUtf8().constData());
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // Said before Qt tries to open a display, which aborts with advice to reinstall.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const QString missing
            = missingDisplayMessage(arguments, QProcessEnvironment::systemEnvironment());
        if (!missing.isEmpty()) {
            std::fprintf(stderr, "%s\n", missing.toLocal8Bit().constData());
            return 1;
        }
    }
    if (wantsPreview(argc, argv))
        return runPreview(argc, argv);
    std::unique_ptr<BoardApplication> board;

    const int status = Host::HostApplication::main(argc, argv, [&](Host::HostApplication &host) {
        board = std::make_unique<BoardApplication>(host);
        // Gone while the application still exists: the window (and the frame that uses the
        // store) is destroyed first, the board right after.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&board] {
            // No worker may still be making a text for the store when it goes, and what the
            // workers made reaches the coroutines that wait for it.
            finishBackgroundWork();
            board.reset();
        });
        startDetached(board->startup.run(), "the host's event loop runs start-up to its end");
        return QString();
    });
    return status;
}
