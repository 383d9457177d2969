/*
 * Drives the board canvas with synthetic mouse and key events and checks what they do to the
 * document, the selection, the popover and the undo history. Board wraps a fixture with a known
 * plot, turns cards, lanes and connections into canvas pixels and sends QMouseEvents there. The
 * tests then read the outcome from the fixture's store, the UI store or the scene items, mostly as
 * short strings made by the describe() functions. Points depend on tool, view and layout, so a
 * test sets those and calls settle() before asking for a point. Data-driven tests run once per
 * row, each on a fresh Board.
 */
#include "app/board/scene/laneitem.h"
#include "app/board/scene/placeholderitem.h"
#include "app/board/snapping/guidelayer.h"
#include "app/platform/automation.h"
#include "app/platform/poolwork.h"
#include "app/ui/uistore.h"
#include "tests/board/boardfixture.h"

#include <QLineEdit>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Test;

// QTest::addColumn<Tool>() and QFETCH go through the meta-type system, so the enum has to be known
// to it.
Q_DECLARE_METATYPE(Kasumiba::Tool)

namespace {

// A lane with two cards in it (b's connection a → b), one card below it and one that only
// overlaps the lane's right end; a second, untitled lane far below.
DocRef interactionPlot()
{
    // The tests' arithmetic leans on these numbers. Cards give no width here, and the expected
    // values assume 248: a spans 40 to 288, b 600 to 848 and c 700 to 948. The centre of e is 1700
    // + 124 = 1824, just past the first lane's right end at 1800. Changing a coordinate shifts
    // expectations in many tests below.
    return plotFrom(R"([{"id":"a","eventNo":"#01","title":"手紙","body":"港町","x":40,"y":48},
                        {"id":"b","eventNo":"#02","title":"灯台","body":"","x":600,"y":48},
                        {"id":"c","eventNo":"#03","title":"再会","body":"","x":700,"y":600},
                        {"id":"e","eventNo":"#04","title":"端","body":"","x":1700,"y":48}])",
                    R"([{"id":"e1","from":"a","to":"b","type":"main"}])",
                    R"([{"id":"L1","title":"第一幕","x":0,"y":0,"w":1800,"h":320},
                        {"id":"L2","title":"","x":0,"y":2000,"w":1800,"h":320}])");
}

// Text instead of the struct lets a failed QCOMPARE print both sides readably, and lets the data
// tables spell the expectation out as one word such as "card:a".
QString describe(const Selection &s)
{
    switch (s.kind) {
    case Selection::Kind::None:
        return u"none"_s;
    case Selection::Kind::Card:
        return u"card:"_s + s.id;
    case Selection::Kind::Conn:
        return u"conn:"_s + s.id;
    case Selection::Kind::Lane:
        return u"lane:"_s + s.id;
    }
    // Reached only by a value outside the enumerators; without it the function would run off its
    // end.
    return {};
}

// The focus is part of the text for cards only, so "card:a/title" and plain "card:a" are different
// expectations: the first also demands that the title field is the one to be focused.
QString describe(const PopoverRequest &p)
{
    switch (p.kind) {
    case PopoverRequest::Kind::None:
        return u"none"_s;
    case PopoverRequest::Kind::Card:
        return u"card:"_s + p.cardId
               + (p.focus == PopoverRequest::Focus::Title  ? u"/title"_s
                  : p.focus == PopoverRequest::Focus::Tags ? u"/tags"_s
                                                           : QString());
    case PopoverRequest::Kind::Conn:
        return u"conn:"_s + p.connId;
    case PopoverRequest::Kind::Lane:
        return u"lane:"_s + p.laneId;
    // Kinds the tests don't tell apart. cardMove() relies on this: it opens the Help popover and
    // expects "other" for as long as that stays open.
    default:
        return u"other"_s;
    }
}

// The board with real mouse events sent to its canvas.
struct Board : BoardFixture
{
    // Takes another document where the default plot would get in the way, as the empty one in
    // placeholderClick().
    explicit Board(const DocRef &doc = interactionPlot())
        : BoardFixture(doc)
    {}

    QWidget *canvas() const { return view.viewport(); }
    // sendEvent() delivers before it returns, so a test can check the gesture's state on the very
    // next line. The button is the one that changed, while buttons are those held after the event,
    // which is how Qt fills real mouse events.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, at, canvas()->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(canvas(), &event);
    }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, at, button, button);
        m_last = at;
    }
    // A move has no changed button, hence NoButton. By default the left button counts as held,
    // which makes it a drag; hover tests pass Qt::NoButton for buttons instead.
    void move(QPoint at, Qt::KeyboardModifiers modifiers = {},
              Qt::MouseButtons buttons = Qt::LeftButton)
    {
        send(QEvent::MouseMove, at, Qt::NoButton, buttons, modifiers);
        m_last = at;
    }
    // Sent without modifiers, even after moves with Alt held. The Alt tests therefore also show
    // that a drop keeps the last position rather than snapping again at the release. Nothing is
    // held any more, so buttons is NoButton.
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
        settle();
    }
    // A drag in a few steps, as a hand makes it.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        // The steps are fractions of the whole way, so rounding doesn't add up: for (100, 30) they
        // are (25, 8), (50, 15), (75, 23) and exactly (100, 30).
        press(from);
        for (int i = 1; i <= 4; ++i)
            move(from + (to - from) * i / 4, modifiers);
        release(to);
    }
    // The order in which Qt reports a double click: a full click first, then the DblClick event in
    // place of the second press. What the first click sets off has thus already happened when the
    // double click arrives.
    void doubleClick(QPoint at)
    {
        press(at);
        release(at);
        send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        release(at);
    }

    // The lookup's result is dereferenced unchecked, so the id must exist in the current tab's
    // document. After a tab switch this reads the other plot. During a drag it shows the position
    // the drag has reached so far.
    const Card &cardRecord(const QString &id) const { return *fixture.doc()->cards.find(id); }
    const Lane &laneRecord(const QString &id) const { return *fixture.doc()->lanes.find(id); }
    QPoint body(const QString &id) const { return partPoint(id, CardPart::Body); }
    // A pixel in the given part of a lane under the present view; it has to be asked for again
    // once the lane or the view has moved, as laneResize() does for its second drag.
    QPoint lanePart(const QString &id, LanePart part) const
    {
        const QRectF r = scene().laneItem(id)->partSceneRect(part);
        // The head's left end, clear of the title's edit button.
        if (part == LanePart::Head)
            return canvasPoint(QPointF(r.left() + 6, r.center().y()));
        return canvasPoint(r.center());
    }
    // Needs a route for the connection, since the result is dereferenced unchecked.
    QPoint connMid(const QString &id) const { return canvasPoint(edges().route(id)->mid); }
    QString selection() const { return describe(fixture.state().selection); }
    QString popover() const { return describe(ui.get().popover); }
    // Undo steps of the active tab only. Tests that switch tabs look up the first tab by its key
    // and read its past instead.
    qsizetype steps() const { return fixture.pastSize(); }

    QPoint m_last;
};

} // namespace

