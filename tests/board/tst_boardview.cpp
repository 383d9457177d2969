/*
 * Sends wheel, mouse and paint events to a shown board and checks three results: the view stored
 * in the active plot, the board's own transform, and the pixels it draws. Input goes to the
 * viewport, the board writes the new view to the store, and the board must then show what the
 * store holds. The tests read the store and the widget right after each event, so that path has to
 * be synchronous. Board bundles the store, the UI state and the widget for one test. The style
 * family is the one piece of state the tests share, and it is put back after each run.
 */
#include "app/board/scene/boardscene.h"
#include "app/board/scene/inlineeditor.h"
#include "app/board/view/boardview.h"
#include "app/style/style.h"
#include "app/ui/uistore.h"
#include "tests/support/storefixture.h"

#include <QStyleHints>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

// The data tables carry these types through QVariant, which needs them known to the meta-type
// system.
Q_DECLARE_METATYPE(Kasumiba::ViewState)
Q_DECLARE_METATYPE(Kasumiba::Tool)

namespace {

// Zooming goes through exp() and products, so the last bits may differ from the expected value;
// the comparison allows for that.
bool near(const ViewState &a, const ViewState &b)
{
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9
           && std::abs(a.zoom - b.zoom) < 1e-12;
}

// QByteArray::number prints six significant digits, so a failure by a tiny amount can show the
// same numbers as the expected view.
QByteArray describe(const ViewState &v)
{
    return QByteArray::number(v.x) + ", " + QByteArray::number(v.y) + " @ "
           + QByteArray::number(v.zoom);
}

// A board over a store holding one clean plot, shown at a fixed size. Its one lane lies far
// outside the view, so that the canvas shows empty board (an empty plot would show its
// add-event placeholder).
struct Board
{
    // Loads the plot before setting the view, because the view belongs to the loaded document. The
    // size is set before show() so that the first layout already has it.
    explicit Board(QSize size = {800, 600}, const QByteArray &cards = "[]")
    {
        fixture.load(Test::plotFrom(cards.constData(), "[]",
                                    R"([{"id":"far","x":90000,"y":90000,"w":400,"h":160}])"));
        // Tests that expect {80, 80, 1} as their starting point, such as the pans, rest on this
        // call.
        fixture.store.setView(HOME_VIEW);
        board.resize(size);
        board.show();
    }

    ViewState view() const { return fixture.doc()->view; }
    // Writes to the store, not to the widget, so the board has to pick the change up by itself.
    void setView(const ViewState &v) { fixture.store.setView(v); }

