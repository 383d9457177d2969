/*
 * Draws the sky of one Frame in two parts. renderSoft() computes the gradient, haze, rig and city
 * in floats on a small grid and keeps 12-bit channels in m_soft; upscale() stretches and dithers
 * them into the device-sized image. The motes are sharp, so motes() places them in window
 * coordinates and paintMotes() draws them from a cached sprite. Movement depends on the frame's
 * seconds alone, so equal frames give equal pictures. upscale() reads what renderSoft() left
 * behind, so render() keeps that order.
 */
#include "app/board/sky/ambientlayers.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace Kasumiba {

namespace {

// A drift from no offset at scale s0 to an offset of (tx, ty), fractions of the element's
// size, at scale s1.
struct Drift
{
    double tx;
    double ty;
    double s0;
    double s1;
};

// Blobs point at these, so two of them can share a drift and still move apart through their
// periods.
constexpr Drift DRIFT_1{0.12, 0.08, 1, 1.12};
constexpr Drift DRIFT_2{-0.14, 0.10, 1.05, 0.94};
constexpr Drift DRIFT_3{0.10, -0.09, 1, 1.08};

enum class Color { H1, H2, H3, WarmSoft };

// Placement in fractions of the window: a left or a right edge, a top or a bottom edge.
struct Blob
{
    // A negative value puts the blob past its edge. In a window 1000 wide, −0.20 from the left
    // starts at −200; −0.25 from the right with a width of 0.75 starts at 1000 + 250 − 750 = 500.
    double x;
    bool fromRight;
    double y;
    bool fromBottom;
    double width; // of the window's width; the blob is a circle
    Color color;
    const Drift *drift;
    double period;
    bool backwards;
};

// The periods are four different primes, so the blobs are all back at their starting places
// together only after years of running.
const Blob BLOBS[] = {
    {-0.20, false, -0.35, false, 0.75, Color::H1, &DRIFT_1, 97, false},
    {-0.25, true, -0.20, false, 0.75, Color::H2, &DRIFT_2, 131, false},
    {0.15, false, -0.55, true, 0.75, Color::H3, &DRIFT_3, 113, false},
    {-0.10, true, -0.50, true, 0.55, Color::WarmSoft, &DRIFT_1, 149, true},
};

// In fractions of the rig.
struct Beam
{
    // The beam's left edge at mid sway, not its centre.
    double left;
    double width;
    double sway;        // seconds, each way
    double breath;      // seconds
    double swayDelay;   // seconds
    double breathDelay; // seconds
};

// A negative delay starts an animation part of the way in, so the beams are out of step from
// second 0: the first, with a sway of 47 and a delay of −11, begins 11/47 or about 23 % along.
const Beam BEAMS[] = {
    {0.38, 0.07, 47, 13.1, -11, -3},  {0.465, 0.032, 61, 8.3, -27, -5},
    {0.51, 0.09, 53, 17.9, -4, -9},   {0.61, 0.045, 71, 11.3, -33, -1},
    {0.31, 0.04, 83, 19.7, -50, -12},
};

// Circles placed in the rig: `left` and `width` are fractions of its width, `top` is one of its
// height.
struct Mist
{
    double left;
    double top;
    double width;
    double period;
    double delay;
};

const Mist MISTS[] = {
    {0.36, 0.04, 0.30, 57, 0},
    {0.50, 0.12, 0.24, 73, -20},
    {0.43, 0.20, 0.34, 89, -40},
};

// Centres in fractions of the window.
struct Glow
{
    double left;
    double top;
    double width;
    double period;
    double delay;
};

// A `top` above 1 puts the centre below the window, so only the upper rim shows. In a 1000 × 600
// window the first glow has its centre at 672 and a vertical radius of 106.25, which leaves about
// 34 pixels in sight.
const Glow GLOWS[] = {
    {0.10, 1.12, 0.34, 29, 0},
    {0.37, 1.18, 0.44, 36.3, -9.1},
    {0.63, 1.10, 0.30, 43.6, -18.2},
    {0.88, 1.16, 0.40, 50.9, -27.3},
};

// The rig's sizes are multiples of the window's, while MOTE_SIZE and MOTE_FALL are window pixels.
// At 2.3 window heights, the mask's clear end, 62 % down, lies about 1.43 window heights along the
// rig.
constexpr double RIG_WIDTH = 1.7;
constexpr double RIG_HEIGHT = 2.3;
constexpr double HAZE_OPACITY = 0.4;
constexpr double MIST_OPACITY = 0.75;
constexpr double MOTE_SIZE = 3;
constexpr double MOTE_FALL = 48;

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// A rising and falling opacity: low, high at half time, low again; each half eased.
double breath(double progress, double low, double high)
{
    // A quarter of the way through, the eased value is 0.5, so a breath from 0.45 to 1 stands at
    // 0.725.
    return progress < 0.5 ? lerp(low, high, easeInOut(progress * 2))
                          : lerp(high, low, easeInOut(progress * 2 - 1));
}

// The rig's mask: opaque at its top, 75 % at 22 % of its height, clear from 62 % down.
double rigMask(double fraction)
{
    if (fraction <= 0)
        return 1;
    if (fraction <= 0.22)
        return lerp(1, 0.75, fraction / 0.22);
    // At 0.42, halfway between the two stops, the mask is 0.375.
    if (fraction <= 0.62)
        return lerp(0.75, 0, (fraction - 0.22) / 0.4);
    return 0;
}

// Maps rig coordinates to window coordinates. The operation added last acts on a point first: the
// rig is centred on its top edge, then turned about that point, then moved to sx and sy per cent
// of the window. In another order it would turn about a different point.
QTransform rigTransform(const AmbientLayers::Frame &f)
{
    const double rigWidth = RIG_WIDTH * f.window.width();
    QTransform t;
    t.translate(f.sky.sx / 100 * f.window.width(), f.sky.sy / 100 * f.window.height());
    t.rotate(f.sky.tilt);
    t.translate(-rigWidth / 2, 0);
    return t;
}

QColor blobColor(const SkyParams &sky, Color color)
{
    switch (color) {
    case Color::H1:
        return sky.h1;
    case Color::H2:
        return sky.h2;
    case Color::H3:
        return sky.h3;
    case Color::WarmSoft:
        break;
    }
    return sky.warmSoft;
}

// A premultiplied colour in floats; the soft layers are drawn pixel by pixel in these, on the
// interface thread alone.
struct Px
{
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

Px premultiplied(const QColor &c, double opacity = 1)
{
    const float a = float(c.alphaF() * opacity);
    return {float(c.redF()) * a, float(c.greenF()) * a, float(c.blueF()) * a, a};
}

// With premultiplied channels, scaling all four alike changes the opacity and leaves the colour as
// it is.
Px scaled(const Px &p, float k)
{
    return {p.r * k, p.g * k, p.b * k, p.a * k};
}

Px lerp(const Px &p, const Px &q, float t)
{
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
            p.a + (q.a - p.a) * t};
}

void over(Px &dst, const Px &src)
{
    // A source with alpha 0.25 keeps 0.75 of what lies below, so an opaque ground stays opaque:
    // 0.25 + 0.75 = 1.
    const float k = 1 - src.a;
    dst.r = src.r + dst.r * k;
    dst.g = src.g + dst.g * k;
    dst.b = src.b + dst.b * k;
    dst.a = src.a + dst.a * k;
}

// The small picture's pixel grid in window coordinates.
struct Grid
{
    int w;
    int h;
    double sx; // image pixels per window pixel
    double sy;

