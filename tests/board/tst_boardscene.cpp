#include "app/board/scene/boardparts.h"
#include "app/board/scene/cardlayer.h"
#include "app/board/scene/laneitem.h"
#include "app/board/scene/placeholderitem.h"
#include "app/board/snapping/guidelayer.h"
#include "app/platform/automation.h"
#include "app/platform/poolwork.h"
#include "app/store/docedit.h"
#include "app/style/style.h"
#include "tests/board/boardfixture.h"

#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using Kasumiba::Test::BoardFixture;

Q_DECLARE_METATYPE(Kasumiba::CardPart)

namespace {

// A card change through the store, as an editor would make it.
void retitle(BoardFixture &b, const QString &id, const QString &title)
{
    CardChanges changes;
    changes.title = title;
    b.fixture.store.updateCard(id, changes);
}

// Lets queued paints and the tiles being drawn on other threads arrive.
void settleFully(BoardFixture &b)
{
    for (int i = 0; i < 4; ++i) {
        waitForWorkerPools();
        b.settle();
    }
}

// A plot of `count` cards in rows of 50, their bodies one to four lines long (so that their
// measured heights differ from the estimate), each connected to the card `count / 2` further
// on; `body` starts every body, so that two such plots can hold the same cards with other texts.
DocRef manyCardsPlot(int count, const QString &body = u"行"_s)
{
    QByteArray cards = "[";
    QByteArray connections = "[";
    for (int i = 0; i < count; ++i) {
        const QString text = QStringList(i % 4 + 1, body).join(u"\\n"_s);
        cards += QStringLiteral(
                     R"(%1{"id":"k%2","eventNo":"#%2","title":"題","body":"%3","x":%4,"y":%5})")
                     .arg(i ? u","_s : QString())
                     .arg(i)
                     .arg(text)
                     .arg((i % 50) * 300)
                     .arg((i / 50) * 300)
                     .toUtf8();
        connections += QStringLiteral(R"(%1{"id":"e%2","from":"k%2","to":"k%3","type":"main"})")
                           .arg(i ? u","_s : QString())
                           .arg(i)
                           .arg((i + count / 2) % count)
                           .toUtf8();
    }
    cards += "]";
    connections += "]";
    return Test::plotFrom(cards.constData(), connections.constData());
}

QStringList ids(const QList<AutomationItem> &items)
{
    QStringList list;
    for (const AutomationItem &item : items)
        list << item.itemId;
    return list;
}

} // namespace

class tst_BoardScene : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        Style::instance().setFamily(Family::Light);
        Automation::instance().clear();
    }

    void itemsFollowTheDocument();
    void onlyChangedInputsRedraw();
    void heightsChangeOnlyWhenTheyDo();
    void lateMeasuresOfAnOlderCardAreNotTaken_data();
    void lateMeasuresOfAnOlderCardAreNotTaken();
    void manyMeasuresReachTheSceneInSlices_data();
    void manyMeasuresReachTheSceneInSlices();
    void controls_data();
    void controls();
    void popoverAnchors();
    void tagAnchorsTellCardAndTagApart();
    void hitTestsLayNothingOut();
    void everyItemAnswersItsOwnType();
    void automationFindsParts();
    void connectionsAnswerOnlyOnTheirHitPath();
    void movingACardReroutesOnlyItsConnections();
    void edgeDrawingFollowsItsInputs();
    void tilesShowWhatAFreshBoardShows_data();
    void tilesShowWhatAFreshBoardShows();
    void cardLetGoShowsInTheNextFrame();
    void zoomRendersCardsElsewhere_data();
    void zoomRendersCardsElsewhere();
};

void tst_BoardScene::itemsFollowTheDocument()
{
    BoardFixture b;
    QCOMPARE(b.scene().cardCount(), 4);
    CardItem *c1 = b.card(u"c1"_s);
    CardItem *c2 = b.card(u"c2"_s);
    // Later cards above earlier ones; the selected card above all.
    QVERIFY(c2->zValue() > c1->zValue());
    b.fixture.store.select(Selection::card(u"c1"_s));
    QVERIFY(c1->zValue() > b.card(u"c-4"_s)->zValue());
    QVERIFY(c1->inputs().selected);
    b.fixture.store.select(Selection::none());
    QVERIFY(c2->zValue() > c1->zValue());

    // An edit replaces that card's record and nothing else; the items stay.
    const CardRef c2Before = c2->card();
    retitle(b, u"c1"_s, u"新しい題"_s);
    QCOMPARE(b.card(u"c1"_s), c1);
    QCOMPARE(c1->card()->title, u"新しい題"_s);
    QCOMPARE(c2->card(), c2Before);

    b.fixture.store.deleteCard(u"c2"_s);
    QCOMPARE(b.scene().cardCount(), 3);
    QVERIFY(!b.card(u"c2"_s));
    b.fixture.store.undo();
    QVERIFY(b.card(u"c2"_s));
    QVERIFY(b.card(u"c2"_s)->zValue() < b.card(u"c3"_s)->zValue());

    // Another tab: its own cards.
    b.fixture.store.newPlot();
    QCOMPARE(b.scene().cardCount(), 0);
}

