#pragma once

#include "app/board/sky/ambientclock.h"
#include "app/board/sky/ambientlayers.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace Kasumiba {

// How often the soft layers are drawn anew: their fastest parts move a few pixels a second,
// and being soft, a step of a pixel or two does not show. Each such frame repaints the whole
// window, whatever lies over the sky.
inline constexpr qint64 SKY_FRAME_MS = 500;
// The motes are sharp points: they move more often, each repainting only its few pixels.
inline constexpr qint64 SKY_MOTE_FRAME_MS = 250;

// The animated sky behind the whole window (`amb-wrap`): it follows the workspace's theme and
// light strength, rests while any hold is set, and publishes the applied hour and the holds for
// QA tools in its properties "hour" and "holds".
class AmbientBackground : public QWidget
{
    Q_OBJECT

public:
    // Without a power query the platform is asked.
    AmbientBackground(WorkspaceStore &store, QWidget *parent = nullptr,
                      AmbientClock::PowerQuery powerQuery = {});
    ~AmbientBackground() override;

    AmbientClock &clock() { return m_clock; }
    const AmbientClock &clock() const { return m_clock; }
    // The QA entry point: a fixed hour, or none to let the sky go on from where it was.
    void pin(std::optional<double> hour) { m_clock.pin(hour); }
    // The applied hour with three decimals, empty before the first; the holds' names.
    QString publishedHour() const;
    QString publishedHolds() const { return m_clock.holdNames(); }

    // What the sky shows at this moment, for the pictures and the benchmarks.
    AmbientLayers::Frame currentFrame() const;

    // The platform's answer, a failure or a missing platform counting as no.
    static QCoro::Task<bool> platformPowerSaver();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applySky(double hour, Family family, bool byTick);
    void holdsChanged();
    void watchWindow();
    bool windowHidden() const;
    bool windowInactive() const;
    void scheduleFrame();
    void frameDue();
    void moveMotes(const AmbientLayers::Frame &to);

    WorkspaceStore &m_store;
    AmbientClock m_clock;
    AmbientLayers m_layers;
    Selector<QString, WorkspaceStore> m_theme;
    Selector<int, WorkspaceStore> m_strength;
    std::optional<SkyParams> m_sky;
    AmbientLayers::Frame m_shown;      // the moment the layers were last drawn at
    AmbientLayers::Frame m_motesShown; // the same sky, at the moment the motes were drawn at
    qint64 m_softDrawnAt = 0;
    QPointer<QWidget> m_window;
    bool m_softDirty = true;
    Scheduler::Handle m_frameTimer = 0;
};

} // namespace Kasumiba
