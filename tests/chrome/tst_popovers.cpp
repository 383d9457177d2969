/*
 * Checks where a popover's panel lands, how it follows its anchor, what closes it and who gets the
 * keys, the wheel and the focus while it is open. The placement function is tested on its own with
 * a table of rectangles. The other tests build a Fixture, a real frame over a small plot, open a
 * popover by a request to the UiStore or by a click, and then read the panel, the stores and the
 * focused widget. Opening or resizing leaves events pending, so settle() has to run before sizes
 * or visibility are compared.
 */
#include "app/board/scene/boardscene.h"
#include "app/board/scene/carditem.h"
#include "app/board/scene/edgelayer.h"
#include "app/board/view/boardview.h"
#include "app/chrome/editors/cardeditor.h"
#include "app/chrome/editors/laneeditor.h"
#include "app/chrome/frame/appframe.h"
#include "app/chrome/popover/popovers.h"
#include "app/chrome/tags/tagpicker.h"
#include "app/style/button.h"
#include "app/style/swatch.h"
#include "app/style/textfield.h"
#include "app/ui/uistore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

// The optional keeps apart two requests that placePopover() answers differently: without a list
// the panel lines up with the anchor's edge, with an empty list it is centred. Q_DECLARE_METATYPE
// has to stand outside every namespace.
Q_DECLARE_METATYPE(std::optional<QList<QRectF>>)

namespace {

// Two cards one above the other with a connection between them, and a card far to the right.
DocRef popoverPlot()
{
    // The positions matter. The gap between a and b leaves the connection free to be clicked, and
    // r at x 1130 is so near the right edge that a panel of 360 pixels starting at its button
    // would pass 1430, the limit in a window of 1440. World point 900, 700 has to stay empty for
    // closing().
    return Test::plotFrom(
        R"([{"id":"a","eventNo":"#01","title":"上","x":100,"y":100},
            {"id":"b","eventNo":"#02","title":"","x":100,"y":500},
            {"id":"r","eventNo":"#03","title":"右","x":1130,"y":100}])",
        R"([{"id":"e","from":"a","to":"b","type":"main"}])",
        R"([{"id":"l","title":"第1章","x":0,"y":40,"w":800,"h":300}])");
}

// A frame of 1440 × 900 over the plot, shown and active, at the home view.
struct Fixture
{
    Fixture()
    {
        fixture.load(popoverPlot());
        // With no offset and a scale of 1, a world unit is one pixel, so distances in the plot can
        // be used as pixels.
        fixture.store.setView({0, 0, 1});
        frame.resize(1440, 900);
        frame.show();
        frame.activateWindow();
        active = QTest::qWaitForWindowActive(&frame);
        frame.setFocus();
        settle();
    }

    void settle()
    {
        // One pass of processEvents() can leave events that were posted while it ran, such as the
        // layout request after a show. Several passes let such chains run out, and a fixed number
        // also ends when something keeps posting. Widgets given to deleteLater() are another
        // matter: editorComesBackWithItsCard() sends those events itself.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    WorkspaceStore &store() { return fixture.store; }
    PopoverPanel *panel() { return frame.popovers()->panel(); }
    QRectF anchor(const PopoverAnchor &anchor) { return *frame.popovers()->anchorRect(anchor); }
    void open(const PopoverRequest &request)
    {
        ui.openPopover(request);
        settle();
    }
    // A press and release at a point of the frame, delivered to the widget under it.
    void click(QPoint at)
    {
        // childAt() finds the topmost child at the point, so an open panel takes a click meant for
        // the board below it. This is what makes a press inside the panel differ from one outside.
        QWidget *target = frame.childAt(at);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&frame, at));
        settle();
    }

    // Members are built in this order. The frame is made from the store and the UiStore, so it
    // comes after them and is destroyed before them.
    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    AppFrame frame{fixture.store, ui};
    bool active = false;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for every row.