    // Samples are taken at pixel centres: at 1/8 scale, column 0 stands for window position 4.
    double x(int i) const { return (i + 0.5) / sx; }
    double y(int j) const { return (j + 0.5) / sy; }
    // The columns or rows whose centres lie within lo to hi (window coordinates).
    std::pair<int, int> columns(double lo, double hi) const
    {
        // A half-open range, clamped to the picture and a little too wide at its ends; radial()
        // drops the surplus by distance. For a shape wholly outside, the first index is not below
        // the second, so the loops do not run.
        return {std::max(0, int(std::floor(lo * sx))), std::min(w, int(std::ceil(hi * sx)) + 1)};
    }
    std::pair<int, int> rows(double lo, double hi) const
    {
        return {std::max(0, int(std::floor(lo * sy))), std::min(h, int(std::ceil(hi * sy)) + 1)};
    }
};

// A circle or ellipse laid over the layer, shaded by the distance from its centre: 0 there, 1
// at its edge.
template<typename Shade>
void radial(std::vector<Px> &layer, const Grid &g, QPointF centre, double rx, double ry,
            Shade shade)
{
    const auto [x0, x1] = g.columns(centre.x() - rx, centre.x() + rx);
    const auto [y0, y1] = g.rows(centre.y() - ry, centre.y() + ry);
    for (int j = y0; j < y1; ++j) {
        // Dividing by the radii turns the ellipse into a unit circle, so one squared sum decides
        // what is inside, and the root is taken only for pixels that are.
        const double dy = (g.y(j) - centre.y()) / ry;
        Px *line = layer.data() + size_t(j) * size_t(g.w);
        for (int i = x0; i < x1; ++i) {
            const double dx = (g.x(i) - centre.x()) / rx;
            const double d2 = dx * dx + dy * dy;
            if (d2 < 1)
                over(line[i], shade(float(std::sqrt(d2))));
        }
    }
}

void drawHaze(std::vector<Px> &layer, const Grid &g, const AmbientLayers::Frame &f)
{
    const double w = f.window.width();
    const double h = f.window.height();
    for (const Blob &blob : BLOBS) {
        const double size = blob.width * w;
        const double left = blob.fromRight ? w - blob.x * w - size : blob.x * w;
        const double top = blob.fromBottom ? h - blob.y * h - size : blob.y * h;
        // Alternating passes bring the blob back the way it came, without a jump. The one marked
        // backwards starts, and rests under reduced motion, at the far end of its drift.
        const double e
            = easeInOut(animationProgress(f.seconds, blob.period, 0, true, blob.backwards));
        const Drift &d = *blob.drift;
        // Drifts are measured by the blob's own size: at the end of DRIFT_1 a blob of 750 has
        // moved 90 right and 60 down, and its radius has grown from 375 to 420.
        const QPointF centre(left + size / 2 + d.tx * e * size, top + size / 2 + d.ty * e * size);
        const double radius = lerp(d.s0, d.s1, e) * size / 2;
        const Px colour = premultiplied(blobColor(f.sky, blob.color));
        // Within the lambda, `d` is the distance passed in by radial() and hides the Drift of the
        // same name.
        radial(layer, g, centre, radius, radius, [&](float d) { return scaled(colour, 1 - d); });
    }
}

// Works out the beams and mists once for the moment, in rig units, and then shades every pixel of
// the picture. Pixels are mapped back from the window into the rig, so the tilt leaves no gaps.
void drawRig(std::vector<Px> &layer, const Grid &g, const AmbientLayers::Frame &f)
{
    const double rigWidth = RIG_WIDTH * f.window.width();
    const double rigHeight = RIG_HEIGHT * f.window.height();
    const QTransform toRig = rigTransform(f).inverted();
    const Px light = premultiplied(f.sky.light);

    struct BeamNow
    {
        double x;
        double width;
        float opacity;
    };
    BeamNow beams[std::size(BEAMS)];
    for (size_t b = 0; b < std::size(BEAMS); ++b) {
        const Beam &beam = BEAMS[b];
        const double width = beam.width * rigWidth;
        const double sway
            = easeInOut(animationProgress(f.seconds, beam.sway, beam.swayDelay, true));
        // The beam sways by 14 % of its own width to either side and breathes on a separate
        // period, so place and brightness do not move in step.
        beams[b]
            = {beam.left * rigWidth + width * lerp(-0.14, 0.14, sway), width,
               float(breath(animationProgress(f.seconds, beam.breath, beam.breathDelay), 0.45, 1))};
    }
    struct MistNow
    {
        QPointF centre;
        double radius;
    };
    MistNow mists[std::size(MISTS)];
    for (size_t m = 0; m < std::size(MISTS); ++m) {
        const Mist &mist = MISTS[m];
        const double size = mist.width * rigWidth;
        const double e = easeInOut(animationProgress(f.seconds, mist.period, mist.delay, true));
        // The drift is relative to the mist's size, and `left` and `top` mark its box, hence the
        // added half size.
        mists[m] = {QPointF(mist.left * rigWidth + size / 2 + size * lerp(-0.06, 0.06, e),
                            mist.top * rigHeight + size / 2 + size * lerp(-0.04, 0.09, e)),
                    lerp(0.9, 1.15, e) * size / 2};
    }

    for (int j = 0; j < g.h; ++j) {
        Px *line = layer.data() + size_t(j) * size_t(g.w);
        for (int i = 0; i < g.w; ++i) {
            const double x = g.x(i);
            const double y = g.y(j);
            // The inverse transform written out for each pixel. It can leave out the perspective
            // terms because rigTransform() only moves and turns.
            const double u = toRig.m11() * x + toRig.m21() * y + toRig.dx();
            const double v = toRig.m12() * x + toRig.m22() * y + toRig.dy();
            const double mask = rigMask(v / rigHeight);
            // Outside the rig, or where its mask leaves nothing.
            if (u < 0 || u > rigWidth || v < 0 || mask <= 0)
                continue;
            Px p;
            for (const BeamNow &beam : beams) {
                // The beam is brightest along its middle and falls evenly to nothing at both
                // edges: t = 0.25 gives half its opacity, t = 0.5 all of it.
                const double t = (u - beam.x) / beam.width;
                if (t > 0 && t < 1)
                    over(p, scaled(light, beam.opacity * float(1 - std::abs(2 * t - 1))));
            }
            for (const MistNow &mist : mists) {
                const double dx = u - mist.centre.x();
                const double dy = v - mist.centre.y();
                const double d2 = (dx * dx + dy * dy) / (mist.radius * mist.radius);
                if (d2 < 1)
                    over(p, scaled(light, float(MIST_OPACITY * (1 - std::sqrt(d2)))));
            }
            // The mask is applied once to beams and mists together. Plain assignment is enough, as
            // the layer starts out clear and each pixel is visited once.
            line[i] = scaled(p, float(mask));
        }
    }
}

void drawCity(std::vector<Px> &layer, const Grid &g, const AmbientLayers::Frame &f)
{
    const double w = f.window.width();
    const double h = f.window.height();
    const Px core = premultiplied(f.sky.warmCore);
    const Px edge = premultiplied(f.sky.warmEdge);
    for (const Glow &glow : GLOWS) {
        const double rx = glow.width * w / 2;
        const float opacity
            = float(breath(animationProgress(f.seconds, glow.period, glow.delay), 0.25, 0.6));
        // The glow goes from core to edge colour over the inner 55 % of its radius, then the edge
        // colour fades out: at 0.775 half of it is left. The vertical radius is smaller by 1.6,
        // which makes a flat ellipse.
        radial(layer, g, QPointF(glow.left * w, glow.top * h), rx, rx / 1.6, [&](float d) {
            const Px p
                = d < 0.55f ? lerp(core, edge, d / 0.55f) : scaled(edge, 1 - (d - 0.55f) / 0.45f);
            return scaled(p, opacity);
        });
    }
}

// The alpha of a mote: a 3-pixel dot over its glow (6 pixels of blur, 1 of spread), sampled
// once on a grid of quarter pixels.
constexpr int SPRITE_HALF = 12;
// Odd, so that pixel 12 of the 25 lies right on the mote's centre.
constexpr int SPRITE_SIZE = 2 * SPRITE_HALF + 1;

const std::array<float, SPRITE_SIZE * SPRITE_SIZE> &moteAlpha()
{
    // Computed at the first call and kept, since the shape depends on neither colour nor frame.
    static const auto alpha = [] {
        std::array<float, SPRITE_SIZE * SPRITE_SIZE> a{};
        constexpr double dot = MOTE_SIZE / 2;
        constexpr double glow = dot + 1;
        constexpr double sigma = 3; // half the blur length
        constexpr double step = 0.25;
        // The weight of one sample in a two-dimensional Gaussian, about 0.0011 here. Summed over
        // the glow's disc, the samples approximate a blurred disc.
        const double norm = step * step / (2 * std::numbers::pi * sigma * sigma);
        for (int y = 0; y < SPRITE_SIZE; ++y) {
            for (int x = 0; x < SPRITE_SIZE; ++x) {
                const double px = x - SPRITE_HALF;
                const double py = y - SPRITE_HALF;
                double shadow = 0;
                double cover = 0;
                // Starting half a step in puts each sample at the centre of its quarter-pixel
                // cell.
                for (double sy = -glow + step / 2; sy < glow; sy += step) {
                    for (double sx = -glow + step / 2; sx < glow; sx += step) {
                        if (sx * sx + sy * sy > glow * glow)
                            continue;
                        const double dx = px - sx;
                        const double dy = py - sy;
                        shadow += norm * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                    }
                }
                // Sixteen points across the pixel, each worth 1/16, give the dot a smooth edge.
                for (double sy = -0.5 + step / 2; sy < 0.5; sy += step) {
                    for (double sx = -0.5 + step / 2; sx < 0.5; sx += step) {
                        const double dx = px + sx;
                        const double dy = py + sy;
                        if (dx * dx + dy * dy <= dot * dot)
                            cover += step * step;
                    }
                }
                // The dot lies over its glow, so the glow counts only where the dot leaves the
                // pixel uncovered; a pixel fully inside the dot has alpha 1.
                a[size_t(y * SPRITE_SIZE + x)] = float(cover + std::min(1.0, shadow) * (1 - cover));
            }
        }
        return a;
    }();
    return alpha;
}

} // namespace

