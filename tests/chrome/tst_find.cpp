/*
 * Runs the whole application frame and checks how the search bar and the tag filter change what
 * the board shows. Keys go to the widget that has the focus, the search and the filters are kept
 * in the UI store, and the board scene answers with a veil over the cards that do not pass. The
 * tests read the outcome at these places: the find state, the selection and view in the workspace
 * store, and the veiled items in the scene. The search carries over to another tab and runs on its
 * plot, while a filter belongs to one tab's key.
 */
#include "app/board/minimap/minimap.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/edgelayer.h"
#include "app/board/view/boardview.h"
#include "app/chrome/frame/appframe.h"
#include "app/chrome/popover/popovers.h"
#include "app/chrome/tags/filterpopover.h"
#include "app/chrome/tags/tageditor.h"
#include "app/chrome/toolbar/findbar.h"
#include "app/chrome/toolbar/toolbar.h"
#include "app/platform/poolwork.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/style/segmented.h"
#include "app/style/textfield.h"
#include "app/ui/findcontroller.h"
#include "app/ui/uistore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"
#include "tests/support/typing.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// The event number follows from the id: #01 for c1, #02 for c2 and #03 for any other. The search
// looks at these numbers too, so a query such as "#0" matches each card made here.
CardRef card(const QString &id, double x, double y, const QString &title,
             const QList<QString> &tagIds = {})
{
    auto c = std::make_shared<Card>();
    c->id = id;
    c->eventNo = id == u"c1"_s ? u"#01"_s : id == u"c2"_s ? u"#02"_s : u"#03"_s;
    c->title = title;
    c->x = x;
    c->y = y;
    c->tagIds = tagIds;
    return c;
}

TagRef tag(const QString &id, const QString &name, const QString &category, bool archived = false)
{
    auto t = std::make_shared<Tag>();
    t->id = id;
    t->name = name;
    t->category = category;
    if (archived)
        t->archivedAt = Json(u"2026-01-01T00:00:00.000Z"_s);
    return t;
}

// Leaves type and direction at their defaults; the tests look at nothing but its ends and opacity.
ConnectionRef connection(const QString &id, const QString &from, const QString &to)
{
    auto c = std::make_shared<Connection>();
    c->id = id;
    c->from = from;
    c->to = to;
    return c;
}

// Three cards: c2 above c1 on the left, c3 far right, and a line from c1 to c3; the tags 澪
// (a person), 雨 (a place) and an archived one.
DocRef plot()
{
    // Works on a copy of an empty document, which is then frozen behind a pointer to const. Tests
    // that need a changed plot go the same way.
    PlotDocument doc = *newPlotDocument();
    // The order counts twice: it differs from the order of the groups in the filter popover, and
    // filterFollowsTheTagsAndTabs() removes 雨 by its index, 1.
    doc.tags
        = {tag(u"t-mio"_s, u"澪"_s, u"character"_s), tag(u"t-rain"_s, u"雨"_s, u"location"_s),
           tag(u"t-old"_s, u"古い"_s, u"role"_s, true), tag(u"t-mood"_s, u"不安"_s, u"emotion"_s)};
    // c1 comes first in the document but lies below c2, at y 400 against 0, so the tests can tell
    // an order by position from the order of the records.
    doc.cards = {card(u"c1"_s, 0, 400, u"港町のミオ"_s, {u"t-mio"_s}),
                 card(u"c2"_s, 0, 0, u"ミオと手紙"_s, {u"t-mio"_s, u"t-rain"_s}),
                 card(u"c3"_s, 900, 0, u"灯台"_s, {u"t-rain"_s})};
    doc.connections = {connection(u"e1"_s, u"c1"_s, u"c3"_s)};
    auto lane = std::make_shared<Lane>();
    lane->id = u"l1"_s;
    lane->y = -100;
    lane->w = 1600;
    doc.lanes = {lane};
    return std::make_shared<const PlotDocument>(std::move(doc));
}

struct Fixture
{
    Fixture()
    {
        fixture.load(plot());
        frame.resize(1440, 900);
        frame.show();
        // Qt has a focus widget just within the active window, and key() sends to that widget, so
        // the frame is made active before the board gets the focus.
        QApplication::setActiveWindow(&frame);
        frame.board()->setFocus();
    }

