#pragma once

#include "app/board/sky/ambientsky.h"

#include <QImage>
#include <QPointF>
#include <QSize>

#include <optional>
#include <vector>

class QPainter;

namespace Kasumiba {

// CSS's ease-in-out, cubic-bezier(0.42, 0, 0.58, 1), that every layer animation runs on.
double easeInOut(double progress);

// Where a repeating animation stands after `seconds` (none: resting at its start), 0 to 1
// from its first keyframe to its last, before easing. `delay` is negative for animations that
// start partway through; alternating ones play forwards, then backwards.
double animationProgress(std::optional<double> seconds, double duration, double delay = 0,
                         bool alternate = false, bool startBackwards = false);

// The sky's layers for one hour and one moment of their animations: the base gradient, the
// haze blobs, the beam rig with its mists and motes, and the horizon glows. The soft layers are
// drawn into a small picture that is scaled up when shown; only the motes, a few pixels each,
// are drawn at the window's own resolution.
class AmbientLayers
{
public:
    // The fraction of the window's resolution the soft layers are drawn at.
    static constexpr double RESOLUTION = 0.125;

    struct Frame
    {
        QSizeF window; // logical pixels
        SkyParams sky;
        double opacity = 0;            // of the layers over the base colour: 0.3 + 0.7 k
        std::optional<double> seconds; // of the animations; none while they rest
    };

    // The soft layers of the whole window over the base colour, drawn small and scaled up
    // smoothly to `device` pixels.
    const QImage &render(const Frame &frame, QSize device);
    // The picture last rendered at full size.
    const QImage &full() const { return m_full; }

    struct Mote
    {
        QPointF centre; // window pixels
        double opacity; // all the layers' opacities above it included
    };
    static std::vector<Mote> motes(const Frame &frame);
    // Draws the motes that touch `area` (window pixels) onto the painter, unscaled.
    void paintMotes(QPainter &painter, const Frame &frame, const QRectF &area);
    // The window pixels a mote's dot and glow cover.
    static QRect moteBox(const Mote &mote);

    // Only the small picture, at `scale` of the window; its size.
    QSize renderSoft(const Frame &frame, double scale = RESOLUTION);

private:
    void upscale(QImage &full);
    const QImage &moteSprite(const QColor &light);

    // The small picture in 12-bit channels, blue, green, red and alpha.
    std::vector<quint16> m_soft;
    QSize m_softSize;
    QImage m_full;
    std::vector<quint16> m_stretched; // the small picture's rows, stretched to the full width
    QImage m_sprite;
    QColor m_spriteColor;
};

} // namespace Kasumiba
