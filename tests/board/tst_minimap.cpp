/*
 * Runs the minimap on a store over a canvas of fixed size and checks what it maps, paints and does
 * to the view. The mapping fits the plot's content, united with the visible region and widened by
 * 40 board units, into a fixed drawing area; card rectangles, connection lines and mouse positions
 * all go through it. The drawing tests change the store, call grab() to force a paint and then
 * read contentDraws(), which counts drawings of the plot and not paints. The mouse test sends
 * events and reads the view back from the store.
 */
#include "app/board/canvas/viewport.h"
#include "app/board/minimap/minimap.h"
#include "app/platform/poolwork.h"
#include "tests/support/storefixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

// Makes ViewState known to Qt's meta type system, through which the data rows of mapping() pass
// it. The macro specialises a template of the global namespace, so it stands outside any namespace
// and names the type in full.
Q_DECLARE_METATYPE(Kasumiba::ViewState)

namespace {

const QSizeF CANVAS(1000, 600);
// The part of the minimap that the mapping fills, in the minimap's own pixels. Its centre, (104,
// 64), is the point the tests expect the margined region to be centred on.
const QRectF INNER(4, 4, 200, 120);

// A minimap on a store, over a canvas of a fixed size.
struct Fixture
{
    explicit Fixture(const DocRef &doc = nullptr)
    {
        // A null document skips the load and leaves the store as StoreFixture set it up.
        if (doc)
            fixture.load(doc);
        minimap.show();
    }

    WorkspaceStore &store() { return fixture.store; }
    ViewState view() { return store().active()->doc->view; }
    const Card &card(int i) { return *store().active()->doc->cards.at(i); }

