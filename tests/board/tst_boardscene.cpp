#include "app/platform/automation.h"
#include "app/store/docedit.h"
#include "app/style/style.h"
#include "tests/board/boardfixture.h"

#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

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
        QThreadPool::globalInstance()->waitForDone();
        b.settle();
    }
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
    void controls_data();
    void controls();
    void popoverAnchors();
    void automationFindsParts();
    void connectionsAnswerOnlyOnTheirHitPath();
    void movingACardReroutesOnlyItsConnections();
    void edgeDrawingFollowsItsInputs();
    void tilesShowWhatAFreshBoardShows();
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
    QCOMPARE(*b.view.anchorRect(u"card-c1"),
             b.view.worldTransform().mapRect(more).translated(origin).toAlignedRect());
    // Identifiers with dashes of their own still find their chip.
    const QRectF chip = b.card(u"c-4"_s)->partSceneRect(CardPart::Chip, u"t-x"_s);
    QVERIFY(!chip.isNull());
    QCOMPARE(*b.view.anchorRect(u"tag-c-4-t-x"), b.view.globalRect(chip));
    QVERIFY(!b.view.anchorRect(u"tag-c1-t-x"));
    QVERIFY(!b.view.anchorRect(u"card-nothing"));
    // Compact cards draw no edit button: the sheet is their anchor.
    b.fixture.store.setView({80, 80, 0.4});
    b.settle();
    QVERIFY(b.card(u"c1"_s)->layout().more.isNull());
    QCOMPARE(*b.view.anchorRect(u"card-c1"),
             b.view.globalRect(b.card(u"c1"_s)->partSceneRect(CardPart::Sheet)));
    b.fixture.store.setView({80, 80, 1});
    b.settle();

    // The connection anchor exists while that connection's popover is open, at its mid point.
    QVERIFY(!b.view.anchorRect(u"conn-e1"));
    b.ui.openPopover(PopoverRequest::conn(u"e1"_s));
    const RoutedCurve e1 = *b.edges().route(u"e1"_s);
    QCOMPARE(b.scene().connAnchor()->pos(), e1.mid);
    QCOMPARE(b.scene().anchorRect(u"conn-e1")->size(), QSizeF(1, 1));
    // It follows the card it hangs on.
    b.fixture.store.transient(
        [](const DocRef &doc) { return withCard(doc, u"c2"_s, [](Card &c) { c.y = 300; }); });
    QCOMPARE(b.scene().connAnchor()->pos(), b.edges().route(u"e1"_s)->mid);
    QVERIFY(b.scene().connAnchor()->pos() != e1.mid);
    // A connection to a missing card has none.
    b.ui.openPopover(PopoverRequest::conn(u"e5"_s));
    QVERIFY(!b.view.anchorRect(u"conn-e5"));
    b.ui.closePopover();
    QVERIFY(!b.scene().connAnchor()->isVisible());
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

void tst_BoardScene::tilesShowWhatAFreshBoardShows()
{
    // The board keeps what it drew in tiles and draws again only what changed; after each step
    // it must show exactly what a board built afresh on the same state shows.
    BoardFixture b;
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
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"select",
         [&] {
             store.select(Selection::card(u"c1"_s));
         }},
        {"drag the selected card",
         [&] {
             moveBy(u"c1"_s, 37, 21);
         }},
        {"select another",
         [&] {
             store.select(Selection::card(u"c2"_s));
         }},
        {"move a card that is not selected",
         [&] {
             moveBy(u"c1"_s, -80, 10);
         }},
        {"select none",
         [&] {
             store.select(Selection::none());
         }},
        {"retitle",
         [&] {
             retitle(b, u"c3"_s, u"長い題が入って二行になるかもしれない"_s);
         }},
        {"delete",
         [&] {
             store.deleteCard(u"c2"_s);
         }},
        {"pan",
         [&] {
             store.setView({-40, 30, 1});
         }},
        {"add a lane",
         [&] {
             lane = store.addLane();
         }},
        {"move the lane",
         [&] {
             store.transient([&](const DocRef &doc) {
                 return withLane(doc, lane, [](Lane &l) {
                     l.x -= 150;
                     l.y = 20;
                 });
             });
         }},
        {"select the lane",
         [&] {
             store.select(Selection::lane(lane));
         }},
        {"delete the lane",
         [&] {
             store.deleteLane(lane);
         }},
        {"dark",
         [&] {
             Style::instance().setFamily(Family::Dark);
         }},
        {"zoom",
         [&] {
             store.setView({-40, 30, 0.7});
         }},
    };
    for (const auto &[name, step] : steps) {
        step();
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
        QVERIFY2(shown == expected, name);
    }
}
