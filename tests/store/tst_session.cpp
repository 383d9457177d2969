/*
 * Tests how the workspace store writes its open tabs out as one session text and reads them back.
 * An edit arms a timer in hand-driven time; when it fires, the store's session writer calls
 * flushSession, which makes the text through the background runner and hands it to the fake
 * platform, where it is compared with sessionText(). restoreSession goes the other way, from the
 * stored text and, for a clean tab that has a path, from its file. No write happens until the
 * store counts as restored, so the fixture takes that state as a constructor argument.
 */
#include "app/model/plot.h"
#include "app/store/docedit.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QTest>
#include <QThread>

#include <deque>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Test;

namespace {

// After a restore, a never-saved plot that has a card counts as unsaved work, while one that was
// only retitled does not. Sessions here that need a dirty tab without a file therefore carry this
// card.
const char *ONE_CARD = R"([{"id":"c1","eventNo":"#01","title":"一"}])";

// A store that writes its session through the platform, as in the program.
struct SessionFixture : StoreFixture
{
    // With false the store is in the state before a restore, where edits schedule nothing and a
    // flush hands nothing to the platform.
    explicit SessionFixture(bool restored = true)
        : StoreFixture(restored)
    {
        // The task is dropped on purpose: a QCoro task starts at once and runs on without its
        // handle, so a timed write needs nobody to await it.
        store.setSessionWriter([this] { store.flushSession(); });
    }
    FakePlatform platform;
};

// The rest is spliced in as it stands, so it must start with a comma and hold whole JSON members.
// Passing one also replaces the default activeIndex: a rest with just a theme gives a session
// without any activeIndex, which restores to the first tab.
QString sessionWith(const QString &tabs, const QString &rest = u",\"activeIndex\":0"_s)
{
    return uR"({"format":"kasumiba-session","version":1)"_s + rest + u",\"tabs\":"_s + tabs
           + u"}"_s;
}

// The path is not escaped here, so the caller doubles its backslashes once more: four in the C++
// literal are two in the JSON and one in the path that is read. An empty path becomes null. The
// doc goes in as raw JSON, which lets a test put a number or a list in its place.
QString entry(const QString &filePath, bool dirty, const QString &doc)
{
    // The three-argument form fills the places in one pass, so a percent sign inside a value is
    // not taken for another place.
    return uR"({"filePath":%1,"dirty":%2,"doc":%3})"_s.arg(
        filePath.isEmpty() ? u"null"_s : u"\""_s + filePath + u"\""_s,
        dirty ? u"true"_s : u"false"_s, doc);
}

QString docText(const char *title, const char *cards = "[]",
                const char *view = R"({"x":0,"y":0,"zoom":1})")
{
    return uR"({"format":"kasumiba-plot","title":"%1","cards":%2,"connections":[],"view":%3})"_s
        .arg(QString::fromUtf8(title), QString::fromUtf8(cards), QString::fromUtf8(view));
}

// A background runner whose jobs wait until the test lets them run.
struct HeldRunner
{
    // The copy of the gate in the queue shares its state with the one awaited here, so resolving
    // that copy resumes this coroutine. The work is a by-value parameter and so lives in the
    // coroutine's frame until then.
    QCoro::Task<void> run(BackgroundWork work)
    {
        const Deferred<bool> gate;
        gates.push_back(gate);
        co_await gate;
        work();
    }
    void releaseNext()
    {
        QVERIFY(!gates.empty());
        // The gate leaves the queue before it is resolved. Resolving resumes the waiting job
        // inside this call, and what follows the job may start another one, which pushes onto the
        // same queue.
        const Deferred<bool> first = gates.front();
        gates.pop_front();
        first.resolve(true);
    }
    BackgroundRunner runner()
    {
        // The returned function points back at this object, which must stay in place as long as
        // the store may start jobs with it.
        return [this](BackgroundWork work) {
            return run(std::move(work));
        };
    }

    // Gates of the jobs that were started but not yet released, oldest first.
    std::deque<Deferred<bool>> gates;
};

} // namespace

