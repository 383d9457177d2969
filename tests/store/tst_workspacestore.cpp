/*
 * Tests the workspace store's own rules in hand-driven time: notification, history and merging,
 * gestures, text drafts, notices and the timing of session writes. State is held as shared,
 * unchanging snapshots, so many checks compare references: the same object means that nothing was
 * recorded. An edit turns one document into the next and pushes the old one onto the tab's past. A
 * gesture gathers transient steps into one such entry, and a draft keeps typed text aside until it
 * is committed. Operations that touch the history first finish an open gesture, so its step comes
 * before theirs.
 */
#include "app/store/docedit.h"
#include "app/store/selector.h"
#include "tests/support/storefixture.h"

#include <QPointF>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Test;

// Lets the table of gestureTransforms carry a function in a column.
Q_DECLARE_METATYPE(std::function<Kasumiba::DocRef(const Kasumiba::DocRef &)>)

namespace {

// An edit that always builds a new document (it sets the title).
WorkspaceStore::DocChange retitle(const QString &title)
{
    // The title is captured by value because the returned edit outlives the argument. Setting an
    // equal title still yields a new document, which dirtyByIdentity depends on.
    return [title](const DocRef &doc) {
        return withDocument(doc, [&](PlotDocument &d) { d.title = title; });
    };
}

WorkspaceStore::DocChange moveCard(const QString &id, double x, double y)
{
    // Writes the coordinates as given, without the rounding that withCardMoved does, and leaves
    // the other cards as the same objects.
    return [=](const DocRef &doc) {
        return withCard(doc, id, [&](Card &card) {
            card.x = x;
            card.y = y;
        });
    };
}

// What is left out takes its default: c1 has no position and reads as 0, 0, and its missing width
// becomes 248 with no height. The second card stands apart at x 300, which shows whether an edit
// touched the wrong one.
const char *TWO_CARDS = R"([{"id":"c1","eventNo":"#01","title":"一","body":"本文"},
                            {"id":"c2","eventNo":"#02","title":"二","x":300}])";

} // namespace

class tst_WorkspaceStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialState();
    void listenersRunInOrderAndMayUnsubscribeDuringNotification();
    void subscriptionOutlivesStore();
    void selectorReactsToIdentityOnly();
    void patchTabKeepsOtherTabs();

    void mergeRuns_data();
    void mergeRuns();
    void mergeNeverCrossesTabs();
    void sameDocumentRecordsNothing();
    void historyLimit_data();
    void historyLimit();
    void editAfterUndoEmptiesFuture();
    void dirtyByIdentity_data();
    void dirtyByIdentity();
    void undoRedoKeepView();
    void undoRepairsSelection_data();
    void undoRepairsSelection();
    void gestureIsOneStep_data();
    void gestureIsOneStep();
    void gestureCancelKeepsViewAndCleanness();
    void gestureSettlesOnlyAfterAStep_data();
    void gestureSettlesOnlyAfterAStep();
    void gestureEndsATypingRun_data();
    void gestureEndsATypingRun();
    void gestureTransforms_data();
    void gestureTransforms();
    void gestureActsOnItsOwnTab();
    void operationsFinishTheGestureFirst_data();
    void operationsFinishTheGestureFirst();
    void operationsTellWhenTheyEndAnUnchangedGesture_data();
    void operationsTellWhenTheyEndAnUnchangedGesture();
    void editsFinishTheGestureFirst_data();
    void editsFinishTheGestureFirst();

    void viewChangeCommitsDraftBelowInlineZoom_data();
    void viewChangeCommitsDraftBelowInlineZoom();
    void commitDraft_data();
    void commitDraft();
    void draftCommitsIntoItsOwnTab();
    void draftHandles();
    void draftWhoseTabOrCardWentIsDropped();

    void notices();
    void lightStrength_data();
    void lightStrength();

    void sessionWaitsForRestore();
    void sessionDebounce();
    void whatSchedulesSession_data();
    void whatSchedulesSession();
    void destroyedStoreLeavesNoTimers();
    void manualTimeRunsDueCallbacksInOrder();
    void qtSchedulerRunsAndCancels();
};

void tst_WorkspaceStore::initialState()
{
    StoreFixture f(false);
    const WorkspaceState &state = f.state();
    QCOMPARE(state.tabs.size(), 1);
    const TabRef tab = state.tabs.front();
    QCOMPARE(state.activeKey, tab->key);
    QVERIFY(tab->key.startsWith(u"tab_"_s));
    QCOMPARE(tab->doc->title, u"プロット 1"_s);
    // Clean means that the saved document and the current one are the same object, which a fresh
    // tab starts with.
    QVERIFY(tab->savedDoc == tab->doc);
    QVERIFY(!isDirty(*tab));
    QVERIFY(!tab->filePath);
    QCOMPARE(tab->lastMergeAt, 0);
    QCOMPARE(state.theme, u"day"_s);
    QCOMPARE(state.lightStrength, 72);
    QCOMPARE(state.selection, Selection::none());
    QVERIFY(state.notices.isEmpty());
    QVERIFY(!state.restored);
    QVERIFY(!f.store.currentDraft());

    // An active key that names no tab falls back to the first tab.
    f.store.set([](WorkspaceState &s) { s.activeKey = u"gone"_s; }, SessionSave::Skip);
    QVERIFY(f.store.active() == tab);
}

void tst_WorkspaceStore::listenersRunInOrderAndMayUnsubscribeDuringNotification()
{
    StoreFixture f;
    QStringList calls;
    // Declared ahead of the callbacks, since the first one resets two of them and fills the last
    // while a notification is under way.
    Subscription a, b, c, late;
    QString seenTheme;
    a = f.store.subscribe([&] {
        calls << u"a"_s;
        a.reset(); // itself
        c.reset(); // one that has not run yet
        // A listener added during a notification waits for the next one. The first change
        // therefore gives a and b, as c was dropped before its turn, and the second gives b and
        // late.
        late = f.store.subscribe([&] { calls << u"late"_s; });
    });
    b = f.store.subscribe([&] {
        calls << u"b"_s;
        seenTheme = f.state().theme;
    });
    c = f.store.subscribe([&] { calls << u"c"_s; });

    f.store.setTheme(u"night"_s);
    QCOMPARE(calls, (QStringList{u"a"_s, u"b"_s}));
    QCOMPARE(seenTheme, u"night"_s); // listeners see the new state
    QVERIFY(!a.isActive() && !c.isActive());

    calls.clear();
    f.store.setTheme(u"day"_s);
    QCOMPARE(calls, (QStringList{u"b"_s, u"late"_s}));

    {
        // The subscription ends with the block, so the change after it no longer reaches this
        // listener.
        Subscription scoped = f.store.subscribe([&] { calls << u"scoped"_s; });
    }
    calls.clear();
    f.store.setTheme(u"evening"_s);
    QCOMPARE(calls, (QStringList{u"b"_s, u"late"_s}));
}

// The store goes first here. The subscription must notice that, report itself inactive, and do
// nothing when it is reset afterwards.
void tst_WorkspaceStore::subscriptionOutlivesStore()
{
    Subscription subscription;
    {
        ManualTime time;
        WorkspaceStore store(time, time);
        subscription = store.subscribe([] {});
        QVERIFY(subscription.isActive());
    }
    QVERIFY(!subscription.isActive());
    subscription.reset();
}