    // Both deltas follow Qt's convention: pixel is in screen pixels, angle in eighths of a degree
    // with 120 for one notch. The default position is the middle of the 800 x 600 canvas.
    void wheel(QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers = {},
               QPointF at = {400, 300})
    {
        QWheelEvent event(at, board.mapToGlobal(at), pixel, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // sendEvent returns only after the event is handled, so callers can read the view on the
        // next line.
        QApplication::sendEvent(board.viewport(), &event);
    }

    // The order matters: the board takes the store and the UI state in its constructor, so both
    // must be built before it and destroyed after it.
    Test::StoreFixture fixture;
    UiStore ui;
    BoardView board{fixture.store, ui};
};

// The canvas alone on a transparent image, as it lies over the ambient background.
QImage render(BoardView &board)
{
    QImage image(board.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and stray bits would count as dots in the pixel
    // checks.
    image.fill(Qt::transparent);
    // Without the DrawWindowBackground flag no window background is filled in, so the alpha read
    // back comes from the canvas alone. The cast names QWidget's render(), which accepts a paint
    // device.
    static_cast<QWidget &>(board).render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

class tst_BoardView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each data row, also when a check has failed and left the test early, so a dark
    // family never leaks into the next test.
    void cleanup() { Style::instance().setFamily(Family::Light); }

    void wheel_data();
    void wheel();
    void wheelOverScrollingText();
    void pan_data();
    void pan();
    void panEndsWhenTabChanges();
    void toolLook_data();
    void toolLook();
    void tabSwitchShowsEachPlotsView();
    void repaintsOnlyWhenTheViewChanges();
    void canvasRectInStage();
    void gridDots_data();
    void gridDots();
};

void tst_BoardView::wheel_data()
{
    QTest::addColumn<ViewState>("start");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<ViewState>("expected");

    const ViewState home{80, 80, 1};
    const Qt::KeyboardModifiers none;
    // Qt's positive deltas scroll up and left; the board then moves down and right.
    QTest::newRow("pixels scroll down")
        << home << QPoint(0, -30) << QPoint(0, -120) << none << ViewState{80, 50, 1};
    // Without a pixel delta the angle counts: -120 / 120 × 3 lines × 16 px = -48, and 80 - 48 =
    // 32.
    QTest::newRow("a notch is 3 lines of 16 px")
        << home << QPoint() << QPoint(0, -120) << none << ViewState{80, 32, 1};
    // 60 / 120 × 48 px = 24 upwards, so y goes from 80 to 104.
    QTest::newRow("half a notch") << home << QPoint() << QPoint(0, 60) << none
                                  << ViewState{80, 104, 1};
    QTest::newRow("sideways in lines")
        << home << QPoint() << QPoint(-120, 0) << none << ViewState{32, 80, 1};
    QTest::newRow("shift turns vertical into sideways")
        << home << QPoint() << QPoint(0, -120) << Qt::KeyboardModifiers(Qt::ShiftModifier)
        << ViewState{32, 80, 1};
    // The delta is already sideways, so Shift must not turn it away from x: 80 - 20 = 60.
    QTest::newRow("shift with only a horizontal delta")
        << home << QPoint(-20, 0) << QPoint(-120, 0) << Qt::KeyboardModifiers(Qt::ShiftModifier)
        << ViewState{60, 80, 1};
    // Pointer at (400, 300), board point (320, 220) under it.
    const double z = std::exp(-0.48);
    // The point under the pointer is ((400 - 80) / 1, (300 - 80) / 1) = (320, 220). It must stay
    // at that pixel, so the new offset is the pointer minus the point times z. With z about 0.619
    // the view becomes roughly (202, 164).
    QTest::newRow("ctrl zooms out about the pointer")
        << home << QPoint() << QPoint(0, -120) << Qt::KeyboardModifiers(Qt::ControlModifier)
        << ViewState{400 - 320 * z, 300 - 220 * z, z};
    QTest::newRow("meta zooms like ctrl")
        << home << QPoint() << QPoint(0, -120) << Qt::KeyboardModifiers(Qt::MetaModifier)
        << ViewState{400 - 320 * z, 300 - 220 * z, z};
    // With the zoom held at 2 the offset must stay as well; moving it for a zoom that did not
    // happen would make the board drift.
    QTest::newRow("ctrl towards more zoom at 2 changes nothing")
        << ViewState{-150, 40, 2} << QPoint() << QPoint(0, 120)
        << Qt::KeyboardModifiers(Qt::ControlModifier) << ViewState{-150, 40, 2};
}

void tst_BoardView::wheel()
{
    QFETCH(ViewState, start);
    QFETCH(QPoint, pixel);
    QFETCH(QPoint, angle);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(ViewState, expected);
    // The expected offsets of 48 px a notch hold only for three lines a notch, which is a platform
    // setting. Checking it first makes a differing setting fail here and not as a puzzling offset.
    QCOMPARE(QGuiApplication::styleHints()->wheelScrollLines(), 3);

    Board b;
    b.setView(start);
    // Without a clean start the last check of the test would prove nothing.
    QVERIFY(!isDirty(*b.fixture.tab()));
    // Loading and setting the view have notified already, so only the difference counts.
    const int before = b.fixture.notifications;
    b.wheel(pixel, angle, modifiers);

    QVERIFY2(near(b.view(), expected), describe(b.view()).constData());
    QVERIFY(near(b.board.view(), expected));
    // One event gives one notification, also in the row whose view stays the same.
    QCOMPARE(b.fixture.notifications - before, 1);
    // Scrolling and zooming a clean plot leave it clean.
    QVERIFY(!isDirty(*b.fixture.tab()));
}

// Checks who gets the wheel: the text while the pointer is over an editor that can scroll, the
// board elsewhere, and the board again once Ctrl is held.
void tst_BoardView::wheelOverScrollingText()
{
    // A card whose body holds more than the inline editor's box shows, open in the editor.
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << u"%1 行目"_s.arg(i);
    // The lines are joined with the two characters backslash and n, the JSON escape, since a raw
    // line break inside a JSON string is not valid.
    const QByteArray cards = R"([{"id":"c1","title":"長い話","body":")"
                             + lines.join(u"\\n"_s).toUtf8() + R"(","x":0,"y":0}])";
    Board b({800, 600}, cards);
    b.ui.setInlineEdit(InlineEdit{b.fixture.tab()->key, u"c1"_s, CardTextField::Body});
    // Gives events posted while the editor opens a chance to run before its box is read.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const InlineEditor *editor = b.board.boardScene()->inlineEditor();
    // If the text fitted its box, the first check on the wheel below would no longer test
    // scrolling text.
    QVERIFY(editor && editor->scrollsText());
    // Goes from editor to scene coordinates and then through the board's transform to viewport
    // pixels, which is what wheel() expects.
    const QPointF over = b.board.worldTransform().map(editor->mapToScene(editor->box().center()));

    b.wheel({}, {0, -120}, {}, over);
    QVERIFY(near(b.view(), HOME_VIEW));

    // The card starts at board x 0, pixel 80, and is 248 wide, so it ends at pixel 328. At x 600
    // the pointer is over bare board and the notch moves it by 48 px.
    b.wheel({}, {0, -120}, {}, {600, 100});
    QVERIFY(near(b.view(), ViewState{80, 32, 1}));

    // With Ctrl the board zooms even over the text.
    b.wheel({}, {0, -120}, Qt::ControlModifier,
            b.board.worldTransform().map(editor->mapToScene(editor->box().center())));
    // The pointer was mapped afresh for this event because the previous notch had moved the board,
    // and the editor with it.
    QVERIFY(b.view().zoom < 1);
}

