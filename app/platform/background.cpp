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

QCoro::Task<QString> runInline(TextWork work)
{
    co_return work();
}

QCoro::Task<QString> runOnWorker(TextWork work)
{
    // Started as its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<QString> working = onWorker<QString>(std::move(work));
    co_return co_await std::move(working);
}

} // namespace Kasumiba
