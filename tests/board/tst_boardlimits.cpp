#include "app/board/canvas/dotgrid.h"
#include "app/board/canvas/viewport.h"
#include "app/board/minimap/minimap.h"
#include "app/board/scene/compositor.h"
#include "app/platform/poolwork.h"
#include "fuzz/board/boardprobe.h"
#include "tests/board/boardfixture.h"

#include <QImage>
#include <QPainter>

#include <cmath>

using namespace Kasumiba;
using namespace Kasumiba::Test;

namespace {

constexpr double MAX = 1.7976931348623157e308;

QString num(double v)
{
    return QString::number(v, 'g', 17);
}

// A plot of the given cards, as JSON objects without their ids, with a main line from each
// card to the next.
DocRef plotOf(const QStringList &cards, const QString &lanes = QStringLiteral("[]"),
              const QString &view = {})
{
    QString cardList;
    QString connections;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        cardList += (i ? u","_qs : QString()) + u"{\"id\":\"c"_qs + QString::number(i)
                    + u"\",\"title\":\"カード\""_qs + (cards[i].isEmpty() ? QString() : u","_qs)
                    + cards[i] + u"}"_qs;
        if (i > 0)
            connections += (i > 1 ? u","_qs : QString()) + u"{\"id\":\"e"_qs + QString::number(i)
                           + u"\",\"from\":\"c"_qs + QString::number(i - 1) + u"\",\"to\":\"c"_qs
                           + QString::number(i) + u"\"}"_qs;
    }
    const QString text = u"{\"format\":\"kasumiba-plot\",\"cards\":["_qs + cardList
                         + u"],\"connections\":["_qs + connections + u"],\"lanes\":"_qs + lanes
                         + (view.isEmpty() ? QString() : u",\"view\":"_qs + view) + u"}"_qs;
    const PlotResult result = parsePlot(text);
    if (!result.ok())
        qFatal("plot does not read: %s", qPrintable(text));
    return result.doc;
}

QString at(double x, double y)
{
    return u"\"x\":"_qs + num(x) + u",\"y\":"_qs + num(y);
}

QStringList stacked(int n)
{
    return QStringList(n, QString());
}

bool finite(const ViewState &v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.zoom);
}

} // namespace

class BoardLimitsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A case that fails early leaves its measuring on the pool: it must end before the
    // application does.
    void cleanupTestCase() { waitForWorkerPools(); }
    void board_data();
    void board();
    void dotGridFarOut_data();
    void dotGridFarOut();
    void fitAllSkipsWhatCannotBeShown();
    void farCardIsKeptButNotShown();
    void nearCardsDrawBesideFarOnes_data();
    void nearCardsDrawBesideFarOnes();
    void cachesStayWithinTheViewsLimits_data();
    void cachesStayWithinTheViewsLimits();
};

