/*
 * Checks the clock behind the sky on virtual time, with no widget involved. Time is moved by hand,
 * and each applied hour and colour family is recorded, so the tests can count updates as well as
 * compare values. A theme change glides to the new theme's representative hour, after which a
 * phase advances once a second and the hour is derived from it. Holds stop that movement, and a
 * pin covers it. Questions about power saving stay open until a test answers them, which makes the
 * polling visible step by step.
 */
#include "app/board/sky/ambientclock.h"
#include "app/platform/deferred.h"
#include "tests/support/manualtime.h"

#include <QTest>

#include <deque>
#include <memory>

using namespace Kasumiba;
using namespace Qt::StringLiterals;

namespace {

using Hold = AmbientClock::Hold;

// A clock on virtual time whose power questions wait until the test answers them.
struct Sky
{
    // Builds the clock and starts it at once, so a test begins with one hour applied and the first
    // power question open.
    explicit Sky(const QString &theme = u"day"_s, bool inactive = false)
    {
        clock = std::make_unique<AmbientClock>(time, time, [this]() -> QCoro::Task<bool> {
            // One copy goes into the queue and the coroutine waits on the other. Resolving the
            // queued copy is what wakes it.
            Deferred<bool> answer;
            questions.push_back(answer);
            co_return co_await answer;
        });
        // Registered before start, because start already applies the first hour and it has to be
        // recorded.
        clock->onApplied([this](double hour, Family family, bool) {
            applied.push_back(hour);
            families.push_back(family);
        });
        clock->start(theme, false, false, inactive);
    }

    ~Sky()
    {
        // Questions left open would keep their coroutines; the gone clock ignores the answers.
        clock.reset();
        while (!questions.empty())
            answer(false);
    }

    // Answers the oldest open question. It is taken off the queue before it is resolved, since
    // resolving may wake the coroutine and lead to new work on the queue.
    void answer(bool saver)
    {
        QVERIFY(!questions.empty());
        const Deferred<bool> first = questions.front();
        questions.pop_front();
        first.resolve(saver);
    }
    // Needs at least one recorded hour. A test that clears the list must cause another one before
    // calling this.
    double last() const { return applied.back(); }

    ManualTime time;
    std::deque<Deferred<bool>> questions;
    std::vector<double> applied;
    std::vector<Family> families;
    // Declared last so that it is destroyed first, while the time and the lists its callbacks
    // write to still exist.
    std::unique_ptr<AmbientClock> clock;
};

bool near(double a, double b, double within = 1e-9)
{
    return qAbs(a - b) < within;
}

} // namespace

class tst_AmbientClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsAtTheRepresentativeHour();
    void wandersOncePerSecond();
    void glides_data();
    void glides();
    void changeWhileStillIsImmediate();
    void hiddenTimeIsNotCaughtUp();
    void reducedMotionRestsAtTheRepresentativeHour();
    void holdNamesInOrder();
    void holdDuringGlideLetsItFinish();
    void powerSavingPolled();
    void answerAfterTheSkyIsGone();
    void pinLeavesTheSkysOwnHour();
    void stillMeansNoTimers();
};

void tst_AmbientClock::startsAtTheRepresentativeHour()
{
    Sky sky(u"evening"_s);
    QCOMPARE(sky.applied, std::vector<double>{17.25});
    QCOMPARE(sky.families.back(), Family::Dark);
    QVERIFY(near(sky.clock->phase(), phaseOfRep(skyTheme(u"evening"))));
    QCOMPARE(sky.clock->holdNames(), u"none"_s);
    QCOMPARE(sky.clock->animationMs(), std::optional<qint64>(0));
}

