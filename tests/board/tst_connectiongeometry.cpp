/*
 * Checks the line drawn between two cards: the sides it leaves and enters, the cubic curve between
 * them, its arrowhead, its division into pieces within an area, and its width, opacity and dashes.
 * Where a test has a _data function, that function gives the rows with their expected numbers and
 * the test runs once per row. Cards are plain rectangles, with A at the origin as the first of the
 * pair, so the numbers can be worked out by hand.
 */
#include "app/render/connectiongeometry.h"

#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

Q_DECLARE_METATYPE(Kasumiba::EdgeSide)
Q_DECLARE_METATYPE(std::optional<Kasumiba::EdgeSide>)

namespace {

// The tolerance is absolute because a relative one breaks down where the expected coordinate is 0.
// A NaN fails as well, since comparisons with it are false.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

// Returns a temporary. Its constData() is valid inside QVERIFY2 because the temporary lives until
// the whole expression has been evaluated; a pointer stored beforehand would dangle.
QByteArray describe(QPointF p)
{
    return QByteArray::number(p.x()) + ", " + QByteArray::number(p.y());
}

// The centre is (124, 88), the right edge lies at 248 and the bottom edge at 176. The gaps named
// in the rows are counted from these edges.
const QRectF A(0, 0, 248, 176);

Connection connection(const QString &type, bool directed = true, bool disabled = false)
{
    Connection c;
    c.id = u"e"_s;
    c.from = u"a"_s;
    c.to = u"b"_s;
    // An unknown type name becomes Main without a failure, so a misspelt data row shows up, if at
    // all, as a wrong width or colour.
    c.type = connectionTypeFromName(type).value_or(ConnectionType::Main);
    c.directed = directed;
    c.disabled = disabled;
    return c;
}

} // namespace

class tst_ConnectionGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlDistance_data();
    void controlDistance();
    void curveWithoutEndSide();
    void routes_data();
    void routes();
    void storedSides_data();
    void storedSides();
    void arrowHeadIsAnOpenChevron();
    void piecesOfALongCurve();
    void look_data();
    void look();
    void sideFacing_data();
    void sideFacing();
};

void tst_ConnectionGeometry::controlDistance_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("k");
    // The distance is 0.42 of the span, held between 36 and 140: 50 would give 21 and is raised to
    // 36, 1000 would give 420 and is cut to 140.
    QTest::newRow("100 apart: 0.42 of the span") << 100.0 << 42.0;
    QTest::newRow("50 apart: the minimum") << 50.0 << 36.0;
    QTest::newRow("1000 apart: the maximum") << 1000.0 << 140.0;
    QTest::newRow("no span at all") << 0.0 << 36.0;
}

void tst_ConnectionGeometry::controlDistance()
{
    QFETCH(double, span);
    QFETCH(double, k);
    const QPointF p0(10, 20);
    const QPointF p3(10 + span, 20);
    const RoutedCurve c = curveBetween(p0, EdgeSide::Right, p3, EdgeSide::Left);
    QVERIFY2(near(c.c1, p0 + QPointF(k, 0)), describe(c.c1).constData());
    QVERIFY2(near(c.c2, p3 - QPointF(k, 0)), describe(c.c2).constData());
    QVERIFY(near(c.start, p0));
    QVERIFY(near(c.end, p3));
    QCOMPARE(c.startSide, EdgeSide::Right);
    // The point at parameter 0.5 of the cubic.
    QVERIFY(near(c.mid, c.pointAt(0.5)));
    // The weights of a cubic at 0.5, written out so that a mistake shared by mid and pointAt() is
    // still found. For a span of 100 the x values 10, 52, 68 and 110 give 60.
    QVERIFY(near(c.mid, 0.125 * p0 + 0.375 * c.c1 + 0.375 * c.c2 + 0.125 * p3));
    if (span > 0)
        QVERIFY(near(c.endDir, QPointF(1, 0)));
}

