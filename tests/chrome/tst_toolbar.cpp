/*
 * Runs the toolbar, the zoom bar and the shortcut list against a workspace store and a UI store
 * that each test creates afresh, so no state passes from one test to the next. A click on a button
 * changes one of the stores, and the checks then read the store and the widgets to see that both
 * agree. Changes also go in the other way, made directly in a store, to show that the widgets
 * follow. The layout checks compare widget rectangles after mapping them into one common parent,
 * the stage.
 */
#include "app/board/canvas/viewport.h"
#include "app/board/minimap/minimap.h"
#include "app/board/view/boardview.h"
#include "app/chrome/frame/appframe.h"
#include "app/chrome/frame/shortcutlist.h"
#include "app/chrome/toolbar/toolbar.h"
#include "app/chrome/toolbar/zoombar.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/ui/uistore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// A restored workspace with one empty plot, in a frame of the given width.
struct Fixture
{
    explicit Fixture(int width = 1440)
    {
        frame.resize(width, 900);
        // Showing the frame lets its layouts run and isVisible() become true, and the geometry
        // tests depend on both.
        frame.show();
    }

    WorkspaceStore &store() { return fixture.store; }
    // Returns a copy, so a value kept from before a click doesn't change with the store.
    ViewState view() { return store().active()->doc->view; }
    Toolbar &toolbar() { return *frame.toolbar(); }
    ZoomBar &zoomBar() { return *frame.zoomBar(); }
    QString zoomText() { return zoomBar().zoomValueButton()->text(); }
    // The result is in board coordinates, like the positions of cards, so it stays the same when a
    // zoom pivots on the middle of the canvas.
    QPointF centre() { return viewCentre(view(), frame.board()->canvasSize()); }
    // The widget's rectangle in the stage.
    QRect inStage(const QWidget *w)
    {
        // mapTo() needs the stage to be an ancestor of the widget, so this suits widgets inside
        // the stage alone.
        return QRect(w->mapTo(frame.findChild<QWidget *>(u"stage"_s), QPoint(0, 0)), w->size());
    }

    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    // Declared last because it receives the two stores: they exist before the frame is built and
    // are destroyed after it.
    AppFrame frame{fixture.store, ui};
};

// Collects the names of all pressed tool buttons, in toolbar order. Comparing the result with a
// list of one name therefore also proves that no other button is pressed.
QStringList checkedTools(Toolbar &toolbar)
{
    QStringList names;
    for (const Toolbar::ToolEntry &entry : Toolbar::tools()) {
        if (toolbar.toolButton(entry.tool)->isChecked())
            names << toolName(entry.tool);
    }
    return names;
}

} // namespace

// Qt Test runs each private slot as a test. A slot with the suffix _data fills a table first, and
// the test of the same name then runs once for each row.
class tst_Toolbar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void zoomSteps_data();
    void zoomSteps();
    void zoomPercent_data();
    void zoomPercent();
    void zoomValueReturnsToHundredAboutTheMiddle();
    void historyButtons();
    void toolButtons();
    void chosenToolShowsWhileSpaceHeld();
    void addButtons();
    void helpButtonTogglesTheList();
    void narrowLayout_data();
    void narrowLayout();
    void shortcutListRows();
};

void tst_Toolbar::zoomSteps_data()
{
    QTest::addColumn<bool>("in");
    QTest::addColumn<QStringList>("shown");
    // The texts follow a factor of 1.2 for each click: 1.2, 1.44, 1.728 (shown as 173%), then
    // 2.07, which is held at 2.0. The repeated 200% is a further click at the limit, which must
    // change nothing.
    QTest::newRow("in from 100%") << true
                                  << QStringList{u"120%"_s, u"144%"_s, u"173%"_s, u"200%"_s,
                                                 u"200%"_s};
    // Here each click divides by 1.2: 0.833, 0.694, 0.579 and so on to 0.233. The next value,
    // 0.194, is held at 0.2, and the last click stays there.
    QTest::newRow("out from 100%")
        << false << QStringList{u"83%"_s, u"69%"_s, u"58%"_s, u"48%"_s, u"40%"_s,
                                u"33%"_s, u"28%"_s, u"23%"_s, u"20%"_s, u"20%"_s};
}