// Each test builds its own store and fake platform, so no workspace state passes from one slot to
// the next.
class tst_Session : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void burstOfEditsWritesOnce();
    void steadyWorkIsWrittenWithinTheBound_data();
    void steadyWorkIsWrittenWithinTheBound();
    void nothingIsWrittenBeforeRestore();
    void overlappingWritesLeaveNewestContent();
    void failedWriteIsIgnored();
    void textsAreMadeInTheBackground();
    void lastFlushOvertakesOneBeingPrepared();
    void storeGoneWhileTextIsMade();
    void workerMakesTextOffThisThread();
    void textIsCompactInMemberOrder();

    void roundTripInFreshStore();
    void restoreRules_data();
    void restoreRules();
    void cleanTabRereadsFileKeepingView();
    void brokenCopyFallsBackToFile();
    void restoreNotifiesOnceWithoutWriting();
};

// The edits fall at 0, 100, ... 900 ms and the loop ends at 1000, with 100 ms of quiet behind it.
// Another 299 ms makes 399, still too early, and one more reaches the 400 ms that set off the
// write. The whole burst stays under the 2 s bound, so that bound plays no part.
void tst_Session::burstOfEditsWritesOnce()
{
    SessionFixture f;
    for (int i = 0; i < 10; ++i) {
        f.store.renamePlot(u"t"_s + QString::number(i));
        f.time.advance(100);
    }
    QVERIFY(f.platform.sessionWrites.isEmpty());
    f.time.advance(299);
    QVERIFY(f.platform.sessionWrites.isEmpty());
    f.time.advance(1);
    QCOMPARE(f.platform.sessionWrites, QStringList{f.store.sessionText()});
}

void tst_Session::steadyWorkIsWrittenWithinTheBound_data()
{
    // Both gaps are shorter than the quiet period, so a timer that simply restarted on each edit
    // would not fire during the run.
    QTest::addColumn<int>("gapMs");
    QTest::newRow("typing") << 120;
    QTest::newRow("just under the quiet period") << 399;
}

// Edits that never leave 400 ms of quiet are still written, at the latest 2 s after the first
// change the session does not hold yet.
void tst_Session::steadyWorkIsWrittenWithinTheBound()
{
    QFETCH(int, gapMs);
    SessionFixture f;
    // Time of the oldest edit that no write has carried yet; empty while the session is up to
    // date.
    std::optional<qint64> firstUnwritten;
    for (int ms = 0; ms < 6000; ++ms) {
        if (ms % gapMs == 0) {
            f.store.renamePlot(QString::number(ms));
            // value_or keeps the earlier time when an edit is already waiting, because the bound
            // counts from the first unwritten change and not from the latest.
            firstUnwritten = firstUnwritten.value_or(ms);
        }
        const qsizetype before = f.platform.sessionWrites.size();
        // Steps of one millisecond make a write visible in the very millisecond it happens, before
        // another edit can change the text it is compared with.
        f.time.advance(1);
        if (f.platform.sessionWrites.size() > before) {
            // The write carries every edit made so far.
            QCOMPARE(f.platform.sessionWrites.last(), f.store.sessionText());
            firstUnwritten.reset();
        }
        // The clock now stands at ms + 1. For an edit made at ms 0, the check after the round with
        // ms 1999 sees a wait of 2000, the longest that passes.
        QVERIFY2(!firstUnwritten || ms + 1 - *firstUnwritten <= SESSION_SAVE_MAX_DELAY_MS,
                 qPrintable(u"no write for %1 ms"_s.arg(ms + 1 - *firstUnwritten)));
    }
    QVERIFY(f.platform.sessionWrites.size() >= 2);
    // Once the work is written, a lone edit waits for the quiet period again.
    f.time.advance(SESSION_SAVE_MAX_DELAY_MS);
    QCOMPARE(f.platform.sessionWrites.last(), f.store.sessionText());
    f.store.renamePlot(u"最後"_s);
    const qsizetype before = f.platform.sessionWrites.size();
    // The write before this edit also ended the old 2 s bound. Had it carried over, this lone edit
    // could be written sooner than the quiet period allows.
    f.time.advance(SESSION_SAVE_DELAY_MS - 1);
    QCOMPARE(f.platform.sessionWrites.size(), before);
    f.time.advance(1);
    QCOMPARE(f.platform.sessionWrites.last(), f.store.sessionText());
}