class tst_Popovers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placement_data();
    void placement();
    void editorFollowsItsAnchor();
    void missingAnchorLeavesPanelUnplaced();
    void tallPanelScrolls();
    void panelGrowsWithItsContent();
    void tagPickerPartsScrollIntoView();
    void closing_data();
    void closing();
    void connectionClickOpensItsEditor_data();
    void connectionClickOpensItsEditor();
    void compactCardEditorIsPlaced();
    void escapeFirstFieldKeepsEscape();
    void wheelInsideStaysInPanel();
    void deleteKeyInsidePanelDeletesNothing();
    void editorComesBackWithItsCard();
    void chromeAnchorsByName();
    void fieldCommittedAsThePanelCloses();
    void cardEditorFocus_data();
    void cardEditorFocus();
    void inputMethodSeesTheCaret_data();
    void inputMethodSeesTheCaret();
};

// Without a list the panel goes below the anchor, left edges lined up and 10 pixels inside the
// window; it goes above only if its height does not fit below and there is more room above. With a
// list, places around the anchor are compared, below first and right before left, and the least
// covered one wins. The expected height is the limit for the panel, not its own height.
void tst_Popovers::placement_data()
{
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("gap");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<std::optional<QList<QRectF>>>("avoid");
    QTest::addColumn<QRectF>("expected"); // left, top, 0, maximum height

    const QSizeF window(1000, 800);
    const std::optional<QList<QRectF>> none;
    // The top is 100 + 20 + 8 = 128, and 800 - 10 - 128 leaves 662 for the height.
    QTest::newRow("below, left edges lined up") << QRectF(100, 100, 20, 20) << window << 360. << 8.
                                                << 300. << none << QRectF(100, 128, 0, 662);
    // From 900 the panel would reach 1260, past the limit of 990, so it starts at 920 - 360 = 560.
    QTest::newRow("right edge: lined up with the anchor's right edge")
        << QRectF(900, 100, 20, 20) << window << 360. << 8. << 300. << none
        << QRectF(560, 128, 0, 662);
    QTest::newRow("narrow window: kept 10 pixels inside")
        << QRectF(100, 100, 20, 20) << QSizeF(300, 800) << 360. << 8. << 300. << none
        << QRectF(10, 128, 0, 662);
    // Below, from 728, only 62 pixels are left for a height of 300. Above there are 700 - 8 - 10 =
    // 682, and the panel ends 8 pixels over the anchor: 692 - 300 = 392.
    QTest::newRow("room above: above, limited to it")
        << QRectF(100, 700, 20, 20) << window << 360. << 8. << 300. << none
        << QRectF(100, 392, 0, 682);
    QTest::newRow("taller than the room above too")
        << QRectF(100, 500, 20, 20) << window << 360. << 8. << 700. << none
        << QRectF(100, 10, 0, 482);
    // The height of 600 fits neither the 462 pixels below nor the 282 above, so the larger room
    // decides.
    QTest::newRow("more room below: stays below") << QRectF(100, 300, 20, 20) << window << 360.
                                                  << 8. << 600. << none << QRectF(100, 328, 0, 462);

    // Stacked cards with the connection's midpoint between them.
    const QList<QRectF> stacked{{150, 100, 100, 100}, {150, 500, 100, 100}};
    // Centred below, the panel would span y 363 to 513 and cover 13 pixels of the lower card;
    // above, it would span 188 to 338 and cover 12 of the upper one. To the right it starts at 201
    // + 12 = 213 and is centred on 350.5, and its span of 275.5 to 425.5 lies between the cards.
    QTest::newRow("avoid: right of the anchor is the first free place")
        << QRectF(200, 350, 1, 1) << window << 300. << 12. << 150. << std::optional(stacked)
        << QRectF(213, 275.5, 0, 514.5);
    // Bands above and below a gap lower than the panel: every place covers some.
    const QList<QRectF> bands{{0, 0, 1000, 380}, {0, 420, 1000, 380}};
    // Right or left of the anchor the panel spans y 350.5 to 450.5 and covers 29.5 + 30.5 = 60
    // pixels of the bands' height; above it would cover 90 and below 91. Right and left are equal,
    // and right comes earlier.
    QTest::newRow("avoid: least covered, the earlier of equals")
        << QRectF(400, 400, 1, 1) << window << 200. << 10. << 100. << std::optional(bands)
        << QRectF(411, 350.5, 0, 439.5);
    const QList<QRectF> everything{{0, 0, 1000, 800}};
    // Each place is covered in full, so the first one stays: below, centred on 400.5, which puts
    // the left edge at 400.5 - 100 = 300.5.
    QTest::newRow("avoid: all alike, centred below")
        << QRectF(400, 400, 1, 1) << window << 200. << 10. << 100. << std::optional(everything)
        << QRectF(300.5, 411, 0, 379);
    QTest::newRow("avoid given, nothing there: centred below")
        << QRectF(400, 400, 1, 1) << window << 200. << 10. << 100. << std::optional(QList<QRectF>())
        << QRectF(300.5, 411, 0, 379);
    // Centred below, the panel would start at 890.5, 801. Both are pulled back until it ends 10
    // pixels inside: 1000 - 10 - 200 = 790 and 800 - 10 - 100 = 690. The height limit counts from
    // the moved top, which leaves 100.
    QTest::newRow("avoid: clamped to the window")
        << QRectF(990, 790, 1, 1) << window << 200. << 10. << 100. << std::optional(QList<QRectF>())
        << QRectF(790, 690, 0, 100);
}

