#include "app/board/canvas/viewport.h"
#include "app/board/scene/boardscene.h"
#include "app/board/view/boardview.h"
#include "app/chrome/editors/cardeditor.h"
#include "app/chrome/frame/appframe.h"
#include "app/chrome/panels/boardpanels.h"
#include "app/chrome/panels/checkspanel.h"
#include "app/chrome/panels/panelrow.h"
#include "app/chrome/panels/routepanel.h"
#include "app/chrome/popover/popovers.h"
#include "app/chrome/toolbar/toolbar.h"
#include "app/model/plotreader.h"
#include "app/store/docedit.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/style/tagchip.h"
#include "app/ui/uistore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// a → b → d on the main line, a branch from a to c that rejoins at d, and an untitled card e
// that nothing joins.
const char16_t *const PLOT = uR"({"format":"kasumiba-plot","version":1,"id":"p","title":"話",
  "cards":[
    {"id":"a","eventNo":"#01","title":"出発","body":"\n 朝の駅 \n二行目","x":0,"y":0,"tagIds":["t1"]},
    {"id":"b","eventNo":"#02","title":"出会い","x":400,"y":0},
    {"id":"c","eventNo":"#03","title":"寄り道","x":400,"y":300},
    {"id":"d","eventNo":"#04","title":"再会","x":800,"y":0},
    {"id":"e","eventNo":"#05","title":"","x":1600,"y":1200}],
  "connections":[
    {"id":"k1","from":"a","to":"b","type":"main","directed":true},
    {"id":"k2","from":"a","to":"c","type":"branch","directed":true},
    {"id":"k3","from":"b","to":"d","type":"main","directed":true},
    {"id":"k4","from":"c","to":"d","type":"main","directed":true}],
  "tags":[{"id":"t1","name":"旅","color":"blue","category":"custom"},
          {"id":"t2","name":"余り","color":"red","category":"custom"}]})";

struct Fixture
{
    Fixture()
    {
        PlotResult read = parsePlot(QString::fromUtf16(PLOT));
        fixture.load(read.doc);
        frame.resize(1440, 900);
        frame.show();
        frame.activateWindow();
        active = QTest::qWaitForWindowActive(&frame);
        frame.setFocus();
    }

    WorkspaceStore &store() { return fixture.store; }
    DocRef doc() { return fixture.doc(); }
    BoardPanels &panels() { return *frame.panels(); }
    RoutePanel *route() { return panels().routePanel(); }
    ChecksPanel *checks() { return panels().checksPanel(); }

    void key(int key, const QString &text = {})
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &frame,
                        Qt::Key(key), Qt::NoModifier);
        Q_UNUSED(text);
    }

    void openRoute(const QString &cardId)
    {
        store().select(Selection::card(cardId));
        key(Qt::Key_O);
    }

    // Where a widget lies in the stage.
    QRect inStage(const QWidget *widget)
    {
        const QWidget *stage = frame.findChild<QWidget *>(u"stage"_s);
        return QRect(widget->mapTo(stage, QPoint(0, 0)), widget->size());
    }

    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    AppFrame frame{fixture.store, ui};
    bool active = false;
};

QStringList rowTexts(const RoutePanel &panel)
{
    QStringList texts;
    for (const PanelRow *row : panel.rows()) {
        QString text = QString(row->depth(), u'>') + row->accessibleName();
        if (!row->headText().isEmpty())
            text = row->headText() + u':' + text;
        texts << text;
    }
    return texts;
}

} // namespace

class tst_Panels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routeShowsTheWalk();
    void routeFollowsThePlot();
    void routeClosesWithItsStartOrTab();
    void openedFromTheCardEditor();
    void exportWritesTheOutline();
    void rowClickSelectsAndCentres();
    void escapeClosesPopoverThenPanelThenSelection();
    void escapeInsideThePanelGivesTheBoardItsKeys();
    void checksListAndFollow();
    void checksReplaceRouteInTheSamePlace();
    void keysNeedACardAndLeaveThePlotAlone();
};