void tst_WorkspaceStore::selectorReactsToIdentityOnly()
{
    StoreFixture f;
    QList<TabRef> seen;
    // The selector calls back only when the selected value differs from the last one. For a tab
    // that is a comparison of references, so selection, theme and notices, which leave the tab
    // object alone, do not wake it.
    auto active = makeSelector(
        f.store, [](const WorkspaceState &s) { return s.active(); },
        [&](const TabRef &tab) { seen << tab; });
    auto zoom = makeSelector(
        f.store, [](const WorkspaceState &s) { return s.active()->doc->view.zoom; }, [](double) {});
    QVERIFY(active->value() == f.tab());

    f.store.select(Selection::card(u"c1"_s));
    f.store.setTheme(u"night"_s);
    f.store.notify(NoticeTone::Info, u"x"_s);
    QVERIFY(seen.isEmpty());

    f.store.edit(retitle(u"新"_s));
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen.back() == f.tab());
    QVERIFY(active->value() == f.tab());

    // The view is part of the document, so moving it replaces the tab as well and the tab selector
    // hears of it.
    f.store.setView({10, 20, 0.5});
    QCOMPARE(seen.size(), 2);
    QCOMPARE(zoom->value(), 0.5);
}

void tst_WorkspaceStore::patchTabKeepsOtherTabs()
{
    StoreFixture f;
    // addTab leaves the first tab in front, so the patch below goes to a tab that is not active.
    const QString second = f.addTab(newPlotDocument());
    const TabRef first = f.state().tabs.at(0);
    // Holding the old snapshot shows that a patch builds a new state: the old one still says that
    // the second tab is not saving.
    const StateRef before = f.store.getState();

    QVERIFY(f.store.patchTab(
        second, [](Tab &t) { t.saving = true; }, SessionSave::Skip));
    QVERIFY(f.store.getState() != before);
    QVERIFY(f.state().tabs.at(0) == first);
    QVERIFY(f.state().tabs.at(1)->saving);
    QVERIFY(before->tabs.at(1)->saving == false); // the old state is untouched

    const int notified = f.notifications;
    // An unknown key is refused with false, and nobody is notified.
    QVERIFY(!f.store.patchTab(u"nope"_s, [](Tab &t) { t.saving = true; }));
    QCOMPARE(f.notifications, notified);
}

void tst_WorkspaceStore::mergeRuns_data()
{
    // Each step: the merge key ("-" for none) and the time since the previous edit.
    QTest::addColumn<QStringList>("keys");
    // The gap at each position passes before the edit at the same position, so the first one has
    // no bearing on merging.
    QTest::addColumn<QList<int>>("gaps");
    QTest::addColumn<int>("steps");

    const QString t = u"title-c1"_s, b = u"body-c1"_s, none = u"-"_s;
    // The window is 1200 ms and excludes its end: 1199 after the last edit still merges, while the
    // 1200 of a later row starts a new step.
    QTest::newRow("run within the window") << QStringList{t, t, t} << QList<int>{0, 500, 1199} << 1;
    // The five edits span 4400 ms, far more than the window, and still form one step because each
    // is only 1100 ms after the one before.
    QTest::newRow("window measured from the last edit")
        << QStringList{t, t, t, t, t} << QList<int>{0, 1100, 1100, 1100, 1100} << 1;
    QTest::newRow("a pause of the window starts a step")
        << QStringList{t, t} << QList<int>{0, 1200} << 2;
    // The third edit has the key of the first, but merging looks only at the latest edit, so all
    // three are separate steps.
    QTest::newRow("another key ends the run")
        << QStringList{t, b, t} << QList<int>{0, 100, 100} << 3;
    QTest::newRow("no key never merges") << QStringList{none, none} << QList<int>{0, 10} << 2;
    QTest::newRow("an edit without key ends the run")
        << QStringList{t, none, t} << QList<int>{0, 10, 10} << 3;
}

void tst_WorkspaceStore::mergeRuns()
{
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, gaps);
    QFETCH(int, steps);

    StoreFixture f;
    // Moves the clock well past zero, the value lastMergeAt has in a fresh tab, so the last check
    // cannot pass on a field that was never set.
    f.time.advance(5000);
    const DocRef start = f.doc();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        f.time.advance(gaps.at(i));
        QVERIFY(f.store.edit(retitle(QString::number(i)),
                             keys.at(i) == u"-"_s ? QString() : keys.at(i)));
    }
    QCOMPARE(f.pastSize(), steps);
    // However many edits were merged, the first entry is the document from before the run, so
    // undoing everything leads back to it.
    QVERIFY(f.tab()->past.front() == start);
    QCOMPARE(f.tab()->lastMergeAt, f.time.now());
}

// The last merge is remembered for each tab. The edit of the second tab shares the key and falls
// in between, yet the first tab's edits, 200 ms apart, still merge with each other. Each tab ends
// up with one step.
void tst_WorkspaceStore::mergeNeverCrossesTabs()
{
    StoreFixture f;
    const QString first = f.tab()->key;
    const QString second = f.addTab(newPlotDocument());
    const QString key = u"plot-title"_s;

    QVERIFY(f.store.editTab(first, retitle(u"a"_s), key));
    f.time.advance(100);
    QVERIFY(f.store.editTab(second, retitle(u"b"_s), key));
    f.time.advance(100);
    QVERIFY(f.store.editTab(first, retitle(u"c"_s), key));

    QCOMPARE(f.state().findTab(first)->past.size(), 1);
    QCOMPARE(f.state().findTab(second)->past.size(), 1);
    QCOMPARE(f.state().findTab(first)->doc->title, u"c"_s);
}

// An edit that hands back the same document is no edit: no new state, no step, no notification, no
// session write. The same holds for an unknown tab and for a gesture whose step changed nothing,
// when it is committed directly.
void tst_WorkspaceStore::sameDocumentRecordsNothing()
{
    StoreFixture f;
    const StateRef before = f.store.getState();
    const int notified = f.notifications;
    QVERIFY(!f.store.edit([](const DocRef &doc) { return doc; }));
    QVERIFY(!f.store.editTab(u"no such tab"_s, retitle(u"x"_s)));
    f.store.beginGesture();
    f.store.transient([](const DocRef &doc) { return doc; });
    f.store.commitGesture();
    QVERIFY(f.store.getState() == before);
    QCOMPARE(f.notifications, notified);
    QVERIFY(!f.store.isSessionScheduled());
}

// Up to 300 steps are kept; each one beyond that pushes out the oldest.
void tst_WorkspaceStore::historyLimit_data()
{
    QTest::addColumn<int>("edits");
    QTest::addColumn<int>("past");
    QTest::newRow("below") << 299 << 299;
    QTest::newRow("at the limit") << 300 << 300;
    QTest::newRow("one over") << 301 << 300;
    QTest::newRow("far over") << 350 << 300;
}

void tst_WorkspaceStore::historyLimit()
{
    QFETCH(int, edits);
    QFETCH(int, past);

    StoreFixture f;
    for (int i = 1; i <= edits; ++i)
        f.store.edit(retitle(QString::number(i)));
    QCOMPARE(f.pastSize(), past);

    // The oldest reachable state is the one the dropped edits left behind.
    while (!f.tab()->past.isEmpty())
        f.store.undo();
    // Titles count from 1, so after 350 edits the 50 oldest entries are gone and the furthest undo
    // lands on the title 50. Without any loss it lands on the initial title.
    QCOMPARE(f.doc()->title,
             edits > HISTORY_LIMIT ? QString::number(edits - HISTORY_LIMIT) : u"プロット 1"_s);
    QCOMPARE(f.tab()->future.size(), past);
}