// The ease-in-out curve as a cubic Bézier with handles at 0.42 and 0.58. Time is the curve's x, so
// t is first solved for from x(t) = x, and y(t) is the result. Input outside 0 to 1 is held at the
// ends.
double easeInOut(double x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    // x(t) = 3(1−t)²t·0.42 + 3(1−t)t²·0.58 + t³; y(t) = 3(1−t)t² + t³.
    const auto bx = [](double t) {
        const double u = 1 - t;
        return 3 * u * u * t * 0.42 + 3 * u * t * t * 0.58 + t * t * t;
    };
    double lo = 0;
    double hi = 1;
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double u = 1 - t;
        const double slope = 3 * u * u * 0.42 + 6 * u * t * (0.58 - 0.42) + 3 * t * t * (1 - 0.58);
        const double err = bx(t) - x;
        if (std::abs(err) < 1e-7)
            break;
        // x(t) rises throughout, so the sign of the error tells which side the answer is on, and
        // lo and hi keep it enclosed.
        if (err > 0)
            hi = t;
        else
            lo = t;
        // A Newton step by the slope of x(t). Where the slope is too flat, or the step leaves the
        // bracket, the midpoint is taken instead, so the search cannot run away.
        t = slope > 1e-6 ? t - err / slope : (lo + hi) / 2;
        if (t <= lo || t >= hi)
            t = (lo + hi) / 2;
    }
    return 3 * (1 - t) * t * t + t * t * t;
}

