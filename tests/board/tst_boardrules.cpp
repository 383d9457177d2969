/*
 * Checks the geometry that places things on the board: where a dragged card snaps and which guides
 * show it, where lanes offer a placeholder, where a card dropped at a lane's head lands, and which
 * cards a lane holds. Plots are built from short JSON texts, and lists of results are turned into
 * one line of text, so that a failure shows the whole result. The placeholder rules are tested
 * twice, first against literal positions and then as the reference for the placer that follows
 * changes step by step.
 */
#include "app/board/lanes/lanerules.h"
#include "app/board/snapping/snapping.h"
#include "tests/support/storefixture.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

// Makes the vector usable as a column of test data. The macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(std::vector<QRectF>)

namespace {

// Writes a guide as axis@position from..to, so "x@100 -16..692" is a vertical line at x 100. No
// guides give an empty text, which equals the QString() in the table. Numbers keep six significant
// digits.
QString describe(const std::vector<Guide> &guides)
{
    QStringList parts;
    for (const Guide &g : guides)
        parts << (g.axis == Guide::Axis::X ? u"x"_s : u"y"_s) + u'@' + QString::number(g.pos) + u' '
                     + QString::number(g.a) + u".." + QString::number(g.b);
    return parts.join(u", ");
}

QString describe(const std::vector<QPointF> &points)
{
    QStringList parts;
    for (const QPointF &p : points)
        parts << QString::number(p.x()) + u',' + QString::number(p.y());
    return parts.join(u' ');
}

} // namespace

class tst_BoardRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snap_data();
    void snap();
    void placeholders_data();
    void placeholders();
    void placerFollowsChanges();
    void laneHeadDrop_data();
    void laneHeadDrop();
    void cardsInLane();
};

void tst_BoardRules::snap_data()
{
    QTest::addColumn<QRectF>("moving");
    QTest::addColumn<std::vector<QRectF>>("others");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("expected");
    QTest::addColumn<QString>("guides");

    const QRectF card(0, 0, 248, 176);
    // Far below, so that only the x axis can snap.
    const QRectF below = card.translated(0, 500);
    // The card spans y 500 to 676 and its neighbour 0 to 176, so the guide runs from 0 - 16 to 676
    // + 16. Centres and right edges line up too, yet only one guide is given.
    QTest::newRow("left edge within 6 px snaps, guide over both plus 16")
        << below.translated(105, 0) << std::vector<QRectF>{card.translated(100, 0)} << 1.0
        << QPointF(100, 500) << u"x@100 -16..692"_s;
    QTest::newRow("7 px away stays")
        << below.translated(107, 0) << std::vector<QRectF>{card.translated(100, 0)} << 1.0
        << QPointF(107, 500) << QString();
    // The reach of 6 is measured on the screen, so in the plot it is 6 / zoom, here 12.
    QTest::newRow("7 px at zoom 1 is 3.5 screen px at zoom 0.5")
        << below.translated(107, 0) << std::vector<QRectF>{card.translated(100, 0)} << 0.5
        << QPointF(100, 500) << u"x@100 -16..692"_s;
    // The first neighbour is 3 away at its left edge, centre and right edge alike. The second has
    // its left edge at 250, 2 from the moving right edge at 248, and the smaller distance wins
    // although it comes later.
    QTest::newRow("right edge 2 away beats a centre 3 away")
        << below << std::vector<QRectF>{card.translated(3, -600), card.translated(250, -900)} << 1.0
        << QPointF(2, 500) << u"x@250 -916..692"_s;
    // One neighbour pulls by -2 and the other by +2. Only their order decides, which the next row
    // shows by swapping them.
    QTest::newRow("a tie goes to the first in plot order")
        << below << std::vector<QRectF>{card.translated(-2, -600), card.translated(250, -900)}
        << 1.0 << QPointF(-2, 500) << u"x@-2 -616..692"_s;
    QTest::newRow("the same tie the other way round")
        << below << std::vector<QRectF>{card.translated(250, -900), card.translated(-2, -600)}
        << 1.0 << QPointF(2, 500) << u"x@250 -916..692"_s;
    // The moving middle at 90 goes to 88, which is the first card's middle and the second one's
    // bottom edge. The third has nothing at 88, so the guide ends at 1248 + 16 and not beyond
    // 1600.
    QTest::newRow("middle to middle, guide over the rectangles on the line")
        << QRectF(1000, 40, 248, 100)
        << std::vector<QRectF>{card, card.translated(400, -88), QRectF(1600, 200, 248, 176)} << 1.0
        << QPointF(1000, 38) << u"y@88 -16..1264"_s;
    // Guides are measured from the snapped place: x ends at 300 + 248 + 16 = 564, where the
    // dragged place would give 566.
    QTest::newRow("both axes, each on its own")
        << QRectF(302, 4, 248, 176) << std::vector<QRectF>{card.translated(300, 0)} << 1.0
        << QPointF(300, 0) << u"x@300 -16..192, y@0 284..564"_s;
    // The position is rounded from 1.5 to 2 while the guide stays on the neighbour's true edge at
    // 1.5.
    QTest::newRow("snapped halves are rounded")
        << QRectF(0, 1000, 247, 176) << std::vector<QRectF>{QRectF(1.5, 0, 100, 100)} << 1.0
        << QPointF(2, 1000) << u"x@1.5 -16..1192"_s;
}