void tst_Session::nothingIsWrittenBeforeRestore()
{
    SessionFixture f(false);
    f.store.renamePlot(u"変更"_s);
    QVERIFY(!f.store.isSessionScheduled());
    // The flush ends at once instead of waiting for the restore, so a caller that awaits it at
    // shutdown is not held up.
    auto flush = f.store.flushSession();
    QVERIFY(flush.isReady());
    QVERIFY(f.platform.sessionWrites.isEmpty());
}

// One session write runs at a time. If two ran side by side, the older text could land last and
// replace the newer one.
void tst_Session::overlappingWritesLeaveNewestContent()
{
    SessionFixture f;
    f.platform.holdSessionSave = true;
    // No background runner is set, so the text is made inside the call and the write is already
    // held by the platform when flushSession returns.
    auto timed = f.store.flushSession();
    f.store.renamePlot(u"新しい"_s);
    auto atClose = f.store.flushSession();
    auto again = f.store.flushSession();
    QCOMPARE(f.platform.sessionWrites.size(), 1);
    f.platform.releaseNext();
    // The calls made while the first write ran are served by one more write of the newest state.
    QVERIFY(!atClose.isReady());
    QCOMPARE(f.platform.sessionWrites.size(), 2);
    QCOMPARE(f.platform.sessionWrites.last(), f.store.sessionText());
    f.platform.releaseNext();
    QVERIFY(timed.isReady() && atClose.isReady() && again.isReady());
    QCOMPARE(f.platform.session, f.store.sessionText());
    QVERIFY(f.platform.session->contains(u"新しい"_s));
}

void tst_Session::textsAreMadeInTheBackground()
{
    SessionFixture f;
    HeldRunner held;
    f.store.setBackgroundRunner(held.runner());
    // The answer to the file dialog has to be queued before save() asks for it.
    f.platform.savePicks.push_back(u"C:\\a.kasumiba"_s);

    auto saving = f.store.save();
    // Marked as saving while its text is being made, and nothing is written yet.
    QVERIFY(f.tab()->saving);
    QVERIFY(f.platform.writes.isEmpty());
    held.releaseNext();
    QVERIFY(saving.isReady());
    QCOMPARE(f.platform.files.value(u"C:\\a.kasumiba"_s), serializePlot(*f.doc()));

    auto flushing = f.store.flushSession();
    QVERIFY(f.platform.sessionWrites.isEmpty());
    held.releaseNext();
    QVERIFY(flushing.isReady());
    QCOMPARE(f.platform.sessionWrites, QStringList{f.store.sessionText()});

    // Opening reads the file's text there too.
    f.platform.files.insert(u"C:\\b.kasumiba"_s, docText("読まれる"));
    auto opening = f.store.openPath(u"C:\\b.kasumiba"_s);
    // The file has been asked for, but its text is still waiting to be parsed, so no tab has been
    // added yet.
    QCOMPARE(f.state().tabs.size(), 1);
    held.releaseNext();
    QVERIFY(opening.isReady());
    QCOMPARE(f.tab()->doc->title, u"読まれる"_s);
}

void tst_Session::lastFlushOvertakesOneBeingPrepared()
{
    SessionFixture f;
    HeldRunner held;
    f.store.setBackgroundRunner(held.runner());
    auto timed = f.store.flushSession();
    f.store.renamePlot(u"閉じる直前"_s);

    // flushSessionNow makes its text on the spot. The earlier flush still sits behind its gate,
    // yet this one is finished when the call returns.
    auto last = f.store.flushSessionNow();
    QVERIFY(last.isReady());
    QCOMPARE(f.platform.sessionWrites, QStringList{f.store.sessionText()});

    // The older text is never handed over after the newest: the process may end before any
    // later write.
    held.releaseNext();
    QVERIFY(timed.isReady());
    // The earlier flush may write again or skip its turn; both pass as long as what it writes is
    // the newest text.
    for (const QString &written : std::as_const(f.platform.sessionWrites))
        QVERIFY(written.contains(u"閉じる直前"_s));
    QCOMPARE(f.platform.session, f.store.sessionText());
}