// Plots that the reader accepts and that the board once could not show; each opens, paints,
// hovers, fits, zooms and maps in the probe, and then the plot is as it was read, every view
// the board took is finite, and the cards' renderings stay within their budget.
void BoardLimitsTest::board_data()
{
    QTest::addColumn<DocRef>("doc");
    QTest::newRow("view x 5e17") << plotOf({at(0, 0)}, u"[]"_qs,
                                           u"{\"x\":5e17,\"y\":0,\"zoom\":1}"_qs);
    QTest::newRow("view y 1e18") << plotOf({at(0, 0)}, u"[]"_qs,
                                           u"{\"x\":0,\"y\":1e18,\"zoom\":0.5}"_qs);
    QTest::newRow("view y -1e18") << plotOf({at(0, 0)}, u"[]"_qs,
                                            u"{\"x\":0,\"y\":-1e18,\"zoom\":0.2}"_qs);
    QTest::newRow("view at the largest double") << plotOf(
        {}, u"[]"_qs, u"{\"x\":"_qs + num(-MAX) + u",\"y\":"_qs + num(MAX) + u",\"zoom\":2}"_qs);
    QTest::newRow("cards at ±1.8e308")
        << plotOf({at(MAX, MAX), at(-MAX, -MAX), at(0, 0) + u",\"h\":"_qs + num(MAX)});
    QTest::newRow("lanes at and of 1.8e308") << plotOf(
        {at(0, 0)}, u"[{\"id\":\"l1\",\"x\":"_qs + num(MAX) + u",\"y\":0,\"w\":"_qs + num(MAX)
                        + u",\"h\":"_qs + num(MAX) + u"},{\"id\":\"l2\",\"x\":0,\"y\":0,\"w\":"_qs
                        + num(MAX) + u",\"h\":300}]"_qs);
    QTest::newRow("connection 1e11 long") << plotOf({at(0, 0), at(1e11, 1e11)});
    QTest::newRow("connection across the reach") << plotOf({at(-9e7, -9e7), at(9e7, 9e7)});
    QTest::newRow("cards at ±1e15") << plotOf({at(1e15, 1e15), at(-1e15, -1e15), at(0, 0)});
    QTest::newRow("card h 1e5") << plotOf({at(0, 0) + u",\"h\":1e5"_qs});
    QTest::newRow("card h 1e6") << plotOf({at(0, 0) + u",\"h\":1e6"_qs, at(400, 0)});
    QTest::newRow("600 cards without positions") << plotOf(stacked(600));
}

void BoardLimitsTest::board()
{
    QFETCH(DocRef, doc);
    BoardFixture f(doc);
    f.fixture.load(doc);
    f.settle();
    probeBoard(f.fixture.store, f.view);

    // The plot keeps every value it was read with; only the view moved.
    const DocRef after = f.fixture.doc();
    QVERIFY(after->cards.isSameAs(doc->cards));
    QVERIFY(after->lanes.isSameAs(doc->lanes));
    QVERIFY(finite(after->view));
    const QTransform t = f.view.worldTransform();
    QVERIFY(std::isfinite(t.dx()) && std::isfinite(t.dy()) && std::abs(t.dx()) < 1e9
            && std::abs(t.dy()) < 1e9);

    // Back at full detail over the first card: tall cards are not rendered whole, and of a
    // pile only the cards on top are rendered at all.
    f.fixture.store.setView({300, 300, 1});
    f.settle();
    (void)f.view.grab();
    qint64 bytes = 0;
    qint64 largest = 0;
    int rendered = 0;
    for (const CardItem *item : f.scene().cardsInOrder()) {
        bytes += item->renderedBytes();
        largest = std::max(largest, item->renderedBytes());
        rendered += item->renderedBytes() > 0;
    }
    QVERIFY2(bytes <= qint64(96) << 20, qPrintable(QString::number(bytes)));
    QVERIFY2(largest <= qint64(64) << 20, qPrintable(QString::number(largest)));
    QVERIFY2(rendered <= 100, qPrintable(QString::number(rendered)));
    // The scene's index covers what is shown, not every value a plot can hold.
    const QRectF scene = f.scene().sceneRect();
    QVERIFY(std::abs(scene.left()) <= 1e9 && std::abs(scene.top()) <= 1e9 && scene.width() <= 2e9
            && scene.height() <= 2e9);
}

void BoardLimitsTest::dotGridFarOut_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("zoom");
    QTest::newRow("x 5e17") << 5e17 << 0.0 << 1.0;
    QTest::newRow("y 1e18") << 0.0 << 1e18 << 0.2;
    QTest::newRow("y -1e18") << 0.0 << -1e18 << 2.0;
    QTest::newRow("largest double") << MAX << -MAX << 1.0;
    QTest::newRow("near 2^53") << 9007199254740993.0 << -9007199254740993.0 << 0.5;
}