void tst_BoardScene::onlyChangedInputsRedraw()
{
    BoardFixture b;
    const quint64 renders = CardItem::renderCount();
    const quint64 routes = EdgeLayer::routeCount();
    const quint64 tiles = EdgeLayer::tileCount();
    QVERIFY(renders > 0);

    // A pan by whole pixels draws no card and routes nothing.
    b.fixture.store.setView({83, 82, 1});
    b.settle();
    QCOMPARE(CardItem::renderCount(), renders);
    QCOMPARE(EdgeLayer::routeCount(), routes);

    // One card changed: that card alone is drawn again.
    retitle(b, u"c2"_s, u"別の題"_s);
    b.settle();
    QCOMPARE(CardItem::renderCount(), renders + 1);

    // Other plots' changes, the tool, a popover of something else: nothing.
    const quint64 after = CardItem::renderCount();
    b.ui.setTool(Tool::Hand);
    b.ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::Help));
    b.fixture.store.renamePlot(u"題名"_s);
    b.settle();
    QCOMPARE(CardItem::renderCount(), after);

    // A zoom within the mode lays nothing out again; into another mode every card is.
    const CardHeights heights = b.scene().heights();
    b.fixture.store.setView({83, 82, 0.9});
    b.settle();
    QVERIFY(b.scene().heights().isSameAs(heights));
    QCOMPARE(EdgeLayer::routeCount(), routes);
    QVERIFY(EdgeLayer::tileCount() > tiles);
    b.fixture.store.setView({83, 82, 0.6});
    b.settle();
    QVERIFY(!b.scene().heights().isSameAs(heights));
    QCOMPARE(b.card(u"c1"_s)->layout().lod, CardDetail::Medium);
}

void tst_BoardScene::heightsChangeOnlyWhenTheyDo()
{
    BoardFixture b;
    QSignalSpy changed(&b.scene(), &BoardScene::heightsChanged);
    // Every card was measured when first drawn.
    for (const QString &id : {u"c1"_s, u"c2"_s, u"c3"_s, u"c-4"_s})
        QVERIFY(b.scene().heights().height(id));
    const double before = *b.scene().heights().height(u"c1"_s);
    QCOMPARE(before, b.card(u"c1"_s)->layout().height);

    b.fixture.store.select(Selection::card(u"c1"_s));
    b.fixture.store.setView({90, 80, 1});
    retitle(b, u"c1"_s, u"差出人のない手紙だ"_s);
    b.settle();
    QCOMPARE(changed.size(), 0);

    CardChanges longer;
    longer.body = u"一\n二\n三\n四\n五\n六"_s;
    b.fixture.store.updateCard(u"c1"_s, longer);
    b.settle();
    QCOMPARE(changed.size(), 1);
    QVERIFY(*b.scene().heights().height(u"c1"_s) > before);
    // cardRect takes the measured height.
    QCOMPARE(b.scene().cardRect(u"c1"_s)->height(), *b.scene().heights().height(u"c1"_s));
}

void tst_BoardScene::lateMeasuresOfAnOlderCardAreNotTaken_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the card changed") << u"card"_s;
    QTest::newRow("the mode changed") << u"mode"_s;
}

void tst_BoardScene::lateMeasuresOfAnOlderCardAreNotTaken()
{
    // A plot is measured on the pool once its first frame is out. Its far card, never drawn,
    // changes before the measures arrive: what was measured for its older record or mode is
    // no height of the card as it is.
    QFETCH(QString, change);
    BoardFixture b;
    settleFully(b);
    const DocRef far = Test::plotFrom(
        R"([{"id":"n","eventNo":"#01","title":"近く","x":0,"y":0},
            {"id":"f","eventNo":"#02","title":"遠く","body":"","x":3000,"y":0}])");
    b.fixture.activate(b.fixture.addTab(far));
    // The first frame, painted here and now, starts the measuring; its results wait in the
    // queue once the pool is done.
    b.view.viewport()->repaint();
    waitForWorkerPools();
    QVERIFY(!b.card(u"f"_s)->hasLayout());
    if (change == u"card"_s) {
        CardChanges longer;
        longer.body = u"一\n二\n三\n四\n五\n六"_s;
        b.fixture.store.updateCard(u"f"_s, longer);
    } else {
        b.fixture.store.setView({80, 80, 0.6});
    }
    const auto heldHeightIsTrue = [&] {
        const std::optional<double> held = b.scene().heights().height(u"f"_s);
        if (!held)
            return true;
        const DocRef doc = b.fixture.doc();
        const double truth
            = layoutCard(*doc->cards.find(u"f"), *makeTagMap(doc->tags), lodForZoom(doc->view.zoom))
                  .height;
        if (*held == truth)
            return true;
        qWarning("held %g, laid out %g", *held, truth);
        return false;
    };
    // The measures arrive, before any frame.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    QVERIFY(heldHeightIsTrue());
    settleFully(b);
    QVERIFY(heldHeightIsTrue());
}

