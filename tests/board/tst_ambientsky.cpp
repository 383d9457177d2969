/*
 * Checks the arithmetic behind the board's sky: the hour of the day gives colours and light, a
 * theme's phase gives an hour, and elapsed seconds give the progress of an animation. The table
 * tests feed rows to one body, and the others compute their cases in place. Expected values are
 * mostly literals, with a tolerance where a result is mixed or rounded. The tests share no state,
 * so each can run alone.
 */
#include "app/board/sky/ambientlayers.h"
#include "app/board/sky/ambientsky.h"

#include <QTest>

using namespace Kasumiba;
using namespace Qt::StringLiterals;

// Qt Test calls x_data before x and then runs x once for each row. The pairing goes by name alone,
// so renaming one slot without the other leaves QFETCH without data.
class tst_AmbientSky : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sampling_data();
    void sampling();
    void wrapsAtTheDaysEnd_data();
    void wrapsAtTheDaysEnd();
    void themePhases_data();
    void themePhases();
    void nightWandersThroughMidnight();
    void shorterWayRound_data();
    void shorterWayRound();
    void publishedParameters();
    void lightStrength_data();
    void lightStrength();
    void motesFromTheGenerator();
    void animationTiming_data();
    void animationTiming();
};

void tst_AmbientSky::sampling_data()
{
    // The type of a column must be met exactly by the rows and by QFETCH: 12 in place of 12.0
    // would be an int and stop the test with an assertion.
    QTest::addColumn<double>("hour");
    QTest::addColumn<QColor>("top");
    QTest::addColumn<double>("lA");
    QTest::addColumn<double>("sx");
    QTest::addColumn<double>("tilt");

    QTest::newRow("a keyframe exactly") << 12.0 << QColor(0xB0CBEA) << 0.6 << 45.0 << -6.0;
    // Half way between 12 and 14.8: smooth(0.5) is 0.5.
    QTest::newRow("half way") << 13.4 << QColor(0xB3CAE7) << 0.64 << 66.5 << 12.0;
    // 23 lies in the last segment, 19.8 to the copy of hour 0 at 24: smooth(3.2 / 4.2).
    QTest::newRow("23 mixes 19.8 and 24") << 23.0 << QColor(0x0B1431) << 0.14 << 30.715 << -11.714;
    // Wrapped into the day, -1 is 23, so the expected values are those of the row above. A plain
    // fmod would keep the sign and leave it at -1.
    QTest::newRow("before midnight, negative")
        << -1.0 << QColor(0x0B1431) << 0.14 << 30.715 << -11.714;
    QTest::newRow("dawn") << 5.3 << QColor(0x7486BE) << 0.32 << -10.0 << -78.0;
}

void tst_AmbientSky::sampling()
{
    QFETCH(double, hour);
    const SkySample s = sampleSky(hour);
    QFETCH(QColor, top);
    // name() reduces a colour to eight bits a channel, so the finer remainder that mixing leaves
    // in a QColor does not count.
    QCOMPARE(s.top.name(), top.name());
    QFETCH(double, lA);
    QFETCH(double, sx);
    QFETCH(double, tilt);
    QVERIFY2(qAbs(s.lA - lA) < 1e-9, qPrintable(QString::number(s.lA)));
    // The table gives sx and tilt to three decimals, so they are compared more loosely than lA.
    QVERIFY2(qAbs(s.sx - sx) < 1e-3, qPrintable(QString::number(s.sx)));
    QVERIFY2(qAbs(s.tilt - tilt) < 1e-3, qPrintable(QString::number(s.tilt)));
}

void tst_AmbientSky::wrapsAtTheDaysEnd_data()
{
    QTest::addColumn<double>("hour");
    QTest::newRow("24") << 24.0;
    QTest::newRow("48") << 48.0;
    QTest::newRow("-24") << -24.0;
}

void tst_AmbientSky::wrapsAtTheDaysEnd()
{
    QFETCH(double, hour);
    const SkySample s = sampleSky(hour);
    const SkySample &midnight = skyKeyframes()[0].sky;
    // Here whole colours are compared, not their names: on the seam between two days the sample
    // must be the first keyframe itself, not merely close to it.
    QCOMPARE(s.top, midnight.top);
    QCOMPARE(s.mid, midnight.mid);
    QCOMPARE(s.low, midnight.low);
    QCOMPARE(s.warm, midnight.warm);
    QCOMPARE(s.h3, midnight.h3);
    QCOMPARE(s.sx, 30.0);
    QCOMPARE(s.sy, -25.0);
    QCOMPARE(s.tilt, -12.0);
    QCOMPARE(s.city, 0.8);
    // QCOMPARE allows doubles a relative error, which is nothing beside 0, so dust must be exactly
    // 0.
    QCOMPARE(s.dust, 0.0);
}

