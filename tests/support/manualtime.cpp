/*
 * Keeps pending callbacks sorted by due time and runs them one by one as advance moves the virtual
 * clock.
 */
#include "tests/support/manualtime.h"

#include <algorithm>

namespace Kasumiba {

Scheduler::Handle ManualTime::schedule(qint64 delayMs, std::function<void()> callback)
{
    const Handle handle = ++m_lastHandle;
    m_pending.emplace(std::pair(m_now + std::max<qint64>(0, delayMs), handle), std::move(callback));
    return handle;
}

void ManualTime::cancel(Handle handle)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [handle](const auto &entry) {
        return entry.first.second == handle;
    });
    // An unknown handle, or one whose callback has already run, is ignored.
    if (it != m_pending.end())
        m_pending.erase(it);
}

void ManualTime::advance(qint64 ms)
{
    const qint64 target = m_now + std::max<qint64>(0, ms);
    // A callback may schedule or cancel others, so take one entry at a time.
    while (!m_pending.empty() && m_pending.begin()->first.first <= target) {
        auto node = m_pending.extract(m_pending.begin());
        // Delays set inside a callback count from its due time: with the clock at 1000,
        // advance(100) runs a callback due at 1030, and one it schedules 50 ahead still runs, at
        // 1080.
        m_now = node.key().first;
        node.mapped()();
    }
    m_now = target;
}

} // namespace Kasumiba
