/*
 * Makes gestures on the board with the pointer and keyboard and reads their outcome back over the
 * automation socket. A test builds its plot with store calls or from a file and asks for the
 * settled screen places of the items before it points at them. After a gesture it waits for a sign
 * that the program has handled it, often the number of undo steps, because input and state travel
 * separately. Most document checks go through Run, which holds one sandbox with one program; the
 * far plot needs two starts on one sandbox and does without it.
 */
#include "tests/e2e/e2eapp.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba::E2e;

namespace {

const QString CLEAN_TITLE = u"プロット 1 — Kasumiba"_s;

QJsonObject activeTab(const QJsonObject &state)
{
    for (const QJsonValue &tab : state.value(u"tabs"_s).toArray()) {
        if (tab.toObject().value(u"key"_s) == state.value(u"activeKey"_s))
            return tab.toObject();
    }
    return {};
}

// Looks an item up by id in one of the document's lists, such as cards or lanes. An unknown id
// gives an empty object.
QJsonObject record(const QJsonObject &tab, const QString &list, const QString &id)
{
    for (const QJsonValue &r : tab.value(u"doc"_s).toObject().value(list).toArray()) {
        if (r.toObject().value(u"id"_s).toString() == id)
            return r.toObject();
    }
    return {};
}

// A place in board units, not in screen pixels; the two differ by the view's offset and zoom.
QPointF place(const QJsonObject &r)
{
    return {r.value(u"x"_s).toDouble(), r.value(u"y"_s).toDouble()};
}

// The real program in QA mode on the test's own display.
struct Run
{
    explicit Run(VirtualDisplay &display)
        : sandbox(Sandbox::Mode::Qa)
        , app(display, sandbox)
    {}
    // The steps depend on one another and stop at the first that fails. The title shows that the
    // fresh plot is open before the socket is connected.
    bool start()
    {
        return sandbox.isValid() && app.start() && app.waitForTitle(CLEAN_TITLE)
               && app.connectAutomation();
    }
    // For calls that answer with an id. A failed call and a result that is no string both give an
    // empty string, so callers check isEmpty().
    QString call(const QString &target, const QString &method, const QJsonArray &args = {})
    {
        const std::optional<QJsonValue> result = app.call(target, method, args);
        return result ? result->toString() : QString();
    }
    // Without a state the tab is empty and its values read as zero or empty, so a wait built on it
    // goes on asking.
    QJsonObject tab()
    {
        const std::optional<QJsonObject> state = app.state();
        return state ? activeTab(*state) : QJsonObject();
    }
    // Waits until the active tab holds this many undo steps.
    bool waitForSteps(int steps)
    {
        // The count includes the steps made by the test's own setup: one added card and one drag
        // make 2. setView calls add none.
        return app.waitUntil([&] { return tab().value(u"past"_s).toInt() == steps; }, 10000);
    }

    // Declared before app, which is built on it and must be destroyed first.
    Sandbox sandbox;
    E2eApp app;
};

} // namespace

// Gestures on the board of the real program, made with the real pointer.
class tst_E2eBoard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cardDraggedAtHalfZoom();
    void laneDraggedCarriesItsCards();
    void lineToolDrawsAConnection();
    void altDuringADragFreesTheCardAtOnce();
    void connectionClickAwayFromItsMidPoint();
    void compactCardDoubleClickShowsItsEditor();
    void cardEditorFieldUndoIsRedone();
    void farPlotStaysResponsive();

private:
    VirtualDisplay m_display;
};

void tst_E2eBoard::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