void tst_Popovers::placement()
{
    QFETCH(QRectF, anchor);
    QFETCH(QSizeF, window);
    QFETCH(qreal, width);
    QFETCH(qreal, gap);
    QFETCH(qreal, height);
    QFETCH(std::optional<QList<QRectF>>, avoid);
    QFETCH(QRectF, expected);

    const PopoverPlacement p = placePopover(anchor, window, width, gap, height, avoid);
    QCOMPARE(QRectF(p.left, p.top, 0, p.maxHeight), expected);
}

void tst_Popovers::editorFollowsItsAnchor()
{
    Fixture f;
    f.open(PopoverRequest::card(u"a"_s));
    PopoverPanel *panel = f.panel();
    QVERIFY(panel->isVisible());
    QVERIFY(panel->isPlaced());
    QCOMPARE(panel->accessibleName(), u"カードを編集"_s);
    QCOMPARE(panel->width(), 360);
    const QRectF button = f.anchor(PopoverAnchor::card(u"a"_s));
    QCOMPARE(panel->pos(), QPoint(qRound(button.left()), qRound(button.bottom()) + 8));

    // A pan moves the editor along with the card.
    const QPoint before = panel->pos();
    // There is no settle() after this on purpose of the check: the panel must have moved by the
    // time setView() returns, or it would trail behind its card.
    f.store().setView({-60, 45, 1});
    QCOMPARE(panel->pos(), before + QPoint(-60, 45));

    // The card near the right edge: the editor lines up with its button's right edge.
    f.ui.openPopover(PopoverRequest::card(u"r"_s));
    f.settle();
    const QRectF right = f.anchor(PopoverAnchor::card(u"r"_s));
    QVERIFY(right.left() + 360 > 1440 - 10);
    // QRect::right() is the last pixel inside, one less than left plus width, so 1 is added to
    // compare it with an edge of a QRectF.
    QCOMPARE(panel->geometry().right() + 1, qRound(right.right()));
    QVERIFY(panel->geometry().right() < 1440 - 10);

    // A narrower window places it again.
    f.frame.resize(900, 700);
    f.settle();
    // The button's left edge is past 1070, as checked above, and so outside a window of 900. The
    // panel does not follow it out but is held 10 pixels inside, with its right edge at 890.
    QCOMPARE(panel->geometry().right() + 1, 900 - 10);
}

void tst_Popovers::missingAnchorLeavesPanelUnplaced()
{
    Fixture f;
    f.frame.popovers()->setAnchorLookup([](const PopoverAnchor &) { return std::nullopt; });
    f.open(PopoverRequest::lane(u"l"_s));
    // Shown, so that its field takes the keys, but far outside the window.
    QVERIFY(!f.panel()->isPlaced());
    QVERIFY(f.panel()->isVisible());
    QVERIFY(!f.frame.rect().intersects(f.panel()->geometry()));
    QVERIFY(f.panel()->isAncestorOf(QApplication::focusWidget()));

    f.frame.popovers()->setAnchorLookup(
        [](const PopoverAnchor &) { return QRectF(40, 80, 20, 20); });
    // Setting a lookup places the open panel at once, without settle(). The anchor's left edge
    // gives 40, and 80 + 20 + 8 gives 108.
    QCOMPARE(f.panel()->pos(), QPoint(40, 108));
}

