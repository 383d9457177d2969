/*
 * Checks the arithmetic of the board's view, where a screen position is the view's offset plus the
 * board position times the zoom. Conversions, zoom commands, wheel turns and the fit of a whole
 * plot are compared with values worked out by hand from that rule. The last tests cover what is
 * drawn at a given zoom and which height a card's rectangle gets. Everything runs on plain values,
 * without a window.
 */
#include "app/board/canvas/viewport.h"
#include "app/model/plot.h"

#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

Q_DECLARE_METATYPE(Kasumiba::ViewState)
Q_DECLARE_METATYPE(Kasumiba::WheelTurn)

namespace {

// Compares with small tolerances, as the expected values are reached by another order of
// operations than the code's. The zoom gets the tighter one, since an error in it is multiplied by
// the board coordinates.
bool near(const ViewState &a, const ViewState &b)
{
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9
           && std::abs(a.zoom - b.zoom) < 1e-12;
}

// Makes a card with an id of its own. Leaving out the height gives one without a stored height,
// which is not the same as storing 176: only the former follows a reported height.
CardRef card(double x, double y, std::optional<double> h = std::nullopt, double w = 248)
{
    auto c = std::make_shared<Card>();
    c->id = makeId(u"card");
    c->x = x;
    c->y = y;
    c->w = w;
    c->h = h;
    return c;
}

WheelTurn turn(QPointF delta, WheelTurn::Unit unit = WheelTurn::Unit::Pixels, bool ctrl = false,
               bool shift = false, QPointF pointer = {})
{
    WheelTurn t;
    t.delta = delta;
    t.unit = unit;
    t.ctrl = ctrl;
    t.shift = shift;
    t.pointer = pointer;
    return t;
}

} // namespace

class tst_Viewport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversionsAreInverse();
    void zoomCommandsKeepTheCentre();
    void wheel_data();
    void wheel();
    void fitAll_data();
    void fitAll();
    void lod_data();
    void lod();
    void cardRects();
};

void tst_Viewport::conversionsAreInverse()
{
    const ViewState v{-120, 35, 0.75};
    const QPointF board(400, -60);
    const QPointF screen = boardToScreen(v, board);
    // -120 + 400 × 0.75 = 180 and 35 - 60 × 0.75 = -10.
    QCOMPARE(screen, QPointF(-120 + 300, 35 - 45));
    QCOMPARE(screenToBoard(v, screen), board);
    QCOMPARE(viewCentre(v, QSizeF(1000, 600)), screenToBoard(v, QPointF(500, 300)));
}

void tst_Viewport::zoomCommandsKeepTheCentre()
{
    const QSizeF canvas(1200, 800);
    const ViewState v{80, 80, 1};
    const QPointF centre = viewCentre(v, canvas);
    const ViewState in = zoomedIn(v, canvas);
    QCOMPARE(in.zoom, 1.2);
    QVERIFY(std::abs(viewCentre(in, canvas).x() - centre.x()) < 1e-9);
    QVERIFY(std::abs(viewCentre(in, canvas).y() - centre.y()) < 1e-9);
    // A step multiplies or divides by 1.2 and is then clamped: 0.21 / 1.2 = 0.175 goes up to 0.2,
    // and 1.9 × 1.2 = 2.28 down to 2.
    QCOMPARE(zoomedOut(ViewState{0, 0, 0.21}, canvas).zoom, 0.2);
    QCOMPARE(zoomedIn(ViewState{0, 0, 1.9}, canvas).zoom, 2.0);
    QVERIFY(near(zoomAt(ViewState{10, 20, 2}, canvas, 2), ViewState{10, 20, 2}));
    QCOMPARE(clampZoom(5), 2.0);
    QCOMPARE(clampZoom(0.01), 0.2);
}

void tst_Viewport::wheel_data()
{
    QTest::addColumn<ViewState>("view");
    QTest::addColumn<WheelTurn>("turn");
    QTest::addColumn<ViewState>("expected");
    const ViewState v{100, 50, 1};
    QTest::newRow("plain wheel scrolls vertically") << v << turn({0, 30}) << ViewState{100, 20, 1};
    QTest::newRow("both deltas") << v << turn({-10, 30}) << ViewState{110, 20, 1};
    // 3 lines × 16 = 48, and 50 - 48 = 2. In the pages row, one page is the 600 that wheel()
    // passes as the canvas height: 50 - 600 = -550.
    QTest::newRow("lines are 16 pixels")
        << v << turn({0, 3}, WheelTurn::Unit::Lines) << ViewState{100, 2, 1};
    QTest::newRow("pages are the canvas height")
        << v << turn({0, 1}, WheelTurn::Unit::Pages) << ViewState{100, -550, 1};
    // The vertical 30 is taken off x, and the horizontal 7 is dropped: 100 - 30 = 70.
    QTest::newRow("shift scrolls sideways by the vertical delta")
        << v << turn({7, 30}, WheelTurn::Unit::Pixels, false, true) << ViewState{70, 50, 1};
    QTest::newRow("shift takes the horizontal delta when there is no vertical one")
        << v << turn({7, 0}, WheelTurn::Unit::Pixels, false, true) << ViewState{93, 50, 1};
    // A negative delta zooms in, but the zoom is already at its limit of 2, so the offset must not
    // move either.
    QTest::newRow("ctrl at the largest zoom changes nothing")
        << ViewState{100, 50, 2}
        << turn({0, -120}, WheelTurn::Unit::Pixels, true, false, {300, 200})
        << ViewState{100, 50, 2};
    // About 0.607. The pointer is 200 and 150 pixels from the view's offset, and those distances
    // shrink by this factor, giving an offset near (178.7, 109.0). The horizontal delta of 40
    // plays no part.
    const double z = std::exp(-0.01 * 50);
    QTest::newRow("ctrl zooms about the pointer")
        << v << turn({40, 50}, WheelTurn::Unit::Pixels, true, false, {300, 200})
        << ViewState{300 - 200 * z, 200 - 150 * z, z};
}