void tst_E2eBoard::cardDraggedAtHalfZoom()
{
    Run run(m_display);
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));
    const QString id = run.call(u"store"_s, u"addCard"_s, {100, 100});
    QVERIFY2(!id.isEmpty(), qPrintable(run.app.diagnostics()));
    QVERIFY(run.app.call(u"store"_s, u"setView"_s,
                         {QJsonObject{{u"x"_s, 80}, {u"y"_s, 80}, {u"zoom"_s, 0.5}}}));
    // Asked for after the view was changed, since the zoom moves and shrinks the card on the
    // screen.
    const std::optional<QRect> title = run.app.settledRect(u"card-title"_s, id);
    QVERIFY2(title, qPrintable(run.app.diagnostics()));

    // 200 pixels at zoom 0.5 are 400 board units, so the card goes from x 100 to 500. A drag that
    // ignored the zoom would end at 300.
    QVERIFY2(run.app.drag(title->center(), title->center() + QPoint(200, 0)),
             qPrintable(run.app.diagnostics()));
    QVERIFY2(run.waitForSteps(2), qPrintable(run.app.diagnostics()));
    QCOMPARE(place(record(run.tab(), u"cards"_s, id)), QPointF(500, 100));

    // One undo takes back the whole drag, however many pointer moves it had, and leaves the step
    // that added the card.
    QVERIFY(run.app.call(u"store"_s, u"undo"_s));
    QCOMPARE(place(record(run.tab(), u"cards"_s, id)), QPointF(100, 100));
    QCOMPARE(run.tab().value(u"past"_s).toInt(), 1);
}

void tst_E2eBoard::laneDraggedCarriesItsCards()
{
    Run run(m_display);
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));
    const QString lane = run.call(u"store"_s, u"addLane"_s);
    // Both cards have the same x, so their heights alone decide: y 60 is within the lane and y 500
    // is not.
    const QString inside = run.call(u"store"_s, u"addCard"_s, {40, 60});
    const QString outside = run.call(u"store"_s, u"addCard"_s, {40, 500});
    QVERIFY2(!lane.isEmpty() && !inside.isEmpty() && !outside.isEmpty(),
             qPrintable(run.app.diagnostics()));
    QVERIFY(run.app.call(u"store"_s, u"setView"_s,
                         {QJsonObject{{u"x"_s, 60}, {u"y"_s, 60}, {u"zoom"_s, 1}}}));
    // The program chose the lane's place, so it is read before the drag and the result is compared
    // with it.
    const QPointF laneAt = place(record(run.tab(), u"lanes"_s, lane));
    const std::optional<QRect> head = run.app.settledRect(u"lane-head"_s, lane);
    QVERIFY2(head, qPrintable(run.app.diagnostics()));

    // The head's left end, clear of its edit button.
    const QPoint from(head->left() + 6, head->center().y());
    QVERIFY2(run.app.drag(from, from + QPoint(150, 40)), qPrintable(run.app.diagnostics()));
    // Three additions and the drag. The lane and the card it carries move in one step, not one
    // step for each of them.
    QVERIFY2(run.waitForSteps(4), qPrintable(run.app.diagnostics()));
    const QJsonObject tab = run.tab();
    QCOMPARE(place(record(tab, u"lanes"_s, lane)), laneAt + QPointF(150, 40));
    // At zoom 1 pixels are board units: 40 + 150 is 190 and 60 + 40 is 100.
    QCOMPARE(place(record(tab, u"cards"_s, inside)), QPointF(190, 100));
    QCOMPARE(place(record(tab, u"cards"_s, outside)), QPointF(40, 500));
    // Dragging the lane also selects it, although the card moved with it.
    QCOMPARE(run.app.state()->value(u"selection"_s).toObject().value(u"id"_s).toString(), lane);
}

