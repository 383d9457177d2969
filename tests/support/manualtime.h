#pragma once

#include "app/platform/clock.h"

#include <map>
#include <utility>

namespace Kasumiba {

// A clock and scheduler on virtual time for tests: nothing happens until the test advances time,
// and then the callbacks that fall due run in the order of their due time (ties: scheduling order).
class ManualTime final : public Clock, public Scheduler
{
public:
    explicit ManualTime(qint64 start = 1'800'000'000'000)
        : m_now(start)
    {}

    qint64 now() const override { return m_now; }
    Handle schedule(qint64 delayMs, std::function<void()> callback) override;
    void cancel(Handle handle) override;

    // Moves time forward by ms, running every callback due on the way at its own due time.
    void advance(qint64 ms);
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

private:
    qint64 m_now;
    Handle m_lastHandle = 0;
    // Keyed by due time, then handle, so that equal due times keep their scheduling order.
    std::map<std::pair<qint64, Handle>, std::function<void()>> m_pending;
};

} // namespace Kasumiba