void tst_Panels::routeShowsTheWalk()
{
    Fixture f;
    QVERIFY(f.active);
    f.openRoute(u"a"_s);
    RoutePanel *route = f.route();
    QVERIFY(route);
    QVERIFY(route->isVisible());
    QCOMPARE(route->objectName(), u"route-panel"_s);
    QCOMPARE(route->heading(), u"ルート：#01　出発"_s);
    QCOMPARE(route->closeButton()->objectName(), u"route-close"_s);
    QCOMPARE(route->closeButton()->text(), u"閉じる"_s);
    QCOMPARE(route->exportButton()->text(), u"Markdown で書き出す"_s);
    // The branch is listed under the card it leaves, before the line goes on; its rejoining
    // card is a link.
    QCOMPARE(rowTexts(*route), (QStringList{u"#01 出発"_s, u"分岐:>#03 寄り道"_s,
                                            u">→ #04 に合流"_s, u"#02 出会い"_s, u"#04 再会"_s}));
    QCOMPARE(route->cardRowIds(), (QList<QString>{u"a"_s, u"c"_s, u"b"_s, u"d"_s}));
    QCOMPARE(route->rows().at(2)->objectName(), u"route-link"_s);
    // A link row, which holds no wrapping text, has its height too.
    QVERIFY(route->rows().at(2)->height() >= 20);

    // The first row shows the body's first line that holds anything, and the card's tags.
    PanelRow *first = route->rows().first();
    QCOMPARE(first->objectName(), u"route-row"_s);
    const QList<ElidedText *> texts = first->findChildren<ElidedText *>();
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.first()->text(), u"朝の駅"_s);
    QCOMPARE(first->findChildren<TagChip *>().size(), 1);
    // Each level of a sub-route is 16 pixels further in.
    const PanelRow *sub = route->rows().at(1);
    QCOMPARE(sub->depth(), 1);
    QCOMPARE(sub->findChild<TextLabel *>()->mapTo(sub, QPoint()).x()
                 - first->findChild<TextLabel *>()->mapTo(first, QPoint()).x(),
             16 + 7);
}

void tst_Panels::routeFollowsThePlot()
{
    Fixture f;
    f.openRoute(u"a"_s);
    RoutePanel *route = f.route();
    QVERIFY(route);
    const QList<PanelRow *> before = route->rows();

    // A move changes nothing the rows show: they stay.
    f.store().edit([](const DocRef &doc) { return withCardMoved(doc, u"d", QPointF(840, 40)); });
    QCOMPARE(route->rows(), before);

    CardChanges title;
    title.title = u"再会の朝"_s;
    f.store().updateCard(u"d"_s, title);
    QCOMPARE(f.route(), route);
    QCOMPARE(rowTexts(*route).last(), u"#04 再会の朝"_s);
    QCOMPARE(rowTexts(*route).at(2), u">→ #04 に合流"_s);

    // A new line from the end goes on walking from the same start.
    QVERIFY(f.store().addConnection(u"d"_s, u"e"_s, ConnectionType::Main, true));
    QCOMPARE(route->cardRowIds().last(), u"e"_s);
    QCOMPARE(route->heading(), u"ルート：#01　出発"_s);
    // Nothing of it is an undoable step of its own or a change of the interface state.
    QCOMPARE(f.ui.get().panel, BoardPanel::route(f.fixture.tab()->key, u"a"_s));
}

void tst_Panels::routeClosesWithItsStartOrTab()
{
    {
        Fixture f;
        f.openRoute(u"a"_s);
        QVERIFY(f.route());
        // Deleting another card walks again; deleting the start closes the panel.
        f.store().deleteCard(u"b"_s);
        QVERIFY(f.route());
        f.store().deleteCard(u"a"_s);
        QVERIFY(!f.ui.get().panel.isOpen());
        QVERIFY(!f.route());
        // Undo brings the card back, not the panel.
        f.store().undo();
        QVERIFY(!f.ui.get().panel.isOpen());
    }
    {
        Fixture f;
        f.openRoute(u"a"_s);
        const QString first = f.fixture.tab()->key;
        f.store().newPlot();
        QVERIFY(!f.ui.get().panel.isOpen());
        // The checks follow whichever tab is shown.
        f.key(Qt::Key_K);
        QVERIFY(f.checks());
        QVERIFY(f.checks()->entries().isEmpty());
        f.store().activate(first);
        QVERIFY(f.checks());
        QVERIFY(!f.checks()->entries().isEmpty());
    }
}