void tst_Viewport::wheel()
{
    QFETCH(ViewState, view);
    QFETCH(WheelTurn, turn);
    QFETCH(ViewState, expected);
    const ViewState got = viewAfterWheel(view, turn, 600);
    QVERIFY2(near(got, expected), qPrintable(u"%1 %2 %3"_s.arg(got.x).arg(got.y).arg(got.zoom)));
    if (turn.ctrl) {
        // The board point under the pointer stays under it.
        const QPointF before = screenToBoard(view, turn.pointer);
        const QPointF after = screenToBoard(got, turn.pointer);
        QVERIFY(std::abs(before.x() - after.x()) < 1e-9 && std::abs(before.y() - after.y()) < 1e-9);
    }
}

void tst_Viewport::fitAll_data()
{
    QTest::addColumn<QList<CardRef>>("cards");
    QTest::addColumn<bool>("withLane");
    QTest::addColumn<ViewState>("expected");
    QTest::newRow("empty plot") << QList<CardRef>{} << false << ViewState{80, 80, 1};
    // One card of 248 × 176 in 1440 × 900: limited to 1.2.
    QTest::newRow("single card in a large window")
        << QList<CardRef>{card(100, 200)} << false
        << ViewState{(1440 - 248 * 1.2) / 2 - 100 * 1.2,
                     (900 - 80 - 176 * 1.2) / 2 - 200 * 1.2 + 10, 1.2};
    // The unset height counts as 176 whatever is drawn; a set one below 176 too.
    QTest::newRow("stored heights only")
        << QList<CardRef>{card(0, 0), card(0, 1000, 90)} << false
        << ViewState{(1440 - 248 * (900 - 240) / 1176.0) / 2,
                     (900 - 80 - 1176 * (900 - 240) / 1176.0) / 2 + 10, (900 - 240) / 1176.0};
    // 1280 / 100248 is about 0.013, which is raised to 0.2. The content is then wider than the
    // canvas, and centring makes x negative.
    QTest::newRow("far apart stays at the smallest zoom")
        << QList<CardRef>{card(0, 0), card(100000, 0)} << false
        << ViewState{(1440 - 100248 * 0.2) / 2, (900 - 80 - 176 * 0.2) / 2 + 10, 0.2};
    // A default lane of 1600 by 300 gives 1280 / 1600 = 0.8, less than the 660 / 300 of the
    // height, so the view is at x 80, y 300.
    QTest::newRow("lanes count") << QList<CardRef>{} << true
                                 << ViewState{(1440 - 1600 * (1440 - 160) / 1600.0) / 2,
                                              (900 - 80 - 300 * 0.8) / 2 + 10, 0.8};
}

void tst_Viewport::fitAll()
{
    QFETCH(QList<CardRef>, cards);
    QFETCH(bool, withLane);
    QFETCH(ViewState, expected);
    // A copy of a new document, so that its lists can be replaced. The call below is qualified
    // because the test function hides the free function of the same name.
    PlotDocument doc = *newPlotDocument();
    doc.cards = RecordList<Card>::fromVector(std::vector<CardRef>(cards.begin(), cards.end()));
    if (withLane)
        doc.lanes = RecordList<Lane>{std::make_shared<const Lane>()};
    const ViewState got = Kasumiba::fitAll(doc, QSizeF(1440, 900));
    QVERIFY2(near(got, expected), qPrintable(u"%1 %2 %3"_s.arg(got.x).arg(got.y).arg(got.zoom)));
}

void tst_Viewport::lod_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("detail");
    // Each limit belongs to the finer level: exactly 0.85 is still full and exactly 0.5 still
    // medium.
    QTest::newRow("full from 0.85") << 0.85 << int(CardDetail::Full);
    QTest::newRow("medium just below") << 0.8499 << int(CardDetail::Medium);
    QTest::newRow("medium from 0.5") << 0.5 << int(CardDetail::Medium);
    QTest::newRow("compact below 0.5") << 0.4999 << int(CardDetail::Compact);
}

void tst_Viewport::lod()
{
    QFETCH(double, zoom);
    QFETCH(int, detail);
    QCOMPARE(int(lodForZoom(zoom)), detail);
}

void tst_Viewport::cardRects()
{
    const CardRef unset = card(10, 20);
    const CardRef resized = card(10, 20, 300);
    CardHeights heights;
    QCOMPARE(cardRect(*unset, heights), QRectF(10, 20, 248, 176));
    QCOMPARE(cardRect(*resized, heights), QRectF(10, 20, 248, 300));

    const CardHeights before = heights;
    // Returns true because the height is new for this card. From then on its rectangle uses 212
    // instead of the default 176.
    QVERIFY(heights.report(unset->id, 212));
    QVERIFY(!heights.isSameAs(before));
    QCOMPARE(cardRect(*unset, heights).height(), 212.0);
    QCOMPARE(cardRect(*unset, before).height(), 176.0); // a copy keeps what it saw

    const CardHeights now = heights;
    // Reporting the same height again returns false and leaves the object the same as its copy, so
    // a caller can tell that nothing needs updating.
    QVERIFY(!heights.report(unset->id, 212));
    QVERIFY(heights.isSameAs(now));
    // Takes no heights and so ignores the reported 212: an unset height counts as 176 here.
    QCOMPARE(storedCardRect(*unset), QRectF(10, 20, 248, 176));
}

QTEST_GUILESS_MAIN(tst_Viewport)
#include "tst_viewport.moc"