    // Must stay declared before the minimap: members are built in this order and destroyed in
    // reverse, and the minimap is constructed from this fixture's store.
    Test::StoreFixture fixture;
    Minimap minimap{fixture.store, [] {
                        return CANVAS;
                    }};
};

bool inside(const QRectF &outer, const QRectF &r)
{
    // On the limiting axis the region touches both edges of the drawing area, so rounding in the
    // scale could put it a hair outside; the tolerance absorbs that.
    const double e = 1e-9;
    return r.left() >= outer.left() - e && r.top() >= outer.top() - e
           && r.right() <= outer.right() + e && r.bottom() <= outer.bottom() + e;
}

// Sends one mouse event at a position in the widget's coordinates. `button` is the one whose state
// changes and `buttons` those held afterwards: a drag passes NoButton with LeftButton, a release
// LeftButton with NoButton. Delivery is synchronous, so a caller can check the effect on its next
// line.
void send(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

class tst_Minimap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyPlotShowsOnlyTheView();
    void mapping_data();
    void mapping();
    void tinyCardIsTwoByTwo();
    void connectionRunsBelowTheTops();
    void pressAndDragNavigate();
    void panInsideTheContentKeepsThePlotDrawn();
    void panPastTheContentMovesTheDrawingUntilTheViewRests();
    void largePlotIsDrawnOnAWorker();
};

void tst_Minimap::emptyPlotShowsOnlyTheView()
{
    // Without content the visible region is mapped alone. It is 1000 by 600, so 1080 by 680 with
    // the margin; 200 / 1080 is about 0.185 and 120 / 680 about 0.176, and the smaller one wins,
    // so the height limits the scale.
    const MinimapMapping m = minimapMapping(std::nullopt, HOME_VIEW, CANVAS);
    QVERIFY(!m.content);
    QCOMPARE(m.visible, QRectF(-80, -80, 1000, 600));
    QCOMPARE(m.mapped, m.visible);
    // The margined view fills the limiting axis, centred on the other.
    const double s = 120.0 / 680.0;
    QCOMPARE(m.scale, s);
    const QRectF margined = m.toMinimap(m.visible.adjusted(-40, -40, 40, 40));
    QCOMPARE(margined.center(), QPointF(104, 64));
    QCOMPARE(margined.height(), 120.0);
    QVERIFY(inside(INNER, margined));
}

void tst_Minimap::mapping_data()
{
    QTest::addColumn<QString>("cards");
    QTest::addColumn<QString>("lanes");
    QTest::addColumn<ViewState>("view");
    QTest::addColumn<QRectF>("content");

    QTest::newRow("card inside the view") << R"([{"id":"a","x":100,"y":50,"w":248}])" << u"[]"_s
                                          << ViewState{0, 0, 1} << QRectF(100, 50, 248, 176);
    // Card b's stored 100 counts as 176, but card a's 300 still sets the height; the width runs to
    // 500 + 220 = 720.
    QTest::newRow("stored height counts, never below 176")
        << R"([{"id":"a","x":0,"y":0,"w":220,"h":300},{"id":"b","x":500,"y":0,"w":220,"h":100}])"
        << u"[]"_s << ViewState{0, 0, 1} << QRectF(0, 0, 720, 300);
    QTest::newRow("lanes count") << u"[]"_s << R"([{"id":"l","x":-200,"y":-100,"w":900,"h":200}])"
                                 << ViewState{0, 0, 0.5} << QRectF(-200, -100, 900, 200);
    // The visible region starts at -250000 / 0.2 = -1250000, so the mapped area spans over a
    // million units. The content must still keep its own rectangle.
    QTest::newRow("panned far away") << R"([{"id":"a","x":0,"y":0,"w":248}])" << u"[]"_s
                                     << ViewState{250000, -90000, 0.2} << QRectF(0, 0, 248, 176);
}

void tst_Minimap::mapping()
{
    QFETCH(QString, cards);
    QFETCH(QString, lanes);
    QFETCH(ViewState, view);
    QFETCH(QRectF, content);

    Fixture f(Test::plotFrom(cards.toUtf8().constData(), "[]", lanes.toUtf8().constData()));
    f.store().setView(view);
    const MinimapMapping &m = f.minimap.mapping();
    QCOMPARE(m.content, std::optional<QRectF>(content));
    QCOMPARE(m.visible, QRectF(-view.x / view.zoom, -view.y / view.zoom, CANVAS.width() / view.zoom,
                               CANVAS.height() / view.zoom));
    QCOMPARE(m.mapped, content.united(m.visible));
    // Both the content and the visible region fit, with the margin, centred in the drawing.
    const QRectF margined = m.toMinimap(m.mapped.adjusted(-40, -40, 40, 40));
    QVERIFY(inside(INNER, margined));
    // Fitting inside is not enough: one axis must be filled completely, or the scale would be
    // smaller than it could be.
    QVERIFY(qFuzzyCompare(margined.width(), 200.0) || qFuzzyCompare(margined.height(), 120.0));
    QCOMPARE(margined.center(), QPointF(104, 64));
}

void tst_Minimap::tinyCardIsTwoByTwo()
{
    Fixture f(Test::plotFrom(R"([{"id":"a","x":50000,"y":0,"w":220}])", "[]",
                             R"([{"id":"l","x":0,"y":0,"w":100000,"h":160}])"));
    // The lane stretches the mapped area to about 100000 units, which brings the scale to about
    // 0.002 and the card's 220 units to less than half a pixel. The minimum size is applied from
    // the top left corner, which stays at its exact place.
    const MinimapMapping &m = f.minimap.mapping();
    QVERIFY(220 * m.scale < 1);
    const QRectF r = minimapCardRect(f.card(0), m);
    QCOMPARE(r.size(), QSizeF(2, 2));
    QCOMPARE(r.topLeft(), m.toMinimap(QPointF(50000, 0)));

    // It is really drawn: the card's outline colour is in the picture at that place.
    const QImage image = f.minimap.grab().toImage();
    const QColor at = image.pixelColor(int(r.center().x()), int(r.center().y()));
    QVERIFY2(at.blue() > at.red() || at.red() != at.green(), qPrintable(at.name()));
}

void tst_Minimap::connectionRunsBelowTheTops()
{
    Fixture f(
        Test::plotFrom(R"([{"id":"a","x":0,"y":0,"w":220},{"id":"b","x":600,"y":400,"w":300}])",
                       R"([{"id":"e","from":"a","to":"b","fromSide":"bottom","toSide":"left"}])"));
    const MinimapMapping &m = f.minimap.mapping();
    // The line takes only the two cards, so the sides stored in the connection have no effect.
    // Each end lies at the middle of its card's width, 80 units below the top: 0 + 220 / 2 = 110
    // and 600 + 300 / 2 = 750.
    const QLineF line = minimapEdgeLine(f.card(0), f.card(1), m);
    QCOMPARE(line.p1(), m.toMinimap(QPointF(110, 80)));
    QCOMPARE(line.p2(), m.toMinimap(QPointF(750, 480)));
}

void tst_Minimap::pressAndDragNavigate()
{
    Fixture f(
        Test::plotFrom(R"([{"id":"a","x":0,"y":0,"w":248},{"id":"b","x":3000,"y":1500,"w":248}])"));
    f.store().setView({0, 0, 0.8});
    // Taken by value, because the press changes the view and with it the mapping, while the checks
    // below need the one that was in force when the button went down.
    const MinimapMapping before = f.minimap.mapping();
    // The middle of card b, as far as a pixel allows.
    const QPointF press = before.toMinimap(QPointF(3124, 1588)).toPoint();
    send(&f.minimap, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(f.view().zoom, 0.8);
    // The new centre is compared exactly with the board point of the rounded press position.
    // Against the card's true middle it may be off by up to one minimap pixel, which is 1 / scale
    // board units.
    const QPointF centre = viewCentre(f.view(), CANVAS);
    QVERIFY(std::abs(centre.x() - before.toBoard(press).x()) < 1e-6);
    QVERIFY(std::abs(centre.y() - before.toBoard(press).y()) < 1e-6);
    QVERIFY(std::abs(centre.x() - 3124) < 1 / before.scale);

    // A move with the button held goes on navigating, through the mapping as now drawn.
    const MinimapMapping during = f.minimap.mapping();
    const QPointF moved = press - QPointF(30, 10);
    send(&f.minimap, QEvent::MouseMove, moved, Qt::NoButton, Qt::LeftButton);
    QVERIFY(std::abs(viewCentre(f.view(), CANVAS).x() - during.toBoard(moved).x()) < 1e-6);
    send(&f.minimap, QEvent::MouseButtonRelease, moved, Qt::LeftButton, Qt::NoButton);

    // A move without a button changes nothing; any button's press navigates.
    const ViewState resting = f.view();
    send(&f.minimap, QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton);
    QCOMPARE(f.view(), resting);
    send(&f.minimap, QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton, Qt::RightButton);
    QVERIFY(!(f.view() == resting));
}

void tst_Minimap::panInsideTheContentKeepsThePlotDrawn()
{
    Fixture f(Test::plotFrom(R"([{"id":"a","x":0,"y":0,"w":248}])", "[]",
                             R"([{"id":"l","x":-2000,"y":-2000,"w":8000,"h":6000}])"));
    f.store().setView({100, 100, 1});
    f.minimap.grab();
    // Only differences from this count matter, as the number of draws up to here depends on how
    // often the widget has painted.
    const int draws = f.minimap.contentDraws();
    QVERIFY(draws >= 1);
    // The visible region moves from (-100, -100) to (-140, -90) and stays within the lane, so the
    // union and the mapping are unchanged and the drawing can be kept.
    f.store().setView({140, 90, 1});
    f.minimap.grab();
    QCOMPARE(f.minimap.contentDraws(), draws);

    // A change of the plot, or a view that reaches past it, draws the plot again.
    CardChanges moved;
    // The card stays within the lane, so the content's bounds and the mapping do not change; the
    // draw is due to the changed document alone.
    moved.x = 50;
    f.store().updateCard(u"a"_s, moved);
    f.minimap.grab();
    QCOMPARE(f.minimap.contentDraws(), draws + 1);
    f.store().setView({100000, 0, 1});
    f.minimap.grab();
    QCOMPARE(f.minimap.contentDraws(), draws + 2);
}

void tst_Minimap::panPastTheContentMovesTheDrawingUntilTheViewRests()
{
    // A long, low plot under a view taller than it: a vertical pan moves the plot in the
    // minimap at the same scale with every frame.
    Fixture f(Test::plotFrom(R"([{"id":"a","x":0,"y":0,"w":248},{"id":"b","x":7000,"y":0}])", "[]",
                             R"([{"id":"l","x":0,"y":0,"w":8000,"h":200}])"));
    // The region is 600 high and covers the lane's 200 throughout the pan: at the last step it
    // runs from -340 to 260. The union therefore keeps its size, and the scale with it, and only
    // its position shifts.
    f.store().setView({100, 100, 1});
    f.minimap.grab();
    const int draws = f.minimap.contentDraws();
    const double scale = f.minimap.mapping().scale;
    QImage moved;
    for (int step = 1; step <= 6; ++step) {
        f.store().setView({100, 100 + 40.0 * step, 1});
        moved = f.minimap.grab().toImage();
        // The six steps add up to 96 on the fixture's clock, too little to count as rest; the 200
        // below is enough.
        f.fixture.time.advance(16);
    }
    QCOMPARE(f.minimap.mapping().scale, scale);
    QCOMPARE(f.minimap.contentDraws(), draws);

    // Once the view rests the plot is drawn again where it now lies, as a fresh minimap draws
    // it.
    f.fixture.time.advance(200);
    // Read before the next grab: the redraw comes with the advancing clock and does not need a
    // paint to be asked for.
    QCOMPARE(f.minimap.contentDraws(), draws + 1);
    const QImage rested = f.minimap.grab().toImage();
    Minimap fresh{f.store(), [] {
                      return CANVAS;
                  }};
    fresh.show();
    QCOMPARE(rested, fresh.grab().toImage());
    QVERIFY(moved.size() == rested.size());
    f.fixture.time.advance(200);
    f.minimap.grab();
    QCOMPARE(f.minimap.contentDraws(), draws + 1);
}

void tst_Minimap::largePlotIsDrawnOnAWorker()
{
    QString cards;
    // One card more than the minimap draws inline. The cards lie in rows of 50, so number 51 is at
    // x 300, y 200.
    const int count = int(MINIMAP_INLINE_LIMIT) + 1;
    for (int i = 0; i < count; ++i) {
        cards
            += (i ? u","_s : u"["_s)
               + u"{\"id\":\"c%1\",\"x\":%2,\"y\":%3}"_s.arg(i).arg(i % 50 * 300).arg(i / 50 * 200);
    }
    cards += u"]"_s;
    Fixture f(Test::plotFrom(cards.toUtf8().constData()));
    f.store().setView({0, 0, 1});
    // The order matters: the workers must have finished before the events run, since it is event
    // processing on this thread that brings their drawing in.
    const auto drawnOnWorker = [&] {
        waitForWorkerPools();
        QCoreApplication::processEvents();
    };

    // Nothing of the plot until its first drawing is back; the panel is painted meanwhile.
    f.minimap.grab();
    QCOMPARE(f.minimap.contentDraws(), 0);
    drawnOnWorker();
    QCOMPARE(f.minimap.contentDraws(), 1);
    const QImage first = f.minimap.grab().toImage();

    // A view far out changes the mapping: the last drawing stands in, scaled, until the new
    // one is back.
    f.store().setView({60000, 0, 1});
    // The picture has changed while the count has not, which shows that the old drawing was reused
    // under the new mapping.
    const QImage standIn = f.minimap.grab().toImage();
    QCOMPARE(f.minimap.contentDraws(), 1);
    QVERIFY(standIn != first);
    drawnOnWorker();
    QCOMPARE(f.minimap.contentDraws(), 2);
    f.minimap.grab();
    QCOMPARE(f.minimap.contentDraws(), 2);
}

// The minimap is a widget, so the test needs a full QApplication.
QTEST_MAIN(tst_Minimap)

#include "tst_minimap.moc"