// Returns how far a repeating animation is through its current pass, from 0 to 1. Without seconds
// it rests at its starting end. With `alternate`, 25 seconds at a duration of 20 are 1.25 passes;
// the second pass runs backwards, so the result is 1 − 0.25 = 0.75.
double animationProgress(std::optional<double> seconds, double duration, double delay,
                         bool alternate, bool startBackwards)
{
    double progress = 0;
    bool backwards = startBackwards;
    if (seconds) {
        const double cycles = (*seconds - delay) / duration;
        const double iteration = std::floor(cycles);
        progress = cycles - iteration;
        // Before the delay is over the iteration is negative and the remainder of an odd one is
        // −1, so the test is against 0 and not for 1.
        if (alternate && std::fmod(iteration, 2.0) != 0)
            backwards = !backwards;
    }
    return backwards ? 1 - progress : progress;
}

QSize AmbientLayers::renderSoft(const Frame &f, double scale)
{
    const QSize size(std::max(1, int(std::ceil(f.window.width() * scale))),
                     std::max(1, int(std::ceil(f.window.height() * scale))));
    // The size was rounded up, so the true scale differs a little from the one asked for: 1001
    // pixels at 1/8 become 126, not 125.125. The grid therefore takes its own scale for each
    // direction.
    const Grid g{size.width(), size.height(), size.width() / f.window.width(),
                 size.height() / f.window.height()};
    const size_t pixels = size_t(size.width()) * size_t(size.height());
    m_soft.resize(pixels * 4);
    m_softSize = size;

    // Each group is drawn on its own and then laid on at the group's opacity, so that blobs
    // or glows that overlap do not add up their opacities.
    std::vector<Px> haze(pixels);
    // A group of no opacity gets no buffer, and the empty buffer then tells the steps below to
    // skip it.
    std::vector<Px> rig(f.sky.lA > 0 ? pixels : 0);
    std::vector<Px> city(f.sky.city > 0 ? pixels : 0);
    drawHaze(haze, g, f);
    if (!rig.empty())
        drawRig(rig, g, f);
    if (!city.empty())
        drawCity(city, g, f);

    const Px top = premultiplied(f.sky.bgTop);
    const Px mid = premultiplied(f.sky.bgMid);
    const Px low = premultiplied(f.sky.bgLow);
    const float hazeOpacity = float(HAZE_OPACITY);
    const float rigOpacity = float(f.sky.lA);
    const float cityOpacity = float(f.sky.city);
    const float layers = float(f.opacity);
    // 16 steps to each 8-bit one, so that the dithered result never passes 255.
    const auto fine = [](float v) {
        return quint16(std::clamp(int(v * 4080 + 0.5f), 0, 4080));
    };
    for (int j = 0; j < g.h; ++j) {
        const float t = float(g.y(j) / f.window.height());
        // The gradient has its middle colour at 55 % of the height, so t = 0.275 is half top, half
        // middle.
        const Px base = t < 0.55f ? lerp(top, mid, t / 0.55f) : lerp(mid, low, (t - 0.55f) / 0.45f);
        for (int i = 0; i < g.w; ++i) {
            const size_t at = size_t(j) * size_t(g.w) + size_t(i);
            Px p = base;
            over(p, scaled(haze[at], hazeOpacity));
            if (!rig.empty())
                over(p, scaled(rig[at], rigOpacity));
            if (!city.empty())
                over(p, scaled(city[at], cityOpacity));
            // The layers lie over the wrapper's own colour at their opacity.
            p = lerp(mid, p, layers);
            quint16 *out = m_soft.data() + at * 4;
            // Blue, green, red, alpha is the byte order of an RGB32 pixel on a little-endian
            // machine. upscale() copies the channels in this order straight into the scan lines.
            out[0] = fine(p.b);
            out[1] = fine(p.g);
            out[2] = fine(p.r);
            out[3] = 4080;
        }
    }
    return size;
}