class tst_Interactions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function and each data row. The registry is a singleton
    // shared by the boards, so it is emptied to keep findItems() from answering with items of an
    // earlier one.
    void init() { Automation::instance().clear(); }
    // Cards are measured on the pool's threads, which must be done before the application goes.
    void cleanupTestCase() { waitForWorkerPools(); }

    void pressDispatch_data();
    void pressDispatch();
    void secondaryButtonDoesNothing();
    void cardMove_data();
    void cardMove();
    void snapping();
    void modifierChangeTakesEffectAtOnce_data();
    void modifierChangeTakesEffectAtOnce();
    void dropIntoLaneHeadBand_data();
    void dropIntoLaneHeadBand();
    void resize_data();
    void resize();
    void connect_data();
    void connect();
    void connectHoverAndPreview();
    void doubleClick_data();
    void doubleClick();
    void laneMove();
    void laneResize();
    void laneEditButton();
    void placeholderClick();
    void spaceHeldPansOverACard();
    void hoverFollowsAPanOnceTheViewRests();
    void undoDuringADragFinishesItFirst();
    void editDuringADragFinishesItFirst_data();
    void editDuringADragFinishesItFirst();
    void editTheDragCausesKeepsTheDrag();
    void dragKeptGoingStillEndsFirst_data();
    void dragKeptGoingStillEndsFirst();
    void tabSwitchDuringADragCommitsOnItsPlot();
    void automationFindsLaneParts();
};

void tst_Interactions::pressDispatch_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("expected"); // what the press started, then selection, popover

    // The expectation packs three words into one string, for instance "gesture card:a none": a
    // gesture began, card a is selected and no popover is open.
    const auto row = [](const char *name, Tool tool, const char *where, const char *expected) {
        QTest::newRow(name) << tool << QString::fromLatin1(where) << QString::fromLatin1(expected);
    };
    row("select, card body", Tool::Select, "card", "gesture card:a none");
    row("select, connect handle", Tool::Select, "connect", "gesture none none");
    row("select, resize handle", Tool::Select, "resize", "gesture none none");
    // The edit buttons start nothing at the press and open nothing yet; laneEditButton() shows a
    // lane's popover open after a whole click. A connection differs, being selected and opened by
    // the press alone.
    row("select, card's edit button", Tool::Select, "more", "nothing none none");
    row("select, connection", Tool::Select, "conn", "nothing conn:e1 conn:e1");
    row("select, lane head", Tool::Select, "head", "gesture lane:L1 none");
    row("select, lane resize handle", Tool::Select, "laneResize", "gesture none none");
    row("select, lane body", Tool::Select, "laneBody", "pan none none");
    row("select, empty board", Tool::Select, "empty", "pan none none");
    row("arrow, card body", Tool::Arrow, "card", "gesture none none");
    row("arrow, connection", Tool::Arrow, "conn", "nothing conn:e1 conn:e1");
    // With the arrow or line tool a lane's head and resize handle count as background, so the
    // press pans. With the select tool the same points start a gesture.
    row("arrow, lane head pans", Tool::Arrow, "head", "pan none none");
    row("line, lane resize handle pans", Tool::Line, "laneResize", "pan none none");
    row("line, card title", Tool::Line, "title", "gesture none none");
    row("hand, card", Tool::Hand, "card", "pan none none");
    // The hand pans over a card but not over its edit button, which stays a button under that
    // tool.
    row("hand, card's edit button", Tool::Hand, "more", "nothing none none");
    row("hand, lane head", Tool::Hand, "head", "pan none none");
}

void tst_Interactions::pressDispatch()
{
    QFETCH(Tool, tool);
    QFETCH(QString, where);
    QFETCH(QString, expected);

    Board b;
    // The tool has to be in force, and the board settled, before the points are computed and the
    // press is sent.
    b.ui.setTool(tool);
    b.settle();
    // All points are computed up front and the row picks one by name. x = 400 lies in the gap
    // between a, ending at 288, and b, starting at 600. At y = 290 that is still inside the first
    // lane, which ends at 320; at y = 500 it is below the lane.
    const QHash<QString, QPoint> points{
        {u"card"_s, b.body(u"a"_s)},
        {u"title"_s, b.partPoint(u"a"_s, CardPart::Title)},
        {u"connect"_s, b.partPoint(u"a"_s, CardPart::Connect)},
        {u"resize"_s, b.partPoint(u"a"_s, CardPart::Resize)},
        {u"more"_s, b.partPoint(u"a"_s, CardPart::More)},
        {u"conn"_s, b.connMid(u"e1"_s)},
        {u"head"_s, b.lanePart(u"L1"_s, LanePart::Head)},
        {u"laneResize"_s, b.lanePart(u"L1"_s, LanePart::Resize)},
        {u"laneBody"_s, b.canvasPoint({400, 290})},
        {u"empty"_s, b.canvasPoint({400, 500})},
    };
    b.press(points.value(where));
    // Read while the button is still down, since the release ends whatever was started.
    const QString started = b.view.hasGesture()  ? u"gesture"_s
                            : b.view.isPanning() ? u"pan"_s
                                                 : u"nothing"_s;
    QCOMPARE(started + u' ' + b.selection() + u' ' + b.popover(), expected);
    b.release(points.value(where));
    // A press and release in place leaves no gesture behind and records no undo step, whatever it
    // was that the press started.
    QVERIFY(!b.view.hasGesture());
    QCOMPARE(b.steps(), 0);
}

