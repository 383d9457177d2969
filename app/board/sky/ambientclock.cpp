/*
 * Keeps the hour the sky shows and the time its animations have run. start() sets it going; after
 * that the tick moves a phase through the theme's range, the glide eases from one theme's hour to
 * the next, and the power poll turns its answer into a hold. Each hour to be shown passes through
 * apply() to the callback. Any hold makes the sky still, which stops the tick and the animation
 * time.
 */
#include "app/board/sky/ambientclock.h"

#include "app/platform/detached.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

AmbientClock::AmbientClock(Clock &clock, Scheduler &scheduler, PowerQuery powerQuery)
    : m_clock(clock)
    , m_scheduler(scheduler)
    , m_powerQuery(std::move(powerQuery))
{}

AmbientClock::~AmbientClock()
{
    // A power answer still on its way finds the clock gone and is dropped.
    m_lifetime.end();
    for (Scheduler::Handle timer : {m_tickTimer, m_glideTimer, m_powerTimer}) {
        if (timer)
            m_scheduler.cancel(timer);
    }
}

void AmbientClock::start(QStringView theme, bool reduced, bool hidden, bool inactive)
{
    if (m_started)
        return;
    m_started = true;
    m_theme = &skyTheme(theme);
    m_hour = m_theme->rep;
    m_phase = phaseOfRep(*m_theme);
    // The bits are set directly, not through setHold(), so that the listeners are called only once
    // the hour, the holds and the times are all in place.
    m_holds = (reduced ? bit(Hold::Reduced) : 0) | (hidden ? bit(Hold::Hidden) : 0)
              | (inactive ? bit(Hold::Inactive) : 0);
    const qint64 now = m_clock.now();
    m_lastTick = now;
    m_runningSince = now;
    applyShown();
    if (m_holdsChanged)
        m_holdsChanged();
    scheduleTick();
    askPower();
}

void AmbientClock::apply(double hour, bool byTick)
{
    m_appliedHour = hour;
    if (m_applied)
        m_applied(hour, m_theme->family, byTick);
}

void AmbientClock::applyShown()
{
    apply(m_pinned.value_or(m_hour));
}

void AmbientClock::scheduleTick()
{
    // A still sky needs no tick: every way out of stillness resets the tick time anyway.
    if (m_tickTimer || isStill() || !m_started)
        return;
    m_tickTimer = m_scheduler.schedule(SKY_TICK_MS, [this] { tick(); });
}

void AmbientClock::tick()
{
    m_tickTimer = 0;
    const qint64 now = m_clock.now();
    const double dt = double(now - m_lastTick) / 1000.0;
    m_lastTick = now;
    if (m_pinned) {
        apply(*m_pinned, true);
    } else if (!m_glide && !isStill()) {
        // A tick one second after the last adds 1/1200 to the phase. m_lastTick moves on even
        // while a pin or a glide keeps the phase standing, so that time is not caught up later.
        m_phase += dt / SKY_SWEEP_SECONDS;
        m_hour = hourOfPhase(*m_theme, m_phase);
        apply(m_hour, true);
    }
    scheduleTick();
}

void AmbientClock::setTheme(QStringView key)
{
    const SkyTheme *next = &skyTheme(key);
    if (!m_started || next == m_theme)
        return;
    m_theme = next;
    const double from = m_hour;
    const double to = m_theme->rep;
    const double delta = hourDelta(from, to);
    // The phase already points at the new theme's `rep` hour, where the glide ends, so the ticks
    // after it go on without a jump.
    m_phase = phaseOfRep(*m_theme);
    m_glide.reset();
    if (m_glideTimer) {
        m_scheduler.cancel(m_glideTimer);
        m_glideTimer = 0;
    }
    if (isStill() || std::abs(delta) < 0.01) {
        m_hour = to;
        applyShown();
        return;
    }
    m_glide = Glide{from, delta, m_clock.now()};
    glideFrame();
}

void AmbientClock::glideFrame()
{
    m_glideTimer = 0;
    const qint64 now = m_clock.now();
    // 700 ms into the glide k is 0.5. The cap at 1 makes a late last frame land on the target
    // instead of past it.
    const double k = std::min(1.0, double(now - m_glide->startMs) / double(SKY_GLIDE_MS));
    m_hour = wrapHour(m_glide->from + m_glide->delta * smooth(k));
    // A pinned hour stays on show; the glide still moves the sky's own hour.
    if (!m_pinned)
        apply(m_hour);
    if (k >= 1) {
        m_glide.reset();
        m_lastTick = now;
        return;
    }
    m_glideTimer = m_scheduler.schedule(SKY_GLIDE_FRAME_MS, [this] { glideFrame(); });
}

void AmbientClock::setHold(Hold hold, bool on)
{
    if (hasHold(hold) == on)
        return;
    const qint64 now = m_clock.now();
    // The running time is settled under the old holds, before the bit changes. A sky running from
    // 1000 to 4000 has gained 3000 ms when it is hidden; a second hold at 5000 adds nothing, and
    // counting resumes once the last hold is cleared.
    if (!isStill())
        m_animationMs += now - m_runningSince;
    m_holds = on ? (m_holds | bit(hold)) : (m_holds & ~bit(hold));
    if (hold == Hold::Reduced)
        m_animationMs = 0; // rest at the start, and run from there once motion is allowed
    m_runningSince = now;
    // Without this the first tick after a pause would count the whole pause as wandering.
    m_lastTick = now;
    if (!m_started)
        return;
    if (hasHold(Hold::Reduced)) {
        if (m_glideTimer) {
            m_scheduler.cancel(m_glideTimer);
            m_glideTimer = 0;
        }
        m_glide.reset();
        m_phase = phaseOfRep(*m_theme);
        m_hour = m_theme->rep;
        applyShown();
    }
    // Holds other than Reduced stop only the tick; a glide under way runs on to its end.
    if (isStill() && m_tickTimer) {
        m_scheduler.cancel(m_tickTimer);
        m_tickTimer = 0;
    }
    scheduleTick();
    if (m_holdsChanged)
        m_holdsChanged();
}

void AmbientClock::pin(std::optional<double> hour)
{
    m_pinned = hour;
    if (m_started)
        applyShown();
}

QString AmbientClock::holdNames() const
{
    // The order must follow the Hold values, as bit i selects name i: holds of 5, bits 0 and 2,
    // give "reduced inactive".
    static const QString NAMES[] = {u"reduced"_s, u"hidden"_s, u"inactive"_s, u"saver"_s};
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        if (m_holds & (1 << i))
            names << NAMES[i];
    }
    return names.isEmpty() ? u"none"_s : names.join(u' ');
}

std::optional<qint64> AmbientClock::animationMs() const
{
    if (hasHold(Hold::Reduced))
        return std::nullopt;
    if (isStill())
        return m_animationMs;
    return m_animationMs + (m_clock.now() - m_runningSince);
}

void AmbientClock::askPower()
{
    // The next poll is set before the question is asked, so a slow or failed answer cannot end the
    // polling.
    m_powerTimer = m_scheduler.schedule(SKY_POWER_POLL_MS, [this] { askPower(); });
    if (m_powerQuery)
        startDetached(askPowerOnce(), "a failed power question counts as no");
}

QCoro::Task<void> AmbientClock::askPowerOnce()
{
    const std::optional<bool> saver = co_await m_lifetime.guard(m_powerQuery());
    if (saver)
        setHold(Hold::Saver, *saver);
}

} // namespace Kasumiba
