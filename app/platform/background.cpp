#include "app/platform/background.h"

#include "app/platform/deferred.h"
#include "app/platform/poolwork.h"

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
    // The waiting coroutine is resumed whatever happens: it checks its own owner's liveness.
    static const Lifetime waiter;
    const Deferred<bool> done;
    ++g_inFlight;
    runOnPool(*QThreadPool::globalInstance(), waiter.watch(), std::move(work), [done] {
        --g_inFlight;
        done.resolve(true);
    });
    co_await done;
}

void finishBackgroundWork()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Bounded: a hand-back that starts more work is rare, one that does so for ever a fault.
    for (int round = 0; round < 64; ++round) {
        waitForWorkerPools();
        if (!app)
            return;
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
        if (g_inFlight == 0)
            return;
    }
}

} // namespace Kasumiba