void tst_Interactions::secondaryButtonDoesNothing()
{
    Board b;
    // Something is selected beforehand, so that a right press wrongly selecting a or L1, or
    // clearing the selection over the empty board, would show in the final check.
    b.fixture.store.select(Selection::card(u"b"_s));
    for (const QPoint at :
         {b.body(u"a"_s), b.lanePart(u"L1"_s, LanePart::Head), b.canvasPoint({400, 500})}) {
        b.press(at, Qt::RightButton);
        QVERIFY(!b.view.hasGesture());
        QVERIFY(!b.view.isPanning());
        b.release(at, Qt::RightButton);
    }
    QCOMPARE(b.selection(), u"card:b"_s);
    QCOMPARE(b.popover(), u"none"_s);
}

void tst_Interactions::cardMove_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QPointF>("moved");

    // The dead zone fits the sum of both distances: (2, 0) and (1, -1) give 2 and remain clicks,
    // (2, 1) gives 3 and moves.
    QTest::newRow("2 px is a click") << 1.0 << QPoint(2, 0) << QPointF(0, 0);
    QTest::newRow("1 + 1 px is a click") << 1.0 << QPoint(1, -1) << QPointF(0, 0);
    QTest::newRow("3 px moves") << 1.0 << QPoint(2, 1) << QPointF(2, 1);
    // Pixels are divided by the zoom: 200 / 0.5 = 400. In the next row 10 / 0.75 = 13.33 becomes
    // 13 and 25 / 0.75 = 33.33 becomes 33.
    QTest::newRow("200 px at zoom 0.5 is 400 units") << 0.5 << QPoint(200, 0) << QPointF(400, 0);
    QTest::newRow("rounded to whole units") << 0.75 << QPoint(10, 25) << QPointF(13, 33);
}

void tst_Interactions::cardMove()
{
    QFETCH(double, zoom);
    QFETCH(QPoint, drag);
    QFETCH(QPointF, moved);

    Board b;
    b.fixture.store.setView({80, 80, zoom});
    // Any open popover will do here; its closing marks the moment the click becomes a drag. A
    // click inside the dead zone must leave it open.
    b.ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::Help));
    b.settle();
    const QPointF start(b.cardRecord(u"c"_s).x, b.cardRecord(u"c"_s).y);
    const QPoint from = b.body(u"c"_s);
    // Alt held: no snapping gets in the way of the arithmetic.
    b.press(from);
    // Half way first, so the drag takes more than one move. For (2, 1) this rounds to (1, 1),
    // still inside the dead zone, and only the next move starts the drag.
    b.move(from + drag / 2, Qt::AltModifier);
    b.move(from + drag, Qt::AltModifier);
    b.release(from + drag);

    QCOMPARE(QPointF(b.cardRecord(u"c"_s).x, b.cardRecord(u"c"_s).y) - start, moved);
    // Selected in both cases, since the press does that and not the move.
    QCOMPARE(b.selection(), u"card:c"_s);
    const bool didMove = !moved.isNull();
    // However many moves a drag has, it is one undo step, and a click is none.
    QCOMPARE(b.steps(), didMove ? 1 : 0);
    // The first move past the dead zone closes the popover.
    QCOMPARE(b.popover(), didMove ? u"none"_s : u"other"_s);
    if (didMove) {
        b.fixture.store.undo();
        QCOMPARE(QPointF(b.cardRecord(u"c"_s).x, b.cardRecord(u"c"_s).y), start);
    }
}

void tst_Interactions::snapping()
{
    Board b;
    const GuideLayer &guides = *b.scene().guideLayer();
    const QRectF a = *b.scene().cardRect(u"a"_s);
    const QRectF c = *b.scene().cardRect(u"c"_s);
    // c's left edge to 4 px right of a's left edge, which is within the 6 px.
    const QPoint from = b.body(u"c"_s);
    // c starts at 700 and a at 40, so the pointer travels 700 - 40 - 4 = 656 px to the left at
    // zoom 1. Unsnapped, c would stand at 44.
    const QPoint to = from - QPoint(int(c.x() - a.x()) - 4, 0);
    b.press(from);
    b.move(from - QPoint(40, 0));
    b.move(to);
    // Snapped to 40, already during the drag and in the document itself, not just on screen.
    QCOMPARE(b.cardRecord(u"c"_s).x, a.x());
    QCOMPARE(guides.guides().size(), size_t(1));
    const Guide g = guides.guides().front();
    QCOMPARE(g.axis, Guide::Axis::X);
    QCOMPARE(g.pos, a.x());
    QCOMPARE(g.a, a.top() - 16);
    QCOMPARE(g.b, c.bottom() + 16);
    QCOMPARE(Automation::instance().findItems(u"guide-layer"_s).size(), 1);
    // Alt: where the pointer puts it, no guide.
    b.move(to, Qt::AltModifier);
    QCOMPARE(b.cardRecord(u"c"_s).x, a.x() + 4);
    QVERIFY(guides.guides().empty());
    // The same pointer position without Alt snaps again, so Alt frees the card only while it is
    // held and doesn't switch snapping off for the rest of the drag.
    b.move(to);
    QCOMPARE(guides.guides().size(), size_t(1));
    b.release(to);
    // The guide belongs to the drag and goes with the drop, while the snapped position stays and
    // counts as one step.
    QVERIFY(guides.guides().empty());
    QCOMPARE(b.cardRecord(u"c"_s).x, a.x());
    QCOMPARE(b.steps(), 1);
}

void tst_Interactions::modifierChangeTakesEffectAtOnce_data()
{
    QTest::addColumn<bool>("focusElsewhere"); // the keys go to a field of another window

    QTest::newRow("keys to the canvas") << false;
    QTest::newRow("keys to a field elsewhere") << true;
}