void tst_BoardScene::manyMeasuresReachTheSceneInSlices_data()
{
    QTest::addColumn<QString>("between"); // what happens once the first slice is taken
    QTest::newRow("nothing") << QString();
    QTest::newRow("the last card changes") << u"card"_s;
    QTest::newRow("the mode changes") << u"mode"_s;
    QTest::newRow("the same cards with other texts in another tab") << u"tab"_s;
    QTest::newRow("the board goes") << u"board"_s;
}

void tst_BoardScene::manyMeasuresReachTheSceneInSlices()
{
    // The heights of thousands of cards reach the scene a slice at a time, the interface
    // thread's events running between the slices; whatever changes meanwhile, every card ends
    // with the height of its present record, and the connections are routed with them.
    QFETCH(QString, between);
    constexpr int COUNT = 3000;
    auto b = std::make_unique<BoardFixture>();
    settleFully(*b);
    const QString first = b->fixture.store.active()->key;
    b->fixture.activate(b->fixture.addTab(manyCardsPlot(COUNT)));
    b->view.viewport()->repaint();
    waitForWorkerPools();
    const QString last = u"k%1"_s.arg(COUNT - 1);
    // The first slice arrives with the measures, the far cards wait for later ones.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    QVERIFY(b->scene().heights().height(u"k0"_s));
    QVERIFY(!b->scene().heights().height(last));
    if (between == u"card") {
        CardChanges longer;
        longer.body = u"一\n二\n三\n四\n五\n六"_s;
        b->fixture.store.updateCard(last, longer);
    } else if (between == u"mode") {
        b->fixture.store.setView({80, 80, 0.6});
    } else if (between == u"tab") {
        b->fixture.activate(first);
        b->fixture.activate(b->fixture.addTab(manyCardsPlot(COUNT, u"別の長い行"_s)));
    } else if (between == u"board") {
        b.reset();
        settleFully(*std::make_unique<BoardFixture>());
        return;
    }
    const auto held = [&] {
        int n = 0;
        for (const CardRef &card : b->fixture.doc()->cards)
            n += b->scene().heights().height(card->id) ? 1 : 0;
        return n;
    };
    for (int i = 0; i < 50 && (held() < COUNT || workerPoolsBusy()); ++i)
        settleFully(*b);

    const DocRef doc = b->fixture.doc();
    const TagMapRef tags = makeTagMap(doc->tags);
    const CardDetail lod = lodForZoom(doc->view.zoom);
    QCOMPARE(held(), COUNT);
    int wrong = 0;
    for (const CardRef &card : doc->cards) {
        const double truth = layoutCard(*card, *tags, lod).height;
        if (b->scene().heights().height(card->id) != truth
            || b->card(card->id)->drawnHeight() != truth)
            ++wrong;
    }
    QCOMPARE(wrong, 0);
    for (const EdgeLayer::Drawn &drawn : b->edges().drawnConnections()) {
        const RoutedCurve truth
            = routeConnection(*drawn.connection, *b->scene().cardRect(drawn.connection->from),
                              *b->scene().cardRect(drawn.connection->to));
        if (!(drawn.curve == truth))
            ++wrong;
    }
    QCOMPARE(wrong, 0);
}

void tst_BoardScene::controls_data()
{
    QTest::addColumn<CardPart>("part");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("openBefore"); // 0 none, 1 card popover on tags, 2 that tag's popover
    QTest::addColumn<int>("expected");   // 0 none, 1 card, 2 card on tags, 3 tag

    QTest::newRow("edit button opens the card popover")
        << CardPart::More << Qt::LeftButton << 0 << 1;
    QTest::newRow("edit button closes it whatever its focus")
        << CardPart::More << Qt::LeftButton << 1 << 0;
    QTest::newRow("chip opens its tag popover") << CardPart::Chip << Qt::LeftButton << 0 << 3;
    QTest::newRow("chip closes its own popover") << CardPart::Chip << Qt::LeftButton << 2 << 0;
    QTest::newRow("context click on a chip opens it")
        << CardPart::Chip << Qt::RightButton << 0 << 3;
    QTest::newRow("context click keeps it open") << CardPart::Chip << Qt::RightButton << 2 << 3;
    QTest::newRow("overflow chip opens the card on its tags")
        << CardPart::Overflow << Qt::LeftButton << 0 << 2;
}