// Each pan starts at (100, 100) and ends at "to". "clears" says whether the release counts as a
// click on empty board, which drops the selection and closes the popover.
void tst_BoardView::pan_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<bool>("space");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("clears");

    const QPoint twoPx(102, 100);
    QTest::newRow("select tool, 2 px is a click")
        << Qt::LeftButton << Tool::Select << false << twoPx << true;
    QTest::newRow("arrow tool, 2 px is a click")
        << Qt::LeftButton << Tool::Arrow << false << QPoint(99, 102) << true;
    // The offset is (3, 1), 4 px counted along the axes. The arrow row above has (-1, 2), 3 px,
    // and still clicks, so the limit between click and pan lies between them.
    QTest::newRow("select tool, 4 px is a pan")
        << Qt::LeftButton << Tool::Select << false << QPoint(103, 101) << false;
    QTest::newRow("middle button never clears")
        << Qt::MiddleButton << Tool::Select << false << twoPx << false;
    QTest::newRow("hand tool never clears")
        << Qt::LeftButton << Tool::Hand << false << twoPx << false;
    // Held Space overrides the chosen tool, so a left drag with the line tool pans and draws no
    // line.
    QTest::newRow("space held is the hand")
        << Qt::LeftButton << Tool::Line << true << twoPx << false;
    // The offset is (-160, 800), far outside the 800 x 600 canvas, and must reach the view in
    // full: {-80, 880, 1}.
    QTest::newRow("moves outside the canvas count")
        << Qt::MiddleButton << Tool::Select << false << QPoint(-60, 900) << false;
}