void tst_Popovers::tallPanelScrolls()
{
    Fixture f;
    f.frame.resize(1000, 360);
    f.settle();
    f.frame.popovers()->setAnchorLookup(
        [](const PopoverAnchor &) { return QRectF(40, 60, 20, 20); });
    f.open(PopoverRequest::card(u"a"_s));
    PopoverPanel *panel = f.panel();
    QVERIFY(panel->naturalHeight() > 360);
    // Below the anchor, no lower than 10 pixels above the window's bottom.
    QCOMPARE(panel->geometry(), QRect(40, 88, 360, 360 - 10 - 88));
    auto *scroll = panel->findChild<QScrollArea *>();
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // The scroll bar takes no width from the content: the ten colours stay on one row.
    auto *editor = qobject_cast<CardEditor *>(panel->content());
    // The content is 2 pixels narrower than the panel of 360. A scroll bar that took room of its
    // own would make it narrower still.
    QCOMPARE(editor->width(), 358);
    const QList<Swatch *> swatches = editor->colorSwatches()->swatches();
    QCOMPARE(swatches.size(), 10);
    QCOMPARE(swatches.last()->y(), swatches.first()->y());
}

void tst_Popovers::tagPickerPartsScrollIntoView()
{
    Fixture f;
    QVERIFY(f.active);
    f.frame.resize(1000, 360);
    f.settle();
    // The anchor puts the panel's top at 20 + 20 + 8 = 48, which leaves it 360 - 10 - 48 = 302
    // pixels. That is too little for the whole card editor, so its lower parts have to be scrolled
    // to.
    f.frame.popovers()->setAnchorLookup(
        [](const PopoverAnchor &) { return QRectF(40, 20, 20, 20); });
    f.open(PopoverRequest::card(u"a"_s));
    auto *editor = qobject_cast<CardEditor *>(f.panel()->content());
    auto *picker = editor->findChild<TagPicker *>();
    QVERIFY(picker);
    auto *scroll = f.panel()->findChild<QScrollArea *>(u"popover-scroll"_s);
    const auto inView = [&](QWidget *part) {
        const QRect r(part->mapTo(scroll->viewport(), QPoint(0, 0)), part->size());
        return scroll->viewport()->rect().contains(r);
    };
    picker->focusSearch();
    QTest::keyClicks(picker->searchField(), u"new"_s);
    f.settle();
    QVERIFY(picker->isListVisible());
    QVERIFY(inView(picker->optionList()));

    // The creation form's buttons are in view as soon as it shows.
    picker->choose(int(picker->options().size()) - 1);
    f.settle();
    QVERIFY(picker->createForm());
    QVERIFY(inView(picker->createForm()->createButton()));
}

void tst_Popovers::panelGrowsWithItsContent()
{
    Fixture f;
    f.open(PopoverRequest::card(u"a"_s));
    auto *editor = qobject_cast<CardEditor *>(f.panel()->content());
    const int before = f.panel()->height();
    const int body = editor->bodyField()->height();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(editor->bodyField(), Qt::Key_Return);
    f.settle();
    // Growth is compared instead of fixed heights, which depend on the font. The check that it is
    // above 0 keeps the last line from passing when neither height changed.
    const int grown = editor->bodyField()->height() - body;
    QVERIFY(grown > 0);
    QCOMPARE(f.panel()->height(), before + grown);
}

void tst_Popovers::closing_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("selected");

    // The press outside also acts on the board: on empty board it clears the selection.
    QTest::newRow("press on empty board") << u"board"_s << false << u""_s;
    QTest::newRow("press inside the panel") << u"panel"_s << true << u"a"_s;
    // The edit button's own click toggles the editor: it closes, and does not open again.
    QTest::newRow("press on the anchor") << u"anchor"_s << false << u"a"_s;
    QTest::newRow("Escape") << u"escape"_s << false << u"a"_s;
}