void tst_WorkspaceStore::editAfterUndoEmptiesFuture()
{
    StoreFixture f;
    f.store.edit(retitle(u"a"_s));
    f.store.edit(retitle(u"b"_s));
    f.store.undo();
    QCOMPARE(f.tab()->future.size(), 1);
    f.store.redo();
    QCOMPARE(f.doc()->title, u"b"_s);
    f.store.undo();
    f.store.undo();
    QCOMPARE(f.tab()->future.size(), 2);
    // After two undos the future holds a and then b, the order in which redo would bring them
    // back.
    QCOMPARE(f.tab()->future.front()->title, u"a"_s); // next first

    // An edit made after an undo starts a new line of history, and the documents waiting for redo
    // no longer follow from it.
    f.store.edit(retitle(u"c"_s));
    QVERIFY(f.tab()->future.isEmpty());
    f.store.redo(); // nothing to redo
    QCOMPARE(f.doc()->title, u"c"_s);
}

void tst_WorkspaceStore::dirtyByIdentity_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<int>("past");
    QTest::newRow("fresh") << QStringList{} << false << 0;
    QTest::newRow("edit") << QStringList{u"edit"_s} << true << 1;
    // The document that undo puts in place is not the saved object, even though its content is
    // equal, so the tab stays dirty.
    QTest::newRow("edit then undo: equal content, still dirty")
        << QStringList{u"edit"_s, u"undo"_s} << true << 0;
    // A change of view also builds a new document. For a clean tab the saved snapshot has to move
    // along with it, or scrolling alone would mark the plot as changed.
    QTest::newRow("pan a clean tab") << QStringList{u"pan"_s, u"zoom"_s} << false << 0;
    QTest::newRow("pan a dirty tab") << QStringList{u"edit"_s, u"pan"_s} << true << 1;
    // Without a saved snapshot there is nothing to be equal to: the tab is dirty with no edit at
    // all, and a change of view does not give it one.
    QTest::newRow("no clean snapshot") << QStringList{u"forget"_s, u"pan"_s} << true << 0;
}

void tst_WorkspaceStore::dirtyByIdentity()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, dirty);
    QFETCH(int, past);

    StoreFixture f;
    for (const QString &step : steps) {
        if (step == u"edit")
            f.store.edit(retitle(u"プロット 1"_s)); // the same title: still a new document
        else if (step == u"undo")
            f.store.undo();
        else if (step == u"pan")
            f.store.setView({120, -40, 1});
        else if (step == u"zoom")
            f.store.setView({120, -40, 1.5});
        else if (step == u"forget")
            f.store.patchTab(f.tab()->key, [](Tab &t) { t.savedDoc.reset(); });
    }
    QCOMPARE(isDirty(*f.tab()), dirty);
    QCOMPARE(f.pastSize(), past);
}

void tst_WorkspaceStore::undoRedoKeepView()
{
    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    f.store.edit(moveCard(u"c1"_s, 50, 60));
    // A view unlike the one in either recorded document, so it can only have come from the tab's
    // state at the moment of the undo.
    const ViewState far{-900, 400, 0.3};
    f.store.setView(far);

    f.store.undo();
    QCOMPARE(f.doc()->view, far);
    QCOMPARE(f.doc()->cards.at(0)->x, 0.0);
    QVERIFY(f.tab()->past.isEmpty());
    // The merge key is cleared so that an edit made after the undo cannot join the run that came
    // before it.
    QCOMPARE(f.tab()->lastMergeKey, QString());

    const ViewState other{5, 5, 1.2};
    f.store.setView(other);
    // Redo follows the same rule as undo: the card goes back to x 50, but the view set in the
    // meantime stays.
    f.store.redo();
    QCOMPARE(f.doc()->view, other);
    QCOMPARE(f.doc()->cards.at(0)->x, 50.0);
    // Only the card that the edit touched differs from the state before the undo.
    QVERIFY(f.doc()->cards.at(1) == f.tab()->past.back()->cards.at(1));
}

void tst_WorkspaceStore::undoRepairsSelection_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("kept");
    QTest::newRow("undo of adding the selected card") << u"add"_s << false;
    QTest::newRow("undo of a title change") << u"title"_s << true;
    QTest::newRow("redo of deleting the selected card") << u"delete"_s << false;
}

void tst_WorkspaceStore::undoRepairsSelection()
{
    QFETCH(QString, action);
    QFETCH(bool, kept);

    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    QString id = u"c1"_s;
    if (action == u"add") {
        // The undo removes the card again, so a selection that pointed at it would name something
        // that is not in the plot.
        id = f.store.addCard(0, 0);
        f.store.undo();
    } else if (action == u"title") {
        f.store.select(Selection::card(id));
        f.store.updateCard(id, {.title = u"改"_s});
        f.store.undo();
    } else {
        f.store.deleteCard(id);
        f.store.undo();
        // Selected by hand after the undo has brought the card back, so that the redo deletes a
        // card that is selected at that moment.
        f.store.select(Selection::card(id));
        f.store.redo();
    }
    QCOMPARE(f.state().selection, kept ? Selection::card(id) : Selection::none());
}

void tst_WorkspaceStore::gestureIsOneStep_data()
{
    QTest::addColumn<QList<QPointF>>("moves");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("steps");
    QTest::newRow("press without a move") << QList<QPointF>{} << false << 0;
    QTest::newRow("drag") << QList<QPointF>{{10, 0}, {20, 5}, {40, 10}} << false << 1;
    // Returning to the start still counts: each step built a new document, and the history
    // compares objects and not coordinates.
    QTest::newRow("drag back to the start") << QList<QPointF>{{10, 0}, {0, 0}} << false << 1;
    QTest::newRow("drag, cancelled") << QList<QPointF>{{10, 0}, {40, 10}} << true << 0;
    QTest::newRow("press without a move, cancelled") << QList<QPointF>{} << true << 0;
}

void tst_WorkspaceStore::gestureIsOneStep()
{
    QFETCH(QList<QPointF>, moves);
    QFETCH(bool, cancel);
    QFETCH(int, steps);

    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    f.store.edit(retitle(u"a"_s), u"plot-title"_s);
    f.store.undo(); // leaves a redo entry that the gesture must clear
    // Longer than the quiet period, so the write caused by the edit and its undo is over before
    // the writes are counted.
    f.time.advance(1000);
    const int writes = f.sessionWrites;
    const DocRef before = f.doc();
    const qsizetype pastBefore = f.pastSize();

    const GestureHandle gesture = f.store.beginGesture();
    QVERIFY(f.store.isGesture(gesture));
    QVERIFY(f.doc() == before); // beginning changes nothing
    for (const QPointF &p : moves) {
        f.store.transient(moveCard(u"c1"_s, p.x(), p.y()));
        // A step replaces the current document, but the past waits until the gesture is committed.
        QCOMPARE(f.pastSize(), pastBefore);
        QVERIFY(isDirty(*f.tab()));
        QVERIFY(f.doc()->cards.at(1) == before->cards.at(1));
    }
    // Enough time for a scheduled write to run, had a step scheduled one.
    f.time.advance(1000);
    QCOMPARE(f.sessionWrites, writes); // steps save nothing
    if (cancel)
        f.store.cancelGesture();
    else
        f.store.commitGesture();
    QVERIFY(!f.store.isGesture(gesture));
    QVERIFY(!f.store.currentGesture());
    QCOMPARE(f.pastSize(), pastBefore + steps);
    if (steps == 0) {
        // Back where it began, the redo entry still there.
        QVERIFY(f.doc() == before);
        QCOMPARE(f.tab()->future.size(), 1);
        return;
    }
    QVERIFY(f.tab()->future.isEmpty());
    QCOMPARE(f.tab()->lastMergeKey, QString());
    QVERIFY(f.store.isSessionScheduled());

    f.store.undo();
    QCOMPARE(f.doc()->cards.at(0)->x, 0.0);
    // Undo brings back the very card object from before the drag and not a copy of its values.
    QVERIFY(f.doc()->cards.at(0) == before->cards.at(0));
}

