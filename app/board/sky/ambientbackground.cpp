/*
 * Paints the sky as a widget that ignores the mouse, fed by the clock's hour, the store's theme
 * and light strength, and a frame timer. Most changes only set m_softDirty and ask for an update;
 * paintEvent() then renders the soft layers, and other paints reuse the stored image. Between
 * those renders moveMotes() shifts the motes alone. The clock starts at the first showEvent(), and
 * frames are scheduled only while it is started and not still.
 */
#include "app/board/sky/ambientbackground.h"

#include "app/platform/platform.h"
#include "app/style/style.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Kasumiba {

QCoro::Task<bool> AmbientBackground::platformPowerSaver()
{
    Platform *platform = nullptr;
    try {
        platform = &getPlatform();
    } catch (const std::logic_error &) {
        co_return false;
    }
    // The await stands outside the try block, so only a logic_error from getPlatform() itself is
    // turned into a no here.
    const Result<bool> answer = co_await platform->powerSaver();
    co_return answer.ok() && answer.value();
}

// Members are built in the order of their declaration, so the clock exists before the selectors
// whose callbacks use it. A theme change before the first show has no effect on the clock, since
// showEvent() hands the current theme to start().
AmbientBackground::AmbientBackground(WorkspaceStore &store, QWidget *parent,
                                     AmbientClock::PowerQuery powerQuery)
    : QWidget(parent)
    , m_store(store)
    , m_clock(store.clock(), store.scheduler(),
              powerQuery ? std::move(powerQuery) : &AmbientBackground::platformPowerSaver)
    , m_theme(
          store, [](const WorkspaceState &s) { return s.theme; },
          [this](const QString &theme) { m_clock.setTheme(theme); })
    , m_strength(
          store, [](const WorkspaceState &s) { return s.lightStrength; },
          [this](int) {
              m_softDirty = true;
              update();
          })
{
    setObjectName(u"amb-wrap"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is painted, so nothing behind it needs to be.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setProperty("holds", m_clock.holdNames());
    m_clock.onApplied(
        [this](double hour, Family family, bool byTick) { applySky(hour, family, byTick); });
    m_clock.onHoldsChanged([this] { holdsChanged(); });
    connect(&Style::instance(), &Style::reducedMotionChanged, this,
            [this](bool reduced) { m_clock.setHold(AmbientClock::Hold::Reduced, reduced); });
}

AmbientBackground::~AmbientBackground()
{
    // The scheduled callback captures `this`, so it must not outlive the widget.
    if (m_frameTimer)
        m_store.scheduler().cancel(m_frameTimer);
    if (m_window)
        m_window->removeEventFilter(this);
}

QString AmbientBackground::publishedHour() const
{
    const std::optional<double> hour = m_clock.appliedHour();
    return hour ? Kasumiba::publishedHour(*hour) : QString();
}

void AmbientBackground::applySky(double hour, Family family, bool byTick)
{
    m_sky = skyParams(hour, family);
    setProperty("hour", Kasumiba::publishedHour(hour));
    m_softDirty = true;
    // A tick's small step waits for the next frame rather than costing a repaint of its own.
    if (!byTick || !m_frameTimer)
        update();
}

void AmbientBackground::holdsChanged()
{
    setProperty("holds", m_clock.holdNames());
    setProperty("still", m_clock.isStill());
    if (m_clock.isStill()) {
        // The handle goes back to 0 because scheduleFrame() takes any other value for a frame
        // still pending and would never start again.
        if (m_frameTimer) {
            m_store.scheduler().cancel(m_frameTimer);
            m_frameTimer = 0;
        }
    } else {
        scheduleFrame();
    }
    // Reduced motion sends the layers back to their start.
    m_softDirty = true;
    update();
}

void AmbientBackground::scheduleFrame()
{
    if (m_frameTimer || m_clock.isStill() || !m_clock.started())
        return;
    // Without motes in sight there is nothing to move in between.
    const bool motes = m_sky && m_sky->dust > 0;
    m_frameTimer = m_store.scheduler().schedule(motes ? SKY_MOTE_FRAME_MS : SKY_FRAME_MS,
                                                [this] { frameDue(); });
}

void AmbientBackground::frameDue()
{
    m_frameTimer = 0;
    // The soft layers are due after 500 − 250 / 2 = 375 ms rather than 500, which leaves room for
    // timers that fire a little early. With mote frames, the one at 250 ms moves only the motes
    // and the one at 500 ms redraws everything.
    if (m_softDirty
        || m_store.clock().now() - m_softDrawnAt >= SKY_FRAME_MS - SKY_MOTE_FRAME_MS / 2) {
        m_softDirty = true;
        update();
    } else {
        // Only the time is taken from the current frame. Sky, opacity and window stay those of the
        // last render, so the motes fit the layers they lie on.
        AmbientLayers::Frame next = m_shown;
        next.seconds = currentFrame().seconds;
        moveMotes(next);
    }
    scheduleFrame();
}

void AmbientBackground::moveMotes(const AmbientLayers::Frame &to)
{
    // The old boxes are needed to erase the motes and the new ones to draw them, so the old are
    // collected before m_motesShown is replaced.
    QRegion changed;
    for (const AmbientLayers::Mote &mote : AmbientLayers::motes(m_motesShown))
        changed += AmbientLayers::moteBox(mote);
    for (const AmbientLayers::Mote &mote : AmbientLayers::motes(to))
        changed += AmbientLayers::moteBox(mote);
    m_motesShown = to;
    if (!changed.isEmpty())
        update(changed);
}

AmbientLayers::Frame AmbientBackground::currentFrame() const
{
    AmbientLayers::Frame frame;
    frame.window = QSizeF(size());
    // Before an hour has been applied, the theme's `rep` hour gives the sky, so a frame can be had
    // without starting the clock.
    frame.sky
        = m_sky.value_or(skyParams(skyTheme(m_theme.value()).rep, Style::instance().family()));
    frame.opacity = layerOpacity(lightFactor(m_strength.value()));
    // Without a value, as under reduced motion, `seconds` stays unset and the animations rest at
    // their start.
    if (const std::optional<qint64> ms = m_clock.animationMs())
        frame.seconds = double(*ms) / 1000.0;
    return frame;
}

void AmbientBackground::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // No hour has been applied yet. The area must still be filled, as the widget promises Qt to
    // paint every pixel.
    if (!m_sky) {
        painter.fillRect(event->rect(), Style::color(ColorToken::BgApp));
        return;
    }
    // Paints in between (the board above changed) show the moment last drawn, so that a
    // mote never shows at two places at once.
    const qreal dpr = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * dpr).toSize();
    // The image matches the widget in device pixels, so a new size or pixel ratio forces a render
    // too: 800 × 600 at a ratio of 1.5 needs 1200 × 900.
    if (m_softDirty || m_layers.full().size() != device) {
        m_shown = currentFrame();
        m_motesShown = m_shown;
        m_layers.render(m_shown, device);
        m_softDirty = false;
        m_softDrawnAt = m_store.clock().now();
    }
    const QRect area = event->rect();
    // The target is in widget units and the source in device pixels: at a ratio of 1.5, an area at
    // (10, 20) is read from (15, 30).
    painter.drawImage(QRectF(area), m_layers.full(),
                      QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr));
    m_layers.paintMotes(painter, m_motesShown, QRectF(area));
}