void AmbientLayers::upscale(QImage &full)
{
    const int sw = m_softSize.width();
    const int sh = m_softSize.height();
    const int w = full.width();
    const int h = full.height();
    // Bilinear from pixel centres to pixel centres, with weights in sixteenths (exact for the
    // eightfold stretch): the source of every column and row, then each row of the result
    // from two rows stretched across. Channels stay at 12 bits until the last step, which
    // dithers them to 8, so that the stretch shows no steps of the small picture.
    struct Tap
    {
        int at;
        quint16 weight; // of the next source pixel, of 16
    };
    const auto taps = [](int from, int to) {
        std::vector<Tap> t(static_cast<size_t>(to));
        for (int i = 0; i < to; ++i) {
            // Stretching 2 pixels to 16, target 4 falls at 0.0625 and takes weight 1 of the second
            // pixel, target 11 at 0.9375 takes 15. The clamp makes targets outside the first and
            // last centres repeat the border pixel.
            const double s = std::clamp((i + 0.5) * from / to - 0.5, 0.0, double(from - 1));
            const int at = int(s);
            t[size_t(i)]
                = at + 1 < from ? Tap{at, quint16(std::lround((s - at) * 16))} : Tap{at, 0};
            // A weight rounded up to 16 is the next pixel alone. Kept at 0 to 15, a weight of 0
            // also means that no neighbour is read, which matters at the last column and row.
            if (t[size_t(i)].weight == 16)
                t[size_t(i)] = {at + 1, 0};
        }
        return t;
    };
    const std::vector<Tap> columns = taps(sw, w);
    const std::vector<Tap> rows = taps(sh, h);

    const size_t lanes = size_t(w) * 4;
    // Holds each source row at full width. Stretching across happens once for a source row, and
    // the rows of the result that lie between two of them reuse it.
    m_stretched.resize(size_t(sh) * lanes);
    for (int j = 0; j < sh; ++j) {
        const quint16 *src = m_soft.data() + size_t(j) * size_t(sw) * 4;
        quint16 *dst = m_stretched.data() + size_t(j) * lanes;
        for (int i = 0; i < w; ++i) {
            const Tap c = columns[size_t(i)];
            const quint16 *a = src + size_t(c.at) * 4;
            const quint16 *b = c.weight ? a + 4 : a;
            for (int k = 0; k < 4; ++k)
                dst[size_t(i) * 4 + size_t(k)]
                    = quint16((a[k] * (16 - c.weight) + b[k] * c.weight) >> 4);
        }
    }
    // An ordered 4 × 4 threshold, added below the 8 bits that remain; none on alpha.
    static constexpr quint16 BAYER[4][4]
        = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The thresholds are laid out for whole rows, channel by channel, so the innermost loop below
    // can run over plain arrays.
    std::array<std::vector<quint16>, 4> dither;
    for (int y = 0; y < 4; ++y) {
        dither[size_t(y)].resize(lanes);
        for (size_t i = 0; i < size_t(w); ++i) {
            const quint16 d = BAYER[y][i & 3];
            quint16 *at = dither[size_t(y)].data() + i * 4;
            at[0] = at[1] = at[2] = d;
            // Alpha needs no threshold: 4080 shifted down by 4 is exactly 255.
            at[3] = 0;
        }
    }
    for (int j = 0; j < h; ++j) {
        const Tap r = rows[size_t(j)];
        const quint16 *a = m_stretched.data() + size_t(r.at) * lanes;
        const quint16 *b = r.weight ? a + lanes : a;
        const quint16 *d = dither[size_t(j & 3)].data();
        const auto t = r.weight;
        const auto s = quint16(16 - r.weight);
        uchar *dst = full.scanLine(j);
        // In 16 bits throughout: at most 4080 × 16, then 4080 + 15.
        for (size_t k = 0; k < lanes; ++k) {
            const auto mixed = quint16(a[k] * s + b[k] * t);
            // A level of 2040 lies halfway between 127 and 128: thresholds 0 to 7 give 127, and 8
            // to 15 give 128, so the mean over a 4 × 4 block is right.
            dst[k] = uchar(quint16((mixed >> 4) + d[k]) >> 4);
        }
    }
}