// Far from the origin the grid still draws its dots, spaced as anywhere else.
void BoardLimitsTest::dotGridFarOut()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, zoom);
    QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    DotGrid grid;
    {
        QPainter p(&image);
        grid.paint(p, {x, y, zoom}, image.size(), 1);
    }
    // The row of pixels through the dots' centres has one dot every cell.
    int row = 0;
    int most = 0;
    for (int py = 0; py < image.height(); ++py) {
        int count = 0;
        for (int px = 0; px < image.width(); ++px)
            count += qGray(image.pixel(px, py)) < 250;
        if (count > most) {
            most = count;
            row = py;
        }
    }
    int runs = 0;
    bool inside = false;
    for (int px = 0; px < image.width(); ++px) {
        const bool dot = qGray(image.pixel(px, row)) < 250;
        runs += dot && !inside;
        inside = dot;
    }
    const double cell = GRID_SPACING * zoom;
    QVERIFY2(std::abs(runs - image.width() / cell) <= 2,
             qPrintable(QString::number(runs) + u" dots in a row"_qs));
}

void BoardLimitsTest::fitAllSkipsWhatCannotBeShown()
{
    const QSizeF canvas(1000, 700);
    // A lane as wide as a double goes: fitted as far as the board shows it.
    const ViewState wide = fitAll(
        *plotOf({}, u"[{\"id\":\"l1\",\"x\":"_qs + num(MAX) + u",\"y\":0,\"w\":"_qs + num(MAX)
                        + u",\"h\":400},{\"id\":\"l2\",\"x\":0,\"y\":0,\"w\":"_qs + num(MAX)
                        + u",\"h\":400}]"_qs),
        canvas);
    QVERIFY(finite(wide));
    QCOMPARE(wide.zoom, ZOOM_MIN);
    // Ordinary cards beside ones beyond the reach are fitted as if those were not there.
    const DocRef mixed = plotOf({at(0, 0), at(400, 300), at(MAX, -MAX), at(-1e15, 1e15)});
    const DocRef plain = plotOf({at(0, 0), at(400, 300)});
    const ViewState a = fitAll(*mixed, canvas);
    const ViewState b = fitAll(*plain, canvas);
    QCOMPARE(a.x, b.x);
    QCOMPARE(a.y, b.y);
    QCOMPARE(a.zoom, b.zoom);
    // Nothing the board can show: the home view.
    const ViewState none = fitAll(*plotOf({at(1e15, 0)}), canvas);
    QCOMPARE(none.x, HOME_VIEW.x);
    QCOMPARE(none.zoom, HOME_VIEW.zoom);
    // The minimap maps the same content.
    const MinimapMapping m = minimapMapping(minimapContentBounds(*mixed), {-MAX, MAX, 0.2}, canvas);
    QVERIFY(std::isfinite(m.scale) && m.scale > 0);
    QVERIFY(std::isfinite(m.ox) && std::isfinite(m.oy));
}

// A card beyond the reach stays in the plot but is neither drawn, hit nor joined.
void BoardLimitsTest::farCardIsKeptButNotShown()
{
    BoardFixture f(plotOf({at(0, 0), at(1e15, 1e15)}));
    CardItem *far = f.card(u"c1"_qs);
    QVERIFY(far);
    QVERIFY(!far->isVisible());
    QVERIFY(f.card(u"c0"_qs)->isVisible());
    QVERIFY(!f.scene().cardRect(u"c1"_qs));
    QVERIFY(f.edges().drawnConnections().empty());
    f.fixture.store.setView({-1e15 + 300, -1e15 + 300, 1});
    f.settle();
    QVERIFY(!BoardInteraction(f.scene()).cardAt(QPointF(1e15 + 10, 1e15 + 10)));
    QCOMPARE(f.fixture.doc()->cards.at(1)->x, 1e15);
}

void BoardLimitsTest::nearCardsDrawBesideFarOnes_data()
{
    QTest::addColumn<DocRef>("doc");
    QTest::newRow("card at x 1e15") << plotOf({at(0, 0), at(1e15, 40)});
    QTest::newRow("card at y 1e18") << plotOf({at(0, 0), at(200, 1e18)});
    QTest::newRow("card at -1e15") << plotOf({at(0, 0), at(-1e15, -1e15)});
    QTest::newRow("lane at 1e15") << plotOf(
        {at(0, 0)}, u"[{\"id\":\"l1\",\"x\":1e15,\"y\":0,\"w\":400,\"h\":300}]"_qs);
}