void tst_WorkspaceStore::gestureCancelKeepsViewAndCleanness()
{
    // A pan in the middle of a drag that is then cancelled: the content goes back, the view
    // stays, and a tab that was clean is clean again.
    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    const DocRef before = f.doc();
    f.store.beginGesture();
    f.store.transient(moveCard(u"c1"_s, 40, 40));
    f.store.setView({120, -30, 1});
    f.store.cancelGesture();
    QVERIFY(f.doc()->cards.at(0) == before->cards.at(0));
    QCOMPARE(f.doc()->view, (ViewState{120, -30, 1}));
    QVERIFY(!isDirty(*f.tab()));
    QVERIFY(f.tab()->past.isEmpty());
}

void tst_WorkspaceStore::gestureSettlesOnlyAfterAStep_data()
{
    // A count of -1 stands for one step that returns its document unchanged. The settled column
    // tells how often the function given to beginGesture has to run, and the steps column how many
    // entries the past holds at the end.
    QTest::addColumn<int>("moves");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("settled");
    QTest::addColumn<int>("steps");
    QTest::newRow("no step") << 0 << u"commit"_s << 0 << 0;
    // Here a step was made, even though it changed nothing, so the drop still settles. Its move to
    // y 500 is then the whole of the recorded change.
    QTest::newRow("a step that changed nothing") << -1 << u"commit"_s << 1 << 1;
    QTest::newRow("drag") << 2 << u"commit"_s << 1 << 1;
    QTest::newRow("drag ended by undo") << 2 << u"undo"_s << 1 << 0;
    QTest::newRow("drag ended by a tab change") << 2 << u"activate"_s << 1 << 1;
    // A cancelled gesture goes back to its start, so there is no result left to settle.
    QTest::newRow("drag cancelled") << 2 << u"cancel"_s << 0 << 0;
}

void tst_WorkspaceStore::gestureSettlesOnlyAfterAStep()
{
    QFETCH(int, moves);
    QFETCH(QString, end);
    QFETCH(int, settled);
    QFETCH(int, steps);

    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    const QString first = f.tab()->key;
    const QString second = f.addTab(plotFrom("[]"));
    const DocRef before = f.doc();
    // A drop that puts the card at y 500, in the same step as the drag.
    int calls = 0;
    // The settling function receives the document of the last step and returns the one to record.
    // It keeps the x of the drag and sets y to 500, so its effect can be told apart from the
    // drag's.
    f.store.beginGesture([&](const DocRef &doc) {
        ++calls;
        return withCardMoved(doc, u"c1", QPointF(doc->cards.at(0)->x, 500));
    });
    if (moves < 0)
        f.store.transient([](const DocRef &doc) { return doc; });
    for (int i = 1; i <= moves; ++i)
        f.store.transient(moveCard(u"c1"_s, 10 * i, 0));

    if (end == u"commit")
        f.store.commitGesture();
    else if (end == u"undo")
        f.store.undo();
    else if (end == u"activate")
        f.store.activate(second);
    else
        f.store.cancelGesture();

    QCOMPARE(calls, settled);
    const TabRef tab = f.state().findTab(first);
    QCOMPARE(tab->past.size(), steps);
    if (steps == 1) {
        QVERIFY(tab->past.front() == before);
        // Two moves end at x 20. With a count of -1 the card never left 0, which is why the count
        // is raised to zero first.
        QCOMPARE(tab->doc->cards.at(0)->x, 10.0 * std::max(moves, 0));
        QCOMPARE(tab->doc->cards.at(0)->y, 500.0);
    } else if (end == u"undo") {
        // What undo took back was the drag with its drop.
        QCOMPARE(tab->future.front()->cards.at(0)->y, 500.0);
        QVERIFY(tab->doc->cards.at(0) == before->cards.at(0));
    } else {
        QVERIFY(tab->doc == before);
    }
}

void tst_WorkspaceStore::gestureEndsATypingRun_data()
{
    // Typing into the plot title with keystrokes 100 ms apart (one step), a gesture between two
    // of them.
    QTest::addColumn<QString>("gesture");
    // Three steps are the typing before, the drag, and the typing after it. One step means that
    // the run went on as if there had been no gesture. The keystrokes around the gesture lie 200
    // ms apart, well inside the merge window, so time alone does not split them.
    QTest::addColumn<int>("steps");
    QTest::newRow("a drag") << u"drag"_s << 3;
    QTest::newRow("a drag the keystroke ends") << u"open drag"_s << 3;
    QTest::newRow("a press that moved nothing") << u"press"_s << 1;
    QTest::newRow("a cancelled drag") << u"cancelled drag"_s << 1;
}

void tst_WorkspaceStore::gestureEndsATypingRun()
{
    QFETCH(QString, gesture);
    QFETCH(int, steps);

    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    const QString key = u"plot-title"_s;
    f.store.edit(retitle(u"あ"_s), key);
    f.time.advance(100);
    f.store.edit(retitle(u"あい"_s), key);
    f.time.advance(100);
    f.store.beginGesture();
    if (gesture != u"press")
        f.store.transient(moveCard(u"c1"_s, 40, 40));
    // The open drag is neither committed nor cancelled here; the next keystroke has to finish it
    // before its own edit.
    if (gesture == u"drag" || gesture == u"press")
        f.store.commitGesture();
    else if (gesture == u"cancelled drag")
        f.store.cancelGesture();
    f.time.advance(100);
    f.store.edit(retitle(u"あいう"_s), key);

    QVERIFY(!f.store.currentGesture());
    QCOMPARE(f.pastSize(), steps);
    QCOMPARE(f.doc()->title, u"あいう"_s);
    // The two drags that were kept leave the card at 40; after a press or a cancelled drag it is
    // at 0.
    QCOMPARE(f.doc()->cards.at(0)->x,
             gesture.endsWith(u"drag") && gesture != u"cancelled drag" ? 40.0 : 0.0);
}

// Text is edited in place from a zoom of 0.5 upwards. Only a change from there to below it commits
// the draft: 0.5 to 0.49 does, 0.6 to 0.5 does not, and a draft begun at 0.4 survives the move to
// 0.3.
void tst_WorkspaceStore::viewChangeCommitsDraftBelowInlineZoom_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("commits");
    QTest::newRow("0.6 to 0.4") << 0.6 << 0.4 << true;
    QTest::newRow("0.5 to 0.49") << 0.5 << 0.49 << true;
    QTest::newRow("0.4 to 0.3") << 0.4 << 0.3 << false;
    QTest::newRow("0.6 to 0.5") << 0.6 << 0.5 << false;
    QTest::newRow("0.4 to 1") << 0.4 << 1.0 << false;
}

