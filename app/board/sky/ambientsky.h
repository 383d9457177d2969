#pragma once

#include "app/style/tokens.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <array>
#include <span>

namespace Kasumiba {

// A time-of-day theme as the sky sees it: the range of hours it wanders in (b may pass 24)
// and the hour it shows first.
struct SkyTheme
{
    QStringView key;
    double a;
    double b;
    double rep;
    Family family;
};

inline constexpr SkyTheme SKY_THEMES[] = {
    {u"morning", 5.5, 10.5, 7, Family::Light},
    {u"day", 10.5, 16.4, 13, Family::Light},
    {u"evening", 16.95, 19.6, 17.25, Family::Dark},
    {u"night", 19.6, 28.6, 22, Family::Dark},
};

// The theme of this key; "day" for an unknown one.
const SkyTheme &skyTheme(QStringView key);

// The sky's look at one hour.
struct SkySample
{
    QColor top;
    QColor mid;
    QColor low;
    QColor light; // beams, mists and motes
    double lA;    // opacity of the beam rig
    QColor warm;  // horizon glows
    QColor h1;
    QColor h2;
    QColor h3;
    double sx; // beam source, percent of the window
    double sy;
    double tilt; // degrees
    double city; // opacity of the horizon glows
    double dust; // opacity of the motes
};

struct SkyKeyframe
{
    double h;
    SkySample sky;
};

// Thirteen hours of the day and a copy of hour 0 at 24, so that the day wraps.
std::span<const SkyKeyframe> skyKeyframes();

// An hour within 0 to 24.
double wrapHour(double hour);
// x² (3 − 2x): eases in and out over 0 to 1.
double smooth(double x);
// The hour of a theme at a phase: a at phase 0, b at 1, back to a at 2, easing at both ends.
double hourOfPhase(const SkyTheme &theme, double phase);
// The phase at which the theme shows its representative hour.
double phaseOfRep(const SkyTheme &theme);
// From one hour to another the shorter way round the clock: within −12 to 12.
double hourDelta(double from, double to);

// Mixes the two keyframes around the hour with smooth(); colours channel by channel, rounded.
SkySample sampleSky(double hour);

// What the layers read, with the precision the sky is published at.
struct SkyParams
{
    QColor bgTop;
    QColor bgMid;
    QColor bgLow;
    QColor light;
    double lA = 0;
    QColor h1;
    QColor h2;
    QColor h3;
    double city = 0;
    double dust = 0;
    double sx = 0;
    double sy = 0;
    double tilt = 0;
    QColor warmSoft;
    QColor warmCore;
    QColor warmEdge;
};

SkyParams skyParams(double hour, Family family);
// The light strength as the layers read it: 0 to 1, two decimals.
double lightFactor(int strength);
// The opacity of the sky's layers over the base colour: 0.3 + 0.7 k.
double layerOpacity(double k);

// A floating mote, fixed when the program starts; positions in percent of the beam rig.
struct MoteParams
{
    double left;
    double top;
    double period; // seconds
    double delay;  // seconds, negative: already partway through
    double mx;     // the direction the mote falls in
    double my;
    double rotation; // degrees, atan2(−mx, my)
};

inline constexpr int MOTE_COUNT = 14;

// Drawn from the Park–Miller minimal standard generator started from the state 7.
const std::array<MoteParams, MOTE_COUNT> &moteParams();

// The applied hour as it is published for QA tools: three decimals.
QString publishedHour(double hour);

} // namespace Kasumiba
