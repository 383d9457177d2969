#pragma once

#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

namespace Kasumiba {

namespace Detail {

template<typename T>
QCoro::Task<void> awaitDetached(QCoro::Task<T> task, const char *why)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        qWarning("%s: %s", why, error.what());
    }
}

} // namespace Detail

// Starts a task that nobody awaits. `why` says why nothing needs its end, for the reader, and
// names the task should it fail: a failure that ends it is reported instead of being dropped
// with it.
template<typename T>
void startDetached(QCoro::Task<T> task, const char *why)
{
    Detail::awaitDetached(std::move(task), why);
}

} // namespace Kasumiba