void tst_ConnectionGeometry::curveWithoutEndSide()
{
    // Out of the top side, bending towards a pointer up and to the right.
    const RoutedCurve c = curveBetween({0, 0}, EdgeSide::Top, {300, -400}, std::nullopt);
    // The ends are 500 apart and 0.42 of that is 210, cut to 140. Without an end side the second
    // control point is halfway between the first and the end: ((0 + 300) / 2, (-140 - 400) / 2) =
    // (150, -270).
    QVERIFY(near(c.c1, {0, -140}));
    QVERIFY(near(c.c2, {150, -270}));
    const QPointF dir = QPointF(150, -130) / std::hypot(150, 130);
    QVERIFY2(near(c.endDir, dir), describe(c.endDir).constData());

    // The end on the second control point: no direction at all.
    const RoutedCurve still = curveBetween({0, 0}, EdgeSide::Right, {36, 0}, std::nullopt);
    // 0.42 of 36 is about 15, raised to 36, so the first control point falls on the end and the
    // halfway point does too. The direction has length 0, and dividing by that would give NaN
    // instead of the zero vector expected here.
    QVERIFY(near(still.endDir, {0, 0}));
}

void tst_ConnectionGeometry::routes_data()
{
    QTest::addColumn<QRectF>("b");
    QTest::addColumn<EdgeSide>("from");
    QTest::addColumn<EdgeSide>("to");

    QTest::newRow("100 to the right, same height")
        << QRectF(348, 0, 248, 176) << EdgeSide::Right << EdgeSide::Left;
    QTest::newRow("directly below, 50 apart")
        << QRectF(0, 226, 248, 176) << EdgeSide::Bottom << EdgeSide::Top;
    // Room to the left does not count as room to the right does: 152 units are free across and 100
    // down, yet the line leaves by the bottom. With 100 free both ways in the next row, it goes
    // out to the right.
    QTest::newRow("100 below and 400 to the left: vertical")
        << QRectF(-400, 276, 248, 176) << EdgeSide::Bottom << EdgeSide::Top;
    QTest::newRow("100 below with 100 free to the right: sideways")
        << QRectF(348, 276, 248, 176) << EdgeSide::Right << EdgeSide::Left;
    QTest::newRow("above and to the left: top to bottom")
        << QRectF(-400, -300, 248, 176) << EdgeSide::Top << EdgeSide::Bottom;
    QTest::newRow("far to the left, same height")
        << QRectF(-400, 0, 248, 176) << EdgeSide::Left << EdgeSide::Right;
    // Neither direction has a gap, so the larger offset decides: 100 across against 20 down here,
    // 20 against 100 in the next row.
    QTest::newRow("overlapping, more across than down")
        << QRectF(100, 20, 248, 176) << EdgeSide::Right << EdgeSide::Left;
    QTest::newRow("overlapping, more down than across")
        << QRectF(20, 100, 248, 176) << EdgeSide::Bottom << EdgeSide::Top;
    // These two rows fix the threshold from both sides. The right edge of A is at 248, so 272
    // leaves 24 and 273 leaves 25, while the gap down is 324 in both.
    QTest::newRow("24 units across is not enough room")
        << QRectF(272, 500, 248, 176) << EdgeSide::Bottom << EdgeSide::Top;
    QTest::newRow("25 units across is")
        << QRectF(273, 500, 248, 176) << EdgeSide::Right << EdgeSide::Left;
}

void tst_ConnectionGeometry::routes()
{
    QFETCH(QRectF, b);
    QFETCH(EdgeSide, from);
    QFETCH(EdgeSide, to);
    QCOMPARE(autoSides(A, b), (SidePair{from, to}));
    // Without stored sides the routing has to agree with autoSides(), so both are checked against
    // the same expected pair.
    const RoutedCurve c = routeConnection(A, b, std::nullopt, std::nullopt);
    QVERIFY(near(c.start, anchorPoint(A, from)));
    QVERIFY(near(c.end, anchorPoint(b, to)));
    QCOMPARE(c.startSide, from);
}