// As in snapping(), the pointer rests where c is snapped from 44 to 40. No mouse event follows the
// key, so the drag has to work out the position again from the last pointer position by itself.
void tst_Interactions::modifierChangeTakesEffectAtOnce()
{
    QFETCH(bool, focusElsewhere);

    Board b;
    QLineEdit field;
    QWidget *keys = b.canvas();
    // The key events are sent to this field and not to the canvas. The drag must notice Alt all
    // the same, so handling keys in the canvas alone would fail this row.
    if (focusElsewhere) {
        field.show();
        keys = &field;
    }
    const GuideLayer &guides = *b.scene().guideLayer();
    const QRectF a = *b.scene().cardRect(u"a"_s);
    const QRectF c = *b.scene().cardRect(u"c"_s);
    const QPoint from = b.body(u"c"_s);
    const QPoint to = from - QPoint(int(c.x() - a.x()) - 4, 0);
    b.press(from);
    b.move(from - QPoint(40, 0));
    b.move(to);
    QCOMPARE(b.cardRecord(u"c"_s).x, a.x());
    // Alt down with the pointer still: free at once, no guide.
    QTest::keyPress(keys, Qt::Key_Alt, Qt::AltModifier);
    QCOMPARE(b.cardRecord(u"c"_s).x, a.x() + 4);
    QVERIFY(guides.guides().empty());
    // And up again: snapped at once.
    QTest::keyRelease(keys, Qt::Key_Alt, Qt::AltModifier);
    QCOMPARE(b.cardRecord(u"c"_s).x, a.x());
    QCOMPARE(guides.guides().size(), size_t(1));
    // Alt goes down once more before the drop, and the release itself carries no modifiers. The
    // card staying at 44 shows that the drop takes the last state the drag had and doesn't snap
    // anew.
    QTest::keyPress(keys, Qt::Key_Alt, Qt::AltModifier);
    b.release(to);
    QCOMPARE(b.cardRecord(u"c"_s).x, a.x() + 4);
    QCOMPARE(b.steps(), 1);
    // After the drop a modifier moves nothing.
    QTest::keyRelease(keys, Qt::Key_Alt, Qt::AltModifier);
    QCOMPARE(b.cardRecord(u"c"_s).x, a.x() + 4);
    QCOMPARE(b.steps(), 1);
}

void tst_Interactions::dropIntoLaneHeadBand_data()
{
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("expected");

    // A card dropped with its top less than 44 below the lane's top goes to 48, clear of the
    // lane's head. 44 itself is the first value left alone, so 43 ends up lower than 44 does.
    QTest::newRow("43 below the lane's top") << 43.0 << 48.0;
    QTest::newRow("above the lane's top") << -30.0 << 48.0;
    QTest::newRow("44 below stays") << 44.0 << 44.0;
}

void tst_Interactions::dropIntoLaneHeadBand()
{
    QFETCH(double, top);
    QFETCH(double, expected);

    Board b;
    const QPoint from = b.body(u"c"_s);
    // c starts at 600, so a top of 43 takes a move of -557. Zoom is 1, so units can be used as
    // pixels.
    const double dy = top - b.cardRecord(u"c"_s).y;
    b.press(from);
    b.move(from + QPoint(0, -50), Qt::AltModifier);
    b.move(from + QPoint(0, int(dy)), Qt::AltModifier);
    b.release(from + QPoint(0, int(dy)));
    QCOMPARE(b.cardRecord(u"c"_s).y, expected);
    // The shift out of the head band belongs to the drag's own step; one undo takes both back to
    // 600.
    QCOMPARE(b.steps(), 1);
    b.fixture.store.undo();
    QCOMPARE(b.cardRecord(u"c"_s).y, 600.0);
}

void tst_Interactions::resize_data()
{
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<double>("w");

    // From a width of 248: 248 + 252 = 500 is held at 320, and 248 - 148 = 100 is raised to 220.
    // The last two rows stay within the limits with 248 and 258.
    QTest::newRow("wider than 320 stops there") << QPoint(252, 0) << 320.0;
    QTest::newRow("narrower than 220 stops there") << QPoint(-148, 0) << 220.0;
    QTest::newRow("never below 176") << QPoint(0, -300) << 248.0;
    QTest::newRow("wider and taller") << QPoint(10, 50) << 258.0;
}

void tst_Interactions::resize()
{
    QFETCH(QPoint, drag);
    QFETCH(double, w);

    Board b;
    // The record of c has no height of its own yet, so the measured one is the starting point, or
    // the minimum if none has been measured.
    const double h0 = b.scene().heights().height(u"c"_s).value_or(CARD_MIN_HEIGHT);
    const QPoint from = b.partPoint(u"c"_s, CardPart::Resize);
    b.press(from);
    // The first move already fixes the height.
    b.move(from);
    QCOMPARE(b.cardRecord(u"c"_s).h.value_or(-1), std::max(176.0, h0));
    b.move(from + drag);
    b.release(from + drag);
    QCOMPARE(b.cardRecord(u"c"_s).w, w);
    // The drag adds to the measured height and 176 is the floor. Going up by 300 gives 176 unless
    // the card was measured taller than 476.
    QCOMPARE(*b.cardRecord(u"c"_s).h, std::max(176.0, h0 + drag.y()));
    // Dragging the handle resizes without selecting, unlike a press on the card's body.
    QCOMPARE(b.selection(), u"none"_s);
    QCOMPARE(b.steps(), 1);
}

void tst_Interactions::connect_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected"); // type directed sides, or "nothing"
    QTest::addColumn<bool>("isNew");

    // The tool decides the kind: arrow makes a directed main connection, line an undirected
    // reference, and the select tool's handle a directed main one. The sides follow the layout,
    // with c below both and a left of b.
    QTest::newRow("arrow tool: directed main")
        << Tool::Arrow << u"c"_s << u"a"_s << u"main directed top>right"_s << true;
    QTest::newRow("line tool: undirected reference")
        << Tool::Line << u"c"_s << u"b"_s << u"reference undirected top>bottom"_s << true;
    // The plot already has e1 from a to b, so the same connection drawn again updates e1 in place
    // of adding a second. From b to a is a different connection and is added.
    QTest::newRow("the handle's duplicate takes new sides")
        << Tool::Select << u"a"_s << u"b"_s << u"main directed right>left"_s << false;
    QTest::newRow("the opposite direction is new")
        << Tool::Arrow << u"b"_s << u"a"_s << u"main directed left>right"_s << true;
    QTest::newRow("back on the source card")
        << Tool::Arrow << u"a"_s << u"a"_s << u"nothing"_s << false;
    QTest::newRow("over empty board")
        << Tool::Arrow << u"a"_s << u"empty"_s << u"nothing"_s << false;
    QTest::newRow("over a lane head") << Tool::Line << u"c"_s << u"head"_s << u"nothing"_s << false;
}