const QImage &AmbientLayers::render(const Frame &f, QSize device)
{
    renderSoft(f);
    // The image is made anew only when the size changes. The reference returned stays with this
    // object, and the next render() overwrites its pixels.
    if (m_full.size() != device)
        m_full = QImage(device, QImage::Format_RGB32);
    upscale(m_full);
    return m_full;
}

std::vector<AmbientLayers::Mote> AmbientLayers::motes(const Frame &f)
{
    std::vector<Mote> result;
    // A product, so motes vanish as soon as the dust, the rig's light or the layers' opacity is 0.
    const double strength = f.sky.dust * f.sky.lA * f.opacity;
    if (strength <= 0)
        return result;
    const QTransform rig = rigTransform(f);
    const double rigWidth = RIG_WIDTH * f.window.width();
    const double rigHeight = RIG_HEIGHT * f.window.height();
    for (const MoteParams &m : moteParams()) {
        const double p = animationProgress(f.seconds, m.period, m.delay);
        const double fall = MOTE_FALL * easeInOut(p);
        // The mote fades in over the first fifth of its pass and out over the last, so its jump
        // back to the top is not seen: p = 0.1 shows half of it. At either end it is invisible,
        // and so no motes appear while `seconds` is unset.
        const double shown = p < 0.2    ? easeInOut(p / 0.2)
                             : p <= 0.8 ? 1
                                        : 1 - easeInOut((p - 0.8) / 0.2);
        // With a rotation of 30 degrees, the full fall of 48 pixels goes 24 to the left and about
        // 41.6 down within the rig, whose own tilt is added by the mapping.
        const double angle = m.rotation * std::numbers::pi / 180;
        // The dot falls along the mote's own downward direction, turned by its rotation.
        const QPointF inRig(m.left / 100 * rigWidth + MOTE_SIZE / 2 - std::sin(angle) * fall,
                            m.top / 100 * rigHeight + MOTE_SIZE / 2 + std::cos(angle) * fall);
        const double opacity = strength * shown * rigMask(inRig.y() / rigHeight);
        // An opacity of 0.002 is about half an 8-bit step, so fainter motes would not show.
        // Leaving them out also keeps their boxes from being repainted.
        if (opacity > 0.002)
            result.push_back({rig.map(inRig), opacity});
    }
    return result;
}

