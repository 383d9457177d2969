#pragma once

#include <QHash>
#include <QObject>

#include <functional>

namespace Kasumiba {

// The store's source of "now", in milliseconds since 1970, so that tests can run on virtual time.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual qint64 now() const = 0;
};

// Runs a callback once after a delay, on the user-interface thread; cancellable by its handle.
class Scheduler
{
public:
    // 0 is never a valid handle, so it can stand for "nothing scheduled".
    using Handle = quint64;

    virtual ~Scheduler() = default;
    virtual Handle schedule(qint64 delayMs, std::function<void()> callback) = 0;
    // Cancelling a handle that already ran or was cancelled does nothing.
    virtual void cancel(Handle handle) = 0;
};

class SystemClock final : public Clock
{
public:
    qint64 now() const override;
};

// Single-shot Qt timers on the thread that owns the scheduler.
class QtScheduler final : public Scheduler
{
public:
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler &) = delete;
    QtScheduler &operator=(const QtScheduler &) = delete;

    Handle schedule(qint64 delayMs, std::function<void()> callback) override;
    void cancel(Handle handle) override;

private:
    QObject m_context;
    QHash<Handle, QObject *> m_timers;
    Handle m_lastHandle = 0;
};

} // namespace Kasumiba
