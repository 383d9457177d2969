#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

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

// For the end of the program, once its event loop has ended: waits for the work on the pools and
// hands every result back, also those of work that a hand-back started. A hand-back left in the
// event queue would keep its waiting coroutine, and all it holds, suspended for ever.
void finishBackgroundWork();

} // namespace Kasumiba