void tst_Popovers::closing()
{
    QFETCH(QString, where);
    QFETCH(bool, open);
    QFETCH(QString, selected);

    Fixture f;
    QVERIFY(f.active);
    f.store().select(Selection::card(u"a"_s));
    f.open(PopoverRequest::card(u"a"_s));
    QVERIFY(f.panel()->isPlaced());
    // The key goes to the widget that has the focus, as a real one would. QTest needs some widget,
    // so the frame is used when none has it.
    if (where == u"escape"_s) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f.frame,
                        Qt::Key_Escape);
    } else if (where == u"panel"_s) {
        f.click(f.panel()->geometry().topLeft() + QPoint(5, 5));
    } else if (where == u"anchor"_s) {
        f.click(f.anchor(PopoverAnchor::card(u"a"_s)).center().toPoint());
    } else {
        const QPoint empty = f.frame.board()->mapTo(
            &f.frame, f.frame.board()->worldTransform().map(QPointF(900, 700)).toPoint());
        f.click(empty);
    }
    QCOMPARE(f.ui.get().popover.isOpen(), open);
    QCOMPARE(f.panel()->isVisible(), open);
    const Selection &selection = f.store().getState()->selection;
    QCOMPARE(selection.kind == Selection::Kind::Card ? selection.id : QString(), selected);
}

void tst_Popovers::connectionClickOpensItsEditor_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<double>("along");
    QTest::addColumn<double>("aside");
    QTest::addColumn<bool>("cardEditorOpen");

    const int select = int(Tool::Select);
    QTest::newRow("select, on the mid point") << select << 0.5 << 0.0 << false;
    QTest::newRow("select, away from the mid point") << select << 0.3 << 0.0 << false;
    QTest::newRow("select, edge of the hit area") << select << 0.7 << 7.0 << false;
    QTest::newRow("arrow") << int(Tool::Arrow) << 0.3 << -6.0 << false;
    QTest::newRow("line") << int(Tool::Line) << 0.7 << 6.0 << false;
    // The press closes the card editor and opens the connection's.
    QTest::newRow("from the card editor") << select << 0.3 << 0.0 << true;
}

void tst_Popovers::connectionClickOpensItsEditor()
{
    QFETCH(int, tool);
    QFETCH(double, along);
    QFETCH(double, aside);
    QFETCH(bool, cardEditorOpen);

    Fixture f;
    QVERIFY(f.active);
    f.ui.setTool(Tool(tool));
    if (cardEditorOpen)
        f.open(PopoverRequest::card(u"a"_s));
    BoardView *board = f.frame.board();
    const std::optional<RoutedCurve> route = board->boardScene()->edgeLayer()->route(u"e"_s);
    QVERIFY(route);
    // The direction of the curve is taken from two points close on either side, for along 0.3 from
    // those at 0.29 and 0.31. Turned by a right angle and divided by its length, it is a step of
    // one unit straight away from the curve, so aside is a distance from it.
    const QPointF tangent = route->pointAt(along + 0.01) - route->pointAt(along - 0.01);
    const QPointF normal
        = QPointF(-tangent.y(), tangent.x()) / std::hypot(tangent.x(), tangent.y());
    const QPointF at = route->pointAt(along) + aside * normal;
    // Checked before the click, so that a changed route or hit area shows up here and not as an
    // editor that stays closed.
    QCOMPARE(board->boardScene()->edgeLayer()->connectionAt(at), u"e"_s);

    // With the card editor open, the point also has to lie outside its panel, or click() would
    // press the panel instead.
    f.click(board->mapTo(&f.frame, board->worldTransform().map(at).toPoint()));
    const Selection &selection = f.store().getState()->selection;
    QCOMPARE(selection.kind, Selection::Kind::Conn);
    QCOMPARE(f.ui.get().popover.kind, PopoverRequest::Kind::Conn);
    QVERIFY(f.panel()->isVisible());
    QVERIFY(f.panel()->isPlaced());
    QCOMPARE(f.panel()->accessibleName(), u"接続線を編集"_s);
}