void tst_E2eBoard::lineToolDrawsAConnection()
{
    Run run(m_display);
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));
    const QString from = run.call(u"store"_s, u"addCard"_s, {0, 0});
    const QString to = run.call(u"store"_s, u"addCard"_s, {500, 40});
    // With the line tool a drag from card to card draws a connection, where it would otherwise
    // move the card.
    QVERIFY(run.app.call(u"ui"_s, u"setTool"_s, {u"line"_s}));
    const std::optional<QRect> a = run.app.settledRect(u"card-title"_s, from);
    const std::optional<QRect> b = run.app.settledRect(u"card-title"_s, to);
    QVERIFY2(a && b, qPrintable(run.app.diagnostics()));

    QVERIFY2(run.app.drag(a->center(), b->center()), qPrintable(run.app.diagnostics()));
    // Two cards and the connection; a card moved by accident would not give the connection checked
    // below.
    QVERIFY2(run.waitForSteps(3), qPrintable(run.app.diagnostics()));
    const QJsonArray conns = run.tab().value(u"doc"_s).toObject().value(u"connections"_s).toArray();
    QCOMPARE(conns.size(), 1);
    const QJsonObject conn = conns.at(0).toObject();
    QCOMPARE(conn.value(u"from"_s).toString(), from);
    QCOMPARE(conn.value(u"to"_s).toString(), to);
    // The type and direction a drawn line gets without being asked for. The sides follow from the
    // layout: the second card stands to the right, so the line leaves on the right and arrives on
    // the left.
    QCOMPARE(conn.value(u"type"_s).toString(), u"reference"_s);
    QCOMPARE(conn.value(u"directed"_s).toBool(), false);
    QCOMPARE(conn.value(u"fromSide"_s).toString(), u"right"_s);
    QCOMPARE(conn.value(u"toSide"_s).toString(), u"left"_s);

    // Its editor is asked for, and the board offers the anchor the editor is placed at.
    const QString id = conn.value(u"id"_s).toString();
    const QJsonObject popover = run.app.ui()->value(u"popover"_s).toObject();
    QCOMPARE(popover.value(u"kind"_s).toString(), u"conn"_s);
    QCOMPARE(popover.value(u"connId"_s).toString(), id);
    const std::optional<QRect> anchor = run.app.settledRect(u"conn-anchor"_s, id);
    QVERIFY2(anchor, qPrintable(run.app.diagnostics()));
    // The exact curve is not fixed here. The anchor has to lie in the box between the two title
    // centres, widened by 40 pixels at the sides and 80 above and below.
    QVERIFY(QRect(a->center(), b->center())
                .normalized()
                .adjusted(-40, -80, 40, 80)
                .contains(anchor->center()));
}

void tst_E2eBoard::altDuringADragFreesTheCardAtOnce()
{
    Run run(m_display);
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));
    const QString still = run.call(u"store"_s, u"addCard"_s, {0, 0});
    const QString moved = run.call(u"store"_s, u"addCard"_s, {300, 400});
    QVERIFY2(!still.isEmpty() && !moved.isEmpty(), qPrintable(run.app.diagnostics()));
    QVERIFY(run.app.call(u"store"_s, u"setView"_s,
                         {QJsonObject{{u"x"_s, 80}, {u"y"_s, 80}, {u"zoom"_s, 1}}}));
    const std::optional<QRect> title = run.app.settledRect(u"card-title"_s, moved);
    QVERIFY2(title, qPrintable(run.app.diagnostics()));
    // Reads the card's x from the live document, which follows the drag while the button is still
    // down. That makes the snapping visible before the gesture ends.
    const auto x = [&] {
        return place(record(run.tab(), u"cards"_s, moved)).x();
    };

    // Its left edge to 4 units right of the other card's: snapped onto it.
    const QPoint from = title->center();
    // 300 - 296 leaves the card's left edge at 4, near enough to the other card's edge at 0 to
    // snap.
    const QPoint to = from - QPoint(296, 0);
    // The button is pressed but not released in this input, so the drag is still going on during
    // the checks that follow. The pointer first moves 40 pixels and then goes on to the target.
    QVERIFY2(run.app.input(u"mousemove --sync %1 %2 mousedown 1 mousemove --sync %3 %4 "
                           "mousemove --sync %5 %6"_s.arg(from.x())
                               .arg(from.y())
                               .arg(from.x() - 40)
                               .arg(from.y())
                               .arg(to.x())
                               .arg(to.y())),
             qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil([&] { return x() == 0; }, 10000), qPrintable(run.app.diagnostics()));
    // Alt down and up again with the pointer still: free at once, then snapped at once.
    QVERIFY2(run.app.input(u"keydown alt"_s), qPrintable(run.app.diagnostics()));
    // The unsnapped place, 300 - 296. The pointer has not moved since the snap, so the key press
    // alone must have caused the change.
    QVERIFY2(run.app.waitUntil([&] { return x() == 4; }, 10000), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.input(u"keyup alt"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil([&] { return x() == 0; }, 10000), qPrintable(run.app.diagnostics()));
    // Alt is held while the button goes up, so the card is dropped unsnapped. With Alt released
    // first it would snap back to 0 before the drop.
    QVERIFY2(run.app.input(u"keydown alt mouseup 1 keyup alt"_s),
             qPrintable(run.app.diagnostics()));
    // Two cards and one drag: snapping and freeing in between add no steps of their own.
    QVERIFY2(run.waitForSteps(3), qPrintable(run.app.diagnostics()));
    QCOMPARE(x(), 4.0);
}