void tst_Session::storeGoneWhileTextIsMade()
{
    FakePlatform platform;
    ManualTime time;
    HeldRunner held;
    auto store = std::make_unique<WorkspaceStore>(time, time);
    // The restored flag is set by hand, since a flush before a restore would end without ever
    // reaching the runner.
    store->set([](WorkspaceState &state) { state.restored = true; }, SessionSave::Skip);
    store->setBackgroundRunner(held.runner());
    platform.savePicks.push_back(u"C:\\a.kasumiba"_s);
    auto saving = store->save();
    auto flushing = store->flushSession();

    store.reset();
    // One release for the save's text and one for the session's, in the order they were started.
    held.releaseNext();
    held.releaseNext();
    // Both end without touching the store, and nothing is written.
    QVERIFY(saving.isReady() && flushing.isReady());
    QVERIFY(platform.writes.isEmpty() && platform.sessionWrites.isEmpty());
}

void tst_Session::workerMakesTextOffThisThread()
{
    SessionFixture f;
    f.store.setBackgroundRunner(runOnWorker);
    QThread *madeOn = nullptr;
    // Shows that runOnWorker itself leaves this thread, which is what the flush below relies on.
    // waitFor runs an event loop until the task ends, so the worker's result can get back here.
    QCoro::waitFor(runOnWorker([&] { madeOn = QThread::currentThread(); }));
    QVERIFY(madeOn && madeOn != QThread::currentThread());

    // The session's text made on a worker is the same text.
    QCoro::waitFor(f.store.flushSession());
    QCOMPARE(f.platform.sessionWrites, QStringList{f.store.sessionText()});
}