void AmbientBackground::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchWindow();
    if (!m_clock.started()) {
        m_clock.start(m_theme.value(), Style::motionReduced(), windowHidden(), windowInactive());
        scheduleFrame();
    } else {
        m_clock.setHold(AmbientClock::Hold::Hidden, windowHidden());
    }
}

void AmbientBackground::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new parent can mean another top-level window, so the event filter has to move there.
    if (event->type() == QEvent::ParentChange)
        watchWindow();
}

bool AmbientBackground::eventFilter(QObject *watched, QEvent *event)
{
    // Events before the start are passed over, because start() reads both window states itself.
    // The event goes on to its receiver in every case.
    if (watched == m_window && m_clock.started()) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            m_clock.setHold(AmbientClock::Hold::Hidden, windowHidden());
            break;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ActivationChange:
            m_clock.setHold(AmbientClock::Hold::Inactive, windowInactive());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AmbientBackground::watchWindow()
{
    QWidget *top = window();
    if (top == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = top;
    top->installEventFilter(this);
}

bool AmbientBackground::windowHidden() const
{
    const QWidget *top = window();
    return !top->isVisible() || top->isMinimized();
}

bool AmbientBackground::windowInactive() const
{
    return !window()->isActiveWindow();
}

} // namespace Kasumiba
