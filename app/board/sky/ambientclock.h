#pragma once

#include "app/board/sky/ambientsky.h"
#include "app/platform/clock.h"
#include "app/platform/lifetime.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace Kasumiba {

inline constexpr qint64 SKY_TICK_MS = 1000;
inline constexpr qint64 SKY_POWER_POLL_MS = 60'000;
inline constexpr qint64 SKY_GLIDE_MS = 1400;
inline constexpr qint64 SKY_GLIDE_FRAME_MS = 16;
// Seconds for a theme's hour to sweep from one end of its range to the other.
inline constexpr double SKY_SWEEP_SECONDS = 1200;

// What the sky does over time: the hour it shows, wandering within the theme's range once a
// second, the glide to a new theme's hour, the holds that keep it still, the QA pin, and the
// time its layers' animations have run. It runs on the injected clock and scheduler, so tests
// drive it on virtual time.
class AmbientClock
{
public:
    enum class Hold { Reduced, Hidden, Inactive, Saver };
    // Yes when the platform reports power saving; a failure is a no.
    using PowerQuery = std::function<QCoro::Task<bool>()>;
    // `byTick` for the once-a-second steps, which need not be shown before the next frame.
    using Applied = std::function<void(double hour, Family family, bool byTick)>;
    using Changed = std::function<void()>;

    AmbientClock(Clock &clock, Scheduler &scheduler, PowerQuery powerQuery);
    ~AmbientClock();
    AmbientClock(const AmbientClock &) = delete;
    AmbientClock &operator=(const AmbientClock &) = delete;

    // Called with every hour applied to the sky.
    void onApplied(Applied applied) { m_applied = std::move(applied); }
    // Called when the holds, and with them whether the sky is still, change.
    void onHoldsChanged(Changed changed) { m_holdsChanged = std::move(changed); }

    // The first showing: the theme's representative hour, applied at once, with the holds as
    // the system reports them; the clock and the power question start.
    void start(QStringView theme, bool reduced, bool hidden, bool inactive);
    bool started() const { return m_started; }

    void setTheme(QStringView theme);
    void setHold(Hold hold, bool on);
    // A fixed hour (none: back to the sky's own), applied at once and at every tick.
    void pin(std::optional<double> hour);

    double hour() const { return m_hour; }
    double phase() const { return m_phase; }
    const SkyTheme &theme() const { return *m_theme; }
    std::optional<double> pinned() const { return m_pinned; }
    std::optional<double> appliedHour() const { return m_appliedHour; }
    bool isGliding() const { return m_glide.has_value(); }
    bool hasHold(Hold hold) const { return m_holds & bit(hold); }
    bool isStill() const { return m_holds != 0; }
    // "reduced hidden inactive saver" for the holds that are set, or "none".
    QString holdNames() const;

    // Milliseconds the layers' animations have run: they stand while the sky is still. None
    // while motion is reduced: the layers then rest at their start.
    std::optional<qint64> animationMs() const;

private:
    struct Glide
    {
        double from;
        double delta;
        qint64 startMs;
    };

    static int bit(Hold hold) { return 1 << int(hold); }
    void apply(double hour, bool byTick = false);
    void applyShown();
    void tick();
    void glideFrame();
    void scheduleTick();
    void askPower();
    QCoro::Task<void> askPowerOnce();

    Clock &m_clock;
    Scheduler &m_scheduler;
    PowerQuery m_powerQuery;
    Applied m_applied;
    Changed m_holdsChanged;
    bool m_started = false;
    const SkyTheme *m_theme = &SKY_THEMES[1];
    double m_hour = 13;
    double m_phase = 0;
    std::optional<Glide> m_glide;
    std::optional<double> m_pinned;
    std::optional<double> m_appliedHour;
    qint64 m_lastTick = 0;
    int m_holds = 0;
    qint64 m_animationMs = 0;  // run before m_runningSince
    qint64 m_runningSince = 0; // while not still
    Scheduler::Handle m_tickTimer = 0;
    Scheduler::Handle m_glideTimer = 0;
    Scheduler::Handle m_powerTimer = 0;
    Lifetime m_lifetime;
};

} // namespace Kasumiba