void tst_BoardRules::snap()
{
    QFETCH(QRectF, moving);
    QFETCH(std::vector<QRectF>, others);
    QFETCH(double, zoom);
    QFETCH(QPointF, expected);
    QFETCH(QString, guides);

    const SnapResult result = snapToNeighbours(moving, others, zoom);
    QCOMPARE(QPointF(result.x, result.y), expected);
    QCOMPARE(describe(result.guides), guides);
}

void tst_BoardRules::placeholders_data()
{
    QTest::addColumn<QByteArray>("cards");
    QTest::addColumn<QByteArray>("lanes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty plot") << QByteArray("[]") << QByteArray("[]") << u"0,0"_s;
    QTest::newRow("cards but no lanes")
        << QByteArray(R"([{"id":"a","x":0,"y":0}])") << QByteArray("[]") << QString();
    // An empty lane offers the place 48 in from its left and 48 down from its top.
    QTest::newRow("new empty lane")
        << QByteArray("[]") << QByteArray(R"([{"id":"l","x":0,"y":300,"w":1800,"h":320}])")
        << u"48,348"_s;
    QTest::newRow("400 wide, a card reaching 170")
        << QByteArray(R"([{"id":"a","x":-50,"y":10,"w":220}])")
        << QByteArray(R"([{"id":"l","x":0,"y":0,"w":400,"h":320}])") << QString();
    // Beside a card the place begins 36 after its right edge: 160 + 36 = 196. That leaves 204 of
    // the lane, which is enough; in the row above only 194 were left, and the lane offers nothing.
    QTest::newRow("400 wide, a card reaching 160")
        << QByteArray(R"([{"id":"a","x":-60,"y":10,"w":220}])")
        << QByteArray(R"([{"id":"l","x":0,"y":0,"w":400,"h":320}])") << u"196,48"_s;
    // The point 40 below a card's top, at its centre, places it: this one's lies below.
    QTest::newRow("a card hanging above the lane counts by its point")
        << QByteArray(R"([{"id":"a","x":500,"y":-30,"w":248},{"id":"b","x":900,"y":-41}])")
        << QByteArray(R"([{"id":"l","x":0,"y":0,"w":1800,"h":320}])") << u"784,48"_s;
    // The lower lane comes first in the plot and so in the result. Its card has no width of its
    // own and counts as 248 wide: 100 + 248 + 36 = 384.
    QTest::newRow("each lane on its own, in plot order")
        << QByteArray(R"([{"id":"a","x":100,"y":420}])")
        << QByteArray(R"([{"id":"l1","x":0,"y":400,"w":1800,"h":320},
                          {"id":"l2","x":0,"y":0,"w":1800,"h":320}])")
        << u"384,448 48,48"_s;
}

void tst_BoardRules::placeholders()
{
    QFETCH(QByteArray, cards);
    QFETCH(QByteArray, lanes);
    QFETCH(QString, expected);

    const DocRef doc = Test::plotFrom(cards.constData(), "[]", lanes.constData());
    QCOMPARE(describe(placeholderPositions(*doc)), expected);
}