void tst_Popovers::compactCardEditorIsPlaced()
{
    Fixture f;
    QVERIFY(f.active);
    // Compact cards have no edit button: the sheet is the anchor.
    f.store().setView({0, 0, 0.4});
    f.settle();
    BoardView *board = f.frame.board();
    const QRectF sheet = board->boardScene()->cardItem(u"a"_s)->partSceneRect(CardPart::Sheet);
    const QPoint at = board->mapTo(&f.frame, board->worldTransform().map(sheet.center()).toPoint());
    QWidget *target = f.frame.childAt(at);
    QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(&f.frame, at));
    f.settle();
    QCOMPARE(f.ui.get().popover.kind, PopoverRequest::Kind::Card);
    QVERIFY(f.panel()->isVisible());
    QVERIFY(f.panel()->isPlaced());
    QVERIFY(f.frame.rect().contains(f.panel()->geometry()));
    // Beside the sheet, not over it.
    const QRect global = board->globalRect(sheet);
    const QRect sheetOnFrame(f.frame.mapFromGlobal(global.topLeft()), global.size());
    QVERIFY(!f.panel()->geometry().intersects(sheetOnFrame));
}

void tst_Popovers::escapeFirstFieldKeepsEscape()
{
    Fixture f;
    f.store().select(Selection::card(u"a"_s));
    f.open(PopoverRequest::card(u"a"_s));
    auto *editor = qobject_cast<CardEditor *>(f.panel()->content());
    QVERIFY(editor);
    editor->titleField()->setFocus();
    // While a field has this property set, Escape is left to the field and the popover stays open.
    // The second half presses the same key in the same field without it, so the property alone
    // makes the difference.
    editor->titleField()->setProperty(POPOVER_ESCAPE_FIRST, true);
    QTest::keyClick(editor->titleField(), Qt::Key_Escape);
    QVERIFY(f.ui.get().popover.isOpen());

    // Once it lets go, Escape closes the editor and leaves the selection alone.
    editor->titleField()->setProperty(POPOVER_ESCAPE_FIRST, false);
    QTest::keyClick(editor->titleField(), Qt::Key_Escape);
    QVERIFY(!f.ui.get().popover.isOpen());
    QCOMPARE(f.store().getState()->selection.id, u"a"_s);
}

void tst_Popovers::wheelInsideStaysInPanel()
{
    Fixture f;
    f.open(PopoverRequest::lane(u"l"_s));
    QWidget *field = QApplication::focusWidget();
    QVERIFY(f.panel()->isAncestorOf(field));
    const ViewState before = f.store().active()->doc->view;
    const QPointF at(field->rect().center());
    // One notch of the wheel, 120 units of angle. Qt hands a wheel event that a widget does not
    // accept on to its parents, so the panel has to stop it before it gets out and changes the
    // view.
    QWheelEvent wheel(at, field->mapToGlobal(at), QPoint(0, -120), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &wheel);
    QCOMPARE(f.store().active()->doc->view, before);
    QVERIFY(f.ui.get().popover.isOpen());
}

void tst_Popovers::deleteKeyInsidePanelDeletesNothing()
{
    Fixture f;
    QVERIFY(f.active);
    f.store().select(Selection::card(u"a"_s));
    f.open(PopoverRequest::card(u"a"_s));
    auto *editor = qobject_cast<CardEditor *>(f.panel()->content());
    // A button is used because a text field would take Delete for its own text. A key that the
    // focused widget ignores goes on to its parents, and there it must not reach the selected
    // card.
    QWidget *button = editor->duplicateButton();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Delete);
    QVERIFY(f.store().active()->doc->cards.contains(u"a"_s));
    QVERIFY(f.ui.get().popover.isOpen());
}

void tst_Popovers::editorComesBackWithItsCard()
{
    Fixture f;
    f.open(PopoverRequest::card(u"a"_s));
    QPointer<QWidget> first = f.panel()->content();
    f.store().deleteCard(u"a"_s);
    // Carries out the pending deleteLater() calls, which otherwise wait for an event loop to take
    // control. Only then can the guarded pointer show that the old editor is destroyed and not
    // just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The request stays; nothing is shown while the card is gone.
    QVERIFY(f.ui.get().popover.isOpen());
    QVERIFY(!f.panel()->isVisible());
    QVERIFY(first.isNull());
    f.store().undo();
    f.settle();
    QVERIFY(f.panel()->isVisible());
    QCOMPARE(qobject_cast<CardEditor *>(f.panel()->content())->cardId(), u"a"_s);
}