// A pan belongs to the plot it began on. The first plot keeps the 50 px it moved, and later moves
// of the same press must not touch the plot that took its place.
void tst_BoardView::panEndsWhenTabChanges()
{
    Board b;
    QTest::mousePress(b.board.viewport(), Qt::MiddleButton, {}, QPoint(100, 100));
    QTest::mouseMove(b.board.viewport(), QPoint(150, 100));
    const QString first = b.fixture.tab()->key;
    // Makes a new tab active while the button is still down.
    b.fixture.store.newPlot();
    const ViewState other = b.view();

    QTest::mouseMove(b.board.viewport(), QPoint(300, 300));
    QVERIFY(!b.board.isPanning());
    QVERIFY(near(b.view(), other));
    // The release arrives after the pan has ended; the first plot's view is read afterwards to
    // show that nothing was added to it.
    QTest::mouseRelease(b.board.viewport(), Qt::MiddleButton, {}, QPoint(300, 300));
    b.fixture.store.activate(first);
    QVERIFY2(near(b.view(), ViewState{130, 80, 1}), describe(b.view()).constData());
}

void tst_BoardView::pan()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Tool, tool);
    QFETCH(bool, space);
    QFETCH(QPoint, to);
    QFETCH(bool, clears);

    Board b;
    b.ui.setTool(tool);
    b.ui.setSpaceHeld(space);
    // The plot holds no card c1. The selection and the open popover are there only to see whether
    // the release clears them.
    b.fixture.store.select(Selection::card(u"c1"_s));
    b.ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::Help));

    const QPoint from(100, 100);
    QTest::mousePress(b.board.viewport(), button, {}, from);
    // The press alone starts the pan, before any movement.
    QVERIFY(b.board.isPanning());
    QCOMPARE(b.board.cursor().shape(), Qt::ClosedHandCursor);
    // Halfway, then to the end: every move writes the view from the start of the pan.
    const int before = b.fixture.notifications;
    // For "to" at (102, 100) the halfway point is (101, 100). Adding the full offset to the
    // already moved view would end at x 83 and not 82, which the last check would catch.
    QTest::mouseMove(b.board.viewport(), (from + to) / 2);
    QTest::mouseMove(b.board.viewport(), to);
    // Counted before the release, as a release that clicks also changes the selection.
    QCOMPARE(b.fixture.notifications - before, 2);
    QTest::mouseRelease(b.board.viewport(), button, {}, to);

    const QPoint delta = to - from;
    QVERIFY2(near(b.view(), ViewState{80.0 + delta.x(), 80.0 + delta.y(), 1}),
             describe(b.view()).constData());
    QVERIFY(!b.board.isPanning());
    QCOMPARE(b.fixture.state().selection == Selection::none(), clears);
    // Follows the selection: a click closes the popover, a pan leaves it open.
    QCOMPARE(b.ui.get().popover.isOpen(), !clears);
    QVERIFY(!isDirty(*b.fixture.tab()));
}

void tst_BoardView::toolLook_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<bool>("space");
    QTest::addColumn<QString>("toolClass");
    QTest::addColumn<Qt::CursorShape>("cursor");

    QTest::newRow("select") << Tool::Select << false << u"tool-select"_s << Qt::ArrowCursor;
    QTest::newRow("hand") << Tool::Hand << false << u"tool-hand"_s << Qt::OpenHandCursor;
    QTest::newRow("arrow") << Tool::Arrow << false << u"tool-arrow"_s << Qt::CrossCursor;
    QTest::newRow("line") << Tool::Line << false << u"tool-line"_s << Qt::CrossCursor;
    QTest::newRow("space over line") << Tool::Line << true << u"tool-hand"_s << Qt::OpenHandCursor;
}

// Both the property and the cursor follow the tool in effect, which is the hand while Space is
// held, whatever tool is chosen.
void tst_BoardView::toolLook()
{
    QFETCH(Tool, tool);
    QFETCH(bool, space);
    QFETCH(QString, toolClass);
    QFETCH(Qt::CursorShape, cursor);

    Board b;
    QCOMPARE(b.board.objectName(), u"canvas"_s);
    b.ui.setTool(tool);
    b.ui.setSpaceHeld(space);
    QCOMPARE(b.board.property("toolClass").toString(), toolClass);
    QCOMPARE(b.board.cursor().shape(), cursor);

    // Releasing Space restores the chosen tool.
    b.ui.setSpaceHeld(false);
    // In the rows without Space this checks instead that releasing a key that was not held changes
    // nothing.
    QCOMPARE(b.board.property("toolClass").toString(), u"tool-"_s + toolName(tool));
}

