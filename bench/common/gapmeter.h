#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace Kasumiba::Bench {

// Ticks every millisecond on the interface thread and keeps the longest gap between two ticks:
// the longest time the thread did not come back to its event loop.
class GapMeter
{
public:
    GapMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { mark(); });
        m_ticker.start(1);
        m_clock.start();
    }
    // Also a gap: from the last tick until now.
    void mark()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_lastTick);
        m_lastTick = now;
    }
    // Starts over: the gaps before do not count.
    void restart()
    {
        m_clock.start();
        m_lastTick = 0;
        m_longest = 0;
    }
    // The longest hold of the thread, in seconds: the longest gap less the tick.
    double stall() const { return std::max(0.0, double(m_longest) / 1e9 - 0.001); }
    double stallMs() const { return stall() * 1e3; }
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_longest = 0;
};

} // namespace Kasumiba::Bench