    WorkspaceStore &store() { return fixture.store; }
    FindBar &bar() { return *frame.findBar(); }
    TextField &field() { return *bar().field(); }
    BoardScene &scene() { return *frame.board()->boardScene(); }
    // Holds no value while the bar is closed, so tests dereference it just after opening the bar.
    std::optional<FindState> find() const { return ui.get().find; }
    // Gives an empty string for a selection that is not a card as well as for none.
    QString selected() const
    {
        const Selection &s = fixture.state().selection;
        return s.kind == Selection::Kind::Card ? s.id : QString();
    }
    // Sends the key wherever the focus is, as a keyboard would. A test therefore also fails when
    // the focus went to the wrong widget. Some widget must have the focus.
    void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
    void openAndType(const QString &text)
    {
        key(Qt::Key_F, Qt::ControlModifier);
        Test::typeText(&field(), text);
    }
    // Lists the ids in the scene's order, which the expected lists below rely on.
    QStringList veiledCards()
    {
        QStringList ids;
        for (CardItem *item : scene().cardsInOrder()) {
            if (item->isVeiled())
                ids << item->card()->id;
        }
        return ids;
    }
    // Looks at the first line drawn, which is enough as the plot has just e1. With nothing drawn
    // it gives -1, a value no opacity can have.
    double edgeOpacity()
    {
        const std::vector<EdgeLayer::Drawn> drawn = scene().edgeLayer()->drawnConnections();
        return drawn.empty() ? -1 : drawn.front().look.opacity;
    }
    TagFilter filter() { return ui.get().filterOf(store().active()->key); }
    // Searches the panel anew on each call and gives null when no filter popover is in it.
    FilterPopover *filterPopover()
    {
        return frame.popovers()->panel()->findChild<FilterPopover *>();
    }

    // Members are built downwards and destroyed upwards. The platform is in place before the
    // stores and the frame, and the frame goes first, while the two stores it was given still
    // exist.
    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    AppFrame frame{fixture.store, ui};
};

} // namespace

class tst_Find : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void barOpensAndCounts();
    void enterStepsThroughMatches();
    void keysInTheFieldStayThere_data();
    void keysInTheFieldStayThere();
    void closingKeepsTheSelection_data();
    void closingKeepsTheSelection();
    void followsEditsAndTabs();
    void largePlotsAreSearchedOffTheInterfaceThread();
    void matchesAreVeiledNothingElse();
    void filterPopover();
    void filterFollowsTheTagsAndTabs();
    void tagEditorFiltersByItsTag();
};

void tst_Find::barOpensAndCounts()
{
    Fixture f;
    QVERIFY(!f.bar().isVisible());
    f.key(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.bar().isVisible());
    QVERIFY(f.field().hasFocus());
    QCOMPARE(f.bar().objectName(), u"find-bar"_s);
    QCOMPARE(f.field().objectName(), u"input"_s);
    QCOMPARE(f.field().placeholderText(), u"ボード内を検索"_s);
    QCOMPARE(f.field().accessibleName(), u"ボード内を検索"_s);
    QCOMPARE(f.bar().prevButton()->toolTip(), u"前の一致 (Shift+Enter)"_s);
    QCOMPARE(f.bar().nextButton()->toolTip(), u"次の一致 (Enter)"_s);
    QCOMPARE(f.bar().closeButton()->toolTip(), u"閉じる (Esc)"_s);
    // Top centre of the stage, 12 pixels below the top bar.
    const QWidget *stage = f.frame.findChild<QWidget *>(u"stage"_s);
    QCOMPARE(f.bar().y(), 12);
    // One pixel of play is allowed for rounding: QRect::center() lies half a pixel low for an even
    // width, so a bar from x 10 with width 20 has its centre at 19, and halving the stage's width
    // drops a remainder.
    QVERIFY(qAbs(f.bar().geometry().center().x() - stage->width() / 2) <= 1);
    QCOMPARE(f.bar().count()->text(), QString());

    Test::typeText(&f.field(), u"ミオ"_s);
    // c2 comes first because it lies above c1, although c1 is the earlier record.
    QCOMPARE(f.find()->matches, (QList<QString>{u"c2"_s, u"c1"_s}));
    QCOMPARE(f.bar().count()->text(), u"1 / 2"_s);
    // The first match is current, but nothing moves until Enter.
    QCOMPARE(f.find()->current, 0);
    QCOMPARE(f.selected(), QString());

    Test::typeText(&f.field(), u"x"_s);
    // The letter is added to the query, making ミオx, which no title contains. That gives a message,
    // whereas an empty query gives an empty count.
    QCOMPARE(f.bar().count()->text(), u"見つかりません"_s);
    f.field().clear();
    // Qt's clear() does not count as an edit by the user. A letter typed and deleted again leads
    // to the empty query by way of the keyboard.
    QTest::keyClick(&f.field(), Qt::Key_A);
    QTest::keyClick(&f.field(), Qt::Key_Backspace);
    QCOMPARE(f.bar().count()->text(), QString());

    // Ctrl+F again, from the board: the field takes the focus back with its text selected.
    Test::typeText(&f.field(), u"灯台"_s);
    f.frame.board()->setFocus();
    f.key(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.field().hasFocus());
    QCOMPARE(f.field().selectedText(), u"灯台"_s);
}