const QImage &AmbientLayers::moteSprite(const QColor &light)
{
    // The sprite depends on the colour alone, so it is rebuilt only when the light changes.
    if (!m_sprite.isNull() && light == m_spriteColor)
        return m_sprite;
    m_spriteColor = light;
    m_sprite = QImage(SPRITE_SIZE, SPRITE_SIZE, QImage::Format_ARGB32_Premultiplied);
    const auto &alpha = moteAlpha();
    for (int y = 0; y < SPRITE_SIZE; ++y) {
        auto *line = reinterpret_cast<QRgb *>(m_sprite.scanLine(y));
        for (int x = 0; x < SPRITE_SIZE; ++x) {
            const double a = alpha[size_t(y * SPRITE_SIZE + x)];
            // The format wants colours already multiplied by alpha: at 0.5, a red of 200 is stored
            // as 100 with alpha 128. The light's own alpha is not used here; the mote's opacity
            // comes in when it is painted.
            line[x] = qRgba(int(light.red() * a + 0.5), int(light.green() * a + 0.5),
                            int(light.blue() * a + 0.5), int(255 * a + 0.5));
        }
    }
    return m_sprite;
}

QRect AmbientLayers::moteBox(const Mote &mote)
{
    // Grown outwards to whole pixels, as a mote can lie between them: a centre at x = 100.3 spans
    // 87.8 to 112.8 and needs pixels 87 to 113. The box must cover what paintMotes() draws, or
    // moving motes would leave traces.
    return QRectF(mote.centre - QPointF(SPRITE_HALF + 0.5, SPRITE_HALF + 0.5),
                  QSizeF(SPRITE_SIZE, SPRITE_SIZE))
        .toAlignedRect();
}

void AmbientLayers::paintMotes(QPainter &painter, const Frame &f, const QRectF &area)
{
    const std::vector<Mote> all = motes(f);
    if (all.empty())
        return;
    const QImage &sprite = moteSprite(f.sky.light);
    painter.save();
    // Motes lie at fractions of a pixel, and smooth sampling lets them creep instead of jumping
    // from pixel to pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Mote &mote : all) {
        const QRectF box(mote.centre - QPointF(SPRITE_HALF + 0.5, SPRITE_HALF + 0.5),
                         QSizeF(SPRITE_SIZE, SPRITE_SIZE));
        // Motes clear of the painted area are skipped, which keeps small repaints cheap.
        if (!box.intersects(area))
            continue;
        painter.setOpacity(mote.opacity);
        painter.drawImage(box, sprite);
    }
    painter.restore();
}

} // namespace Kasumiba