void tst_Popovers::chromeAnchorsByName()
{
    Fixture f;
    // The zoom bar's shortcut-list button, in the window's bottom right corner.
    const QWidget *button = f.frame.findChild<QWidget *>(u"help"_s);
    QVERIFY(button && button->isVisible());
    const QRect at(button->mapTo(&f.frame, QPoint(0, 0)), button->size());
    // The widget is made outside the factory, which only hands it over: setParent() passes the
    // ownership to the parent. The factory has this one widget to give, so it serves a single
    // opening.
    auto *list = new QWidget;
    list->setMinimumHeight(200);
    f.frame.popovers()->setFactory(PopoverRequest::Kind::Help,
                                   [list](const PopoverRequest &, QWidget *parent) {
                                       list->setParent(parent);
                                       return list;
                                   });
    f.open(PopoverRequest::simple(PopoverRequest::Kind::Help));
    // Above its button (no room below), right edges lined up.
    QCOMPARE(f.panel()->geometry(), QRect(at.right() + 1 - 360, at.top() - 8 - 202, 360, 202));
    QCOMPARE(f.panel()->accessibleName(), u"ショートカット一覧"_s);
}

void tst_Popovers::fieldCommittedAsThePanelCloses()
{
    Fixture f;
    QVERIFY(f.active);
    f.frame.popovers()->setAnchorLookup(
        [](const PopoverAnchor &) { return QRectF(40, 80, 20, 20); });
    // A field that writes to the store when it loses the focus, as the tag editor's name does.
    f.frame.popovers()->setFactory(
        PopoverRequest::Kind::Help, [&f](const PopoverRequest &, QWidget *parent) {
            auto *field = new QLineEdit(parent);
            // QLineEdit emits editingFinished on Return or on losing the focus, not on Escape, so
            // here the closing itself has to bring the new title to the store. The field is also
            // the context object, which ends the connection with it.
            QObject::connect(field, &QLineEdit::editingFinished, field,
                             [&f, field] { f.store().renamePlot(field->text()); });
            return field;
        });
    f.open(PopoverRequest::simple(PopoverRequest::Kind::Help));
    auto *field = qobject_cast<QLineEdit *>(f.panel()->content());
    field->setFocus();
    QTest::keyClicks(field, u"renamed"_s);
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!f.ui.get().popover.isOpen());
    QVERIFY(!f.panel()->isVisible());
    QCOMPARE(f.store().active()->doc->title, u"renamed"_s);
    QCOMPARE(QApplication::focusWidget(), &f.frame);
}

void tst_Popovers::cardEditorFocus_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("focus");
    QTest::addColumn<bool>("titleFocused");

    const int none = int(PopoverRequest::Focus::None);
    const int title = int(PopoverRequest::Focus::Title);
    QTest::newRow("titled card: nothing") << u"a"_s << none << false;
    QTest::newRow("untitled card: title") << u"b"_s << none << true;
    QTest::newRow("asked for the title") << u"a"_s << title << true;
}

void tst_Popovers::cardEditorFocus()
{
    QFETCH(QString, card);
    QFETCH(int, focus);
    QFETCH(bool, titleFocused);

    Fixture f;
    QVERIFY(f.active);
    f.open(PopoverRequest::card(card, PopoverRequest::Focus(focus)));
    auto *editor = qobject_cast<CardEditor *>(f.panel()->content());
    QVERIFY(editor);
    QCOMPARE(editor->titleField()->hasFocus(), titleFocused);

    // Asking for the title while the editor is open focuses it too.
    if (!titleFocused) {
        f.open(PopoverRequest::card(card, PopoverRequest::Focus::Title));
        QCOMPARE(f.panel()->content(), editor);
        QVERIFY(editor->titleField()->hasFocus());
    }
}

namespace {

// Where the input method was last told the caret is, in window pixels: what it reads each
// time it hears that the caret rectangle changed.
struct Announced
{
    Announced()
    {
        QInputMethod *im = QGuiApplication::inputMethod();
        // The signal carries no value, so the rectangle is read each time. The lambda holds this
        // and no receiver is named, so the destructor has to disconnect it: the input method
        // outlives the struct.
        connection = QObject::connect(im, &QInputMethod::cursorRectangleChanged,
                                      [this, im] { rect = im->cursorRectangle().toAlignedRect(); });
    }
    ~Announced() { QObject::disconnect(connection); }

