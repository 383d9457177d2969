/*
 * Works out how the sky looks at an hour of the day. An hour is wrapped into 0 to 24, blended
 * between the two neighbouring keyframes of a fixed table, then rounded and given its alphas as
 * the parameters the layers read. Separate functions turn a theme and a phase into such an hour
 * and back. The keyframe and mote tables are built once, on first use, and only read afterwards;
 * everything else depends on its arguments alone.
 */
#include "app/board/sky/ambientsky.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Kasumiba {

namespace {

QColor hex(QRgb rgb)
{
    return QColor::fromRgb(rgb);
}

// Arguments are positional and follow the member order of SkySample, so two swapped numbers still
// compile and only show as a wrong sky.
SkyKeyframe frame(double h, QRgb top, QRgb mid, QRgb low, QRgb light, double lA, QRgb warm, QRgb h1,
                  QRgb h2, QRgb h3, double sx, double sy, double tilt, double city, double dust)
{
    return {h,
            {hex(top), hex(mid), hex(low), hex(light), lA, hex(warm), hex(h1), hex(h2), hex(h3), sx,
             sy, tilt, city, dust}};
}

const std::array<SkyKeyframe, 14> &keyframeTable()
{
    static const std::array<SkyKeyframe, 14> table = [] {
        std::array<SkyKeyframe, 14> t = {
            // clang-format off
            frame(0,    0x0A1330, 0x0F1730, 0x17162A, 0x8FA8E0, .14, 0xE9A35E, 0x1A2C64, 0x2B2457, 0x0D3654,  30, -25, -12, .8,  0),
            frame(3.8,  0x0D1838, 0x131B3A, 0x1D1B38, 0x93A8E0, .14, 0xE3A070, 0x1D3068, 0x2E285C, 0x103A5A,  15, -20, -30, .6,  0),
            frame(4.6,  0x1F2B5E, 0x33386C, 0x544576, 0xAFB8EA, .16, 0xE7A3A8, 0x34478A, 0x5A4A88, 0x7A5C8E,   2,  10, -70, .3,  0),
            frame(5.3,  0x7486BE, 0xB49DC4, 0xE8B6BC, 0xFFD6D4, .32, 0xF4B4B0, 0x9AAEE0, 0xC8A8D8, 0xF2BCC0, -10,  32, -78, .05, 0),
            frame(6.1,  0x9FB6E2, 0xE3CCD2, 0xF5D3BA, 0xFFE4C8, .6,  0xF7CDAE, 0xB6CDEE, 0xE6C8DE, 0xF7D4BC,  -9,  16, -66, 0,  .5),
            frame(7.5,  0xA9C8EE, 0xDDE6F1, 0xEEE2DA, 0xFFFFFF, .75, 0xF4D6C6, 0xC2E2F5, 0xDCD6F5, 0xF5DCCF,  -6,  -5, -42, 0,  .8),
            frame(12,   0xB0CBEA, 0xE6EAEA, 0xEFDDB2, 0xFFFFFF, .6,  0xF1DDA6, 0xCFE2F4, 0xEEEEE8, 0xF3E2B4,  45, -25,  -6, 0,  .5),
            frame(14.8, 0xB5C8E4, 0xE9E5DA, 0xEFD3A2, 0xFFF6E2, .68, 0xF0CC8E, 0xD3DFEF, 0xF1E7D6, 0xF2D49C,  88, -10,  30, 0,  .6),
            frame(16.2, 0xC4BFD6, 0xF0D3AE, 0xF4B880, 0xFFD39A, .78, 0xFBB979, 0xE6D2C8, 0xF6D0A2, 0xF7B57C, 102,   2,  52, 0,  .5),
            frame(17,   0x3A3462, 0x7A4A60, 0xD3825C, 0xFFB078, .5,  0xFFAD72, 0xE89A6E, 0xE67F78, 0xB86A86, 108,  18,  62, 0,   0),
            frame(17.8, 0x2C2B5E, 0x55396A, 0xA65A7E, 0xF4A2C0, .38, 0xF3A0A8, 0xE08CB0, 0xB288D6, 0x6A5AA6, 110,  20,  66, .05, 0),
            frame(18.6, 0x1B2454, 0x2A2C60, 0x463A6E, 0xB6A6E2, .24, 0xD9A0B4, 0x7C70C8, 0x4E5CB4, 0x2A3A7A, 100,   0,  50, .3,  0),
            frame(19.8, 0x0E1736, 0x131A35, 0x1E1A33, 0x93A8E0, .14, 0xE9A35E, 0x1C2E66, 0x2E2659, 0x0E3856,  35, -25, -10, .8,  0),
            // clang-format on
            {},
        };
        // Gives the hours after 19.8 a keyframe to blend towards, equal to hour 0, so nothing
        // jumps at midnight.
        t[13] = {24, t[0].sky};
        return t;
    }();
    return table;
}

double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

int mixChannel(int a, int b, double t)
{
    return int(std::floor(mix(a, b, t) + 0.5));
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor(mixChannel(a.red(), b.red(), t), mixChannel(a.green(), b.green(), t),
                  mixChannel(a.blue(), b.blue(), t));
}

double decimals(double value, int places)
{
    const double scale = std::pow(10.0, places);
    // Halves round upwards for negative values too: -12.25 to one place becomes -12.2.
    return std::floor(value * scale + 0.5) / scale;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

const SkyTheme &skyTheme(QStringView key)
{
    for (const SkyTheme &theme : SKY_THEMES) {
        if (theme.key == key)
            return theme;
    }
    // The fallback goes by position, so reordering SKY_THEMES changes it.
    return SKY_THEMES[1];
}

std::span<const SkyKeyframe> skyKeyframes()
{
    return keyframeTable();
}

double wrapHour(double hour)
{
    // fmod keeps the sign of its first argument, so the inner result may be negative; adding 24
    // and reducing again gives 0 up to but not including 24. -1.5 becomes 22.5, and 28.6 becomes
    // 4.6.
    return std::fmod(std::fmod(hour, 24.0) + 24.0, 24.0);
}

double smooth(double x)
{
    return x * x * (3 - 2 * x);
}

double hourOfPhase(const SkyTheme &theme, double phase)
{
    // The cosine makes the phase repeat every 2. Night at phase 0.5 gives 19.6 + 9 * 0.5 = 24.1,
    // wrapped to 0.1.
    return wrapHour(theme.a
                    + (theme.b - theme.a) * (0.5 - 0.5 * std::cos(std::numbers::pi * phase)));
}

double phaseOfRep(const SkyTheme &theme)
{
    // Inverts hourOfPhase on its way from a to b; morning gives acos(0.4) / pi, about 0.37. The
    // hour must lie between a and b, counted past 24 as b is, or acos has no result.
    return std::acos(1 - 2 * (theme.rep - theme.a) / (theme.b - theme.a)) / std::numbers::pi;
}

double hourDelta(double from, double to)
{
    const double delta = wrapHour(to - from);
    // Exactly half a day stays +12. From 1 to 23 the wrapped 22 becomes -2.
    return delta > 12 ? delta - 24 : delta;
}

SkySample sampleSky(double hour)
{
    const double s = wrapHour(hour);
    const auto &keys = keyframeTable();
    // The last segment starts at the thirteenth keyframe and ends at the copy of hour 0.
    size_t i = 0;
    // Stops at index 12 at the latest, so i + 1 stays a valid entry. An hour exactly on a keyframe
    // starts that keyframe's segment, with t = 0.
    while (i + 1 < keys.size() - 1 && keys[i + 1].h <= s)
        ++i;
    const SkySample &a = keys[i].sky;
    const SkySample &b = keys[i + 1].sky;
    // Keyframe hours must strictly ascend, or this divides by zero. At 21.9, (21.9 - 19.8) / 4.2 =
    // 0.5, so sx is 32.5, midway between 35 and 30.
    const double t = smooth((s - keys[i].h) / (keys[i + 1].h - keys[i].h));
    return {mix(a.top, b.top, t),     mix(a.mid, b.mid, t),  mix(a.low, b.low, t),
            mix(a.light, b.light, t), mix(a.lA, b.lA, t),    mix(a.warm, b.warm, t),
            mix(a.h1, b.h1, t),       mix(a.h2, b.h2, t),    mix(a.h3, b.h3, t),
            mix(a.sx, b.sx, t),       mix(a.sy, b.sy, t),    mix(a.tilt, b.tilt, t),
            mix(a.city, b.city, t),   mix(a.dust, b.dust, t)};
}

SkyParams skyParams(double hour, Family family)
{
    const SkySample s = sampleSky(hour);
    SkyParams p;
    p.bgTop = s.top;
    p.bgMid = s.mid;
    p.bgLow = s.low;
    p.light = s.light;
    p.lA = decimals(s.lA, 3);
    p.h1 = s.h1;
    p.h2 = s.h2;
    p.h3 = s.h3;
    p.city = decimals(s.city, 3);
    p.dust = decimals(s.dust, 3);
    p.sx = decimals(s.sx, 1);
    p.sy = decimals(s.sy, 1);
    p.tilt = decimals(s.tilt, 2);
    // Of all the parameters, only this alpha depends on the family.
    p.warmSoft = withAlpha(s.warm, family == Family::Light ? 0.35 : 0.25);
    p.warmCore = withAlpha(s.warm, 0.55);
    p.warmEdge = withAlpha(s.warm, 0.18);
    return p;
}

double lightFactor(int strength)
{
    return decimals(std::min(100, std::max(0, strength)) / 100.0, 2);
}

double layerOpacity(double k)
{
    return 0.3 + 0.7 * k;
}

const std::array<MoteParams, MOTE_COUNT> &moteParams()
{
    static const std::array<MoteParams, MOTE_COUNT> motes = [] {
        constexpr qint64 MULTIPLIER = 16807;
        constexpr qint64 MODULUS = 2147483647;
        qint64 state = 7;
        const auto next = [&] {
            // The state stays below 2^31, so the product fits easily in 64 bits. The modulus is
            // prime, so the state never reaches 0 and each fraction lies strictly between 0 and 1.
            state = state * MULTIPLIER % MODULUS;
            return double(state) / double(MODULUS);
        };
        std::array<MoteParams, MOTE_COUNT> m{};
        for (MoteParams &mote : m) {
            // The order of draws fixes every mote; one draw more or less would change all that
            // follow.
            const double r1 = next();
            const double r2 = next();
            const double r3 = next();
            const double r4 = next();
            const double r5 = next();
            const double r6 = next();
            mote.left = 34 + 30 * r1;
            mote.top = 3 + 22 * r2;
            mote.period = 22 + 20 * r3;
            mote.delay = -40 * r4;
            mote.mx = 60 * (r5 - 0.5);
            mote.my = 20 + 50 * r6;
            // my is above 20 and mx within 30 of zero, so the angle stays under about 56 degrees
            // either way.
            mote.rotation = std::atan2(-mote.mx, mote.my) * 180 / std::numbers::pi;
        }
        return m;
    }();
    return motes;
}

QString publishedHour(double hour)
{
    // Keeps trailing zeros, so 7 gives "7.000". The hour is not wrapped here.
    return QString::number(decimals(hour, 3), 'f', 3);
}

} // namespace Kasumiba
