#include "app/platform/background.h"

#include "app/platform/deferred.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace Kasumiba {

QCoro::Task<void> runInline(BackgroundWork work)
{
    work();
    co_return;
}

QCoro::Task<void> runOnWorker(BackgroundWork work)
{
    const Deferred<bool> done;
    QThreadPool::globalInstance()->start([work = std::move(work), done]() mutable {
        work();
        // What the work captured (a large text, say) is released here, on the worker.
        work = nullptr;
        // The application object lives on the interface thread for the whole run.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [done] { done.resolve(true); }, Qt::QueuedConnection);
    });
    co_await done;
}

} // namespace Kasumiba
