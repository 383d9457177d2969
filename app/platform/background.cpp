#include "app/platform/background.h"

#include "app/platform/deferred.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>

namespace Kasumiba {

QCoro::Task<void> runInline(BackgroundWork work)
{
    work();
    co_return;
}

namespace {

// Works started and not yet handed back.
std::atomic<int> g_inFlight = 0;

} // namespace

QCoro::Task<void> runOnWorker(BackgroundWork work)
{
    const Deferred<bool> done;
    ++g_inFlight;
    QThreadPool::globalInstance()->start([work = std::move(work), done]() mutable {
        work();
        // What the work captured (a large text, say) is released here, on the worker.
        work = nullptr;
        // The application object lives on the interface thread for the whole run.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [done] {
                    --g_inFlight;
                    done.resolve(true);
                },
                Qt::QueuedConnection);
    });
    co_await done;
}

void finishBackgroundWork()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Bounded: a hand-back that starts more work is rare, one that does so for ever a fault.
    for (int round = 0; round < 64; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        if (!app)
            return;
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
        if (g_inFlight == 0)
            return;
    }
}

} // namespace Kasumiba