void tst_Find::enterStepsThroughMatches()
{
    Fixture f;
    const ViewState before = f.store().active()->doc->view;
    // The query is in hiragana and the titles have ミオ in katakana, so the search must treat the
    // two scripts alike to find c2 and c1.
    f.openAndType(u"みお"_s);
    // A board point is drawn at point × zoom + offset, and the card's centre must land within half
    // a pixel of the canvas's centre. With zoom 1, a centre at 100 and a canvas 1000 wide, view.x
    // has to be 400. The zoom must not have changed on the way.
    const auto centred = [&](const QString &id) {
        const ViewState view = f.store().active()->doc->view;
        const QRectF rect = *f.scene().cardRect(id);
        const QSizeF canvas = f.frame.board()->canvasSize();
        return view.zoom == before.zoom
               && qAbs(rect.center().x() * view.zoom + view.x - canvas.width() / 2) < 0.5
               && qAbs(rect.center().y() * view.zoom + view.y - canvas.height() / 2) < 0.5;
    };
    // The first Enter shows the current match; then on, wrapping; Shift+Enter back.
    const QList<std::pair<bool, QString>> steps{
        {false, u"c2"_s}, {false, u"c1"_s}, {false, u"c2"_s}, {true, u"c1"_s}, {true, u"c2"_s}};
    // The matches are c2 and c1, so the current index runs 0, 1, 0, 1, 0: the third Enter wraps
    // past the end, and the first Shift+Enter wraps back past the start.
    for (const auto &[back, expected] : steps) {
        f.key(Qt::Key_Return, back ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(f.selected(), expected);
        QVERIFY(centred(expected));
        QVERIFY(f.field().hasFocus());
    }
    QCOMPARE(f.bar().count()->text(), u"1 / 2"_s);
    QTest::mouseClick(f.bar().nextButton(), Qt::LeftButton);
    QCOMPARE(f.selected(), u"c1"_s);
    QCOMPARE(f.bar().count()->text(), u"2 / 2"_s);

    // A new query starts at its first match again; Shift+Enter then goes to the last.
    f.field().selectAll();
    Test::typeText(&f.field(), u"#0"_s);
    QCOMPARE(f.find()->current, 0);
    f.key(Qt::Key_Return, Qt::ShiftModifier);
    // "#0" matches the numbers of all three cards, and c1 is the last of them since it lies
    // lowest.
    QCOMPARE(f.selected(), u"c1"_s);
}

// Takes keys that could mean something to the board. F, for one, opens the filter there, as
// filterPopover() shows.
void tst_Find::keysInTheFieldStayThere_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("V") << int(Qt::Key_V);
    QTest::newRow("H") << int(Qt::Key_H);
    QTest::newRow("N") << int(Qt::Key_N);
    QTest::newRow("L") << int(Qt::Key_L);
    QTest::newRow("F") << int(Qt::Key_F);
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Delete") << int(Qt::Key_Delete);
    QTest::newRow("Up") << int(Qt::Key_Up);
    QTest::newRow("question mark") << int(Qt::Key_Question);
}

void tst_Find::keysInTheFieldStayThere()
{
    QFETCH(int, key);
    Fixture f;
    // A selected card and a chosen tool give a stray key something to delete, move or switch, so
    // that its effect would be seen.
    f.store().select(Selection::card(u"c1"_s));
    f.ui.setTool(Tool::Hand);
    f.openAndType(u"港"_s);
    const DocRef doc = f.store().active()->doc;
    f.key(key);
    // Compares the document pointers. An edit puts a new document in place, so the same pointer
    // means that nothing was edited.
    QCOMPARE(f.store().active()->doc, doc);
    QCOMPARE(f.selected(), u"c1"_s);
    QCOMPARE(f.ui.get().tool, Tool::Hand);
    QVERIFY(!f.ui.get().spaceHeld);
    QVERIFY(!f.ui.get().popover.isOpen());
    QVERIFY(f.field().hasFocus());
}

