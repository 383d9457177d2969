#pragma once

#include "app/platform/lifetime.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Kasumiba {

// A job started by runOnPool. Cancelling it drops its result unseen; the work may ask whether
// it was cancelled, so as to stop early. Copies share the one job.
class PoolJob
{
public:
    PoolJob()
        : m_cancelled(std::make_shared<std::atomic<bool>>(false))
    {}
    void cancel() const { *m_cancelled = true; }
    bool isCancelled() const { return *m_cancelled; }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

// Runs `work` on a thread of `pool` and hands what it answers to `deliver` on the interface
// thread (the application object's), unless the receiver ended or the job was cancelled by
// then: the result is dropped there instead. What the work captured is released on the worker.
// `work` may take the job, to look whether it was cancelled.
template<typename Work, typename Deliver>
PoolJob runOnPool(QThreadPool &pool, Lifetime::Watch receiver, Work work, Deliver deliver,
                  int priority = 0)
{
    PoolJob job;
    pool.start(
        [job, receiver = std::move(receiver), work = std::optional<Work>(std::move(work)),
         deliver = std::move(deliver)]() mutable {
            const auto run = [&] {
                if constexpr (std::is_invocable_v<Work &, const PoolJob &>)
                    return (*work)(std::as_const(job));
                else
                    return (*work)();
            };
            using Result = decltype(run());
            // The application object lives on the interface thread for the whole run; without
            // it nobody is left to hand a result to.
            QCoreApplication *app = QCoreApplication::instance();
            if constexpr (std::is_void_v<Result>) {
                run();
                work.reset();
                if (app)
                    QMetaObject::invokeMethod(
                        app,
                        [job, receiver, deliver = std::move(deliver)]() mutable {
                            if (receiver.alive() && !job.isCancelled())
                                deliver();
                        },
                        Qt::QueuedConnection);
            } else {
                Result result = run();
                work.reset();
                if (app)
                    QMetaObject::invokeMethod(
                        app,
                        [job, receiver, deliver = std::move(deliver),
                         result = std::move(result)]() mutable {
                            if (receiver.alive() && !job.isCancelled())
                                deliver(std::move(result));
                        },
                        Qt::QueuedConnection);
            }
        },
        priority);
    return job;
}

// Pools of threads of their own, for work that must not queue behind the shared pool's; the
// end of the program and the tests that wait for background work wait for them as well.
void addWorkerPool(QThreadPool *pool);
// Waits until the shared pool and every added pool have no work left.
void waitForWorkerPools();
// Whether any of them has work running.
bool workerPoolsBusy();

} // namespace Kasumiba