void tst_BoardRules::placerFollowsChanges()
{
    DocRef doc = Test::plotFrom(R"([{"id":"a","x":100,"y":48},{"id":"b","x":400,"y":48},
                                    {"id":"c","x":100,"y":448},{"id":"d","x":3000,"y":0}])",
                                "[]",
                                R"([{"id":"l1","x":0,"y":0,"w":1800,"h":320},
                                    {"id":"l2","x":0,"y":400,"w":1800,"h":320},
                                    {"id":"l3","x":200,"y":200,"w":900,"h":400}])");
    // The placer keeps what it knows between calls, so it needs reset() first and then word of
    // each change, always with the plot as it is after the change. Working out all positions anew
    // must give the same answer every time.
    PlaceholderPlacer placer;
    placer.reset(*doc);
    QCOMPARE(describe(placer.positions()), describe(placeholderPositions(*doc)));
    // Cards dragged about, the rightmost of a lane among them, one added, one removed.
    QRandomGenerator random(7);
    // The fixed seed repeats the same moves on each run, so a failing step can be reached again.
    const QStringList ids{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    for (int step = 0; step < 300; ++step) {
        const QString id = ids.at(int(random.bounded(4)));
        // x runs from -300 to 2099 and y from -100 to 799, past the lanes on all sides, so cards
        // also leave lanes and enter them. The third lane overlaps the other two.
        const QPointF to(random.bounded(2400) - 300, random.bounded(900) - 100);
        doc = withCardMoved(doc, id, to);
        placer.cardsChanged(*doc, {id});
        QCOMPARE(describe(placer.positions()), describe(placeholderPositions(*doc)));
    }
    doc = withDocument(doc, [](PlotDocument &d) {
        // removed() and appended() hand back the changed list, so the result has to be assigned.
        d.cards = d.cards.removed(0);
        Card card;
        card.id = u"new"_s;
        card.x = 1400;
        card.y = 500;
        d.cards = d.cards.appended(std::make_shared<const Card>(card));
    });
    // The removed card has to be named too, although the plot no longer holds it; otherwise its
    // old place could go on counting.
    placer.cardsChanged(*doc, {u"a"_s, u"new"_s});
    QCOMPARE(describe(placer.positions()), describe(placeholderPositions(*doc)));
    // Narrowing a lane from 1800 to 400 can take away the room for its placeholder without any
    // card changing, so the placer is told through setLanes().
    doc = withLaneResized(doc, u"l1", 400, 320);
    placer.setLanes(*doc);
    QCOMPARE(describe(placer.positions()), describe(placeholderPositions(*doc)));
}

void tst_BoardRules::laneHeadDrop_data()
{
    QTest::addColumn<QRectF>("card");
    QTest::addColumn<double>("expected"); // -1: stays

    const char *row = "top %1 below the lane's top";
    // newRow() copies the name, so the temporary QByteArray may end with the statement.
    QTest::newRow(QByteArray(row).replace("%1", "43").constData())
        << QRectF(100, 143, 248, 176) << 148.0;
    QTest::newRow(QByteArray(row).replace("%1", "44").constData())
        << QRectF(100, 144, 248, 176) << -1.0;
    // The centre, at 20 + 88 = 108, picks the lane, and the card moves down to 48 below the lane's
    // top at 100.
    QTest::newRow("above the lane, centre inside") << QRectF(100, 20, 248, 176) << 148.0;
    QTest::newRow("centre outside") << QRectF(100, -100, 248, 176) << -1.0;
    // 1676 + 124 is exactly 1800, and the edge belongs to the lane.
    QTest::newRow("centre on the right edge counts") << QRectF(1676, 110, 248, 176) << 148.0;
    // The centre at 388 lies in both lanes. The first is asked, and 200 below its top is too far
    // down to move; the second lane, with its top at 380, does not get a say.
    QTest::newRow("first lane in plot order decides") << QRectF(100, 300, 248, 176) << -1.0;
}

void tst_BoardRules::laneHeadDrop()
{
    QFETCH(QRectF, card);
    QFETCH(double, expected);

    // Two lanes: the first at y 100, the second (overlapping it) at y 380.
    const DocRef doc = Test::plotFrom("[]", "[]",
                                      R"([{"id":"l1","x":0,"y":100,"w":1800,"h":320},
                                          {"id":"l2","x":0,"y":380,"w":1800,"h":320}])");
    const std::optional<double> y = laneHeadDropY(*doc, card);
    // No move comes back as an empty optional, which -1 stands for in the table.
    QCOMPARE(y.value_or(-1), expected);
}

void tst_BoardRules::cardsInLane()
{
    // A card belongs to the lane that holds its centre, edges included. "overlaps" has its centre
    // at 1700 + 124 = 1824, past the right edge at 1800; "edge" has it at 0,320, exactly on the
    // lane's lower left corner.
    const DocRef doc = Test::plotFrom(R"([{"id":"in","x":100,"y":100},
                                          {"id":"overlaps","x":1700,"y":100},
                                          {"id":"tall","x":100,"y":300,"h":600},
                                          {"id":"edge","x":-124,"y":232}])",
                                      "[]", R"([{"id":"l","x":0,"y":0,"w":1800,"h":320}])");
    CardHeights heights;
    heights.report(u"tall"_s, 900); // measured: its centre lies below the lane
    QStringList ids;
    // The namespace must be written out, because inside this class the plain name finds the test
    // slot instead of the function.
    for (const CardPlace &p : Kasumiba::cardsInLane(*doc, *doc->lanes.at(0), heights))
        ids << p.id + u'@' + QString::number(p.x) + u',' + QString::number(p.y);
    QCOMPARE(ids.join(u' '), u"in@100,100 edge@-124,232"_s);
}

// These rules need no window or display, so a core application is enough to run them.
QTEST_GUILESS_MAIN(tst_BoardRules)
#include "tst_boardrules.moc"