void tst_Interactions::connect()
{
    QFETCH(Tool, tool);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    QFETCH(bool, isNew);

    Board b;
    b.ui.setTool(tool);
    b.settle();
    // With the select tool a drag from the body would move the card, so it starts at the connect
    // handle. The other tools connect from the body.
    const QPoint start = tool == Tool::Select ? b.partPoint(from, CardPart::Connect) : b.body(from);
    const QPoint end = to == u"empty"  ? b.canvasPoint({400, 500})
                       : to == u"head" ? b.lanePart(u"L1"_s, LanePart::Head)
                                       : b.body(to);
    const qsizetype before = b.fixture.doc()->connections.size();
    b.drag(start, end);

    const RecordList<Connection> &conns = b.fixture.doc()->connections;
    if (expected == u"nothing") {
        QCOMPARE(conns.size(), before);
        QCOMPARE(b.popover(), u"none"_s);
        QCOMPARE(b.steps(), 0);
        return;
    }
    QCOMPARE(conns.size(), before + (isNew ? 1 : 0));
    // A new connection is appended at the end of the list; a repeated one is found again under its
    // old id.
    const Connection &made = isNew ? *conns.at(conns.size() - 1) : *conns.find(u"e1");
    QCOMPARE(made.from, from);
    QCOMPARE(made.to, to);
    // Both sides are dereferenced, so the drag must have set them. For e1, which had none in the
    // plot, this is what shows that it was updated.
    const QString got = connectionTypeName(made.type).toString()
                        + (made.directed ? u" directed "_s : u" undirected "_s)
                        + cardSideName(*made.fromSide).toString() + u'>'
                        + cardSideName(*made.toSide).toString();
    QCOMPARE(got, expected);
    QCOMPARE(b.selection(), u"conn:"_s + made.id);
    QCOMPARE(b.popover(), u"conn:"_s + made.id);
    // Giving an existing connection new sides is an undo step just as adding one is.
    QCOMPARE(b.steps(), 1);
    // The editor's anchor is there for the popover.
    QVERIFY(b.view.anchorRect(PopoverAnchor::conn(made.id)).has_value());
}

void tst_Interactions::connectHoverAndPreview()
{
    Board b;
    b.ui.setTool(Tool::Arrow);
    b.settle();
    const QPoint start = b.body(u"c"_s);
    b.press(start);
    // The press alone draws nothing; the curve appears with the first move.
    QVERIFY(!b.scene().edgePreview()->curve());
    // Above the card: the preview leaves from its top.
    b.move(start - QPoint(0, 200));
    QVERIFY(b.scene().edgePreview()->curve());
    QCOMPARE(b.scene().edgePreview()->curve()->startSide, EdgeSide::Top);
    b.move(b.body(u"b"_s));
    // The card under the pointer is marked as a target by being drawn selected, and the source is
    // not. The mark has to go as soon as the pointer leaves the card, and again at the drop.
    QVERIFY(b.card(u"b"_s)->inputs().selected);
    QVERIFY(!b.card(u"c"_s)->inputs().selected);
    b.move(b.canvasPoint({400, 500}));
    QVERIFY(!b.card(u"b"_s)->inputs().selected);
    b.move(b.body(u"b"_s));
    b.release(b.body(u"b"_s));
    QVERIFY(!b.scene().edgePreview()->curve());
    QVERIFY(!b.card(u"b"_s)->inputs().selected);
}

void tst_Interactions::doubleClick_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("expected"); // popover, inline edit, cards added

    const auto row
        = [](const char *name, Tool tool, double zoom, const char *where, const char *expected) {
              QTest::newRow(name) << tool << zoom << QString::fromLatin1(where)
                                  << QString::fromLatin1(expected);
          };
    row("select, empty board adds a card", Tool::Select, 1, "empty", "card:new/title - 1");
    row("select, lane body adds a card", Tool::Select, 1, "laneBody", "card:new/title - 1");
    // The first click has already selected the connection and opened its popover. The double click
    // must replace that popover with the new card's.
    row("select, connection adds a card", Tool::Select, 1, "conn", "card:new/title - 1");
    row("hand, empty board adds nothing", Tool::Hand, 1, "empty", "none - 0");
    row("arrow, empty board adds nothing", Tool::Arrow, 1, "empty", "none - 0");
    row("select, lane head opens the lane editor", Tool::Select, 1, "head", "lane:L1 - 0");
    row("arrow, lane head opens the lane editor", Tool::Arrow, 1, "head", "lane:L1 - 0");
    // Text is edited in place at zoom 1 and 0.6, while at 0.4 the card's editor opens instead,
    // focused on the same field.
    row("title at zoom 1 edits in place", Tool::Select, 1, "title", "none a/title 0");
    row("body with the line tool edits in place", Tool::Line, 0.6, "body", "none a/body 0");
    row("title at zoom 0.4 opens the card editor", Tool::Select, 0.4, "title", "card:a/title - 0");
    row("card head opens the card editor", Tool::Hand, 1, "cardHead", "card:a/title - 0");
    // The first click of the pair already adds the card, so the second must not add another.
    row("placeholder adds one card", Tool::Select, 1, "placeholder", "card:new/title - 1");
}

void tst_Interactions::doubleClick()
{
    QFETCH(Tool, tool);
    QFETCH(double, zoom);
    QFETCH(QString, where);
    QFETCH(QString, expected);

    Board b;
    b.fixture.store.setView({80, 80, zoom});
    b.ui.setTool(tool);
    b.settle();
    const QPointF board(400, 500);
    QPoint at;
    if (where == u"empty")
        at = b.canvasPoint(board);
    else if (where == u"laneBody")
        at = b.canvasPoint({400, 290});
    else if (where == u"conn")
        at = b.connMid(u"e1"_s);
    else if (where == u"head")
        at = b.lanePart(u"L1"_s, LanePart::Head);
    else if (where == u"title")
        at = b.partPoint(u"a"_s, CardPart::Title);
    else if (where == u"body")
        at = b.partPoint(u"a"_s, CardPart::Body);
    else if (where == u"cardHead")
        at = b.canvasPoint(b.card(u"a"_s)->pos() + QPointF(70, 18));
    else
        at = b.canvasPoint(b.scene().placeholders().front()->sceneBoundingRect().center());
    const qsizetype cards = b.fixture.doc()->cards.size();
    b.doubleClick(at);

    const qsizetype added = b.fixture.doc()->cards.size() - cards;
    QString popover = b.popover();
    if (added == 1) {
        // New cards go to the end of the list, so the old count is the index of the added one.
        const Card &card = *b.fixture.doc()->cards.at(cards);
        // The id is made at run time, so it is swapped for the fixed word used in the table.
        popover.replace(card.id, u"new"_s);
        QCOMPARE(b.selection(), u"card:"_s + card.id);
        if (where == u"empty") {
            // The pointer at the card's horizontal centre, 40 below its top.
            const QPointF p = screenToBoard(b.fixture.doc()->view, at);
            QCOMPARE(QPointF(card.x, card.y),
                     QPointF(std::floor(p.x() - 124 + 0.5), std::floor(p.y() - 40 + 0.5)));
        }
    }
    // Empty unless a text is being edited in place; the table writes that as "-".
    const auto &edit = b.ui.get().inlineEdit;
    const QString inlineEdit
        = edit ? edit->cardId + (edit->field == CardTextField::Title ? u"/title"_s : u"/body"_s)
               : u"-"_s;
    QCOMPARE(popover + u' ' + inlineEdit + u' ' + QString::number(added), expected);
}