void tst_AmbientSky::themePhases_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<double>("phase");
    QTest::addColumn<QString>("family");

    QTest::newRow("morning") << u"morning"_s << 0.369 << u"light"_s;
    QTest::newRow("day") << u"day"_s << 0.451 << u"light"_s;
    QTest::newRow("evening") << u"evening"_s << 0.218 << u"dark"_s;
    QTest::newRow("night") << u"night"_s << 0.345 << u"dark"_s;
}

void tst_AmbientSky::themePhases()
{
    QFETCH(QString, theme);
    QFETCH(double, phase);
    QFETCH(QString, family);
    const SkyTheme &t = skyTheme(theme);
    QCOMPARE(t.key, QStringView(theme));
    QCOMPARE(t.family == Family::Dark, family == u"dark"_s);
    // The table holds phases to three decimals, hence a tolerance of half the last one.
    QVERIFY2(qAbs(phaseOfRep(t) - phase) < 0.0005, qPrintable(QString::number(phaseOfRep(t))));
    // phaseOfRep and hourOfPhase must undo each other. The hour comes back wrapped into one day,
    // so rep, a and b are wrapped before comparing.
    QVERIFY(qAbs(hourOfPhase(t, phaseOfRep(t)) - wrapHour(t.rep)) < 1e-9);
    // One unit of phase from a to b, the next back to a.
    QVERIFY(qAbs(hourOfPhase(t, 0) - wrapHour(t.a)) < 1e-9);
    QVERIFY(qAbs(hourOfPhase(t, 1) - wrapHour(t.b)) < 1e-9);
    QVERIFY(qAbs(hourOfPhase(t, 2) - wrapHour(t.a)) < 1e-9);
}

void tst_AmbientSky::nightWandersThroughMidnight()
{
    const SkyTheme &night = skyTheme(u"night");
    QCOMPARE(hourOfPhase(night, 1), 4.6);
    bool crossed = false;
    // Phases 0 to 1 lead from 19.6 to 4.6 and 1 to 2 lead back, so the loop covers both
    // directions.
    for (double phase = 0; phase <= 2; phase += 0.01) {
        const double hour = hourOfPhase(night, phase);
        // On the wrapped clock this range is two pieces, one before midnight and one after it,
        // hence the "or".
        QVERIFY2(hour >= 19.6 - 1e-9 || hour <= 4.6 + 1e-9, qPrintable(QString::number(hour)));
        // Keeping to the range is not enough, since an hour that stayed before midnight would pass
        // too. An hour below 1 proves the crossing.
        crossed = crossed || hour < 1;
    }
    QVERIFY(crossed);
    // A key without a theme of its own falls back to day. Comparing addresses shows that it is the
    // same entry, not an equal copy.
    QCOMPARE(&skyTheme(u"dusk"), &skyTheme(u"day"));
}

void tst_AmbientSky::shorterWayRound_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<double>("delta");

    QTest::newRow("day to night, forwards through the evening") << u"day"_s << u"night"_s << 9.0;
    QTest::newRow("morning to night, backwards through the small hours")
        << u"morning"_s << u"night"_s << -9.0;
    QTest::newRow("night to morning, forwards through midnight")
        << u"night"_s << u"morning"_s << 9.0;
    QTest::newRow("evening to day") << u"evening"_s << u"day"_s << -4.25;
}

void tst_AmbientSky::shorterWayRound()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(double, delta);
    // The sign gives the direction. Morning to night is 15 hours forwards but 24 - 15 = 9
    // backwards, so the result is -9.
    QCOMPARE(hourDelta(skyTheme(from).rep, skyTheme(to).rep), delta);
}

void tst_AmbientSky::publishedParameters()
{
    const SkyParams light = skyParams(13.4, Family::Light);
    const SkyParams dark = skyParams(13.4, Family::Dark);
    // QColor keeps alpha in 16 bits.
    QVERIFY(qAbs(light.warmSoft.alphaF() - 0.35) < 1e-4);
    QVERIFY(qAbs(dark.warmSoft.alphaF() - 0.25) < 1e-4);
    QVERIFY(qAbs(light.warmCore.alphaF() - 0.55) < 1e-4);
    QVERIFY(qAbs(light.warmEdge.alphaF() - 0.18) < 1e-4);
    // rgb() leaves out alpha, so this says that the two differ in opacity only.
    QCOMPARE(light.warmSoft.rgb(), light.warmCore.rgb());
    QCOMPARE(light.bgMid, sampleSky(13.4).mid);

    // Decimals as published: lA, city and dust 3, sx and sy 1, tilt 2.
    const SkyParams odd = skyParams(23.0, Family::Dark);
    // The sample at 23 has sx near 30.715 and tilt near -11.714, so both show their rounding.
    QCOMPARE(odd.sx, 30.7);
    QCOMPARE(odd.tilt, -11.71);
    QCOMPARE(publishedHour(23), u"23.000"_s);
    QCOMPARE(publishedHour(7.12345), u"7.123"_s);
}