void tst_ConnectionGeometry::storedSides_data()
{
    QTest::addColumn<QString>("fromSide");
    QTest::addColumn<QString>("toSide");
    QTest::addColumn<EdgeSide>("from");
    QTest::addColumn<EdgeSide>("to");
    // B lies to the right: automatically right to left.
    QTest::newRow("both stored") << u"top"_s << u"bottom"_s << EdgeSide::Top << EdgeSide::Bottom;
    // A stored side counts only together with the other one. With one missing, even the end that
    // has a stored side goes back to the automatic choice.
    QTest::newRow("only the start stored: all automatic")
        << u"top"_s << QString() << EdgeSide::Right << EdgeSide::Left;
    QTest::newRow("only the end stored: all automatic")
        << QString() << u"top"_s << EdgeSide::Right << EdgeSide::Left;
    QTest::newRow("an unknown name is no side")
        << u"middle"_s << u"top"_s << EdgeSide::Right << EdgeSide::Left;
}

void tst_ConnectionGeometry::storedSides()
{
    QFETCH(QString, fromSide);
    QFETCH(QString, toSide);
    QFETCH(EdgeSide, from);
    QFETCH(EdgeSide, to);
    Connection c = connection(u"main"_s);
    c.fromSide = cardSideFromName(fromSide);
    c.toSide = cardSideFromName(toSide);
    const QRectF b(348, 0, 248, 176);
    const RoutedCurve curve = routeConnection(c, A, b);
    QVERIFY(near(curve.start, anchorPoint(A, from)));
    QVERIFY(near(curve.end, anchorPoint(b, to)));
}

void tst_ConnectionGeometry::arrowHeadIsAnOpenChevron()
{
    const RoutedCurve c = curveBetween({0, 0}, EdgeSide::Right, {100, 0}, EdgeSide::Left);
    const ArrowHead head = arrowHead(c, 10);
    QVERIFY(near(head.tip, {100, 0}));
    // The arms reach back by the full length, 100 - 10 = 90, and out by 0.55 of it, 5.5 to either
    // side.
    QVERIFY(near(head.left, {90, 5.5}));
    QVERIFY(near(head.right, {90, -5.5}));
    // Two strokes meeting at the tip, never a closed shape.
    const QPainterPath path = head.path();
    // One move and two lines make three elements. Closing the path would add a line back to the
    // first point.
    QCOMPARE(path.elementCount(), 3);
    QVERIFY(path.elementAt(0) != path.elementAt(2));
}

void tst_ConnectionGeometry::piecesOfALongCurve()
{
    // A long straight curve: 10,000 units along the x axis.
    const RoutedCurve c = curveBetween({0, 0}, EdgeSide::Right, {10000, 0}, EdgeSide::Left);
    // The control points lie at 140 and 9860 on the axis, so the length equals the distance
    // between the ends. Half of it lies before parameter 0.5 by symmetry; elsewhere length and
    // parameter are not proportional.
    QCOMPARE(c.lengthTo(1), 10000.0);
    QVERIFY(std::abs(c.lengthTo(0.5) - 5000) < 1e-6);
    QCOMPARE(c.lengthTo(0), 0.0);

    // Only a short stretch passes through a small area in the middle of it, and the pieces
    // drawn there cover the whole crossing.
    const QRectF area(4000, -50, 100, 100);
    const auto ranges = c.rangesWithin(area);
    // Also guards front() and back() below, since a failed QVERIFY returns from the function.
    QVERIFY(!ranges.empty());
    double covered = 0;
    for (const auto &[t0, t1] : ranges) {
        QVERIFY(t0 < t1);
        covered += t1 - t0;
        // Pieces end close to the area: splitting stops at a quarter of its size.
        QVERIFY(c.pointAt(t0).x() >= 4000 - 25);
        QVERIFY(c.pointAt(t1).x() <= 4100 + 25);
    }
    // Near x = 4000 the curve covers about 14,500 units per unit of parameter, so crossing 100
    // units takes about 0.007, and about 0.01 with 25 more on both sides.
    QVERIFY(covered < 0.05);
    // Relies on the ranges being ordered along the curve, so that the first start and the last end
    // enclose the crossing.
    const double enter = ranges.front().first;
    const double leave = ranges.back().second;
    QVERIFY(c.pointAt(enter).x() <= 4000);
    QVERIFY(c.pointAt(leave).x() >= 4100);
    QVERIFY(c.rangesWithin(QRectF(4000, 100, 100, 100)).empty());

    // A piece is the same curve: its ends lie on it.
    const QPainterPath piece = c.piece(enter, leave);
    QVERIFY(near(piece.elementAt(0), c.pointAt(enter)));
    // QPainterPath stores a cubic as two control points followed by its end point, so the last
    // element is the end of the piece.
    QVERIFY(near(piece.elementAt(piece.elementCount() - 1), c.pointAt(leave)));
}