namespace {

// Waits for the popover request of this kind and for its panel to be placed on the screen.
std::optional<QRect> placedPanel(Run &run, const QString &kind)
{
    // The request shows in the ui state before the panel has its place, so the two are waited for
    // in turn. Without the request there is no panel to look for.
    const bool asked = run.app.waitUntil(
        [&] {
            const std::optional<QJsonObject> ui = run.app.ui();
            return ui && ui->value(u"popover"_s).toObject().value(u"kind"_s).toString() == kind;
        },
        10000);
    if (!asked)
        return std::nullopt;
    std::optional<QRect> panel;
    run.app.waitUntil(
        [&] {
            // A panel with a negative left or top edge counts as not placed yet, and is asked for
            // again.
            panel = run.app.settledRect(u"popover"_s, {}, 2000);
            return panel && panel->left() >= 0 && panel->top() >= 0;
        },
        10000);
    // Checked again because the wait's own result is not used: after a timeout, panel may still
    // hold a place off the screen.
    return panel && panel->left() >= 0 && panel->top() >= 0 ? panel : std::nullopt;
}

} // namespace

void tst_E2eBoard::connectionClickAwayFromItsMidPoint()
{
    Run run(m_display);
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));
    // Both cards are at y 0, which makes the connection between them a level line that can be hit
    // by simple arithmetic.
    const QString a = run.call(u"store"_s, u"addCard"_s, {0, 0});
    const QString b = run.call(u"store"_s, u"addCard"_s, {700, 0});
    const QString conn = run.call(u"store"_s, u"addConnection"_s, {a, b, u"main"_s, true});
    QVERIFY2(!conn.isEmpty(), qPrintable(run.app.diagnostics()));
    // Clears the selection, so that the connection found selected at the end was selected by the
    // click.
    QVERIFY(run.app.call(u"store"_s, u"select"_s, {QJsonObject{{u"kind"_s, u"none"_s}}}));
    const std::optional<QRect> line = run.app.settledRect(u"edge-line"_s, conn);
    QVERIFY2(line, qPrintable(run.app.diagnostics()));

    // A quarter of the way along the level line and 5 pixels below it: a click, with the
    // pixel of jitter a hand gives it.
    const QPoint at(line->left() + line->width() / 4, line->center().y() + 5);
    QVERIFY2(run.app.drag(at, at + QPoint(1, 0), 1), qPrintable(run.app.diagnostics()));
    const std::optional<QRect> panel = placedPanel(run, u"conn"_s);
    QVERIFY2(panel, qPrintable(run.app.diagnostics()));
    const QJsonObject selection = run.app.state()->value(u"selection"_s).toObject();
    QCOMPARE(selection.value(u"id"_s).toString(), conn);
}