void tst_AmbientSky::lightStrength_data()
{
    QTest::addColumn<int>("strength");
    QTest::addColumn<double>("opacity");
    QTest::newRow("none leaves a faint sky") << 0 << 0.3;
    QTest::newRow("default") << 72 << 0.804;
    QTest::newRow("full") << 100 << 1.0;
    QTest::newRow("above the range") << 140 << 1.0;
    QTest::newRow("below the range") << -5 << 0.3;
}

void tst_AmbientSky::lightStrength()
{
    QFETCH(int, strength);
    QFETCH(double, opacity);
    // The opacity runs evenly from 0.3 to 1: 72 gives 0.3 + 0.7 * 0.72 = 0.804. Strengths outside
    // 0 to 100 count as the nearer end.
    QVERIFY(qAbs(layerOpacity(lightFactor(strength)) - opacity) < 1e-9);
}

void tst_AmbientSky::motesFromTheGenerator()
{
    const auto &motes = moteParams();
    const auto near = [](double a, double b) {
        return qAbs(a - b) < 1e-5;
    };
    // The generator must give the same numbers on every run. Checking the last mote as well as the
    // first catches a draw added, dropped or reordered in between.
    const MoteParams &first = motes.front();
    QVERIFY(near(first.left, 34.001644));
    QVERIFY(near(first.top, 23.256819));
    QVERIFY(near(first.period, 27.784745));
    QVERIFY(near(first.delay, -8.422037));
    QVERIFY(near(first.mx, 13.762240));
    QVERIFY(near(first.my, 46.635715));
    QVERIFY(near(first.rotation, -16.441375));
    const MoteParams &last = motes.back();
    QVERIFY(near(last.left, 43.917995));
    QVERIFY(near(last.period, 37.894422));
    QVERIFY(near(last.rotation, 20.947112));
    for (const MoteParams &m : motes) {
        QVERIFY(m.left >= 34 && m.left <= 64);
        QVERIFY(m.top >= 3 && m.top <= 25);
        QVERIFY(m.period >= 22 && m.period <= 42);
        // A delay is zero or negative, so that no mote waits for its start: each is already
        // partway through its period.
        QVERIFY(m.delay <= 0 && m.delay >= -40);
    }
}

void tst_AmbientSky::animationTiming_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("delay");
    QTest::addColumn<bool>("alternate");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<double>("progress");

    // A negative number of seconds stands for "no time" in this table. The delay is then ignored:
    // the progress is 0, not 11 / 97.
    QTest::newRow("at rest") << -1.0 << 97.0 << -11.0 << true << false << 0.0;
    QTest::newRow("at rest, starting backwards") << -1.0 << 149.0 << 0.0 << true << true << 1.0;
    QTest::newRow("a quarter in") << 25.0 << 100.0 << 0.0 << false << false << 0.25;
    QTest::newRow("a negative delay starts partway")
        << 0.0 << 100.0 << -30.0 << false << false << 0.3;
    QTest::newRow("repeats") << 130.0 << 100.0 << 0.0 << false << false << 0.3;
    // 130 of 100 is 0.3 into the second run, which an alternating animation plays in reverse: 1 -
    // 0.3 = 0.7.
    QTest::newRow("alternating, on the way back") << 130.0 << 100.0 << 0.0 << true << false << 0.7;
    QTest::newRow("starting backwards") << 30.0 << 100.0 << 0.0 << true << true << 0.7;
}

void tst_AmbientSky::animationTiming()
{
    QFETCH(double, seconds);
    QFETCH(double, duration);
    QFETCH(double, delay);
    QFETCH(bool, alternate);
    QFETCH(bool, backwards);
    QFETCH(double, progress);
    const std::optional<double> at = seconds < 0 ? std::nullopt : std::optional<double>(seconds);
    QVERIFY(qAbs(animationProgress(at, duration, delay, alternate, backwards) - progress) < 1e-9);
    // Ease-in-out: still at both ends, symmetric about the middle.
    QCOMPARE(easeInOut(0), 0.0);
    QCOMPARE(easeInOut(1), 1.0);
    QVERIFY(qAbs(easeInOut(0.5) - 0.5) < 1e-6);
    QVERIFY(qAbs(easeInOut(0.2) + easeInOut(0.8) - 1) < 1e-6);
    // A straight line would pass the four checks above; this one demands a slow start.
    QVERIFY(easeInOut(0.1) < 0.1);
}

QTEST_GUILESS_MAIN(tst_AmbientSky)
#include "tst_ambientsky.moc"