void tst_Toolbar::zoomSteps()
{
    QFETCH(bool, in);
    QFETCH(QStringList, shown);

    Fixture f;
    QCOMPARE(f.zoomText(), u"100%"_s);
    IconButton *button = in ? f.zoomBar().zoomInButton() : f.zoomBar().zoomOutButton();
    QStringList steps;
    // Taken once before the loop, so small shifts that add up over several clicks are caught as
    // well.
    QPointF centre = f.centre();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        button->click();
        steps << f.zoomText();
        // The middle of the visible board stays where it is.
        QVERIFY(std::abs(f.centre().x() - centre.x()) < 1e-6);
        QVERIFY(std::abs(f.centre().y() - centre.y()) < 1e-6);
    }
    QCOMPARE(steps, shown);
    // The text is rounded, so 1.996 would also read 200%. This checks that the stored zoom is at
    // the limit itself.
    QCOMPARE(f.view().zoom, in ? 2.0 : 0.2);
}

void tst_Toolbar::zoomPercent_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("text");
    // Halves go up: 87.5 becomes 88 here, and 172.5 becomes 173 below.
    QTest::newRow("0.875 rounds up, not down") << 0.875 << u"88%"_s;
    QTest::newRow("0.874") << 0.874 << u"87%"_s;
    QTest::newRow("1.725 half up") << 1.725 << u"173%"_s;
    QTest::newRow("minimum") << 0.2 << u"20%"_s;
    QTest::newRow("maximum") << 2.0 << u"200%"_s;
}

void tst_Toolbar::zoomPercent()
{
    QFETCH(double, zoom);
    QFETCH(QString, text);
    QCOMPARE(zoomPercentText(zoom), text);

    // As a plot stored with this zoom shows it.
    Fixture f;
    f.store().setView({10, 20, zoom});
    QCOMPARE(f.zoomText(), text);
}

void tst_Toolbar::zoomValueReturnsToHundredAboutTheMiddle()
{
    Fixture f;
    // The view is both shifted and zoomed, so a reset that pivoted on the board's origin would
    // move the middle and fail below.
    f.store().setView({-340, 95, 0.37});
    const QPointF centre = f.centre();
    f.zoomBar().zoomValueButton()->click();
    QCOMPARE(f.view().zoom, 1.0);
    QCOMPARE(f.zoomText(), u"100%"_s);
    QVERIFY(std::abs(f.centre().x() - centre.x()) < 1e-6);
    QVERIFY(std::abs(f.centre().y() - centre.y()) < 1e-6);

    f.store().addCard(100, 100);
    f.zoomBar().fitButton()->click();
    // The expected view comes from fitAll() itself. This checks that the button applies it to the
    // current plot and canvas size, not that the fitting formula is right.
    QCOMPARE(f.view(), Kasumiba::fitAll(*f.store().active()->doc, f.frame.board()->canvasSize()));
}

void tst_Toolbar::historyButtons()
{
    Fixture f;
    QWidget *undo = f.toolbar().undoButton();
    QWidget *redo = f.toolbar().redoButton();
    QCOMPARE(undo->toolTip(), u"元に戻す (Ctrl+Z)"_s);
    QCOMPARE(redo->toolTip(), u"やり直す (Ctrl+Y)"_s);
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());

    f.store().addCard(0, 0);
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());

    // The card was the one recorded step, so undoing it leaves nothing more to undo and one step
    // to redo.
    f.toolbar().undoButton()->click();
    QCOMPARE(f.store().active()->doc->cards.size(), 0);
    QVERIFY(!undo->isEnabled());
    QVERIFY(redo->isEnabled());

    f.toolbar().redoButton()->click();
    QCOMPARE(f.store().active()->doc->cards.size(), 1);

    // Another tab brings its own history.
    const QString first = f.store().active()->key;
    f.store().newPlot();
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    // The redo above left one step in the first plot's history, so returning to that tab enables
    // undo again.
    f.fixture.activate(first);
    QVERIFY(undo->isEnabled());
}

void tst_Toolbar::toolButtons()
{
    Fixture f;
    // Listed in the order of Toolbar::tools(), so a reordered toolbar fails here too.
    const QStringList tips{u"選択・移動 (V)"_s, u"手のひら（ボードを動かす） (H)"_s,
                           u"矢印（本筋・方向あり） (A)"_s, u"直線（参照・方向なし） (R)"_s};
    QStringList shownTips;
    for (const Toolbar::ToolEntry &entry : Toolbar::tools())
        shownTips << f.toolbar().toolButton(entry.tool)->toolTip();
    QCOMPARE(shownTips, tips);
    QCOMPARE(checkedTools(f.toolbar()), QStringList{u"select"_s});

    f.toolbar().toolButton(Tool::Line)->click();
    QCOMPARE(f.ui.get().tool, Tool::Line);
    QCOMPARE(checkedTools(f.toolbar()), QStringList{u"line"_s});
    // A second click on the current tool leaves it pressed.
    f.toolbar().toolButton(Tool::Line)->click();
    QCOMPARE(checkedTools(f.toolbar()), QStringList{u"line"_s});
    QVERIFY(f.toolbar().toolButton(Tool::Line)->backgroundColor()
            == Style::color(ColorToken::BrandPrimary));

    // Keys choose tools too, and the toolbar follows.
    f.ui.setTool(Tool::Hand);
    QCOMPARE(checkedTools(f.toolbar()), QStringList{u"hand"_s});
}