void tst_BoardView::tabSwitchShowsEachPlotsView()
{
    Board b;
    const QString first = b.fixture.tab()->key;
    b.setView({12, -30, 0.5});
    // Copies the document into a fresh one so that its view can be set before it is added to the
    // store.
    auto other = std::make_shared<PlotDocument>(*Test::plotFrom("[]"));
    other->view = {300, 140, 1.5};
    const QString second = b.fixture.addTab(other);

    // Created after the setup, so it counts just the two switches below.
    QSignalSpy changed(&b.board, &BoardView::viewChanged);
    b.fixture.activate(second);
    // A view is a scale followed by a shift: x = 10 × 1.5 + 300 = 315 and y = 20 × 1.5 + 140 =
    // 170.
    QCOMPARE(b.board.worldTransform(), QTransform(1.5, 0, 0, 1.5, 300, 140));
    QCOMPARE(b.board.worldTransform().map(QPointF(10, 20)), QPointF(315, 170));
    b.fixture.activate(first);
    QCOMPARE(b.board.worldTransform(), QTransform(0.5, 0, 0, 0.5, 12, -30));
    QCOMPARE(changed.size(), 2);
}

void tst_BoardView::repaintsOnlyWhenTheViewChanges()
{
    Board b;
    int paints = 0;
    // Returning false from the filter lets the paint go on to the viewport, so counting does not
    // alter what is counted.
    struct Counter : QObject
    {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &paints;
    // The first paints of a new window must be over before the filter goes in, or they would be
    // counted too.
    QVERIFY(QTest::qWaitForWindowExposed(&b.board));
    QCoreApplication::processEvents();
    b.board.viewport()->installEventFilter(&counter);

    // Three changes that reach the store or the UI state but leave the view alone.
    b.fixture.store.select(Selection::card(u"c1"_s));
    b.ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::File));
    b.fixture.store.renamePlot(u"別の題"_s);
    QCoreApplication::processEvents();
    QCOMPARE(paints, 0);

    // A shift of a single pixel is enough for a repaint, and it must come as one paint event.
    b.setView({81, 80, 1});
    QCoreApplication::processEvents();
    QCOMPARE(paints, 1);
}

// The margins are 10 px at the left, right and bottom and 8 px at the top: 54 + 8 = 62, 1440 - 20
// = 1420 and 846 - 18 = 828.
void tst_BoardView::canvasRectInStage()
{
    // The stage of a 1440 x 900 window lies below the 54 px top bar.
    QCOMPARE(BoardView::canvasRectInStage(QRect(0, 54, 1440, 846)), QRect(10, 62, 1420, 828));
}