void tst_Panels::openedFromTheCardEditor()
{
    Fixture f;
    f.ui.openPopover(PopoverRequest::card(u"b"_s));
    auto *editor = f.frame.popovers()->panel()->findChild<CardEditor *>();
    QVERIFY(editor);
    QCOMPARE(editor->routeButton()->text(), u"ここからルートを辿る"_s);
    QVERIFY(editor->routeButton()->isVisible());
    editor->routeButton()->click();
    QVERIFY(!f.ui.get().popover.isOpen());
    QVERIFY(f.route());
    QCOMPARE(f.route()->startId(), u"b"_s);
    QCOMPARE(f.route()->cardRowIds(), (QList<QString>{u"b"_s, u"d"_s}));
}

void tst_Panels::exportWritesTheOutline()
{
    Fixture f;
    f.platform.savePicks.push_back(u"C:\\out\\話.md"_s);
    f.openRoute(u"b"_s);
    const DocRef before = f.doc();
    QTest::mouseClick(f.route()->exportButton(), Qt::LeftButton);
    QVERIFY(f.platform.binaryFiles.contains(u"C:\\out\\話.md"_s));
    QCOMPARE(f.platform.suggestedNames, QStringList{u"話.md"_s});
    QCOMPARE(f.platform.pickKinds, QList<FileKind>{FileKind::Markdown});
    // The route walked from the panel's start, under the plot's title.
    QCOMPARE(QString::fromUtf8(f.platform.binaryFiles.value(u"C:\\out\\話.md"_s)),
             u"# 話\n\n- **#02 出会い**\n- **#04 再会**\n"_s);
    QCOMPARE(f.doc(), before);
    QVERIFY(f.route());
}

void tst_Panels::rowClickSelectsAndCentres()
{
    Fixture f;
    ViewState view;
    view.x = -3000;
    view.y = 500;
    view.zoom = 0.8;
    f.store().setView(view);
    f.openRoute(u"a"_s);
    PanelRow *row = f.route()->rows().at(4);
    QCOMPARE(row->property("cardId").toString(), u"d"_s);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 10));

    QCOMPARE(f.fixture.state().selection, Selection::card(u"d"_s));
    const ViewState after = f.doc()->view;
    QCOMPARE(after.zoom, 0.8);
    const QRectF card = *f.frame.board()->boardScene()->cardRect(u"d"_s);
    const QPointF centre = viewCentre(after, f.frame.board()->canvasSize());
    QVERIFY(std::abs(centre.x() - card.center().x()) < 1e-6);
    QVERIFY(std::abs(centre.y() - card.center().y()) < 1e-6);
    // The click leaves the keys with the board: Enter edits the card it selected.
    QVERIFY(!row->hasFocus());
    f.key(Qt::Key_Return);
    QCOMPARE(f.ui.get().popover, PopoverRequest::card(u"d"_s, PopoverRequest::Focus::Title));
}

void tst_Panels::escapeClosesPopoverThenPanelThenSelection()
{
    Fixture f;
    f.openRoute(u"a"_s);
    f.ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::Help));
    f.frame.setFocus();
    f.key(Qt::Key_Escape);
    QVERIFY(!f.ui.get().popover.isOpen());
    QVERIFY(f.ui.get().panel.isOpen());
    QCOMPARE(f.fixture.state().selection.kind, Selection::Kind::Card);
    f.key(Qt::Key_Escape);
    QVERIFY(!f.ui.get().panel.isOpen());
    QCOMPARE(f.fixture.state().selection.kind, Selection::Kind::Card);
    f.key(Qt::Key_Escape);
    QCOMPARE(f.fixture.state().selection.kind, Selection::Kind::None);
}

void tst_Panels::escapeInsideThePanelGivesTheBoardItsKeys()
{
    Fixture f;
    f.key(Qt::Key_K);
    QVERIFY(f.checks());
    f.checks()->closeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.checks()->closeButton(), Qt::Key_Escape);
    QVERIFY(!f.ui.get().panel.isOpen());
    QVERIFY(f.frame.board()->hasFocus());
    // The close button does the same, and the board's keys work again after it.
    f.openRoute(u"a"_s);
    QTest::mouseClick(f.route()->closeButton(), Qt::LeftButton);
    QVERIFY(!f.ui.get().panel.isOpen());
    QVERIFY(f.frame.board()->hasFocus());
    f.key(Qt::Key_O);
    QVERIFY(f.route());
}