void tst_Interactions::laneMove()
{
    Board b;
    const QPoint head = b.lanePart(u"L1"_s, LanePart::Head);
    // Pressed and released in place: selected, nothing recorded.
    b.press(head);
    // Two pixels stay within the dead zone, for a lane as for a card.
    b.move(head + QPoint(2, 0));
    b.release(head + QPoint(2, 0));
    QCOMPARE(b.selection(), u"lane:L1"_s);
    QCOMPARE(b.steps(), 0);
    QCOMPARE(b.laneRecord(u"L1"_s).x, 0.0);

    // The first of drag()'s steps takes the lane's right end from 1800 to 1825, past the centre of
    // e at 1824. That e still stays put below shows that the cards carried along are those the
    // lane held before it moved.
    b.drag(head, head + QPoint(100, 30));
    QCOMPARE(QPointF(b.laneRecord(u"L1"_s).x, b.laneRecord(u"L1"_s).y), QPointF(100, 30));
    QCOMPARE(QPointF(b.cardRecord(u"a"_s).x, b.cardRecord(u"a"_s).y), QPointF(140, 78));
    QCOMPARE(QPointF(b.cardRecord(u"b"_s).x, b.cardRecord(u"b"_s).y), QPointF(700, 78));
    // Its centre lay outside the lane, and c lies below it.
    QCOMPARE(b.cardRecord(u"e"_s).x, 1700.0);
    QCOMPARE(b.cardRecord(u"c"_s).y, 600.0);
    QCOMPARE(b.steps(), 1);
    // Lane and cards moved as one step, so a single undo restores them together.
    b.fixture.store.undo();
    QCOMPARE(b.laneRecord(u"L1"_s).x, 0.0);
    QCOMPARE(b.cardRecord(u"a"_s).x, 40.0);
    QCOMPARE(b.cardRecord(u"b"_s).x, 600.0);
}

void tst_Interactions::laneResize()
{
    Board b;
    b.fixture.store.setView({80, 80, 0.5});
    b.settle();
    const QPoint corner = b.lanePart(u"L1"_s, LanePart::Resize);
    // At zoom 0.5 this is -1600 by -400 units. The width of 1800 would become 200 and is held at
    // 400; the height of 320 would go below zero and is held at 160.
    b.drag(corner, corner + QPoint(-800, -200));
    QCOMPARE(b.laneRecord(u"L1"_s).w, 400.0);
    QCOMPARE(b.laneRecord(u"L1"_s).h, 160.0);
    QCOMPARE(b.cardRecord(u"a"_s).x, 40.0);
    QCOMPARE(b.selection(), u"none"_s);
    QCOMPARE(b.steps(), 1);
    // The corner has moved, so the point is asked for again. 51 px are 102 units, and 400 + 102 =
    // 502.
    b.drag(b.lanePart(u"L1"_s, LanePart::Resize),
           b.lanePart(u"L1"_s, LanePart::Resize) + QPoint(51, 0));
    QCOMPARE(b.laneRecord(u"L1"_s).w, 502.0);
}

void tst_Interactions::laneEditButton()
{
    Board b;
    const QPoint more = b.lanePart(u"L1"_s, LanePart::More);
    b.click(more);
    QCOMPARE(b.popover(), u"lane:L1"_s);
    QVERIFY(b.scene().laneItem(u"L1"_s)->inputs().menuOpen);
    QCOMPARE(b.selection(), u"none"_s);
    QVERIFY(!b.view.isPanning());
    // The button toggles: a second click on it closes the popover. The press mustn't close it
    // first and the click then open it anew.
    b.click(more);
    QCOMPARE(b.popover(), u"none"_s);
    QCOMPARE(b.view.anchorRect(PopoverAnchor::lane(u"L1"_s)),
             b.view.globalRect(b.scene().laneItem(u"L1"_s)->partSceneRect(LanePart::More)));
}

void tst_Interactions::placeholderClick()
{
    Board b(plotFrom("[]"));
    QCOMPARE(b.scene().placeholders().size(), size_t(1));
    const PlaceholderItem *item = b.scene().placeholders().front();
    QCOMPARE(item->pos(), QPointF(0, 0));
    // The middle of the placeholder, which is 220 wide and 118 high and starts at the origin.
    const QPoint at = b.canvasPoint({110, 59});
    // No button held, so this only hovers.
    b.move(at, {}, Qt::NoButton);
    b.settle();
    QVERIFY(item->isHovered());
    b.click(at);
    QCOMPARE(b.fixture.doc()->cards.size(), 1);
    const Card &card = *b.fixture.doc()->cards.at(0);
    QCOMPARE(QPointF(card.x, card.y), QPointF(0, 0));
    QCOMPARE(b.popover(), u"card:"_s + card.id + u"/title"_s);
    QCOMPARE(b.steps(), 1);
    // A plot with a card and no lane offers none.
    b.settle();
    // Checks visibility and not the number of items, so a placeholder kept hidden in the scene
    // would be fine.
    QVERIFY(std::none_of(b.scene().placeholders().begin(), b.scene().placeholders().end(),
                         [](const PlaceholderItem *p) { return p->isVisible(); }));
}