void tst_BoardScene::controls()
{
    QFETCH(CardPart, part);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, openBefore);
    QFETCH(int, expected);

    BoardFixture b;
    b.fixture.store.select(Selection::card(u"c2"_s));
    if (openBefore == 1)
        b.ui.openPopover(PopoverRequest::card(u"c1"_s, PopoverRequest::Focus::Tags));
    if (openBefore == 2)
        b.ui.openPopover(PopoverRequest::tag(u"c1"_s, u"t2"_s));
    const QString tag = part == CardPart::Chip ? u"t2"_s : QString();
    b.click(b.partPoint(u"c1"_s, part, tag), button);

    const PopoverRequest open = b.ui.get().popover;
    const PopoverRequest wanted[] = {PopoverRequest(), PopoverRequest::card(u"c1"_s),
                                     PopoverRequest::card(u"c1"_s, PopoverRequest::Focus::Tags),
                                     PopoverRequest::tag(u"c1"_s, u"t2"_s)};
    QCOMPARE(open, wanted[expected]);
    // The click stopped at the control: the selection and the view are as they were.
    QCOMPARE(b.fixture.state().selection, Selection::card(u"c2"_s));
    QCOMPARE(b.fixture.doc()->view, (ViewState{80, 80, 1}));
    // The open card popover shows on its edit button.
    QCOMPARE(b.card(u"c1"_s)->inputs().menuOpen, open.kind == PopoverRequest::Kind::Card);
}

void tst_BoardScene::popoverAnchors()
{
    BoardFixture b;
    const QPoint origin = b.view.viewport()->mapToGlobal(QPoint(0, 0));
    const QRectF more = b.card(u"c1"_s)->partSceneRect(CardPart::More);
    QCOMPARE(*b.view.anchorRect(PopoverAnchor::card(u"c1"_s)),
             b.view.worldTransform().mapRect(more).translated(origin).toAlignedRect());
    // Identifiers with dashes of their own still find their chip.
    const QRectF chip = b.card(u"c-4"_s)->partSceneRect(CardPart::Chip, u"t-x"_s);
    QVERIFY(!chip.isNull());
    QCOMPARE(*b.view.anchorRect(PopoverAnchor::tag(u"c-4"_s, u"t-x"_s)), b.view.globalRect(chip));
    QVERIFY(!b.view.anchorRect(PopoverAnchor::tag(u"c1"_s, u"t-x"_s)));
    QVERIFY(!b.view.anchorRect(PopoverAnchor::card(u"nothing"_s)));
    // Compact cards draw no edit button: the sheet is their anchor.
    b.fixture.store.setView({80, 80, 0.4});
    b.settle();
    QVERIFY(b.card(u"c1"_s)->layout().more.isNull());
    QCOMPARE(*b.view.anchorRect(PopoverAnchor::card(u"c1"_s)),
             b.view.globalRect(b.card(u"c1"_s)->partSceneRect(CardPart::Sheet)));
    b.fixture.store.setView({80, 80, 1});
    b.settle();

    // The connection anchor exists while that connection's popover is open, at its mid point.
    QVERIFY(!b.view.anchorRect(PopoverAnchor::conn(u"e1"_s)));
    b.ui.openPopover(PopoverRequest::conn(u"e1"_s));
    const RoutedCurve e1 = *b.edges().route(u"e1"_s);
    QCOMPARE(b.scene().connAnchor()->pos(), e1.mid);
    QCOMPARE(b.scene().parts().anchorRect(PopoverAnchor::conn(u"e1"_s))->size(), QSizeF(1, 1));
    // It follows the card it hangs on.
    b.fixture.store.transient(
        [](const DocRef &doc) { return withCard(doc, u"c2"_s, [](Card &c) { c.y = 300; }); });
    QCOMPARE(b.scene().connAnchor()->pos(), b.edges().route(u"e1"_s)->mid);
    QVERIFY(b.scene().connAnchor()->pos() != e1.mid);
    // A connection to a missing card has none.
    b.ui.openPopover(PopoverRequest::conn(u"e5"_s));
    QVERIFY(!b.view.anchorRect(PopoverAnchor::conn(u"e5"_s)));
    b.ui.closePopover();
    QVERIFY(!b.scene().connAnchor()->isVisible());
}

void tst_BoardScene::tagAnchorsTellCardAndTagApart()
{
    // "a" holds the tag "b-c" and "a-b" the tag "c": each chip is its own anchor.
    BoardFixture b(Test::plotFrom(
        R"([{"id":"a","title":"一","tagIds":["b-c"],"x":0,"y":0},
            {"id":"a-b","title":"二","tagIds":["c"],"x":400,"y":0}])",
        "[]", "[]",
        R"([{"id":"b-c","name":"港町","color":"blue"},{"id":"c","name":"灯台","color":"red"}])"));
    const QRectF first = b.card(u"a"_s)->partSceneRect(CardPart::Chip, u"b-c"_s);
    const QRectF second = b.card(u"a-b"_s)->partSceneRect(CardPart::Chip, u"c"_s);
    QVERIFY(!first.isNull() && !second.isNull());
    QCOMPARE(*b.view.anchorRect(PopoverAnchor::tag(u"a"_s, u"b-c"_s)), b.view.globalRect(first));
    QCOMPARE(*b.view.anchorRect(PopoverAnchor::tag(u"a-b"_s, u"c"_s)), b.view.globalRect(second));
}

