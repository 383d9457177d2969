/*
 * Checks the sky widget as seen from outside: the hour and holds it publishes as properties, the
 * timers it keeps pending and the pixels it paints. Each widget test builds a store on virtual
 * time, puts the sky over it and activates the window, since an inactive window holds the sky
 * still. Advancing the virtual time fires the timers, and processEvents then lets the queued
 * paints run, so a paint check needs both steps in that order. The last test leaves the widget out
 * and renders the layers directly at two light strengths.
 */
#include "app/board/sky/ambientbackground.h"
#include "app/style/style.h"
#include "tests/support/storefixture.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTest>

using namespace Kasumiba;
using namespace Kasumiba::Test;
using namespace Qt::StringLiterals;

namespace {

// Answers the power question with no at once, so the machine's real power state cannot add a saver
// hold to a test.
QCoro::Task<bool> noSaver()
{
    co_return false;
}

// Makes the window active in Qt's eyes without relying on the desktop to grant it focus. The
// result of the wait is dropped, so a window that stays inactive shows up later as a wrong hold.
void showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window);
}

// The largest difference in any one channel. For (10, 20, 30) and (12, 20, 25) that is 5, from
// blue.
int distance(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)),
                qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

} // namespace

class tst_AmbientBackground : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The style is one shared instance, so reduced motion left on by a failed test would carry
    // over into the next without this reset.
    void init() { Style::instance().setReducedMotion(false); }
    void publishesHourAndHolds();
    void followsTheWindow();
    void followsTheStoreAndReducedMotion();
    void framesOnlyWhileMoving();
    void motesMoveInTheirOwnPixels();
    void lightStrengthFadesTheLayers();
};

