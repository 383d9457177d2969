#include "app/platform/clock.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace Kasumiba {

qint64 SystemClock::now() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

QtScheduler::QtScheduler() = default;

QtScheduler::~QtScheduler()
{
    // The timers are children of m_context and go with it; clear the table first so that
    // nothing looks them up while they are destroyed.
    m_timers.clear();
}

Scheduler::Handle QtScheduler::schedule(qint64 delayMs, std::function<void()> callback)
{
    const Handle handle = ++m_lastHandle;
    auto *timer = new QTimer(&m_context);
    timer->setSingleShot(true);
    // Precise: the session debounce and notice times are short enough for coarse timers to drift.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &m_context,
                     [this, handle, timer, callback = std::move(callback)] {
                         m_timers.remove(handle);
                         timer->deleteLater();
                         callback();
                     });
    m_timers.insert(handle, timer);
    timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return handle;
}

void QtScheduler::cancel(Handle handle)
{
    if (QObject *timer = m_timers.take(handle))
        delete timer;
}

} // namespace Kasumiba