void tst_Find::closingKeepsTheSelection_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Escape") << false;
    QTest::newRow("close button") << true;
}

void tst_Find::closingKeepsTheSelection()
{
    QFETCH(bool, byButton);
    Fixture f;
    f.openAndType(u"灯台"_s);
    // Enter selects c3, the single match, so there is a selection that closing the bar could lose.
    f.key(Qt::Key_Return);
    QCOMPARE(f.veiledCards(), (QStringList{u"c1"_s, u"c2"_s}));
    if (byButton)
        QTest::mouseClick(f.bar().closeButton(), Qt::LeftButton);
    else
        f.key(Qt::Key_Escape);
    QVERIFY(!f.find());
    QVERIFY(!f.bar().isVisible());
    QCOMPARE(f.selected(), u"c3"_s);
    QVERIFY(f.frame.board()->hasFocus());
    QCOMPARE(f.veiledCards(), QStringList());
    QVERIFY(!f.scene().veil());
    // A closed bar forgets its query.
    f.key(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(f.field().text(), QString());
}

void tst_Find::followsEditsAndTabs()
{
    Fixture f;
    f.openAndType(u"灯台"_s);
    QCOMPARE(f.find()->matches, QList<QString>{u"c3"_s});
    const QString added = f.store().addCard(2000, 2000);
    CardChanges changes;
    changes.title = u"灯台守"_s;
    f.store().updateCard(added, changes);
    // The new card joins the matches as soon as its title fits, with no key pressed in the bar. It
    // follows c3 because it was placed far below, at y 2000.
    QCOMPARE(f.find()->matches, (QList<QString>{u"c3"_s, added}));
    // The current match stays current when matches come and go around it.
    f.key(Qt::Key_Return);
    f.key(Qt::Key_Return);
    // The first Enter showed match 0 and the second moved on to 1, the added card.
    QCOMPARE(f.find()->current, 1);
    f.store().deleteCard(u"c3"_s);
    QCOMPARE(f.find()->matches, QList<QString>{added});
    // With c3 gone the added card moves from index 1 to 0. Had the index been kept instead of the
    // card, it would point past the end.
    QCOMPARE(f.find()->current, 0);

    // Another tab: the bar stays and searches that plot.
    PlotDocument other = *newPlotDocument();
    other.cards = {card(u"c9"_s, 0, 0, u"別の灯台"_s), card(u"c8"_s, 0, 300, u"灯台へ"_s)};
    f.fixture.activate(f.fixture.addTab(std::make_shared<const PlotDocument>(std::move(other))));
    QVERIFY(f.bar().isVisible());
    QCOMPARE(f.find()->matches, (QList<QString>{u"c9"_s, u"c8"_s}));
    // The count starts at the first match of the newly shown plot, even though the query is the
    // old one.
    QCOMPARE(f.bar().count()->text(), u"1 / 2"_s);
}

void tst_Find::largePlotsAreSearchedOffTheInterfaceThread()
{
    Fixture f;
    PlotDocument big = *newPlotDocument();
    std::vector<CardRef> cards;
    // Counting up to and including the limit makes one card more than it, the smallest plot that
    // is searched in the background. The cards lie in rows of 50, and k7 alone has the title
    // looked for.
    for (int i = 0; i <= SYNC_SEARCH_LIMIT; ++i)
        cards.push_back(
            card(u"k%1"_s.arg(i), (i % 50) * 300, (i / 50) * 200, i == 7 ? u"灯台"_s : u"港"_s));
    big.cards = RecordList<Card>::fromVector(std::move(cards));
    f.fixture.load(std::make_shared<const PlotDocument>(std::move(big)));
    f.openAndType(u"灯台"_s);
    // Has to be checked before the event loop runs again, as the result may arrive with it. Until
    // then the list of matches is empty.
    QVERIFY(f.frame.finder()->isSearching());
    QVERIFY(f.find()->matches.isEmpty());
    // Keeps the event loop running while it waits, which lets the finished search be delivered.
    QTRY_VERIFY(!f.frame.finder()->isSearching());
    QCOMPARE(f.find()->matches, QList<QString>{u"k7"_s});
    // Typed on before the search came back: only the last query's matches are taken.
    Test::typeText(&f.field(), u"x"_s);
    // Asks anew while the search for 灯台x may still be under way. That one finds nothing, so if its
    // late result were taken, the list would end up empty instead of holding k7.
    f.frame.finder()->setQuery(u"灯"_s);
    QTRY_VERIFY(!f.frame.finder()->isSearching());
    QCOMPARE(f.find()->query, u"灯"_s);
    QCOMPARE(f.find()->matches, QList<QString>{u"k7"_s});
}

// Everything but the matches, the lanes included, is veiled; a connection stays while one of
// its ends matches. Veiling draws the cards' renderings faintly, not again.
void tst_Find::matchesAreVeiledNothingElse()
{
    Fixture f;
    (void)f.frame.grab();
    // The first grab can start renderings on worker threads. They are waited for, delivered
    // through the event loop and drawn by a second grab, so that the count taken below no longer
    // rises by itself.
    waitForWorkerPools();
    QCoreApplication::processEvents();
    (void)f.frame.grab();
    const double shown = f.edgeOpacity();
    // Adds up both counters, so a new rendering is noticed whichever of the two records it.
    const quint64 renders = CardItem::renderCount() + CardItem::pooledRenderCount();

    f.openAndType(u"手紙"_s);
    QCOMPARE(f.veiledCards(), (QStringList{u"c1"_s, u"c3"_s}));
    QVERIFY(f.scene().veil());
    // 手紙 is found in c2 alone. The line joins c1 and c3, both veiled, so its opacity is multiplied
    // by the veil's.
    QCOMPARE(f.edgeOpacity(), shown * VEIL_OPACITY);
    (void)f.frame.grab();
    QCOMPARE(CardItem::renderCount() + CardItem::pooledRenderCount(), renders);

    // A match at one end keeps the connection as it is.
    f.field().selectAll();
    Test::typeText(&f.field(), u"灯台"_s);
    QCOMPARE(f.veiledCards(), (QStringList{u"c1"_s, u"c2"_s}));
    QCOMPARE(f.edgeOpacity(), shown);

    // A query without matches dims nothing.
    Test::typeText(&f.field(), u"x"_s);
    QCOMPARE(f.veiledCards(), QStringList());
    QVERIFY(!f.scene().veil());

    // The filter veils too; a card shown fully must pass both.
    f.ui.setFilter(f.store().active()->key, TagFilter{{u"t-rain"_s}, TagFilter::Mode::Any});
    // The query still has no matches and veils nothing, so this is the filter's doing: c2 and c3
    // carry 雨 and c1 does not.
    QCOMPARE(f.veiledCards(), QStringList{u"c1"_s});
    f.field().selectAll();
    Test::typeText(&f.field(), u"ミオ"_s);
    // The query matches c1 and c2 and the filter lets c2 and c3 through, which leaves c2 as the
    // one card that passes both.
    QCOMPARE(f.veiledCards(), (QStringList{u"c1"_s, u"c3"_s}));
    QCOMPARE(f.edgeOpacity(), shown * VEIL_OPACITY);
    // The minimap draws with the board's veil.
    QCOMPARE(f.frame.minimap()->grab().isNull(), false);
    QVERIFY(f.scene().veil()->shows(u"c2"_s));
}

void tst_Find::filterPopover()
{
    Fixture f;
    Toolbar &toolbar = *f.frame.toolbar();
    QCOMPARE(toolbar.filterButton()->objectName(), u"filter-btn"_s);
    QCOMPARE(toolbar.filterButton()->toolTip(), u"タグで絞り込む (F)"_s);
    QVERIFY(!toolbar.filterBadge()->isVisible());

    f.key(Qt::Key_F);
    QCOMPARE(f.ui.get().popover.kind, PopoverRequest::Kind::Filter);
    FilterPopover *popover = f.filterPopover();
    QVERIFY(popover);
    // Grouped in the categories' order, archived tags left out.
    QStringList names;
    for (FilterTagButton *button : popover->tagButtons())
        names << button->accessibleName();
    // The tags stand in the plot as 澪, 雨, 古い, 不安, so this order comes from the categories and not
    // from the document.
    QCOMPARE(names, (QStringList{u"不安"_s, u"澪"_s, u"雨"_s}));
    QStringList labels;
    for (FieldLabel *label : popover->findChildren<FieldLabel *>())
        labels << label->text();
    // The archived tag is the one tag in its category, and a group without buttons gets no label.
    QCOMPARE(labels, (QStringList{u"感情"_s, u"人物"_s, u"場所"_s}));
    QCOMPARE(popover->modeChoice()->objectName(), u"filter-mode"_s);
    QCOMPARE(popover->clearButton()->text(), u"絞り込みを解除"_s);

    // These indexes rest on the order just checked: 不安 is 0, 澪 is 1 and 雨 is 2.
    FilterTagButton *mio = popover->tagButtons().at(1);
    FilterTagButton *rain = popover->tagButtons().at(2);
    QTest::mouseClick(mio, Qt::LeftButton);
    QTest::mouseClick(rain, Qt::LeftButton);
    QCOMPARE(f.filter().tagIds, (QList<QString>{u"t-mio"_s, u"t-rain"_s}));
    QVERIFY(mio->isChecked() && rain->isChecked());
    // In the mode the filter starts with, one chosen tag is enough: c1 has 澪, c3 has 雨 and c2 has
    // both, so no card is veiled.
    QCOMPARE(f.veiledCards(), QStringList());
    QVERIFY(toolbar.filterBadge()->isVisible());
    QCOMPARE(toolbar.filterBadge()->accessibleName(), u"2"_s);

    popover->modeChoice()->segment(u"all"_s)->click();
    QCOMPARE(f.filter().mode, TagFilter::Mode::All);
    // Now a card needs both tags, and c2 alone has them.
    QCOMPARE(f.veiledCards(), (QStringList{u"c1"_s, u"c3"_s}));

    QTest::mouseClick(mio, Qt::LeftButton);
    // A second click on a chosen tag takes it out of the choice and leaves the mode as it was.
    QCOMPARE(f.filter().tagIds, QList<QString>{u"t-rain"_s});
    QCOMPARE(f.veiledCards(), QStringList{u"c1"_s});

    popover->clearButton()->click();
    QVERIFY(!f.filter().isActive());
    QCOMPARE(f.veiledCards(), QStringList());
    QVERIFY(!toolbar.filterBadge()->isVisible());
    QVERIFY(!rain->isChecked());
    // Nothing of it is an edit.
    QCOMPARE(f.fixture.pastSize(), 0);
}

void tst_Find::filterFollowsTheTagsAndTabs()
{
    Fixture f;
    const QString first = f.store().active()->key;
    f.ui.setFilter(first, TagFilter{{u"t-mio"_s, u"t-rain"_s}, TagFilter::Mode::All});

    // Each tab keeps its own.
    const QString second = f.fixture.addTab(plot());
    f.fixture.activate(second);
    QCOMPARE(f.veiledCards(), QStringList());
    QVERIFY(!f.frame.toolbar()->filterBadge()->isVisible());
    f.fixture.activate(first);
    QCOMPARE(f.veiledCards(), (QStringList{u"c1"_s, u"c3"_s}));

    // A tag deleted leaves the choice.
    PlotDocument withoutRain = *f.fixture.doc();
    withoutRain.tags = withoutRain.tags.removed(1);
    f.store().replaceActiveDoc(std::make_shared<const PlotDocument>(std::move(withoutRain)));
    // c2 and c3 still list the deleted tag's id. If the filter had kept it too, c1 would stay
    // veiled in the mode that asks for both.
    QCOMPARE(f.filter().tagIds, QList<QString>{u"t-mio"_s});
    QCOMPARE(f.veiledCards(), QStringList{u"c3"_s});
    // And a closed tab's filter goes with it.
    f.store().set([&](WorkspaceState &s) { s.tabs.removeLast(); }, SessionSave::Skip);
    QCOMPARE(f.ui.get().filters.keys(), QList<QString>{first});
}

void tst_Find::tagEditorFiltersByItsTag()
{
    Fixture f;
    // Starts with another tag chosen in the mode that needs all of them. The button must replace
    // that choice: were 澪 added to it, c1 would be veiled along with c3.
    f.ui.setFilter(f.store().active()->key, TagFilter{{u"t-rain"_s}, TagFilter::Mode::All});
    f.ui.openPopover(PopoverRequest::tag(u"c2"_s, u"t-mio"_s));
    auto *editor = f.frame.popovers()->panel()->findChild<TagEditor *>();
    QVERIFY(editor);
    QCOMPARE(editor->filterButton()->text(), u"このタグで絞り込む"_s);
    editor->filterButton()->click();
    QCOMPARE(f.filter().tagIds, QList<QString>{u"t-mio"_s});
    QCOMPARE(f.veiledCards(), QStringList{u"c3"_s});
    // The closed editor goes while its store is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(tst_Find)
#include "tst_find.moc"