    QRect rect;
    QMetaObject::Connection connection;
};

// The caret as the focused field draws it, in the frame's pixels. A line edit keeps its
// caret to itself: there it is somewhere inside the field, at most as high as a line.
QRect drawnCaret(QWidget *frame, QWidget *focus)
{
    if (auto *area = qobject_cast<QTextEdit *>(focus))
        return QRect(area->viewport()->mapTo(frame, area->cursorRect().topLeft()),
                     area->cursorRect().size());
    return QRect(focus->mapTo(frame, QPoint(0, 0)), focus->size());
}

bool caretMatches(QWidget *focus, const QRect &announced, const QRect &drawn)
{
    if (qobject_cast<QTextEdit *>(focus))
        return (announced.topLeft() - drawn.topLeft()).manhattanLength() <= 1
               && std::abs(announced.height() - drawn.height()) <= 1;
    // The height limit rejects an announcement of the whole field. QRect::contains() is false for
    // a null rectangle, so a caret that was never announced fails as well.
    return drawn.contains(announced)
           && announced.height() <= QFontMetrics(focus->font()).height() + 2;
}

} // namespace

void tst_Popovers::inputMethodSeesTheCaret_data()
{
    // The first column chooses the request and so where the editor itself puts the focus. The
    // second names a field to click afterwards, or none.
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("click");

    QTest::newRow("untitled card: title") << u"card"_s << QString();
    QTest::newRow("add-tag: search") << u"tags"_s << QString();
    QTest::newRow("lane editor: name") << u"lane"_s << QString();
    QTest::newRow("body, clicked") << u"titled"_s << u"body"_s;
    QTest::newRow("tag search, clicked") << u"titled"_s << u"search"_s;
}

void tst_Popovers::inputMethodSeesTheCaret()
{
    QFETCH(QString, open);
    QFETCH(QString, click);

    Fixture f;
    QVERIFY(f.active);
    // Has to exist before the popover opens, or it would miss what is announced on opening.
    Announced announced;
    if (open == u"card"_s)
        f.open(PopoverRequest::card(u"b"_s));
    else if (open == u"tags"_s)
        f.open(PopoverRequest::card(u"a"_s, PopoverRequest::Focus::Tags));
    else if (open == u"lane"_s)
        f.open(PopoverRequest::lane(u"l"_s));
    else
        f.open(PopoverRequest::card(u"a"_s));
    QVERIFY(f.panel()->isPlaced());
    if (!click.isEmpty()) {
        auto *editor = qobject_cast<CardEditor *>(f.panel()->content());
        QVERIFY(editor);
        QWidget *field = click == u"body"_s
                             ? static_cast<QWidget *>(editor->bodyField()->viewport())
                             : editor->findChild<TagPicker *>()->searchField();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        f.settle();
    }
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY(f.panel()->isAncestorOf(focus));

    QRect drawn = drawnCaret(&f.frame, focus);
    QVERIFY2(caretMatches(focus, announced.rect, drawn),
             qPrintable(u"told %1,%2 %3×%4; drawn %5,%6 %7×%8"_s.arg(announced.rect.x())
                            .arg(announced.rect.y())
                            .arg(announced.rect.width())
                            .arg(announced.rect.height())
                            .arg(drawn.x())
                            .arg(drawn.y())
                            .arg(drawn.width())
                            .arg(drawn.height())));

    // A pan moves the panel with its anchor, and the input method hears of it.
    f.store().setView({-60, 45, 1});
    f.settle();
    // Nothing inside the field has changed, but the caret has moved with the panel. Only an
    // announcement made because of that move can match the new place.
    drawn = drawnCaret(&f.frame, focus);
    QVERIFY2(caretMatches(focus, announced.rect, drawn),
             qPrintable(u"after the pan: told %1,%2; drawn %3,%4"_s.arg(announced.rect.x())
                            .arg(announced.rect.y())
                            .arg(drawn.x())
                            .arg(drawn.y())));
}

QTEST_MAIN(tst_Popovers)
#include "tst_popovers.moc"