void tst_Toolbar::chosenToolShowsWhileSpaceHeld()
{
    Fixture f;
    f.frame.activateWindow();
    // Key events go to the focus widget, and a widget gets the focus only in an active window, so
    // the test waits for activation first.
    QVERIFY(QTest::qWaitForWindowActive(&f.frame));
    f.frame.board()->setFocus();
    // A click on a tool does not focus it, so Space does not press it again.
    QTest::mouseClick(f.toolbar().toolButton(Tool::Arrow), Qt::LeftButton);
    QCOMPARE(f.ui.get().tool, Tool::Arrow);
    QVERIFY(!qobject_cast<ToolButton *>(QApplication::focusWidget()));
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(f.ui.get().spaceHeld);
    // Holding Space changes the effective tool but not the chosen one. The buttons follow the
    // chosen tool, so the arrow stays pressed while the board acts as the hand.
    QCOMPARE(f.ui.get().effectiveTool(), Tool::Hand);
    QCOMPARE(checkedTools(f.toolbar()), QStringList{u"arrow"_s});
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!f.ui.get().spaceHeld);
    QCOMPARE(checkedTools(f.toolbar()), QStringList{u"arrow"_s});
}

void tst_Toolbar::addButtons()
{
    Fixture f;
    QCOMPARE(f.toolbar().addEventButton()->toolTip(), u"イベントを追加 (N)"_s);
    QCOMPARE(f.toolbar().addLaneButton()->toolTip(), u"レーンを追加 (L)"_s);
    QCOMPARE(f.toolbar().addEventButton()->text(), u"イベント"_s);
    QCOMPARE(f.toolbar().addLaneButton()->text(), u"レーン"_s);

    // The event lands in the middle of what is visible, however far the board was scrolled.
    f.store().setView({-5000, 3000, 0.5});
    const QPointF centre = f.centre();
    f.toolbar().addEventButton()->click();
    const DocRef doc = f.store().active()->doc;
    QCOMPARE(doc->cards.size(), 1);
    const Card &card = *doc->cards.at(0);
    // A card's x and y are its top left corner, so half the default width and half the minimum
    // height are added to get its middle.
    QCOMPARE(QPointF(card.x + CARD_DEFAULT_WIDTH / 2.0, card.y + CARD_MIN_HEIGHT / 2.0), centre);
    QCOMPARE(f.ui.get().popover, PopoverRequest::card(card.id, PopoverRequest::Focus::Title));

    f.toolbar().addLaneButton()->click();
    // The document is fetched again after the click, so the check doesn't rely on the earlier
    // reference showing later changes.
    const DocRef withLane = f.store().active()->doc;
    QCOMPARE(withLane->lanes.size(), 1);
    QCOMPARE(f.ui.get().popover, PopoverRequest::lane(withLane->lanes.at(0)->id));
}

void tst_Toolbar::helpButtonTogglesTheList()
{
    Fixture f;
    IconButton *help = f.zoomBar().helpButton();
    QCOMPARE(help->objectName(), u"help"_s);
    QCOMPARE(help->toolTip(), u"ショートカット一覧 (?)"_s);
    help->click();
    QCOMPARE(f.ui.get().popover.kind, PopoverRequest::Kind::Help);
    help->click();
    QCOMPARE(f.ui.get().popover.kind, PopoverRequest::Kind::None);

    // With the file menu open, one click swaps it for the list.
    f.ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::File));
    help->click();
    QCOMPARE(f.ui.get().popover.kind, PopoverRequest::Kind::Help);
}

void tst_Toolbar::narrowLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    // The limit is inclusive: 760 still gets the narrow layout, and one pixel more gets the wide
    // one.
    QTest::newRow("760 is narrow") << 760 << true;
    QTest::newRow("761 is not") << 761 << false;
    QTest::newRow("wide") << 1440 << false;
}