void tst_AmbientClock::wandersOncePerSecond()
{
    Sky sky(u"morning"_s);
    const double start = phaseOfRep(skyTheme(u"morning"));
    // One millisecond short of the tick nothing is applied, so the size is still the 1 from start.
    sky.time.advance(999);
    QCOMPARE(sky.applied.size(), size_t(1));
    sky.time.advance(1);
    QCOMPARE(sky.applied.size(), size_t(2));
    sky.time.advance(59'000);
    QCOMPARE(sky.applied.size(), size_t(61));
    // Sixty ticks of a 1200-second sweep move the phase by 60 / 1200 = 0.05.
    QVERIFY(near(sky.clock->phase(), start + 60.0 / SKY_SWEEP_SECONDS));
    QVERIFY(near(sky.last(), hourOfPhase(skyTheme(u"morning"), start + 60.0 / 1200)));
    // A sweep from one end of the range to the other takes twenty minutes.
    sky.time.advance(40 * 60'000);
    // 60 + 2400 seconds have passed, so the phase is 2.05 past its start. It keeps growing and
    // does not turn back at the ends of the range; the hour derived from it does. The wider
    // tolerance allows for rounding over 2460 ticks.
    QVERIFY(near(sky.clock->phase(), start + 2460.0 / 1200, 1e-6));
    QCOMPARE(sky.clock->animationMs(), std::optional<qint64>(2460'000));
}

// Midway is half of the shorter way round the 24 hours. From 7 to 22 that is 9 hours backwards, so
// half way is 7 - 4.5 = 2.5; from 13 to 22 it is 13 + 4.5 = 17.5.
void tst_AmbientClock::glides_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<double>("midway");

    QTest::newRow("day to night passes the evening") << u"day"_s << u"night"_s << 17.5;
    QTest::newRow("morning to night goes back through the small hours")
        << u"morning"_s << u"night"_s << 2.5;
    QTest::newRow("night to morning passes midnight and dawn") << u"night"_s << u"morning"_s << 2.5;
}

void tst_AmbientClock::glides()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(double, midway);
    Sky sky(from);
    // Drops the hour applied by start, so the checks below can only see what the theme change
    // applies.
    sky.applied.clear();
    sky.clock->setTheme(to);
    QVERIFY(sky.clock->isGliding());
    // The family switches at the start of the glide, while the hour still stands at the old theme.
    // The phase, too, is already that of the new one.
    QCOMPARE(sky.families.back(), skyTheme(to).family);
    QVERIFY(near(sky.last(), skyTheme(from).rep));
    QVERIFY(near(sky.clock->phase(), phaseOfRep(skyTheme(to))));

    const double delta = hourDelta(skyTheme(from).rep, skyTheme(to).rep);
    double previous = sky.last();
    // 44 frames of 16 ms make the 704 ms checked after the loop.
    for (int frame = 0; frame < 44; ++frame) {
        sky.time.advance(SKY_GLIDE_FRAME_MS);
        // Every frame moves on the same way round.
        const double step = hourDelta(previous, sky.last());
        // hourDelta is signed and copes with midnight, so a step from 23.9 to 0.1 counts as +0.2
        // and not as a jump back.
        QVERIFY2(delta > 0 ? step >= 0 : step <= 0, qPrintable(QString::number(step)));
        previous = sky.last();
    }
    // 704 ms in: just past half way.
    QVERIFY2(near(sky.last(), midway, 0.05), qPrintable(QString::number(sky.last())));
    // The first frame at or past 1400 ms ends it.
    sky.time.advance(1408 - 704);
    QVERIFY(!sky.clock->isGliding());
    QVERIFY(near(sky.last(), skyTheme(to).rep));
    // The clock did not move the phase meanwhile; its next tick counts from the glide's end.
    QVERIFY(near(sky.clock->phase(), phaseOfRep(skyTheme(to))));
    // The one-second tick falls at 2000 ms, 592 ms after the glide ended, and only that part is
    // added to the phase.
    sky.time.advance(2000 - 1408);
    QVERIFY(near(sky.clock->phase(), phaseOfRep(skyTheme(to)) + 0.592 / SKY_SWEEP_SECONDS));
}

void tst_AmbientClock::changeWhileStillIsImmediate()
{
    // The second argument starts the clock inactive. With nobody watching there is nothing to
    // glide for, so the new hour and family land in one step.
    Sky sky(u"day"_s, true);
    QCOMPARE(sky.clock->holdNames(), u"inactive"_s);
    sky.clock->setTheme(u"night"_s);
    QVERIFY(!sky.clock->isGliding());
    QCOMPARE(sky.last(), 22.0);
    QCOMPARE(sky.families.back(), Family::Dark);
}

void tst_AmbientClock::hiddenTimeIsNotCaughtUp()
{
    Sky sky(u"day"_s);
    const AmbientClock &clock = *sky.clock;
    sky.time.advance(30'000);
    const double phase = clock.phase();
    const double hour = clock.hour();
    const std::optional<qint64> animated = clock.animationMs();
    sky.clock->setHold(Hold::Hidden, true);
    QVERIFY(clock.isStill());
    // Had these ten minutes counted, the phase would have moved by 600 / 1200 = 0.5.
    sky.time.advance(10 * 60'000);
    QCOMPARE(clock.hour(), hour);
    QCOMPARE(clock.animationMs(), animated);
    sky.clock->setHold(Hold::Hidden, false);
    sky.time.advance(1000);
    // Only the second after the hold was lifted is added, both to the phase and to the animation
    // time.
    QVERIFY(near(clock.phase(), phase + 1.0 / SKY_SWEEP_SECONDS));
    QCOMPARE(clock.animationMs(), std::optional<qint64>(*animated + 1000));
}

void tst_AmbientClock::reducedMotionRestsAtTheRepresentativeHour()
{
    Sky sky(u"night"_s);
    sky.time.advance(90'000);
    QVERIFY(sky.clock->hour() != 22.0);
    sky.clock->setHold(Hold::Reduced, true);
    // Unlike the other holds, this one does not freeze the hour where it was but returns it to the
    // theme's own, and there is no animation time at all.
    QCOMPARE(sky.last(), 22.0);
    QVERIFY(!sky.clock->animationMs());
    const size_t count = sky.applied.size();
    sky.time.advance(60'000);
    QCOMPARE(sky.applied.size(), count);

    sky.clock->setHold(Hold::Reduced, false);
    sky.time.advance(1000);
    QVERIFY(near(sky.clock->phase(), phaseOfRep(skyTheme(u"night")) + 1.0 / 1200));
    // Animation time starts again from zero once motion returns; the 90 seconds before are not
    // kept.
    QCOMPARE(sky.clock->animationMs(), std::optional<qint64>(1000));
}

void tst_AmbientClock::holdNamesInOrder()
{
    Sky sky;
    sky.clock->setHold(Hold::Saver, true);
    sky.clock->setHold(Hold::Inactive, true);
    // Names come out in a fixed order, whatever the order in which the holds were set.
    QCOMPARE(sky.clock->holdNames(), u"inactive saver"_s);
    sky.clock->setHold(Hold::Hidden, true);
    sky.clock->setHold(Hold::Reduced, true);
    QCOMPARE(sky.clock->holdNames(), u"reduced hidden inactive saver"_s);
    sky.clock->setHold(Hold::Hidden, false);
    QCOMPARE(sky.clock->holdNames(), u"reduced inactive saver"_s);
}

void tst_AmbientClock::holdDuringGlideLetsItFinish()
{
    Sky sky(u"day"_s);
    sky.clock->setTheme(u"evening"_s);
    sky.time.advance(400);
    sky.clock->setHold(Hold::Inactive, true);
    // Taken after the hold and compared at the end: the glide may run on, but animation time
    // stands still from here.
    const std::optional<qint64> animated = sky.clock->animationMs();
    // 400 + 1200 = 1600 ms, which is past the 1400 ms a glide lasts.
    sky.time.advance(1200);
    QVERIFY(!sky.clock->isGliding());
    QCOMPARE(sky.last(), 17.25);
    QCOMPARE(sky.clock->animationMs(), animated);
}

void tst_AmbientClock::powerSavingPolled()
{
    Sky sky;
    QCOMPARE(sky.questions.size(), size_t(1));
    sky.answer(true);
    QCOMPARE(sky.clock->holdNames(), u"saver"_s);
    sky.time.advance(SKY_POWER_POLL_MS - 1);
    // The next question comes a full interval after the last answer. It is asked even under the
    // saver hold, as otherwise the hold could never end.
    QCOMPARE(sky.questions.size(), size_t(0));
    sky.time.advance(1);
    QCOMPARE(sky.questions.size(), size_t(1));
    sky.answer(true);
    QCOMPARE(sky.clock->holdNames(), u"saver"_s);
    sky.time.advance(SKY_POWER_POLL_MS);
    sky.answer(false);
    QCOMPARE(sky.clock->holdNames(), u"none"_s);
}

void tst_AmbientClock::answerAfterTheSkyIsGone()
{
    Sky sky;
    // The question from the start is still open here, so its coroutine outlives the clock and must
    // not touch it when it wakes.
    sky.clock.reset();
    sky.answer(true); // reaches nothing
    QCOMPARE(sky.time.pendingCount(), 0);
}

void tst_AmbientClock::pinLeavesTheSkysOwnHour()
{
    Sky sky(u"day"_s);
    sky.time.advance(5000);
    const double own = sky.clock->hour();
    sky.clock->pin(5.5);
    QCOMPARE(sky.last(), 5.5);
    sky.time.advance(10'000);
    QCOMPARE(sky.last(), 5.5);
    QCOMPARE(sky.clock->appliedHour(), std::optional<double>(5.5));
    // The applied hour is the pinned one, while hour() goes on giving the sky's own, which did not
    // move during the ten seconds.
    QCOMPARE(sky.clock->hour(), own);
    // A theme change under a pin still moves the sky's own hour.
    sky.clock->pin(std::nullopt);
    QCOMPARE(sky.last(), own);
    // One tick after the pin is gone the hour drifts again.
    sky.time.advance(1000);
    QVERIFY(sky.last() != own);
}

void tst_AmbientClock::stillMeansNoTimers()
{
    Sky sky;
    // Answered first so that the wait for the next question is among the timers counted.
    sky.answer(false);
    QCOMPARE(sky.time.pendingCount(), 2); // the tick and the power question
    sky.clock->setHold(Hold::Inactive, true);
    QCOMPARE(sky.time.pendingCount(), 1); // the power question alone
    sky.clock->setHold(Hold::Inactive, false);
    QCOMPARE(sky.time.pendingCount(), 2);
}

QTEST_GUILESS_MAIN(tst_AmbientClock)
#include "tst_ambientclock.moc"