void tst_BoardScene::hitTestsLayNothingOut()
{
    // Another mode drops every layout; until the next frame the cards have none.
    BoardFixture b;
    b.ui.setTool(Tool::Hand);
    b.settle();
    b.fixture.store.setView({80, 80, 0.6});
    CardItem *c1 = b.card(u"c1"_s);
    QVERIFY(!c1->hasLayout());
    QSignalSpy heights(&b.scene(), &BoardScene::heightsChanged);
    const QPointF inside = c1->pos() + QPointF(20, 20);
    QCOMPARE(b.scene().items(inside).contains(c1), true);
    QCOMPARE(BoardInteraction(b.scene()).cardAt(inside), c1);
    QVERIFY(!c1->hasLayout());
    QCOMPARE(heights.size(), 0);

    // The pointer lays out what it meets before anything asks what lies there: with the hand
    // tool, whether a press is on a control.
    const CardLayout expected
        = layoutCard(*c1->card(), *makeTagMap(b.fixture.doc()->tags), CardDetail::Medium);
    QVERIFY(!expected.more.isNull());
    b.click(b.canvasPoint(c1->mapToScene(expected.more.center())));
    QCOMPARE(b.ui.get().popover, PopoverRequest::card(u"c1"_s));

    // Automation reads parts of cards no frame has drawn.
    b.fixture.store.setView({80, 80, 1});
    QVERIFY(!b.card(u"c2"_s)->hasLayout());
    const QList<AutomationItem> titles = Automation::instance().findItems(u"card-title"_s);
    QCOMPARE(titles.size(), 4);
    QCOMPARE(titles[1].globalRect,
             b.view.globalRect(b.card(u"c2"_s)->partSceneRect(CardPart::Title)));
}

void tst_BoardScene::everyItemAnswersItsOwnType()
{
    // Items are told apart by type(): a cast by type finds exactly the items of that class.
    BoardFixture b;
    b.fixture.store.addLane();
    b.ui.openPopover(PopoverRequest::conn(u"e1"_s));
    b.ui.setInlineEdit(InlineEdit{b.fixture.tab()->key, u"c1"_s, CardTextField::Title});
    b.settle();
    QVERIFY(b.editor());
    const QList<QGraphicsItem *> items = b.scene().items();
    const auto check = [&]<typename Item>(const char *name, Item *) {
        int found = 0;
        for (QGraphicsItem *item : items) {
            const bool is = dynamic_cast<Item *>(item) != nullptr;
            found += is;
            QVERIFY2((qgraphicsitem_cast<Item *>(item) != nullptr) == is, name);
        }
        QVERIFY2(found > 0, name);
    };
    check("card", static_cast<CardItem *>(nullptr));
    check("lane", static_cast<LaneItem *>(nullptr));
    check("inline editor", static_cast<InlineEditor *>(nullptr));
    check("placeholder", static_cast<PlaceholderItem *>(nullptr));
    check("edge layer", static_cast<EdgeLayer *>(nullptr));
    check("edge preview", static_cast<EdgePreviewItem *>(nullptr));
    check("guide layer", static_cast<GuideLayer *>(nullptr));
    check("card layer", static_cast<CardLayer *>(nullptr));
}

void tst_BoardScene::automationFindsParts()
{
    BoardFixture b;
    const QList<AutomationItem> titles = Automation::instance().findItems(u"card-title"_s);
    QCOMPARE(ids(titles), (QStringList{u"c1"_s, u"c2"_s, u"c3"_s, u"c-4"_s}));
    QCOMPARE(titles[0].text, u"差出人のない手紙"_s);
    QCOMPARE(titles[2].text, u"タイトル未入力"_s);
    QCOMPARE(titles[0].globalRect,
             b.view.globalRect(b.card(u"c1"_s)->partSceneRect(CardPart::Title)));
    // By tooltip and accessible name as well.
    const QList<AutomationItem> more = Automation::instance().findItems(u"カードを編集"_s);
    QCOMPARE(more.size(), 4);
    QCOMPARE(more[0].objectName, u"card-more"_s);
    const QList<AutomationItem> overflow = Automation::instance().findItems(u"tag-more"_s);
    QCOMPARE(overflow.size(), 1);
    QCOMPARE(overflow[0].text, u"+1"_s);
    QCOMPARE(overflow[0].toolTip, u"ほか 1 件のタグ"_s);
    QCOMPARE(ids(Automation::instance().findItems(u"tag-add"_s)), (QStringList{u"c2"_s, u"c3"_s}));
    // Handles only with the select tool.
    QCOMPARE(Automation::instance().findItems(u"card-resize"_s).size(), 4);
    b.ui.setTool(Tool::Arrow);
    QVERIFY(Automation::instance().findItems(u"card-connect"_s).isEmpty());
    // Connections by their id; the one to a missing card is not drawn.
    QCOMPARE(ids(Automation::instance().findItems(u"edge"_s)),
             (QStringList{u"e1"_s, u"e2"_s, u"e3"_s, u"e4"_s}));
    QVERIFY(Automation::instance().findItems(u"edge-handle"_s).isEmpty());
    b.fixture.store.select(Selection::conn(u"e3"_s));
    QCOMPARE(ids(Automation::instance().findItems(u"edge-handle"_s)),
             (QStringList{u"e3"_s, u"e3"_s}));
}