// A session write that fails is neither shown to the user nor tried again: after 10 s of further
// time there is still the one attempt.
void tst_Session::failedWriteIsIgnored()
{
    SessionFixture f;
    f.platform.sessionSaveFailure = u"書けません"_s;
    auto flush = f.store.flushSession();
    QVERIFY(flush.isReady());
    QVERIFY(f.state().notices.isEmpty());
    f.time.advance(10'000);
    QCOMPARE(f.platform.sessionWrites.size(), 1);
}

// Compares the start of the text literally, because the member order is part of the format. In the
// raw string the doubled backslash is the JSON escape for the single one in the path.
void tst_Session::textIsCompactInMemberOrder()
{
    SessionFixture f;
    f.store.patchTab(f.tab()->key, [](Tab &t) { t.filePath = u"C:\\a.kasumiba"_s; });
    f.store.renamePlot(u"x"_s);
    const QString text = f.store.sessionText();
    QVERIFY2(
        text.startsWith(
            uR"({"format":"kasumiba-session","version":1,"theme":"day","lightStrength":72,"activeIndex":0,"tabs":[{"filePath":"C:\\a.kasumiba","dirty":true,"doc":{"format":"kasumiba-plot")"_s),
        qPrintable(text));
    QVERIFY(!text.contains(u'\n'));
}

void tst_Session::roundTripInFreshStore()
{
    SessionFixture before;
    before.load(plotFrom(ONE_CARD));
    before.store.renamePlot(u"未保存"_s); // never saved, with a card: dirty
    before.store.newPlot();
    before.store.renamePlot(u"題名だけ"_s); // never saved, only retitled
    const QString fileTab = before.addTab(plotFrom(ONE_CARD));
    before.store.patchTab(fileTab, [](Tab &t) { t.filePath = u"C:\\dirty.kasumiba"_s; });
    before.activate(fileTab);
    before.store.renamePlot(u"ファイルあり未保存"_s);
    before.store.setTheme(u"night"_s);
    before.store.setLightStrength(40);
    auto flush = before.store.flushSession();
    QVERIFY(flush.isReady());

    StoreFixture after(false);
    FakePlatform platform;
    // Two fake platforms exist at this point; the text is carried over by hand because the restore
    // reads from the one built last.
    platform.session = before.platform.session;
    auto restore = after.store.restoreSession();
    QVERIFY(restore.isReady());
    const WorkspaceState &state = after.state();
    QVERIFY(state.restored);
    QCOMPARE(state.tabs.size(), 3);
    QCOMPARE(state.tabs.at(0)->doc->title, u"未保存"_s);
    QVERIFY(isDirty(*state.tabs.at(0)));
    QCOMPARE(state.tabs.at(0)->doc->cards.size(), 1);
    QCOMPARE(state.tabs.at(1)->doc->title, u"題名だけ"_s);
    QVERIFY(!isDirty(*state.tabs.at(1)));
    QCOMPARE(state.tabs.at(2)->filePath, u"C:\\dirty.kasumiba"_s);
    QVERIFY(isDirty(*state.tabs.at(2)));
    // Each tab here is dirty or has no path, so its document comes from the copy inside the
    // session and no file is read.
    QVERIFY(platform.reads.isEmpty());
    QCOMPARE(state.activeKey, state.tabs.at(2)->key);
    QCOMPARE(state.theme, u"night"_s);
    QCOMPARE(state.lightStrength, 40);
    QVERIFY(after.tab()->past.isEmpty());
    // The history is not part of the session, so undo finds nothing and the title stays.
    after.store.undo();
    QCOMPARE(after.doc()->title, u"ファイルあり未保存"_s);
}

void tst_Session::restoreRules_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<int>("tabs");        // restored tab count; 0: the initial tab stays
    QTest::addColumn<int>("activeIndex"); // position of the active tab
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("lightStrength");

    const QString three = u"["_s + entry({}, true, docText("a", ONE_CARD)) + u","_s
                          + entry({}, true, docText("b", ONE_CARD)) + u","_s
                          + entry({}, true, docText("c", ONE_CARD)) + u"]"_s;
    // Three tabs have the positions 0 to 2, so 5 is pulled back to 2, and the -1 of the next row
    // is raised to 0.
    QTest::newRow("activeIndex past the end")
        << sessionWith(three, u",\"activeIndex\":5"_s) << 3 << 2 << u"day"_s << 72;
    QTest::newRow("activeIndex -1")
        << sessionWith(three, u",\"activeIndex\":-1"_s) << 3 << 0 << u"day"_s << 72;
    QTest::newRow("unknown theme, strength too high")
        << sessionWith(three, u",\"theme\":\"noon\",\"lightStrength\":250"_s) << 3 << 0 << u"day"_s
        << 100;
    QTest::newRow("strength as string")
        << sessionWith(three, u",\"lightStrength\":\"50\""_s) << 3 << 0 << u"day"_s << 72;
    QTest::newRow("strength rounded half up")
        << sessionWith(three, u",\"theme\":\"evening\",\"lightStrength\":40.5"_s) << 3 << 0
        << u"evening"_s << 41;
    // With no tab to restore, the stored theme is passed over and the initial one stays, while the
    // strength of 30 is still taken.
    QTest::newRow("no tabs: theme kept, strength applied")
        << sessionWith(u"[]"_s, u",\"theme\":\"night\",\"lightStrength\":30"_s) << 0 << 0
        << u"day"_s << 30;
    QTest::newRow("entries that are not objects or do not read are dropped")
        << sessionWith(u"[1,\"x\","_s + entry({}, true, u"[]"_s) + u"]"_s) << 0 << 0 << u"day"_s
        << 72;
    QTest::newRow("not JSON") << u"{\"tabs\":["_s << 0 << 0 << u"day"_s << 72;
    QTest::newRow("tabs not a list ignores everything")
        << uR"({"tabs":{},"lightStrength":10})"_s << 0 << 0 << u"day"_s << 72;
    QTest::newRow("not an object") << u"[]"_s << 0 << 0 << u"day"_s << 72;
    QTest::newRow("empty text") << QString() << 0 << 0 << u"day"_s << 72;
}