void tst_Interactions::hoverFollowsAPanOnceTheViewRests()
{
    // The pointer stays still while the board moves beneath it: the frames of the pan look up
    // nothing under it, and once the view rests the card that is really there is hovered.
    Board b;
    CardItem *a = b.card(u"a"_s);
    CardItem *second = b.card(u"b"_s);
    const QPoint at = b.body(u"a"_s);
    b.move(at, {}, Qt::NoButton);
    b.settle();
    QVERIFY(a->isHovered());
    const ViewState start = b.fixture.doc()->view;
    // Card b lies 560 board units to the right of a; the pan brings it under the pointer in
    // frames 16 ms apart.
    for (int step = 1; step <= 8; ++step) {
        // Eight steps of 70 make the 560 units from a to b at zoom 1. The pointer gets no event
        // meanwhile, so hover can change only through the board's own lookup.
        b.fixture.store.setView({start.x - 70 * step, start.y, start.zoom});
        b.settle();
        b.fixture.time.advance(16);
    }
    // b is under the pointer by now, but the last frame was just 16 ms ago, so the view doesn't
    // count as resting yet. After 100 ms more it does.
    QVERIFY(!second->isHovered());
    b.fixture.time.advance(100);
    b.settle();
    QVERIFY(second->isHovered());
    QVERIFY(!a->isHovered());
    // Over the empty board between the lanes, nothing is.
    b.fixture.store.setView({start.x - 560, start.y - 1200, start.zoom});
    b.fixture.time.advance(100);
    b.settle();
    for (const QString &id : {u"a"_s, u"b"_s, u"c"_s, u"e"_s})
        QVERIFY2(!b.card(id)->isHovered(), qPrintable(id));
}

void tst_Interactions::spaceHeldPansOverACard()
{
    Board b;
    b.ui.setSpaceHeld(true);
    b.settle();
    const QPoint from = b.body(u"a"_s);
    b.press(from);
    QVERIFY(b.view.isPanning());
    // The view goes from 80 to 130 by the 50 px, while a keeps its place and isn't selected even
    // with the select tool.
    b.move(from + QPoint(50, 0));
    b.release(from + QPoint(50, 0));
    QCOMPARE(b.cardRecord(u"a"_s).x, 40.0);
    QCOMPARE(b.fixture.doc()->view.x, 130.0);
    QCOMPARE(b.selection(), u"none"_s);
    b.ui.setSpaceHeld(false);
    b.settle();
    // The view has moved, so the point is asked for anew. With space up the same kind of press
    // drags the card again: 48 + 80 = 128.
    b.drag(b.body(u"a"_s), b.body(u"a"_s) + QPoint(0, 80));
    QCOMPARE(b.cardRecord(u"a"_s).y, 128.0);
}

void tst_Interactions::undoDuringADragFinishesItFirst()
{
    Board b;
    const QPoint from = b.body(u"c"_s);
    b.press(from);
    b.move(from + QPoint(30, 0), Qt::AltModifier);
    b.move(from + QPoint(60, 0), Qt::AltModifier);
    QCOMPARE(b.cardRecord(u"c"_s).x, 760.0);
    b.fixture.store.undo();
    // The drag was one step of its own, and that is what went back.
    QVERIFY(!b.view.hasGesture());
    QCOMPARE(b.cardRecord(u"c"_s).x, 700.0);
    QCOMPARE(b.steps(), 0);
    QCOMPARE(b.fixture.tab()->future.size(), 1);
    // The button is still down as far as the events go, but the gesture is over, so neither the
    // move nor the release may touch the card or clear the redo step. The redo then brings back
    // 760, not 790.
    b.move(from + QPoint(90, 0), Qt::AltModifier);
    b.release(from + QPoint(90, 0));
    QCOMPARE(b.cardRecord(u"c"_s).x, 700.0);
    b.fixture.store.redo();
    QCOMPARE(b.cardRecord(u"c"_s).x, 760.0);
}

void tst_Interactions::editDuringADragFinishesItFirst_data()
{
    // What the frame's Delete, N and Ctrl+D do with the dragged card selected.
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("cards");
    QTest::newRow("Delete") << u"Delete"_s << 3;
    QTest::newRow("N") << u"N"_s << 5;
    QTest::newRow("Ctrl+D") << u"Ctrl+D"_s << 5;
}

void tst_Interactions::editDuringADragFinishesItFirst()
{
    QFETCH(QString, key);
    QFETCH(int, cards);

    Board b;
    WorkspaceStore &store = b.fixture.store;
    const QPoint from = b.body(u"c"_s);
    b.press(from);
    b.move(from + QPoint(30, 0), Qt::AltModifier);
    b.move(from + QPoint(60, 0), Qt::AltModifier);
    QCOMPARE(b.fixture.state().selection.id, u"c"_s);
    // The store is called directly, in place of the key, with the gesture still running. Each of
    // these edits must end the drag and record it before making its own change.
    if (key == u"Delete")
        store.deleteCard(u"c"_s);
    else if (key == u"N")
        store.addCard(100, 900);
    else
        QVERIFY(store.duplicateCard(u"c"_s));
    QVERIFY(!b.view.hasGesture());
    b.move(from + QPoint(90, 0), Qt::AltModifier);
    b.release(from + QPoint(90, 0));

    // The drag and the key's edit are a step each, taken back one at a time.
    QCOMPARE(b.fixture.doc()->cards.size(), cards);
    QCOMPARE(b.steps(), 2);
    store.undo();
    QCOMPARE(b.fixture.doc()->cards.size(), 4);
    // The drag was recorded first, so undoing the key's edit leaves c where the drag had put it.
    // After Delete this means the card returns at 760 and not at 700.
    QCOMPARE(b.cardRecord(u"c"_s).x, 760.0);
    store.undo();
    QCOMPARE(b.cardRecord(u"c"_s).x, 700.0);
    QCOMPARE(b.steps(), 0);
}