void tst_BoardScene::connectionsAnswerOnlyOnTheirHitPath()
{
    BoardFixture b;
    const RoutedCurve e1 = *b.edges().route(u"e1"_s);
    // e1 runs straight from c1's right side to c2's left side at y 88 or so.
    const QPointF mid = e1.mid;
    QCOMPARE(b.edges().connectionAt(mid), u"e1"_s);
    QCOMPARE(b.edges().connectionAt(mid + QPointF(0, 7.5)), u"e1"_s);
    QCOMPARE(b.edges().connectionAt(mid + QPointF(0, 8.5)), QString());
    QVERIFY(!b.edges().route(u"e5"_s));
    // A press there lands on the connection; a little further off, on empty board.
    const BoardInteraction hits(b.scene());
    QCOMPARE(hits.hitAt(mid).kind, BoardHit::Kind::Conn);
    QCOMPARE(hits.hitAt(mid).id, u"e1"_s);
    QCOMPARE(hits.hitAt(mid + QPointF(0, 20)).kind, BoardHit::Kind::None);

    // Under the pointer: the hand cursor, and the line comes forward.
    QTest::mouseMove(b.view.viewport(), b.canvasPoint(mid));
    b.settle();
    QCOMPARE(b.edges().hoveredConnection(), u"e1"_s);
    QCOMPARE(b.view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(b.view.viewport(), b.canvasPoint(mid + QPointF(0, 40)));
    b.settle();
    QCOMPARE(b.edges().hoveredConnection(), QString());
    QCOMPARE(b.view.viewport()->cursor().shape(), Qt::ArrowCursor);
}

void tst_BoardScene::movingACardReroutesOnlyItsConnections()
{
    BoardFixture b;
    const quint64 routes = EdgeLayer::routeCount();
    b.fixture.store.transient(
        [](const DocRef &doc) { return withCard(doc, u"c-4"_s, [](Card &c) { c.x += 10; }); });
    // c-4 has one connection.
    QCOMPARE(EdgeLayer::routeCount(), routes + 1);
    QCOMPARE(b.card(u"c-4"_s)->pos(), QPointF(410, 400));
}

void tst_BoardScene::edgeDrawingFollowsItsInputs()
{
    BoardFixture b;
    const auto shown = [&] {
        b.settle();
        // The canvas lets the window show through; here it is shown over white.
        QImage image(b.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter(&image).drawImage(0, 0, b.view.viewport()->grab().toImage());
        return image;
    };
    const auto pixelOnE1 = [&] {
        return shown().pixelColor(b.canvasPoint(b.edges().route(u"e1"_s)->mid));
    };

    // The disabled e4 is translucent as a whole: its line does not show through the filled
    // circle of its mark, so the circle is as light where the line runs under it as beside it.
    {
        const QImage image = shown();
        const QPoint mid = b.canvasPoint(b.edges().route(u"e4"_s)->mid);
        const QColor overLine = image.pixelColor(mid + QPoint(4, 0));
        const QColor besideLine = image.pixelColor(mid + QPoint(4, 3));
        QVERIFY2(std::abs(overLine.lightness() - besideLine.lightness()) < 6,
                 qPrintable(overLine.name() + u' ' + besideLine.name()));
    }
    const QColor line = tokenColor(ColorToken::ConnMain, Family::Light);
    const QColor plain = pixelOnE1();
    QVERIFY2(std::abs(plain.red() - line.red()) < 12 && std::abs(plain.blue() - line.blue()) < 12,
             qPrintable(plain.name()));

    // A selected card that e1 does not touch dims it; hovering brings it back.
    b.fixture.store.select(Selection::card(u"c3"_s));
    const QColor dimmed = pixelOnE1();
    QVERIFY2(dimmed.lightness() > plain.lightness() + 40, qPrintable(dimmed.name()));
    b.fixture.store.select(Selection::card(u"c2"_s));
    QCOMPARE(pixelOnE1(), plain);

    // In the dark family the line takes the dark value.
    Style::instance().setFamily(Family::Dark);
    b.fixture.store.select(Selection::none());
    const QColor dark = pixelOnE1();
    const QColor darkLine = tokenColor(ColorToken::ConnMain, Family::Dark);
    QVERIFY2(std::abs(dark.red() - darkLine.red()) < 16, qPrintable(dark.name()));
}

void tst_BoardScene::cardLetGoShowsInTheNextFrame()
{
    // So many connections cross the view that a frame draws only some of their tiles again
    // when the selection dims them, and leaves the rest to the pool: the card let go must show
    // in the very frame that no longer draws it as selected, whatever its connections' tiles.
    QString connections;
    for (int i = 0; i < 300; ++i)
        connections += (i ? u","_s : QString())
                       + u"{\"id\":\"e%1\",\"from\":\"nw\",\"to\":\"se\"}"_s.arg(i);
    const QByteArray lines = (u'[' + connections + u']').toUtf8();
    BoardFixture b(Test::plotFrom(
        R"([{"id":"nw","eventNo":"#01","title":"北西","x":-1200,"y":-900},
            {"id":"low","eventNo":"#02","title":"下の段","body":"港町","x":100,"y":450},
            {"id":"other","eventNo":"#03","title":"もう一枚","x":600,"y":450},
            {"id":"se","eventNo":"#04","title":"南東","x":2400,"y":1800}])",
        lines.constData()));
    b.fixture.store.select(Selection::card(u"low"_s));
    settleFully(b);
    b.fixture.store.select(Selection::card(u"other"_s));
    const QRect sheet = b.view.worldTransform()
                            .mapRect(b.card(u"low"_s)->partSceneRect(CardPart::Sheet))
                            .toAlignedRect()
                            .adjusted(3, 3, -3, -3);
    const QImage next = b.view.viewport()->grab().toImage().copy(sheet);
    BoardView fresh(b.fixture.store, b.ui);
    fresh.resize(b.view.size());
    fresh.show();
    settleFully(b);
    const QImage expected = fresh.viewport()->grab().toImage().copy(sheet);
    if (next != expected) {
        next.save(QDir::temp().filePath(u"let-go-next.png"_s));
        expected.save(QDir::temp().filePath(u"let-go-expected.png"_s));
    }
    QVERIFY(next == expected);
}