void tst_Toolbar::narrowLayout()
{
    QFETCH(int, width);
    QFETCH(bool, narrow);

    Fixture f(width);
    QWidget *stage = f.frame.findChild<QWidget *>(u"stage"_s);
    QWidget *nav = f.frame.findChild<QWidget *>(u"nav-cluster"_s);
    QCOMPARE(f.frame.minimap()->isVisible(), !narrow);

    const QRect bar = f.inStage(&f.toolbar());
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. With a stage 800
    // high and a bar at 730 that is 46 high, bottom() is 775 and the gap is 800 - 775 - 1 = 24.
    QCOMPARE(stage->height() - bar.bottom() - 1, narrow ? 14 : 24);
    // Positions are whole pixels, so a bar 400 wide in a stage 761 wide can come no closer than
    // half a pixel to the middle.
    QVERIFY(std::abs(bar.left() + bar.width() / 2.0 - stage->width() / 2.0) <= 0.5);
    QVERIFY(bar.width() <= stage->width() - (narrow ? 20 : 0));
    ToolButton *tool = f.toolbar().toolButton(Tool::Select);
    QCOMPARE(tool->size(), narrow ? QSize(36, 36) : QSize(40, 40));
    QCOMPARE(f.toolbar().addEventButton()->showsText(), !narrow);
    // Compares two truth values: the width must be 36 when narrow and must differ from 36
    // otherwise.
    QCOMPARE(f.toolbar().addEventButton()->width() == 36, narrow);

    const QRect cluster = f.inStage(nav);
    QCOMPARE(stage->width() - cluster.right() - 1, narrow ? 14 : 24);
    QCOMPARE(stage->height() - cluster.bottom() - 1, narrow ? 70 : 24);
    // The zoom bar ends the column; the minimap, when shown, lies 8 pixels above it.
    const QRect zoom = f.inStage(&f.zoomBar());
    QCOMPARE(zoom.bottom(), cluster.bottom());
    QCOMPARE(zoom.right(), cluster.right());
    if (!narrow) {
        const QRect map = f.inStage(f.frame.minimap());
        QCOMPARE(map.size(), QSize(208, 128));
        QCOMPARE(zoom.top() - map.bottom() - 1, 8);
        QCOMPARE(map.right(), cluster.right());
    }
}

void tst_Toolbar::shortcutListRows()
{
    Test::StoreFixture fixture;
    UiStore ui;
    ShortcutList list(fixture.store, ui, PopoverRequest::simple(PopoverRequest::Kind::Help));
    // The height depends on how the descriptions wrap at this width, so it is asked for before the
    // list is shown.
    list.resize(ShortcutList::PANEL_WIDTH, list.heightForWidth(ShortcutList::PANEL_WIDTH));
    list.show();
    QCOMPARE(list.findChild<FieldLabel *>()->text(), u"ショートカット"_s);
    const QList<KeyCap *> caps = list.findChildren<KeyCap *>();
    QCOMPARE(caps.size(), 20);
    QCOMPARE(caps.first()->keys(), u"V / H"_s);
    QCOMPARE(caps.last()->keys(), u"Esc"_s);
    // Indexes start at 0, so this is the seventeenth row.
    QCOMPARE(ShortcutList::rows()[16].description, u"全体を表示 / 100%");
    QCOMPARE(ShortcutList::rows()[17].keys, u"Ctrl+F");
    QCOMPARE(ShortcutList::rows()[18].keys, u"F");

    QWidget *rows = list.findChild<QWidget *>(u"kbd-list"_s);
    // A negative value means that no row came before, so the first row skips the gap check.
    int previousBottom = -1;
    for (QWidget *row : rows->findChildren<QWidget *>(u"kbd-row"_s)) {
        if (previousBottom >= 0)
            QCOMPARE(row->y() - previousBottom, 5);
        // Stores the first free pixel below the row. A row at 0 that is 20 high gives 20, and the
        // next must start at 25.
        previousBottom = row->geometry().bottom() + 1;
        // No key cap runs into its description, and every description fits in the list.
        const auto *cap = row->findChild<KeyCap *>();
        const auto *text = row->findChild<TextLabel *>();
        // The cap's right edge is mapped into the row because the cap may sit inside another
        // widget there, while the description's x is compared in the row's own coordinates.
        QVERIFY(cap->mapTo(row, QPoint(cap->width(), 0)).x() + 8 <= text->x());
        QVERIFY(text->geometry().right() < row->width());
        // Every description starts in the one column the rows share, the widest keys too.
        QCOMPARE(text->x(), 150 + 8);
        QVERIFY(cap->width() <= 150);
        // A label lower than the height its wrapped text needs at this width would cut off lines.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
    }
}

// Creates the QApplication that widgets need and runs the slots. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(tst_Toolbar)

#include "tst_toolbar.moc"