void tst_ConnectionGeometry::look_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("directed");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("state"); // 0 plain, 1 selected, 2 touches, 3 dimmed, 4 dimmed+hover
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("arrow");
    QTest::addColumn<QList<qreal>>("dash");
    QTest::addColumn<int>("color");

    const QList<qreal> solid;
    const int main = int(ColorToken::ConnMain);
    const int off = int(ColorToken::ConnDisabled);
    QTest::newRow("main at zoom 1")
        << u"main"_s << true << false << 1.0 << 0 << 2.0 << 1.0 << 10.0 << solid << main;
    // Disabling replaces the colour and opacity of the type and shortens the arrow to 0.8: 10
    // becomes 8 here, 7 becomes 5.6 in the last row.
    QTest::newRow("disabled main: grey, 0.75, shorter arrow")
        << u"main"_s << true << true << 1.0 << 0 << 2.0 << 0.75 << 8.0 << solid << off;
    QTest::newRow("zoom 0.5 grows by 1.7")
        << u"main"_s << true << false << 0.5 << 0 << 3.4 << 1.0 << 17.0 << solid << main;
    QTest::newRow("zoom 0.4 grows by at most 1.8")
        << u"main"_s << true << false << 0.4 << 0 << 3.6 << 1.0 << 18.0 << solid << main;
    QTest::newRow("undirected: no arrowhead")
        << u"main"_s << false << false << 1.0 << 0 << 2.0 << 1.0 << 0.0 << solid << main;
    QTest::newRow("branch") << u"branch"_s << true << false << 1.0 << 0 << 1.9 << 0.95 << 10.0
                            << solid << int(ColorToken::ConnBranch);
    QTest::newRow("if: dashed 7 5") << u"if"_s << true << false << 1.0 << 0 << 1.65 << 0.8 << 10.0
                                    << QList<qreal>{7, 5} << int(ColorToken::ConnIf);
    QTest::newRow("reference: shorter arrow, 9 4 1.5 4")
        << u"reference"_s << true << false << 1.0 << 0 << 1.35 << 0.85 << 7.0
        << QList<qreal>{9, 4, 1.5, 4} << int(ColorToken::ConnReference);
    QTest::newRow("reference dashes grow with the zoom")
        << u"reference"_s << false << false << 0.5 << 0 << 1.35 * 1.7 << 0.85 << 0.0
        << QList<qreal>{9 * 1.7, 4 * 1.7, 1.5 * 1.7, 4 * 1.7} << int(ColorToken::ConnReference);
    QTest::newRow("selected: 0.9 wider")
        << u"main"_s << true << false << 1.0 << 1 << 2.9 << 1.0 << 10.0 << solid << main;
    QTest::newRow("touching the selected card: 0.5 wider")
        << u"if"_s << true << false << 1.0 << 2 << 2.15 << 0.8 << 10.0 << QList<qreal>{7, 5}
        << int(ColorToken::ConnIf);
    // Dimming multiplies the opacity of the type: 0.8 * 0.45 = 0.36. The hovered row is dimmed
    // too, but there hovering wins with 1.
    QTest::newRow("not touching it: 45 %") << u"if"_s << true << false << 1.0 << 3 << 1.65 << 0.36
                                           << 10.0 << QList<qreal>{7, 5} << int(ColorToken::ConnIf);
    QTest::newRow("hovered: full opacity and 0.8 wider")
        << u"if"_s << true << false << 1.0 << 4 << 2.45 << 1.0 << 10.0 << QList<qreal>{7, 5}
        << int(ColorToken::ConnIf);
    QTest::newRow("disabled and not touching: still 0.75")
        << u"reference"_s << true << true << 1.0 << 3 << 1.35 << 0.75 << 5.6
        << QList<qreal>{9, 4, 1.5, 4} << off;
}