QTEST_MAIN(tst_BoardScene)
#include "tst_boardscene.moc"

void tst_BoardScene::zoomRendersCardsElsewhere_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("selected");
    QTest::newRow("in") << 1.6 << QString();
    QTest::newRow("out") << 0.9 << QString();
    QTest::newRow("in with a card selected") << 1.6 << u"c1"_s;
    QTest::newRow("out with a card selected") << 0.9 << u"c2"_s;
}

void tst_BoardScene::zoomRendersCardsElsewhere()
{
    // A zoom within a mode shows what was drawn, scaled, at once, and the cards are drawn
    // afresh at the new scale on other threads: none on the interface thread.
    QFETCH(double, zoom);
    QFETCH(QString, selected);
    BoardFixture b;
    if (!selected.isEmpty())
        b.fixture.store.select(Selection::card(selected));
    settleFully(b);
    const quint64 renders = CardItem::renderCount();
    b.fixture.store.setView({60, 50, zoom});
    b.settle();
    QCOMPARE(CardItem::renderCount(), renders);
    settleFully(b);
    QCOMPARE(CardItem::renderCount(), renders);

    const QImage shown = b.view.grab().toImage();
    BoardView fresh(b.fixture.store, b.ui);
    fresh.resize(b.view.size());
    fresh.show();
    settleFully(b);
    const QImage expected = fresh.grab().toImage();
    if (shown != expected) {
        shown.save(QDir::temp().filePath(u"zoom-shown.png"_s));
        expected.save(QDir::temp().filePath(u"zoom-expected.png"_s));
    }
    QVERIFY(shown == expected);
}