void tst_Panels::checksListAndFollow()
{
    Fixture f;
    f.key(Qt::Key_K);
    ChecksPanel *checks = f.checks();
    QVERIFY(checks);
    QCOMPARE(checks->objectName(), u"checks-panel"_s);
    QVERIFY(!checks->emptyText()->isVisible());
    // One heading per group that found anything, with its count, and one entry per finding.
    QStringList groups;
    for (QWidget *heading : checks->findChildren<QWidget *>(u"checks-group"_s))
        groups << heading->accessibleName() + u' '
                      + heading->findChild<TextLabel *>(u"checks-count"_s)->text();
    QVERIFY(groups.contains(u"タイトル未入力のカード 1"_s));
    QVERIFY(groups.contains(u"使われていないタグ 1"_s));

    // The untitled card's entry goes to it; the unused tag has nowhere to go.
    PanelRow *untitled = nullptr;
    PanelRow *tag = nullptr;
    for (PanelRow *entry : checks->entries()) {
        if (entry->accessibleName() == u"#05 タイトル未入力"_s)
            untitled = entry;
        if (entry->accessibleName() == u"余り"_s)
            tag = entry;
    }
    QVERIFY(untitled);
    QVERIFY(tag);
    QVERIFY(!tag->isEnabled());
    untitled->click();
    QCOMPARE(f.fixture.state().selection, Selection::card(u"e"_s));

    // Every edit checks again: once the card has a title and the tag is used, nothing is left.
    CardChanges title;
    title.title = u"終わり"_s;
    f.store().updateCard(u"e"_s, title);
    f.store().attachTag(u"b"_s, u"t2"_s);
    QVERIFY(f.store().addConnection(u"d"_s, u"e"_s, ConnectionType::Main, true));
    QCOMPARE(f.checks(), checks);
    QVERIFY(checks->checks().isEmpty());
    QVERIFY(checks->entries().isEmpty());
    QVERIFY(checks->emptyText()->isVisible());
    QCOMPARE(checks->emptyText()->text(), u"気になる点は見つかりませんでした"_s);
}

void tst_Panels::checksReplaceRouteInTheSamePlace()
{
    Fixture f;
    f.openRoute(u"a"_s);
    const QRect routeBox = f.inStage(f.route());
    f.key(Qt::Key_K);
    QVERIFY(!f.route());
    QVERIFY(f.checks());
    QCOMPARE(f.inStage(f.checks()), routeBox);
    // 360 pixels wide on the right of the canvas, above the bars.
    const QRect canvas = f.inStage(f.frame.board());
    QCOMPARE(routeBox.width(), 360);
    QCOMPARE(routeBox.right(), canvas.right() - 12);
    QCOMPARE(routeBox.top(), canvas.top() + 12);
    const QRect nav = f.inStage(f.frame.findChild<QWidget *>(u"nav-cluster"_s));
    QVERIFY(routeBox.bottom() < nav.top());
    QVERIFY(!routeBox.intersects(f.inStage(f.frame.toolbar())));
}

void tst_Panels::keysNeedACardAndLeaveThePlotAlone()
{
    Fixture f;
    const DocRef before = f.doc();
    const qsizetype past = f.fixture.pastSize();
    // O with nothing selected, or a connection, opens nothing.
    f.store().select(Selection::none());
    f.key(Qt::Key_O);
    QVERIFY(!f.ui.get().panel.isOpen());
    f.store().select(Selection::conn(u"k1"_s));
    f.key(Qt::Key_O);
    QVERIFY(!f.ui.get().panel.isOpen());
    f.openRoute(u"c"_s);
    QCOMPARE(f.route()->startId(), u"c"_s);
    // O on another card walks from there.
    f.openRoute(u"b"_s);
    QCOMPARE(f.route()->startId(), u"b"_s);
    f.key(Qt::Key_K);
    QVERIFY(f.checks());
    QCOMPARE(f.doc(), before);
    QCOMPARE(f.fixture.pastSize(), past);
}

QTEST_MAIN(tst_Panels)
#include "tst_panels.moc"