void tst_ConnectionGeometry::look()
{
    QFETCH(QString, type);
    QFETCH(bool, directed);
    QFETCH(bool, disabled);
    QFETCH(double, zoom);
    QFETCH(int, state);
    QFETCH(double, width);
    QFETCH(double, opacity);
    QFETCH(double, arrow);
    QFETCH(QList<qreal>, dash);
    QFETCH(int, color);

    EdgeState s;
    s.selected = state == 1;
    s.touches = state == 2;
    s.dimmed = state >= 3;
    s.hover = state == 4 ? 1 : 0;
    const EdgeLook look = edgeLook(connection(type, directed, disabled), s, zoom);
    QCOMPARE(look.width, width);
    QCOMPARE(look.opacity, opacity);
    QCOMPARE(look.arrowLength, arrow);
    // Compared before the loop, which would otherwise read past the end of a shorter list.
    QCOMPARE(look.dash.size(), dash.size());
    for (qsizetype i = 0; i < dash.size(); ++i)
        QCOMPARE(look.dash[i], dash[i]);
    QCOMPARE(int(look.color), color);
    // The casing adds 4 units scaled like the line: 2 + 4 = 6 at zoom 1, 3.4 + 4 * 1.7 = 10.2 at
    // zoom 0.5.
    QCOMPARE(look.casingWidth, width + 4 * look.factor);
    QCOMPARE(look.branchDot, type == u"branch");
    QCOMPARE(look.disabledMark, disabled);
    QCOMPARE(look.handles, s.selected);
}

void tst_ConnectionGeometry::sideFacing_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<EdgeSide>("side");
    // The card is 248 wide and 176 high, so half-widths and half-heights differ.
    QTest::newRow("above") << QPointF(124, -20) << EdgeSide::Top;
    QTest::newRow("below") << QPointF(100, 300) << EdgeSide::Bottom;
    QTest::newRow("right") << QPointF(400, 100) << EdgeSide::Right;
    QTest::newRow("left") << QPointF(-30, 50) << EdgeSide::Left;
    // From the centre the point is 110 across and 90 up. Divided by the half-sizes that is 110 /
    // 124 = 0.89 against 90 / 88 = 1.02, so the top wins although 110 is the larger distance.
    QTest::newRow("measured in half-sizes: up beats across")
        << QPointF(124 + 110, -2) << EdgeSide::Top;
    QTest::newRow("a tie goes vertical") << QPointF(248, 176) << EdgeSide::Bottom;
}

void tst_ConnectionGeometry::sideFacing()
{
    QFETCH(QPointF, point);
    QFETCH(EdgeSide, side);
    // Qualified because the test function of the same name hides the free function inside this
    // class.
    QCOMPARE(Kasumiba::sideFacing(A, point), side);
}

QTEST_APPLESS_MAIN(tst_ConnectionGeometry)
#include "tst_connectiongeometry.moc"