// A plot opened in a tab of its own with something beyond the reach shows its near cards as a
// plot without the far part does.
void BoardLimitsTest::nearCardsDrawBesideFarOnes()
{
    QFETCH(DocRef, doc);
    const auto shownIn = [](BoardFixture &f, const DocRef &plot) {
        f.fixture.store.activate(f.fixture.addTab(plot));
        f.fixture.store.setView({100, 100, 1});
        f.settle();
        return f.view.grab().toImage();
    };
    BoardFixture f;
    const QImage shown = shownIn(f, doc);
    const QRectF scene = f.scene().sceneRect();
    QVERIFY2(std::abs(scene.left()) <= 1e9 && std::abs(scene.top()) <= 1e9 && scene.width() <= 2e9
                 && scene.height() <= 2e9,
             qPrintable(QString::number(scene.width(), 'g', 3) + u" × "_qs
                        + QString::number(scene.height(), 'g', 3)));
    BoardFixture alone;
    const QImage expected = shownIn(alone, plotOf({at(0, 0)}));
    const QRect card(alone.canvasPoint(QPointF(0, 0)), QSize(CARD_DEFAULT_WIDTH, CARD_MIN_HEIGHT));
    int differ = 0;
    for (int y = card.top(); y <= card.bottom(); ++y) {
        for (int x = card.left(); x <= card.right(); ++x)
            differ += expected.pixel(x, y) != shown.pixel(x, y);
    }
    QVERIFY2(differ == 0, qPrintable(QString::number(differ) + u" pixels differ"_qs));
}

void BoardLimitsTest::cachesStayWithinTheViewsLimits_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<double>("zoom");
    QTest::newRow("small window") << QSize(600, 400) << 1.0;
    QTest::newRow("large window") << QSize(1440, 900) << 1.0;
    QTest::newRow("large window, compact") << QSize(1440, 900) << 0.2;
}

void BoardLimitsTest::cachesStayWithinTheViewsLimits()
{
    // A pan over a plot many views wide leaves behind no more tiles and renderings than the
    // view and the rings around it need, whatever the size of the window.
    QFETCH(QSize, window);
    QFETCH(double, zoom);
    QStringList cards;
    for (int i = 0; i < 600; ++i)
        cards << at((i % 30) * 320, (i / 30) * 240);
    BoardFixture f(plotOf(cards), window);
    const BoardCompositor &compositor = f.scene().compositor();
    qsizetype mostTiles = 0;
    for (int step = 0; step < 40; ++step) {
        const double x = (step % 10) * 900.0;
        const double y = (step / 10) * 1100.0;
        f.fixture.store.setView({-x * zoom, -y * zoom, zoom});
        f.view.viewport()->repaint();
        waitForWorkerPools();
        f.settle();
        mostTiles = std::max(mostTiles, compositor.tileCount());
        QVERIFY(compositor.tileCount() <= compositor.limits().tiles);
        QVERIFY(compositor.edgeTileCount() <= compositor.limits().edgeTiles);
        QVERIFY(compositor.cardImageBytes() <= compositor.limits().cardImageBytes);
    }
    QVERIFY(mostTiles > 0);
    // The limits are those of this window's view.
    const QSize device = f.view.viewport()->size() * f.view.devicePixelRatioF();
    const QRect viewTiles(0, 0, device.width() / BOARD_TILE + 2, device.height() / BOARD_TILE + 2);
    const BoardCompositor::CacheLimits most = BoardCompositor::limitsFor(viewTiles, device);
    QVERIFY(compositor.limits().tiles <= most.tiles);
    QVERIFY(compositor.limits().edgeTiles <= most.edgeTiles);
    QCOMPARE(compositor.limits().cardImageBytes, most.cardImageBytes);
}

QTEST_MAIN(BoardLimitsTest)
#include "tst_boardlimits.moc"