void tst_WorkspaceStore::viewChangeCommitsDraftBelowInlineZoom()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, commits);

    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    f.store.setView({0, 0, from});
    const DraftHandle draft = f.store.beginDraft(u"c1"_s, CardTextField::Title);
    f.store.updateDraft(draft, u"書きかけ"_s);
    f.store.setView({0, 0, to});
    QCOMPARE(f.store.isDraft(draft), !commits);
    QCOMPARE(f.doc()->cards.at(0)->title, commits ? u"書きかけ"_s : u"一"_s);
    QCOMPARE(f.doc()->view.zoom, to);
    // The one step is the committed text. The change of view adds none, neither before the draft
    // nor after it.
    QCOMPARE(f.pastSize(), commits ? 1 : 0);
}

void tst_WorkspaceStore::commitDraft_data()
{
    QTest::addColumn<CardTextField>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("recorded");
    const auto title = CardTextField::Title, body = CardTextField::Body;
    // A carriage return with its line feed becomes one space, and so does a line feed alone; the
    // next row shows that a carriage return without a line feed is left as it is.
    QTest::newRow("title line breaks become spaces")
        << title << u"第一\r\n第二\n第三"_s << u"第一 第二 第三"_s << true;
    QTest::newRow("title keeps a lone carriage return") << title << u"a\rb"_s << u"a\rb"_s << true;
    QTest::newRow("body keeps its line breaks")
        << body << u"一\r\n二\n"_s << u"一\r\n二\n"_s << true;
    // Committing the text the card already has builds no document, so opening and closing a field
    // leaves the tab clean.
    QTest::newRow("unchanged title records nothing") << title << u"一"_s << u"一"_s << false;
    QTest::newRow("unchanged body records nothing") << body << u"本文"_s << u"本文"_s << false;
}

void tst_WorkspaceStore::commitDraft()
{
    QFETCH(CardTextField, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, recorded);

    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    int ended = 0;
    // Called when a draft is committed, even if it recorded nothing, so whoever shows the field
    // can close it in both cases.
    f.store.onDraftEnded([&] { ++ended; });
    const DocRef before = f.doc();

    const DraftHandle draft = f.store.beginDraft(u"c1"_s, field);
    QCOMPARE(draft->value, field == CardTextField::Title ? u"一"_s : u"本文"_s);
    const int notified = f.notifications;
    f.store.updateDraft(draft, typed);
    QCOMPARE(f.notifications, notified); // typing wakes nobody
    // Until the commit the typed text lives in the draft alone and the document is the same object
    // as before.
    QVERIFY(f.doc() == before);

    f.store.commitPendingEdits();
    QVERIFY(!f.store.isDraft(draft));
    QCOMPARE(ended, 1);
    const CardRef card = f.doc()->cards.at(0);
    QCOMPARE(field == CardTextField::Title ? card->title : card->body, stored);
    QCOMPARE(f.pastSize(), recorded ? 1 : 0);
    QCOMPARE(isDirty(*f.tab()), recorded);

    f.store.commitPendingEdits(); // no draft any more
    QCOMPARE(ended, 1);
}

void tst_WorkspaceStore::draftCommitsIntoItsOwnTab()
{
    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    const QString first = f.tab()->key;
    // The second tab has cards with the same ids, so text written into the wrong tab would show
    // there.
    const QString second = f.addTab(plotFrom(TWO_CARDS));

    const DraftHandle draft = f.store.beginDraft(u"c2"_s, CardTextField::Title);
    f.store.updateDraft(draft, u"最初のタブ"_s);
    // The fixture's own switch brings the tab to the front without committing the draft, which
    // leaves that to the next line.
    f.activate(second);
    f.store.commitPendingEdits();

    QCOMPARE(f.state().findTab(first)->doc->cards.at(1)->title, u"最初のタブ"_s);
    QCOMPARE(f.state().findTab(first)->past.size(), 1);
    QCOMPARE(f.state().findTab(second)->doc->cards.at(1)->title, u"二"_s);
    QVERIFY(!isDirty(*f.state().findTab(second)));
}

void tst_WorkspaceStore::draftHandles()
{
    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    int ended = 0;
    f.store.onDraftEnded([&] { ++ended; });

    // A draft on a card that is not there starts empty.
    const DraftHandle missing = f.store.beginDraft(u"nope"_s, CardTextField::Body);
    QCOMPARE(missing->value, QString());
    // Cancelling takes the draft away without a call to the ended callback, unlike a commit.
    f.store.cancelDraft(missing);
    QCOMPARE(ended, 0); // cancelling ends nothing
    QVERIFY(!f.store.currentDraft());

    // A new draft commits the one before it.
    const DraftHandle first = f.store.beginDraft(u"c1"_s, CardTextField::Title);
    f.store.updateDraft(first, u"A"_s);
    const DraftHandle second = f.store.beginDraft(u"c2"_s, CardTextField::Body);
    QCOMPARE(ended, 1);
    QCOMPARE(f.doc()->cards.at(0)->title, u"A"_s);
    QVERIFY(!f.store.isDraft(first) && f.store.isDraft(second));

    // A stale handle changes nothing.
    f.store.updateDraft(first, u"B"_s);
    f.store.cancelDraft(first);
    QVERIFY(f.store.isDraft(second));
    // The second draft began empty because its card has no body, and the update through the old
    // handle did not reach it.
    QCOMPARE(second->value, QString());

    // A later callback replaces the earlier one.
    int later = 0;
    f.store.onDraftEnded([&] { ++later; });
    f.store.commitPendingEdits();
    QCOMPARE(ended, 1);
    QCOMPARE(later, 1);
}

void tst_WorkspaceStore::draftWhoseTabOrCardWentIsDropped()
{
    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    int ended = 0;
    f.store.onDraftEnded([&] { ++ended; });

    DraftHandle draft = f.store.beginDraft(u"c1"_s, CardTextField::Title);
    f.store.updateDraft(draft, u"消える"_s);
    f.store.deleteCard(u"c1"_s);
    const DocRef afterDelete = f.doc();
    f.store.commitPendingEdits();
    // The card has gone, so the text has nowhere to go: the commit leaves the document alone but
    // still reports the draft as ended.
    QVERIFY(f.doc() == afterDelete);
    QCOMPARE(ended, 1);

    const QString second = f.addTab(plotFrom(TWO_CARDS));
    f.activate(second);
    draft = f.store.beginDraft(u"c1"_s, CardTextField::Title);
    f.store.updateDraft(draft, u"閉じたタブ"_s);
    // Removing the tab directly from the state keeps the draft open, whereas an operation of the
    // store might end it on the way.
    f.store.set([&](WorkspaceState &s) {
        s.tabs.removeLast();
        s.activeKey = s.tabs.front()->key;
    });
    const StateRef before = f.store.getState();
    f.store.commitPendingEdits();
    QVERIFY(f.store.getState() == before);
    QCOMPARE(ended, 2);
}