// "pixels" and "coverage" run in parallel: the expected share of the grid colour's opacity at each
// pixel. Cells are 24 units wide and a dot's centre lies 1 px right of and below the corner. For
// corner 24 that is 25, so pixel (24, 24), with its middle at 24.5, is 0.71 px away and solid,
// while (26, 24) is 1.58 px away and empty.
void tst_BoardView::gridDots_data()
{
    QTest::addColumn<ViewState>("view");
    QTest::addColumn<QList<QPoint>>("pixels");
    QTest::addColumn<QList<double>>("coverage");

    // At whole-pixel views each dot is a solid 2 x 2 block one pixel off the cell corner.
    QTest::newRow("zoom 1") << ViewState{0, 0, 1} << QList<QPoint>{{24, 24}, {25, 25}, {26, 24},
                                                                   {23, 25}, {48, 49}, {36, 36}}
                            << QList<double>{1, 1, 0, 0, 1, 0};
    // The spacing is 48 px here, so (24, 24) falls between dots.
    QTest::newRow("zoom 2: twice the spacing, same dots")
        << ViewState{0, 0, 2} << QList<QPoint>{{48, 48}, {49, 49}, {50, 48}, {24, 24}, {96, 97}}
        << QList<double>{1, 1, 0, 0, 1};
    // The fifth corner lies at 5 × 4.8 = 24 and the next at 28.8, so (26, 26) and (27, 27) are in
    // the gap.
    QTest::newRow("zoom 0.2: cells of 4.8 px")
        << ViewState{0, 0, 0.2} << QList<QPoint>{{24, 24}, {25, 25}, {26, 26}, {27, 27}}
        << QList<double>{1, 1, 0, 0};
    // The first corner inside is (10 + 24, -5 + 24) = (34, 19).
    QTest::newRow("aligned to the view's origin")
        << ViewState{10, -5, 1} << QList<QPoint>{{34, 19}, {35, 20}, {36, 19}, {24, 24}}
        << QList<double>{1, 1, 0, 0};
    // Centre (25.5, 25.5): the four neighbours lie 1 px away, inside the solid radius.
    QTest::newRow("half pixel view: a plus sign")
        << ViewState{0.5, 0.5, 1}
        << QList<QPoint>{{25, 25}, {24, 25}, {26, 25}, {25, 24}, {24, 24}, {26, 26}}
        << QList<double>{1, 1, 1, 1, 0, 0};
    // Centre (25.3, 25.5): pixel (26, 25) lies 1.2 px away, halfway through the fade.
    QTest::newRow("fading between 1.1 and 1.3 px")
        << ViewState{0.3, 0.5, 1} << QList<QPoint>{{26, 25}, {24, 25}} << QList<double>{0.5, 1};
    // Rows of dots further down are copies of the first one of their phase.
    QTest::newRow("later rows alike")
        << ViewState{0.3, 0.5, 1} << QList<QPoint>{{26, 97}, {24, 97}, {50, 121}, {48, 121}}
        << QList<double>{0.5, 1, 0.5, 1};
    // The dot at (24, 0) also touches the top edge but lies beyond the curve, so it stays whole.
    QTest::newRow("rounded corner cuts the dot at the origin")
        << ViewState{0, 0, 1} << QList<QPoint>{{0, 0}, {1, 1}, {24, 0}, {25, 1}}
        << QList<double>{0, 0, 1, 1};
}

void tst_BoardView::gridDots()
{
    QFETCH(ViewState, view);
    QFETCH(QList<QPoint>, pixels);
    QFETCH(QList<double>, coverage);

    for (const Family family : {Family::Light, Family::Dark}) {
        // Set before the board is built, and each family gets a board of its own.
        Style::instance().setFamily(family);
        Board b({200, 160});
        b.setView(view);
        const QImage image = render(b.board);
        const QColor grid = Style::color(ColorToken::Grid);
        for (qsizetype i = 0; i < pixels.size(); ++i) {
            // For this image format pixel() returns the stored, premultiplied value, which the
            // channel checks below count on.
            const QRgb got = image.pixel(pixels[i]);
            const double alpha = grid.alphaF() * coverage[i];
            const QByteArray where = QByteArray::number(pixels[i].x()) + ','
                                     + QByteArray::number(pixels[i].y()) + ": alpha "
                                     + QByteArray::number(qAlpha(got));
            // One level of slack covers the rounding to 8 bits.
            QVERIFY2(std::abs(qAlpha(got) - 255 * alpha) <= 1, where.constData());
            // Premultiplied: each channel is the grid colour's times the opacity.
            QVERIFY2(std::abs(qRed(got) - grid.red() * alpha) <= 1, where.constData());
            QVERIFY2(std::abs(qGreen(got) - grid.green() * alpha) <= 1, where.constData());
            QVERIFY2(std::abs(qBlue(got) - grid.blue() * alpha) <= 1, where.constData());
        }
    }
}

QTEST_MAIN(tst_BoardView)
#include "tst_boardview.moc"