void tst_BoardScene::tilesShowWhatAFreshBoardShows_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("steps");

    // Connections redraw much of the board as they reroute and dim, which can hide a card area
    // that was not drawn again: every walk is taken with them and without.
    const QStringList walk{u"select"_s,
                           u"drag the selected card"_s,
                           u"select another"_s,
                           u"attach a tag to the selected card"_s,
                           u"move a card that is not selected"_s,
                           u"move a card away"_s,
                           u"select none"_s,
                           u"attach an existing tag"_s,
                           u"detach a tag"_s,
                           u"retitle"_s,
                           u"delete"_s,
                           u"pan"_s,
                           u"add a lane"_s,
                           u"move the lane"_s,
                           u"select the lane"_s,
                           u"delete the lane"_s,
                           u"dark"_s,
                           u"zoom"_s};
    QTest::newRow("connected") << true << walk;
    QTest::newRow("unconnected") << false << walk;
    // A card's first change, before any other step has drawn its area again.
    for (const bool connected : {true, false}) {
        const QString plot = connected ? u"connected: "_s : u"unconnected: "_s;
        for (const QString &step : {u"attach an existing tag"_s,
                                    u"move a card that is not selected"_s, u"move a card away"_s}) {
            QTest::newRow(qPrintable(plot + step)) << connected << QStringList{step};
        }
        QTest::newRow(qPrintable(plot + u"select, then another"_s))
            << connected << QStringList{u"select"_s, u"select another"_s};
        // Out of view across many cells of the board, and back into view elsewhere.
        QTest::newRow(qPrintable(plot + u"far away and back"_s))
            << connected << QStringList{u"move a card far away"_s, u"bring it back elsewhere"_s};
    }
}

void tst_BoardScene::tilesShowWhatAFreshBoardShows()
{
    // The board keeps what it drew in tiles and draws again only what changed; after each step
    // it must show exactly what a board built afresh on the same state shows.
    QFETCH(bool, connected);
    QFETCH(QStringList, steps);
    BoardFixture b(connected ? Test::boardPlot() : Test::unconnectedBoardPlot());
    WorkspaceStore &store = b.fixture.store;
    const auto moveBy = [&](const QString &id, double dx, double dy) {
        store.transient([&](const DocRef &doc) {
            return withCard(doc, id, [&](Card &card) {
                card.x += dx;
                card.y += dy;
            });
        });
    };
    QString lane;
    const std::map<QString, std::function<void()>> actions{
        {u"select"_s,
         [&] {
             store.select(Selection::card(u"c1"_s));
         }},
        {u"drag the selected card"_s,
         [&] {
             moveBy(u"c1"_s, 37, 21);
         }},
        {u"select another"_s,
         [&] {
             store.select(Selection::card(u"c2"_s));
         }},
        // Tags the plot already holds: its tag list stays as it is.
        {u"attach a tag to the selected card"_s,
         [&] {
             store.attachTag(u"c2"_s, u"t4"_s);
         }},
        {u"move a card that is not selected"_s,
         [&] {
             moveBy(u"c1"_s, -80, 10);
         }},
        // Out of all the tiles it lay in.
        {u"move a card away"_s,
         [&] {
             moveBy(u"c-4"_s, 320, 0);
         }},
        {u"move a card far away"_s,
         [&] {
             moveBy(u"c-4"_s, 6000, 4000);
         }},
        {u"bring it back elsewhere"_s,
         [&] {
             moveBy(u"c-4"_s, -5700, -4000);
         }},
        {u"select none"_s,
         [&] {
             store.select(Selection::none());
         }},
        {u"attach an existing tag"_s,
         [&] {
             store.attachTag(u"c3"_s, u"t2"_s);
         }},
        {u"detach a tag"_s,
         [&] {
             store.detachTag(u"c1"_s, u"t1"_s);
         }},
        {u"retitle"_s,
         [&] {
             retitle(b, u"c3"_s, u"長い題が入って二行になるかもしれない"_s);
         }},
        {u"delete"_s,
         [&] {
             store.deleteCard(u"c2"_s);
         }},
        {u"pan"_s,
         [&] {
             store.setView({-40, 30, 1});
         }},
        {u"add a lane"_s,
         [&] {
             lane = store.addLane();
         }},
        {u"move the lane"_s,
         [&] {
             store.transient([&](const DocRef &doc) {
                 return withLane(doc, lane, [](Lane &l) {
                     l.x -= 150;
                     l.y = 20;
                 });
             });
         }},
        {u"select the lane"_s,
         [&] {
             store.select(Selection::lane(lane));
         }},
        {u"delete the lane"_s,
         [&] {
             store.deleteLane(lane);
         }},
        {u"dark"_s,
         [] {
             Style::instance().setFamily(Family::Dark);
         }},
        {u"zoom"_s,
         [&] {
             store.setView({-40, 30, 0.7});
         }},
    };
    for (const QString &name : std::as_const(steps)) {
        QVERIFY2(actions.count(name), qPrintable(name));
        actions.at(name)();
        settleFully(b);
        const QImage shown = b.view.grab().toImage();
        BoardView fresh(store, b.ui);
        fresh.resize(b.view.size());
        fresh.show();
        settleFully(b);
        const QImage expected = fresh.grab().toImage();
        if (shown != expected) {
            shown.save(QDir::temp().filePath(u"tiles-shown.png"_s));
            expected.save(QDir::temp().filePath(u"tiles-expected.png"_s));
        }
        QVERIFY2(shown == expected, qPrintable(name));
    }
}
