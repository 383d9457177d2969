#include "app/platform/background.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace Kasumiba {

void startOnPool(std::function<void()> job)
{
    QThreadPool::globalInstance()->start(std::move(job));
}

void postToInterfaceThread(std::function<void()> job)
{
    // The application object lives on the interface thread for the whole run.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
}

QCoro::Task<void> runInline(BackgroundWork work)
{
    work();
    co_return;
}

QCoro::Task<void> runOnWorker(BackgroundWork work)
{
    // Started as its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<bool> working = onWorker<bool>([work = std::move(work)]() mutable {
        work();
        // What the work captured goes here, on the worker.
        work = nullptr;
        return true;
    });
    co_await std::move(working);
}

} // namespace Kasumiba