void tst_E2eBoard::compactCardDoubleClickShowsItsEditor()
{
    Run run(m_display);
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));
    const QString id = run.call(u"store"_s, u"addCard"_s, {100, 100});
    QVERIFY2(!id.isEmpty(), qPrintable(run.app.diagnostics()));
    QVERIFY(run.app.call(u"store"_s, u"setView"_s,
                         {QJsonObject{{u"x"_s, 80}, {u"y"_s, 80}, {u"zoom"_s, 0.4}}}));
    // The card's rectangle from before the double click, to compare the panel's place with.
    const std::optional<QRect> sheet = run.app.settledRect(u"card"_s, id);
    QVERIFY2(sheet, qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.doubleClick(u"card-title"_s, id), qPrintable(run.app.diagnostics()));

    // Beside the card, where the writer sees it.
    const std::optional<QRect> panel = placedPanel(run, u"card"_s);
    QVERIFY2(panel, qPrintable(run.app.diagnostics()));
    // The panel may not cover the card. As their left edges are also equal, it stands above or
    // below it.
    QVERIFY(!panel->intersects(*sheet));
    QCOMPARE(panel->left(), sheet->left());
}

void tst_E2eBoard::cardEditorFieldUndoIsRedone()
{
    Run run(m_display);
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));
    // A new card with its editor open on the title; Tab goes on to the body.
    QVERIFY2(run.app.key(u"n"_s), qPrintable(run.app.diagnostics()));
    // Typing must wait until the editor is there, or the letters would reach the board as
    // shortcuts, as n just did.
    QVERIFY2(placedPanel(run, u"card"_s), qPrintable(run.app.diagnostics()));
    // A key press returns no id; the new card is found through the selection.
    const QString id = run.app.state()->value(u"selection"_s).toObject().value(u"id"_s).toString();
    const auto body = [&] {
        return record(run.tab(), u"cards"_s, id).value(u"body"_s).toString();
    };
    const auto waitForBody = [&](const QString &text) {
        return run.app.waitUntil([&] { return body() == text; }, 10000);
    };
    // Key names separated by spaces, so the blank in the text is typed as space.
    QVERIFY(run.app.key(u"Tab p o r t space t o w n"_s));
    QVERIFY2(waitForBody(u"port town"_s), qPrintable(body()));

    // The field's own undo, then its redo with either key.
    QVERIFY(run.app.key(u"ctrl+z"_s));
    // One undo empties the field: the typed text is taken back as a whole and not letter by
    // letter.
    QVERIFY2(waitForBody(QString()), qPrintable(body()));
    QVERIFY(run.app.key(u"ctrl+y"_s));
    QVERIFY2(waitForBody(u"port town"_s), qPrintable(body()));
    QVERIFY(run.app.key(u"ctrl+z"_s));
    QVERIFY2(waitForBody(QString()), qPrintable(body()));
    QVERIFY(run.app.key(u"ctrl+shift+z"_s));
    QVERIFY2(waitForBody(u"port town"_s), qPrintable(body()));

    // Emptied once more and the editor closed, the board's undo brings the text back.
    QVERIFY(run.app.key(u"ctrl+z"_s));
    QVERIFY2(waitForBody(QString()), qPrintable(body()));
    QVERIFY(run.app.key(u"Escape"_s));
    // The editor must be closed before the next undo, or the field would still take the key.
    QVERIFY(run.app.waitUntil(
        [&] {
            return run.app.ui()->value(u"popover"_s).toObject().value(u"kind"_s).toString()
                   == u"none"_s;
        },
        10000));
    // The same key now reaches the board, which takes back the emptying of the body as a step of
    // the document.
    QVERIFY(run.app.key(u"ctrl+z"_s));
    QVERIFY2(waitForBody(u"port town"_s), qPrintable(body()));
}