void tst_Session::restoreRules()
{
    QFETCH(QString, session);
    QFETCH(int, tabs);
    QFETCH(int, activeIndex);
    QFETCH(QString, theme);
    QFETCH(int, lightStrength);
    StoreFixture f(false);
    FakePlatform platform;
    platform.session = session;
    // Keeping the reference lets the check below ask for the very same tab, not just for one that
    // looks alike.
    const TabRef initial = f.tab();
    auto restore = f.store.restoreSession();
    QVERIFY(restore.isReady());
    QVERIFY(f.state().restored);
    if (tabs == 0) {
        QCOMPARE(f.state().tabs, QList<TabRef>{initial});
    } else {
        QCOMPARE(f.state().tabs.size(), tabs);
        QCOMPARE(f.state().indexOfTab(f.state().activeKey), activeIndex);
    }
    QCOMPARE(f.state().theme, theme);
    QCOMPARE(f.state().lightStrength, lightStrength);
}

// A clean tab takes its content from the file and its view from the session: the title comes from
// disk, while 50, 60 and 0.5 win over the file's 1, 2 and 1. The second path has no file, so the
// session's copy stands in and the tab still counts as clean.
void tst_Session::cleanTabRereadsFileKeepingView()
{
    StoreFixture f(false);
    FakePlatform platform;
    platform.files.insert(u"C:\\changed.kasumiba"_s,
                          docText("ディスク上の新しい内容", ONE_CARD, R"({"x":1,"y":2,"zoom":1})"));
    platform.session = sessionWith(
        u"["_s
        + entry(u"C:\\\\changed.kasumiba"_s, false,
                docText("古い", "[]", R"({"x":50,"y":60,"zoom":0.5})"))
        + u","_s + entry(u"C:\\\\deleted.kasumiba"_s, false, docText("消えた", ONE_CARD)) + u"]"_s);
    auto restore = f.store.restoreSession();
    QVERIFY(restore.isReady());
    const TabRef changed = f.state().tabs.at(0);
    QCOMPARE(changed->doc->title, u"ディスク上の新しい内容"_s);
    QCOMPARE(changed->doc->view, (ViewState{50, 60, 0.5}));
    QVERIFY(!isDirty(*changed));
    const TabRef deleted = f.state().tabs.at(1);
    QCOMPARE(deleted->doc->title, u"消えた"_s);
    QCOMPARE(deleted->filePath, u"C:\\deleted.kasumiba"_s);
    QVERIFY(!isDirty(*deleted));
}

// A 7 in place of a document cannot be read. The first entry is clean and its file supplies the
// content; the second has neither a readable copy nor a file and is dropped.
void tst_Session::brokenCopyFallsBackToFile()
{
    StoreFixture f(false);
    FakePlatform platform;
    platform.files.insert(u"C:\\a.kasumiba"_s, docText("ファイル"));
    platform.session = sessionWith(u"["_s + entry(u"C:\\\\a.kasumiba"_s, false, u"7"_s) + u","_s
                                   + entry(u"C:\\\\b.kasumiba"_s, true, u"7"_s) + u"]"_s);
    auto restore = f.store.restoreSession();
    QVERIFY(restore.isReady());
    QCOMPARE(f.state().tabs.size(), 1);
    QCOMPARE(f.tab()->doc->title, u"ファイル"_s);
    QVERIFY(!isDirty(*f.tab()));
}

void tst_Session::restoreNotifiesOnceWithoutWriting()
{
    SessionFixture f(false);
    f.platform.holdSessionLoad = true;
    f.platform.session = sessionWith(u"["_s + entry({}, true, docText("a", ONE_CARD)) + u"]"_s);
    const int before = f.notifications;
    auto restore = f.store.restoreSession();
    // Closing the window meanwhile writes nothing: the stored session is still the only copy.
    auto flush = f.store.flushSession();
    QVERIFY(flush.isReady());
    f.platform.releaseNext();
    QVERIFY(restore.isReady());
    // The tabs, the active key and the restored flag arrive in one notification, so listeners do
    // not see a half-restored workspace.
    QCOMPARE(f.notifications, before + 1);
    QVERIFY(!f.store.isSessionScheduled());
    QVERIFY(f.platform.sessionWrites.isEmpty());
    f.store.renamePlot(u"次の変更"_s);
    f.time.advance(SESSION_SAVE_DELAY_MS);
    QCOMPARE(f.platform.sessionWrites.size(), 1);
}

// A core application without a GUI is enough, since waitFor needs just an event loop.
QTEST_GUILESS_MAIN(tst_Session)
#include "tst_session.moc"