void tst_Interactions::editTheDragCausesKeepsTheDrag()
{
    // An open editor that writes its last text as the drag closes it, as a field with an
    // unfinished composition does.
    Board b;
    WorkspaceStore &store = b.fixture.store;
    b.ui.openPopover(PopoverRequest::card(u"a"_s));
    // Runs inside the drag: the first move past the dead zone closes the popover, and this answers
    // with an edit to the store. An edit from outside would end the gesture, but this one must
    // not, or the card would stop short of 760.
    const Subscription writesOnClose = b.ui.subscribe([&] {
        if (b.ui.get().popover.kind == PopoverRequest::Kind::None)
            store.renamePlot(u"最後の文字"_s);
    });
    const QPoint from = b.body(u"c"_s);
    b.drag(from, from + QPoint(60, 0), Qt::AltModifier);
    QCOMPARE(b.cardRecord(u"c"_s).x, 760.0);
    // The new title and the drag are a step each, with the drag on top, so the undo below moves
    // the card back and keeps the title.
    QCOMPARE(b.steps(), 2);
    store.undo();
    QCOMPARE(b.cardRecord(u"c"_s).x, 700.0);
    QCOMPARE(b.fixture.doc()->title, u"最後の文字"_s);
}

void tst_Interactions::dragKeptGoingStillEndsFirst_data()
{
    QTest::addColumn<QString>("op");
    QTest::newRow("undo") << u"undo"_s;
    QTest::newRow("tab switch") << u"activate"_s;
}

void tst_Interactions::dragKeptGoingStillEndsFirst()
{
    // The editor's last text written at the drag's first move: the drag goes on, and is still
    // the gesture that undo or another tab ends first.
    QFETCH(QString, op);

    Board b;
    WorkspaceStore &store = b.fixture.store;
    const QString first = b.fixture.tab()->key;
    // Added without becoming active, so the presses below still reach the first plot.
    const QString second = b.fixture.addTab(plotFrom("[]"));
    b.ui.openPopover(PopoverRequest::card(u"a"_s));
    const Subscription writesOnClose = b.ui.subscribe([&] {
        if (b.ui.get().popover.kind == PopoverRequest::Kind::None)
            store.renamePlot(u"最後の文字"_s);
    });
    const QPoint from = b.body(u"c"_s);
    b.press(from);
    b.move(from + QPoint(30, 0), Qt::AltModifier);
    b.move(from + QPoint(60, 0), Qt::AltModifier);
    if (op == u"undo")
        store.undo();
    else
        store.activate(second);
    QVERIFY(!b.view.hasGesture());
    b.move(from + QPoint(90, 0), Qt::AltModifier);
    b.release(from + QPoint(90, 0));

    // Looked up by key, because after the switch the fixture's current tab is the second one.
    const TabRef tab = b.fixture.state().findTab(first);
    QCOMPARE(tab->doc->title, u"最後の文字"_s);
    // Undo ends the drag and takes it back, leaving 700 and the title's step alone. The switch
    // ends it and keeps it, leaving 760 and two steps.
    QCOMPARE(tab->doc->cards.find(u"c")->x, op == u"undo" ? 700.0 : 760.0);
    QCOMPARE(tab->past.size(), op == u"undo" ? 1 : 2);
}

void tst_Interactions::tabSwitchDuringADragCommitsOnItsPlot()
{
    Board b;
    const QString first = b.fixture.tab()->key;
    // The same id on purpose: a drag that went on by id after the switch would move this card.
    const QString second = b.fixture.addTab(plotFrom(R"([{"id":"c","x":5,"y":5}])"));
    const QPoint from = b.body(u"c"_s);
    b.press(from);
    b.move(from + QPoint(0, 40), Qt::AltModifier);
    b.fixture.store.activate(second);
    b.settle();
    QVERIFY(!b.view.hasGesture());
    // Sent after the switch, so it mustn't reach either plot. The first keeps 600 + 40 = 640
    // rather than 680.
    b.move(from + QPoint(0, 80), Qt::AltModifier);
    b.release(from + QPoint(0, 80));
    // The other plot's card of the same id is untouched and has no history.
    QCOMPARE(b.cardRecord(u"c"_s).y, 5.0);
    QCOMPARE(b.steps(), 0);
    const TabRef tab = b.fixture.state().findTab(first);
    QCOMPARE(tab->doc->cards.find(u"c")->y, 640.0);
    QCOMPARE(tab->past.size(), 1);
}

void tst_Interactions::automationFindsLaneParts()
{
    Board b;
    Automation &automation = Automation::instance();
    // Writes each item as name:id=text and leaves "=text" out when there is none. The untitled
    // lane is thus "lane:L2", while its title item shows the placeholder wording.
    const auto ids = [](const QList<AutomationItem> &items) {
        QStringList list;
        for (const AutomationItem &item : items)
            list << item.objectName + u':' + item.itemId
                        + (item.text.isEmpty() ? QString() : u'=' + item.text);
        return list.join(u' ');
    };
    QCOMPARE(ids(automation.findItems(u"lane"_s)), u"lane:L1=第一幕 lane:L2"_s);
    QCOMPARE(ids(automation.findItems(u"lane-title"_s)),
             u"lane-title:L1=第一幕 lane-title:L2=無題のレーン"_s);
    // The same lookup works by the wording of a control as well as by its object name.
    QCOMPARE(ids(automation.findItems(u"レーンを編集"_s)), u"lane-more:L1 lane-more:L2"_s);
    QCOMPARE(ids(automation.findItems(u"ドラッグでレーンを移動（中のカードも一緒に動きます）"_s)),
             u"lane-head:L1 lane-head:L2"_s);
    QCOMPARE(ids(automation.findItems(u"レーンの大きさを変更"_s)),
             u"lane-resize:L1 lane-resize:L2"_s);
    // L1 has room right of b (up to 848): one placeholder at 884; L2 is empty.
    const QList<AutomationItem> add = automation.findItems(u"イベントを追加"_s);
    // These items have no id, hence nothing between the colon and the equals sign. The first
    // starts 36 right of b's end: 848 + 36 = 884.
    QCOMPARE(ids(add), u"add-card:=イベントを追加 add-card:=イベントを追加"_s);
    QCOMPARE(add.front().globalRect, b.view.globalRect(QRectF(884, 48, 220, 118)));
    // L1 comes first, as the list of edit buttons above shows. Its reported rectangle has to be
    // the one the popover is anchored to.
    const QRect more = automation.findItems(u"lane-more"_s).front().globalRect;
    QCOMPARE(b.view.anchorRect(PopoverAnchor::lane(u"L1"_s)), more);
}

// Supplies main() with the application object that widgets need. The moc output is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Interactions)
#include "tst_interactions.moc"