void tst_WorkspaceStore::notices()
{
    StoreFixture f;
    const int writes = f.sessionWrites;
    // Ids count up from 1 in a new store and are returned, so the caller can dismiss its own
    // notice later.
    QCOMPARE(f.store.notify(NoticeTone::Success, u"保存しました：a"_s), 1);
    // A duration of 0 means no timer: the notice stays until it is dismissed.
    QCOMPARE(f.store.notify(NoticeTone::Danger, u"保存できませんでした：x"_s, 0), 2);
    QCOMPARE(f.store.notify(NoticeTone::Info, u"短い"_s, 500), 3);
    QCOMPARE(f.state().notices,
             (QList<Notice>{{1, NoticeTone::Success, u"保存しました：a"_s},
                            {2, NoticeTone::Danger, u"保存できませんでした：x"_s},
                            {3, NoticeTone::Info, u"短い"_s}}));

    f.time.advance(500);
    QCOMPARE(f.state().notices.size(), 2);
    // With the 500 ms already passed, this stops one millisecond short of the default duration.
    // The first notice is still there and goes with the next millisecond.
    f.time.advance(NOTICE_DURATION_MS - 501);
    QCOMPARE(f.state().notices.size(), 2);
    f.time.advance(1);
    QCOMPARE(f.state().notices.size(), 1);
    f.time.advance(1'000'000);
    QCOMPARE(f.state().notices.front().id, 2); // until dismissed

    const int notified = f.notifications;
    // Dismissing an id that is no longer there changes nothing, so it does not notify either.
    f.store.dismissNotice(1); // already gone
    QCOMPARE(f.notifications, notified);
    f.store.dismissNotice(2);
    QVERIFY(f.state().notices.isEmpty());

    // Dismissing early also drops the timer.
    const int id = f.store.notify(NoticeTone::Info, u"早い"_s);
    f.store.dismissNotice(id);
    // If the timer stayed, it would later fire for a notice that no longer exists.
    QCOMPARE(f.time.pendingCount(), 0);
    QCOMPARE(noticeToneName(NoticeTone::Danger), u"danger");

    f.time.advance(10'000);
    // Notices are not part of the session, so showing and removing them has caused no write.
    QCOMPARE(f.sessionWrites, writes);
}

void tst_WorkspaceStore::lightStrength_data()
{
    QTest::addColumn<double>("given");
    QTest::addColumn<int>("stored");
    QTest::newRow("above") << 140.0 << 100;
    QTest::newRow("below") << -5.0 << 0;
    QTest::newRow("half goes up") << 72.5 << 73;
    QTest::newRow("under a half goes down") << 40.49 << 40;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 100;
    QTest::newRow("NaN keeps the old value") << std::numeric_limits<double>::quiet_NaN() << 72;
}

void tst_WorkspaceStore::lightStrength()
{
    QFETCH(double, given);
    QFETCH(int, stored);
    StoreFixture f;
    f.store.setLightStrength(given);
    QCOMPARE(f.state().lightStrength, stored);
}

void tst_WorkspaceStore::sessionWaitsForRestore()
{
    StoreFixture f(false);
    f.store.edit(retitle(u"a"_s));
    f.store.setTheme(u"night"_s);
    QVERIFY(!f.store.isSessionScheduled());
    f.time.advance(10'000);
    QCOMPARE(f.sessionWrites, 0);

    // Setting the flag does not catch up on the edits made before it. The write comes only with
    // the next change.
    f.store.set([](WorkspaceState &s) { s.restored = true; }, SessionSave::Skip);
    QVERIFY(!f.store.isSessionScheduled());
    f.store.edit(retitle(u"b"_s));
    f.time.advance(SESSION_SAVE_DELAY_MS);
    QCOMPARE(f.sessionWrites, 1);
}

void tst_WorkspaceStore::sessionDebounce()
{
    StoreFixture f;
    for (int i = 0; i < 10; ++i) {
        f.store.edit(retitle(QString::number(i)));
        f.time.advance(100);
    }
    QCOMPARE(f.sessionWrites, 0);
    // The loop ended 100 ms after the last edit. With a delay of 400 this adds 299 and stops at
    // 399, one millisecond before the write is due.
    f.time.advance(SESSION_SAVE_DELAY_MS - 101);
    QCOMPARE(f.sessionWrites, 0);
    f.time.advance(1);
    QCOMPARE(f.sessionWrites, 1);
    QVERIFY(!f.store.isSessionScheduled());
    f.time.advance(10'000);
    QCOMPARE(f.sessionWrites, 1);

    f.store.setTheme(u"night"_s);
    // Cancelling drops the pending write for good; only another change would schedule a new one.
    f.store.cancelScheduledSession();
    f.time.advance(10'000);
    QCOMPARE(f.sessionWrites, 1);
}

void tst_WorkspaceStore::whatSchedulesSession_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("schedules");
    // These change something the session holds, be it a document, a view or a setting. The names
    // below change what lives only while the program runs. Each name must also be a key of the map
    // in the test function, which looks it up.
    for (const char *op : {"edit", "commitGesture", "cancelGesture", "setView", "undo", "redo",
                           "setTheme", "setLightStrength", "addCard", "renamePlot"})
        QTest::newRow(op) << QString::fromLatin1(op) << true;
    for (const char *op : {"select", "fixSelection", "notify", "dismissNotice", "transient",
                           "updateDraft", "patchTab without"})
        QTest::newRow(op) << QString::fromLatin1(op) << false;
}

void tst_WorkspaceStore::whatSchedulesSession()
{
    QFETCH(QString, operation);
    QFETCH(bool, schedules);

    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    // Two edits and one undo leave an entry on both sides of the history, so that undo and redo
    // each have something to do.
    f.store.edit(moveCard(u"c1"_s, 1, 1));
    f.store.edit(moveCard(u"c1"_s, 2, 2));
    f.store.undo();
    f.store.transient(moveCard(u"c1"_s, 5, 5));
    const int notice = f.store.notify(NoticeTone::Info, u"x"_s, 0);
    const DraftHandle draft = f.store.beginDraft(u"c1"_s, CardTextField::Title);
    // The preparation has itself scheduled a write. Dropping it here means that one found at the
    // end was caused by the operation under test.
    f.store.cancelScheduledSession();

    // The map holds the operations without running them; just the one named by the row is called,
    // after the lookup has been checked.
    const QHash<QString, std::function<void()>> operations{
        {u"edit"_s,
         [&] {
             f.store.edit(retitle(u"x"_s));
         }},
        {u"commitGesture"_s,
         [&] {
             f.store.beginGesture();
             f.store.transient(moveCard(u"c1"_s, 7, 7));
             // Beginning and moving do not schedule a write yet, so the one found at the end comes
             // from the commit.
             QVERIFY(!f.store.isSessionScheduled());
             f.store.commitGesture();
         }},
        {u"cancelGesture"_s,
         [&] {
             f.store.beginGesture();
             f.store.transient(moveCard(u"c1"_s, 7, 7));
             f.store.cancelGesture();
         }},
        {u"setView"_s,
         [&] {
             f.store.setView({1, 2, 1});
         }},
        {u"undo"_s,
         [&] {
             f.store.undo();
         }},
        {u"redo"_s,
         [&] {
             f.store.redo();
         }},
        {u"setTheme"_s,
         [&] {
             f.store.setTheme(u"morning"_s);
         }},
        {u"setLightStrength"_s,
         [&] {
             f.store.setLightStrength(10);
         }},
        {u"addCard"_s,
         [&] {
             f.store.addCard(0, 0);
         }},
        {u"renamePlot"_s,
         [&] {
             f.store.renamePlot(u"新"_s);
         }},
        {u"select"_s,
         [&] {
             f.store.select(Selection::card(u"c1"_s));
         }},
        {u"fixSelection"_s,
         [&] {
             // Selects a lane that the plot does not have, so that fixSelection really has a
             // selection to clear.
             f.store.select(Selection::lane(u"none here"_s));
             f.store.fixSelection(*f.doc());
             QCOMPARE(f.state().selection, Selection::none());
         }},
        {u"notify"_s,
         [&] {
             f.store.notify(NoticeTone::Info, u"y"_s);
         }},
        {u"dismissNotice"_s,
         [&] {
             f.store.dismissNotice(notice);
         }},
        {u"transient"_s,
         [&] {
             f.store.transient(moveCard(u"c1"_s, 9, 9));
         }},
        {u"updateDraft"_s,
         [&] {
             f.store.updateDraft(draft, u"z"_s);
         }},
        {u"patchTab without"_s,
         [&] {
             f.store.patchTab(
                 f.tab()->key, [](Tab &t) { t.saving = true; }, SessionSave::Skip);
         }},
    };
    QVERIFY(operations.contains(operation));
    operations.value(operation)();
    QCOMPARE(f.store.isSessionScheduled(), schedules);
}

void tst_WorkspaceStore::destroyedStoreLeavesNoTimers()
{
    ManualTime time;
    {
        WorkspaceStore store(time, time);
        store.set([](WorkspaceState &s) { s.restored = true; }, SessionSave::Skip);
        store.setSessionWriter([] { QFAIL("written after the store went"); });
        store.notify(NoticeTone::Info, u"a"_s);
        store.setTheme(u"night"_s);
        // One timer belongs to the notice and one to the session write. Both would call back into
        // the store, so its destructor has to cancel them.
        QCOMPARE(time.pendingCount(), 2);
    }
    QCOMPARE(time.pendingCount(), 0);
    // Lets the time of both timers pass after the store has gone, so that a callback left behind
    // would run into the QFAIL.
    time.advance(10'000);
}

// Starting at 1000, a runs at 1100, b and c at 1300, and d, which b schedules 50 ms ahead, at
// 1350. Callbacks due at the same time run in the order they were scheduled. While one runs, now()
// gives its own due time, and the clock reaches 1400 only at the end.
void tst_WorkspaceStore::manualTimeRunsDueCallbacksInOrder()
{
    ManualTime time(1000);
    QList<qint64> at;
    QStringList order;
    time.schedule(300, [&] {
        order << u"b"_s;
        at << time.now();
        // Falls due within the same advance.
        time.schedule(50, [&] {
            order << u"d"_s;
            at << time.now();
        });
    });
    time.schedule(100, [&] {
        order << u"a"_s;
        at << time.now();
    });
    time.schedule(300, [&] { order << u"c"_s; });
    const Scheduler::Handle cancelled = time.schedule(200, [&] { order << u"x"_s; });
    time.cancel(cancelled);
    time.advance(400);
    QCOMPARE(order, (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    QCOMPARE(at, (QList<qint64>{1100, 1300, 1350}));
    QCOMPARE(time.now(), 1400);
}

void tst_WorkspaceStore::qtSchedulerRunsAndCancels()
{
    QtScheduler scheduler;
    QStringList order;
    scheduler.schedule(0, [&] { order << u"a"_s; });
    const Scheduler::Handle cancelled = scheduler.schedule(0, [&] { order << u"x"_s; });
    scheduler.schedule(0, [&] { order << u"b"_s; });
    scheduler.cancel(cancelled);
    // A second cancel of the same handle must do nothing; above all it must not hit one of the
    // other timers.
    scheduler.cancel(cancelled);
    // Zero-delay timers fire as soon as events are processed; no waiting for real time.
    for (int i = 0; i < 100 && order.size() < 2; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(order, (QStringList{u"a"_s, u"b"_s}));
    QVERIFY(SystemClock().now() > 1'700'000'000'000);

    // Timers still pending when the scheduler goes never fire.
    auto early = std::make_unique<QtScheduler>();
    early->schedule(0, [&] { order << u"late"_s; });
    early.reset();
    QCoreApplication::processEvents();
    QCOMPARE(order.size(), 2);
}

void tst_WorkspaceStore::gestureTransforms_data()
{
    QTest::addColumn<std::function<DocRef(const DocRef &)>>("transform");
    QTest::addColumn<QString>("expected"); // c1 x y w h, lane x y w h, c2 x y
    QTest::addColumn<bool>("same");

    // Builds a table row and lets the last column default to false, so only the transforms that
    // return their input have to say so.
    const auto row = [](const char *name, std::function<DocRef(const DocRef &)> t,
                        const char *expected, bool same = false) {
        QTest::newRow(name) << t << QString::fromLatin1(expected) << same;
    };
    // Halves go up towards positive infinity: 10.5 becomes 11, but -20.5 becomes -20.
    row(
        "card moved, rounded halves up",
        [](const DocRef &d) {
            return withCardMoved(d, u"c1", {10.5, -20.5});
        },
        "11 -20 248 - | 0 0 1800 320 | 300 0");
    // Both coordinates round to 0, where the card already is, so the transform returns the
    // document it was given. The store then sees that nothing changed.
    row(
        "card moved to where it is",
        [](const DocRef &d) {
            return withCardMoved(d, u"c1", {0.4, -0.4});
        },
        "0 0 248 - | 0 0 1800 320 | 300 0", true);
    row(
        "card moved, unknown id",
        [](const DocRef &d) {
            return withCardMoved(d, u"zz", {5, 5});
        },
        "0 0 248 - | 0 0 1800 320 | 300 0", true);
    // The width of 260.4 is rounded to 260, and the card, which had no height of its own, now gets
    // one of 176.
    row(
        "card resized gets a height",
        [](const DocRef &d) { return withCardResized(d, u"c1", 260.4, 176); },
        "0 0 260 176 | 0 0 1800 320 | 300 0");
    row(
        "lane moved",
        [](const DocRef &d) {
            return withLaneMoved(d, u"l1", {7, 8});
        },
        "0 0 248 - | 7 8 1800 320 | 300 0");
    row(
        "lane resized", [](const DocRef &d) { return withLaneResized(d, u"l1", 400, 160.6); },
        "0 0 248 - | 0 0 400 161 | 300 0");
    // The shift is added to the places recorded at the press and not to the current ones: 100, 50
    // plus 10, 20 gives 110, 70, although the card stands at 0, 0. This keeps repeated steps from
    // adding up. An id that is not in the plot is skipped.
    row(
        "cards shifted from their places at the press",
        [](const DocRef &d) {
            return withCardsShifted(d, {{u"c1"_s, 100, 50}, {u"gone"_s, 0, 0}}, {10, 20});
        },
        "110 70 248 - | 0 0 1800 320 | 300 0");
    row(
        "cards shifted by nothing",
        [](const DocRef &d) {
            return withCardsShifted(d, {{u"c1"_s, 0, 0}}, {0.2, 0});
        },
        "0 0 248 - | 0 0 1800 320 | 300 0", true);
}

void tst_WorkspaceStore::gestureTransforms()
{
    QFETCH(std::function<DocRef(const DocRef &)>, transform);
    QFETCH(QString, expected);
    QFETCH(bool, same);

    const DocRef doc = plotFrom(TWO_CARDS, "[]", R"([{"id":"l1","x":0,"y":0,"w":1800,"h":320}])");
    const DocRef next = transform(doc);
    const auto n = [](double v) {
        return QString::number(v);
    };
    const Card &c1 = *next->cards.at(0);
    const Lane &lane = *next->lanes.at(0);
    // The whole geometry goes into one string, so a transform that also moved something else fails
    // the same comparison. A dash stands for a card without a height.
    const QString got = n(c1.x) + u' ' + n(c1.y) + u' ' + n(c1.w) + u' '
                        + (c1.h ? n(*c1.h) : u"-"_s) + u" | " + n(lane.x) + u' ' + n(lane.y) + u' '
                        + n(lane.w) + u' ' + n(lane.h) + u" | " + n(next->cards.at(1)->x) + u' '
                        + n(next->cards.at(1)->y);
    QCOMPARE(got, expected);
    // This compares references: it asks for the same document object and not for equal content.
    QCOMPARE(next == doc, same);
    // Untouched records stay the same objects.
    QVERIFY(next->cards.at(1) == doc->cards.at(1));
}

void tst_WorkspaceStore::gestureActsOnItsOwnTab()
{
    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    const QString first = f.tab()->key;
    const DocRef before = f.doc();
    const QString second = f.addTab(plotFrom("[]"));
    f.store.beginGesture();
    // Another tab in front without an operation that would commit the gesture.
    f.activate(second);
    const DocRef secondDoc = f.doc();

    // The gesture belongs to the tab it began on, so its steps go there even though another tab is
    // in front now.
    f.store.transient(moveCard(u"c1"_s, 40, 40));
    f.store.commitGesture();
    QVERIFY(f.doc() == secondDoc);
    QVERIFY(f.tab()->past.isEmpty());
    const TabRef tab = f.state().findTab(first);
    QCOMPARE(tab->doc->cards.at(0)->x, 40.0);
    QCOMPARE(tab->past.size(), 1);
    QVERIFY(tab->past.front() == before);

    // A tab that has gone takes nothing.
    f.activate(first);
    f.store.beginGesture();
    // The tab is taken out of the state directly, which leaves the gesture open on a tab that no
    // longer exists.
    f.store.set([&](WorkspaceState &state) { state.tabs.removeFirst(); }, SessionSave::Skip);
    const StateRef state = f.store.getState();
    f.store.transient(moveCard(u"c1"_s, 1, 1));
    f.store.commitGesture();
    QVERIFY(f.store.getState() == state);
}

void tst_WorkspaceStore::operationsFinishTheGestureFirst_data()
{
    QTest::addColumn<QString>("op");
    for (const char *op : {"undo", "redo", "activate", "newPlot", "closeTab", "beginGesture"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

void tst_WorkspaceStore::operationsFinishTheGestureFirst()
{
    QFETCH(QString, op);

    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    const QString first = f.tab()->key;
    f.store.edit(retitle(u"earlier"_s));
    const DocRef before = f.doc();
    const QString second = f.addTab(plotFrom("[]"));

    // A gesture under way on the first tab, as the board holds one.
    const GestureHandle gesture = f.store.beginGesture();
    f.store.transient(moveCard(u"c1"_s, 40, 40));
    // Filled at the first notification that finds the gesture closed and then left alone, so later
    // notifications of the same operation cannot hide a step that came late.
    std::optional<qsizetype> pastWhenTold;
    const Subscription told = f.store.subscribe([&] {
        if (!pastWhenTold && !f.store.isGesture(gesture))
            pastWhenTold = f.state().findTab(first)->past.size();
    });

    if (op == u"undo")
        f.store.undo();
    else if (op == u"redo")
        f.store.redo();
    else if (op == u"activate")
        f.store.activate(second);
    else if (op == u"newPlot")
        f.store.newPlot();
    else if (op == u"closeTab")
        f.store.closeTabNow(second);
    else
        f.store.beginGesture();

    // The first notification after the gesture ended already shows its step.
    QVERIFY(!f.store.isGesture(gesture));
    QCOMPARE(pastWhenTold, 2); // the title, then the move
    const TabRef tab = f.state().findTab(first);
    if (op == u"undo") {
        // The move was recorded first and is what undo took back.
        QVERIFY(tab->doc->cards.at(0) == before->cards.at(0));
        // Of the two steps, the title stays in the past and the move waits in the future.
        QCOMPARE(tab->past.size(), 1);
        QCOMPARE(tab->future.size(), 1);
        QCOMPARE(tab->future.front()->cards.at(0)->x, 40.0);
    } else {
        QCOMPARE(tab->doc->cards.at(0)->x, 40.0);
        QCOMPARE(tab->past.size(), 2);
    }
}

void tst_WorkspaceStore::operationsTellWhenTheyEndAnUnchangedGesture_data()
{
    // Operations that change nothing themselves here: the end of the gesture is all there is to
    // tell, and the board must hear of it to let go of the pointer.
    QTest::addColumn<QString>("op");
    for (const char *op : {"undo", "redo", "edit"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

void tst_WorkspaceStore::operationsTellWhenTheyEndAnUnchangedGesture()
{
    QFETCH(QString, op);

    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    // Kept for comparison: the notification below must come without a new state, because ending an
    // unchanged gesture alters nothing in it.
    const StateRef state = f.store.getState();
    f.store.beginGesture();
    const int notified = f.notifications;
    if (op == u"undo")
        f.store.undo();
    else if (op == u"redo")
        f.store.redo();
    else
        QVERIFY(!f.store.edit([](const DocRef &doc) { return doc; }));
    QVERIFY(!f.store.currentGesture());
    // One notification, made just because the gesture has ended. Calling commitGesture directly on
    // an unchanged gesture tells nobody.
    QCOMPARE(f.notifications, notified + 1);
    QVERIFY(f.store.getState() == state);

    // With no gesture open there is nothing to tell.
    f.store.undo();
    QCOMPARE(f.notifications, notified + 1);
}

void tst_WorkspaceStore::editsFinishTheGestureFirst_data()
{
    QTest::addColumn<QString>("op");
    for (const char *op : {"deleteCard", "addCard", "duplicateCard", "renamePlot"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

void tst_WorkspaceStore::editsFinishTheGestureFirst()
{
    QFETCH(QString, op);

    StoreFixture f;
    f.load(plotFrom(TWO_CARDS));
    const DocRef before = f.doc();
    // The card dragged half-way, as the board holds it.
    const GestureHandle gesture = f.store.beginGesture();
    f.store.transient(moveCard(u"c1"_s, 40, 40));
    // This document of the last step must turn up as an entry of its own. Had the edit merged with
    // the drag, the past would hold only the one from before the gesture.
    const DocRef halfWay = f.doc();
    std::optional<qsizetype> pastWhenTold;
    const Subscription told = f.store.subscribe([&] {
        if (!pastWhenTold && !f.store.isGesture(gesture))
            pastWhenTold = f.tab()->past.size();
    });

    if (op == u"deleteCard")
        f.store.deleteCard(u"c1"_s);
    else if (op == u"addCard")
        f.store.addCard(500, 500);
    else if (op == u"duplicateCard")
        QVERIFY(f.store.duplicateCard(u"c1"_s));
    else
        f.store.renamePlot(u"新しい題"_s);

    // The drag is its own step, taken before the edit.
    QCOMPARE(pastWhenTold, 1);
    QCOMPARE(f.tab()->past.size(), 2);
    QVERIFY(f.tab()->past.at(0) == before);
    QVERIFY(f.tab()->past.at(1) == halfWay);
    // The first undo takes back just the edit: a deleted card returns, an added one goes, and the
    // dragged card is still at 40. The second takes back the drag.
    f.store.undo();
    QCOMPARE(f.doc()->cards.size(), 2);
    // Looked up by id and not by position, so the check does not depend on where the card stands
    // in the list.
    QCOMPARE(f.doc()->cards.find(u"c1"_s)->x, 40.0);
    f.store.undo();
    QCOMPARE(f.doc()->cards.find(u"c1"_s)->x, before->cards.find(u"c1"_s)->x);
    QVERIFY(f.tab()->past.isEmpty());
}

// QtScheduler's timers need an application object to deliver their events, but no GUI.
QTEST_GUILESS_MAIN(tst_WorkspaceStore)
#include "tst_workspacestore.moc"