// A plot whose cards and connection lie far beyond what the board can show opens, and the
// pointer moving over the board (tooltips and hover hit tests) leaves the program answering;
// the next start, which restores it from the session, too.
void tst_E2eBoard::farPlotStaysResponsive()
{
    // Made here and not through Run, since both passes of the loop start a program on the same
    // folders.
    Sandbox sandbox(Sandbox::Mode::Qa);
    QVERIFY(sandbox.isValid());
    QFile file(sandbox.workFolder() + u"/far.kasumiba"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"format":"kasumiba-plot","title":"遠い線","cards":[
        {"id":"c1","title":"近い","x":0,"y":0},{"id":"c2","title":"遠い","x":1e11,"y":1e11},
        {"id":"c3","title":"もっと遠い","x":-1e15,"y":1e15}],
        "connections":[{"id":"e1","from":"c1","to":"c2"},{"id":"e2","from":"c3","to":"c1"}],
        "view":{"x":200,"y":200,"zoom":1}})");
    file.close();
    // The first pass opens the file by its name in the working folder. The second gets no argument
    // and has to bring the plot back from the session the first one left.
    for (const bool restored : {false, true}) {
        E2eApp app(m_display, sandbox);
        QVERIFY2(app.start(restored ? QStringList() : QStringList{u"far.kasumiba"_s}),
                 qPrintable(app.diagnostics()));
        QVERIFY2(app.waitForTitle(u"遠い線 — Kasumiba"_s), qPrintable(app.diagnostics()));
        const std::optional<QRect> near = app.settledRect(u"card-title"_s, u"c1"_s);
        QVERIFY2(near, qPrintable(app.diagnostics()));
        // Across the board, where the far line would run.
        QList<QPoint> points;
        // Thirteen points, going down to the right from the title's centre to 480 by 360 pixels
        // away, in the direction of the card at 1e11.
        for (int i = 0; i <= 12; ++i)
            points.append(near->center() + QPoint(40 * i, 30 * i));
        QVERIFY2(app.move(points), qPrintable(app.diagnostics()));
        // An answer here shows that the program still handles requests after the pointer has
        // moved.
        QVERIFY2(app.state(), qPrintable(app.diagnostics()));
        // The line to the far card is not drawn at all: no curve the board could show.
        const std::optional<QJsonArray> far = app.find(u"edge"_s, u"e1"_s);
        // The query must succeed and find nothing; an empty optional would mean that it was not
        // answered.
        QVERIFY2(far && far->isEmpty(), qPrintable(app.diagnostics()));
        // Scrolled to where the farthest card would be, and the pointer over it.
        QVERIFY(
            app.call(u"store"_s, u"setView"_s,
                     {QJsonObject{{u"x"_s, 1e15 + 300}, {u"y"_s, -1e15 + 200}, {u"zoom"_s, 1}}}));
        // The offsets cancel the card's place: -1e15 + 1e15 + 300 is 300 and 1e15 - 1e15 + 200 is
        // 200. That is 100 pixels right of where the near card stood, so its old centre serves to
        // aim at the far one.
        QVERIFY2(app.move({near->center() + QPoint(100, 40), near->center() + QPoint(160, 80)}),
                 qPrintable(app.diagnostics()));
        const std::optional<QJsonObject> state = app.state();
        QVERIFY2(state, qPrintable(app.diagnostics()));
        // The second card keeps its exact x; what is too far to draw is not pulled closer in the
        // document, after the restore either.
        QCOMPARE(activeTab(*state)[u"doc"_s][u"cards"_s][1][u"x"_s].toDouble(), 1e11);
        // Back to the view the file asks for, with the near card in sight, as the next pass looks
        // for its title again.
        QVERIFY(app.call(u"store"_s, u"setView"_s,
                         {QJsonObject{{u"x"_s, 200}, {u"y"_s, 200}, {u"zoom"_s, 1}}}));
        QVERIFY2(app.requestClose(), qPrintable(app.diagnostics()));
        // The program has to be gone before the next pass starts another on the same sandbox.
        QCOMPARE(app.waitForExit(), 0);
    }
}

QTEST_GUILESS_MAIN(tst_E2eBoard)
#include "tst_e2e_board.moc"
