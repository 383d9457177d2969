#pragma once

#include "app/platform/deferred.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace Kasumiba {

// Work that reads only immutable values (a document or a workspace state to serialise, a file's
// text to read) and leaves its result where it was told to; the waiting coroutine resumes on
// the user-interface thread. A waiting object may be gone by then, so the coroutine checks its
// own liveness before it touches anything.
using BackgroundWork = std::function<void()>;
using BackgroundRunner = std::function<QCoro::Task<void>(BackgroundWork)>;

// Does the work at once, on the calling thread: for tests, and for the last write at teardown.
QCoro::Task<void> runInline(BackgroundWork work);

// Does the work on a thread of the global pool and resumes through the application's event
// loop, so that serialising or reading a large plot never holds up a frame.
QCoro::Task<void> runOnWorker(BackgroundWork work);

// Runs `job` on a thread of the global pool.
void startOnPool(std::function<void()> job);
// Runs `job` on the interface thread's event loop, after what is already queued there.
void postToInterfaceThread(std::function<void()> job);

// The same for any value. What the work captured is released on the worker, so that large
// texts are freed there too.
template<typename T>
QCoro::Task<T> onWorker(std::function<T()> work)
{
    // The value travels in a box that is emptied on arrival: no copy of it stays behind in the
    // deferred state, which lives as long as the caller's task.
    using Box = std::shared_ptr<T>;
    const Deferred<Box> done;
    startOnPool([work = std::move(work), done]() mutable {
        Box value = std::make_shared<T>(work());
        work = nullptr;
        postToInterfaceThread([done, value] { done.resolve(value); });
    });
    const Box box = co_await done;
    T value = std::move(*box);
    co_return value;
}

} // namespace Kasumiba