void tst_AmbientBackground::publishesHourAndHolds()
{
    StoreFixture f;
    AmbientBackground sky(f.store, nullptr, noSaver);
    QCOMPARE(sky.objectName(), u"amb-wrap"_s);
    QVERIFY(sky.testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(sky.publishedHour(), QString());
    // Before it is shown, the window's colour.
    sky.resize(320, 200);
    QCOMPARE(sky.grab().toImage().pixel(5, 5), Style::color(ColorToken::BgApp).rgb());

    showActive(sky);
    QCOMPARE(sky.property("hour").toString(), u"13.000"_s);
    QCOMPARE(sky.property("holds").toString(), u"none"_s);
    sky.pin(22.5);
    QCOMPARE(sky.property("hour").toString(), u"22.500"_s);
    QCOMPARE(sky.publishedHour(), u"22.500"_s);
    // Lifting the pin brings back the sky's own hour, still 13 because no virtual time has passed.
    sky.pin(std::nullopt);
    QCOMPARE(sky.publishedHour(), u"13.000"_s);
}

void tst_AmbientBackground::followsTheWindow()
{
    StoreFixture f;
    QWidget window;
    window.resize(320, 200);
    // The window is the parent and deletes the sky, so the test must not.
    auto *sky = new AmbientBackground(f.store, &window, noSaver);
    sky->resize(window.size());
    showActive(window);
    QCOMPARE(sky->publishedHolds(), u"none"_s);

    QWidget other;
    showActive(other);
    QCOMPARE(sky->publishedHolds(), u"inactive"_s);
    QCOMPARE(sky->property("still").toBool(), true);
    showActive(window);
    QCOMPARE(sky->publishedHolds(), u"none"_s);

    window.hide();
    // Only part of the text is checked, because a hidden window may also have lost its activation
    // and then both names are listed.
    QVERIFY(sky->publishedHolds().contains(u"hidden"_s));
    showActive(window);
    QCOMPARE(sky->publishedHolds(), u"none"_s);
    window.showMinimized();
    QVERIFY(sky->publishedHolds().startsWith(u"hidden"_s));
}

void tst_AmbientBackground::followsTheStoreAndReducedMotion()
{
    StoreFixture f;
    AmbientBackground sky(f.store, nullptr, noSaver);
    sky.resize(320, 200);
    showActive(sky);
    f.store.setTheme(u"night"_s);
    QVERIFY(sky.clock().isGliding());
    // The glide ends on the first frame at or past its length, so one extra frame is added to be
    // sure of reaching it.
    f.time.advance(SKY_GLIDE_MS + SKY_GLIDE_FRAME_MS);
    QVERIFY(!sky.clock().isGliding());
    QCOMPARE(sky.publishedHour(), u"22.000"_s);

    f.time.advance(120'000);
    QVERIFY(sky.publishedHour() != u"22.000"_s);
    // Reduced motion does more than stop the sky: it takes the hour from where two minutes of
    // drift had left it back to 22.
    Style::instance().setReducedMotion(true);
    QCOMPARE(sky.publishedHolds(), u"reduced"_s);
    QCOMPARE(sky.publishedHour(), u"22.000"_s);
    // Under reduced motion a theme change lands at once.
    f.store.setTheme(u"morning"_s);
    QVERIFY(!sky.clock().isGliding());
    QCOMPARE(sky.publishedHour(), u"7.000"_s);
    Style::instance().setReducedMotion(false);
    QCOMPARE(sky.publishedHolds(), u"none"_s);
}

void tst_AmbientBackground::framesOnlyWhileMoving()
{
    StoreFixture f;
    AmbientBackground sky(f.store, nullptr, noSaver);
    sky.resize(320, 200);
    showActive(sky);
    QCoreApplication::processEvents();
    // Running: the one-second clock, the power question and the next frame.
    QCOMPARE(f.time.pendingCount(), 3);
    const QImage before = sky.grab().toImage();
    f.time.advance(20'000);
    QCoreApplication::processEvents();
    QVERIFY(sky.grab().toImage() != before);

    sky.clock().setHold(AmbientClock::Hold::Saver, true);
    // The tick and the next frame are gone; only the power question stays, as it is what can lift
    // this hold again.
    QCOMPARE(f.time.pendingCount(), 1);
    const QImage still = sky.grab().toImage();
    f.time.advance(20'000);
    QCoreApplication::processEvents();
    QCOMPARE(sky.grab().toImage(), still);
}

// Records the regions the widget is asked to paint.
class PaintRegions : public QObject
{
public:
    QList<QRegion> regions;

protected:
    // Returning false lets the event go on to the widget, so watching the paints does not prevent
    // them.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

void tst_AmbientBackground::motesMoveInTheirOwnPixels()
{
    StoreFixture f;
    f.store.setTheme(u"morning"_s);
    AmbientBackground sky(f.store, nullptr, noSaver);
    sky.resize(1440, 900);
    showActive(sky);
    QCoreApplication::processEvents();
    PaintRegions paints;
    // Installed after the first paints have run, so the count starts at zero.
    sky.installEventFilter(&paints);
    // Half a second: one frame that moves only the motes, then one that draws everything.
    f.time.advance(SKY_MOTE_FRAME_MS);
    QCoreApplication::processEvents();
    QCOMPARE(paints.regions.size(), 1);
    const QRect motes = paints.regions.first().boundingRect();
    QVERIFY(!paints.regions.first().isEmpty());
    // More than one rectangle means the motes were marked separately and not as one box around
    // them all.
    QVERIFY2(paints.regions.first().rectCount() > 1 && motes != sky.rect(),
             qPrintable(QString::number(paints.regions.first().rectCount())));
    qint64 area = 0;
    for (const QRect &r : paints.regions.first())
        area += qint64(r.width()) * r.height();
    // The rectangles of a region do not overlap, so their sum is the true area. The bound is
    // 25,920 of 1,296,000 pixels, or 2 percent.
    QVERIFY(area < 1440 * 900 / 50);
    f.time.advance(SKY_MOTE_FRAME_MS);
    QCoreApplication::processEvents();
    QCOMPARE(paints.regions.size(), 2);
    QCOMPARE(paints.regions.last(), QRegion(sky.rect()));
}

void tst_AmbientBackground::lightStrengthFadesTheLayers()
{
    // The layers over the base colour: at strength 0 a third of what they are at full
    // strength, but still there.
    AmbientLayers layers;
    AmbientLayers::Frame frame;
    frame.window = QSizeF(400, 250);
    frame.sky = skyParams(7, Family::Light);
    frame.seconds = 10;
    const QSize size(400, 250);
    frame.opacity = layerOpacity(lightFactor(100));
    // The copy keeps these pixels apart from whatever the second render does.
    const QImage full = layers.render(frame, size).copy();
    frame.opacity = layerOpacity(lightFactor(0));
    const QImage faint = layers.render(frame, size).copy();
    const QRgb mid = frame.sky.bgMid.rgb();
    int checked = 0;
    for (const QPoint at : {QPoint(20, 20), QPoint(200, 30), QPoint(380, 240), QPoint(100, 200)}) {
        const QRgb f = full.pixel(at);
        const QRgb w = faint.pixel(at);
        using Channel = int (*)(QRgb);
        for (const Channel channel : {Channel(qRed), Channel(qGreen), Channel(qBlue)}) {
            // The distance from the base colour shrinks to 0.3 of itself: a base of 100 and a full
            // value of 200 should give 130. The tolerance of 1.5 covers rounding to whole channel
            // values.
            const double expected = channel(mid) + 0.3 * (channel(f) - channel(mid));
            QVERIFY2(
                qAbs(channel(w) - expected) <= 1.5,
                qPrintable(QString::number(channel(w)) + u" vs "_s + QString::number(expected)));
        }
        // Only a point with a clear difference at full strength can show that something is left at
        // strength 0. A distance of 20, for example, should leave about 6.
        if (distance(f, mid) > 10) {
            QVERIFY(distance(w, mid) > 2);
            ++checked;
        }
    }
    // Without this the test could pass with no point having been distinct enough to judge.
    QVERIFY(checked > 0);
}

// Widgets need a full QApplication, which this form of main creates.
QTEST_MAIN(tst_AmbientBackground)
#include "tst_ambientbackground.moc"
