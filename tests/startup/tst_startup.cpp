/*
 * Tests how the program starts and how it ends. Most tests drive a CloseGuard over a fake
 * platform: a close request, a quit or an end request first writes the session, and the outcome of
 * that write together with the unsaved work decides whether the window goes, a dialog asks or a
 * notice warns. The fake can hold or fail writes, and time is moved by hand, so each waiting point
 * can be checked without real delays. The other tests run Startup in preview mode on a temporary
 * folder, and check the screen for a second instance, the reading of the system's colour scheme
 * and the message for a missing display.
 */
#include "app/chrome/frame/appframe.h"
#include "app/model/sample.h"
#include "app/platform/automation.h"
#include "app/platform/previewplatform.h"
#include "app/startup/alreadyrunning.h"
#include "app/startup/closeguard.h"
#include "app/startup/endrequests.h"
#include "app/startup/startup.h"
#include "host/mainwindow.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QAccessible>
#ifdef KASUMIBA_HAS_DBUS
#include <QDBusVariant>
#endif
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSessionManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// Delivers pending deleteLater calls at once, without running the event loop. Tests call it before
// they check whether the window is gone or has stayed.
void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A close request as the window's title-bar button makes it.
bool requestClose(QWidget *window)
{
    // An event starts out accepted, so a false result means that a handler refused it.
    QCloseEvent close;
    QCoreApplication::sendEvent(window, &close);
    return close.isAccepted();
}

// Members are destroyed in reverse order, so the guard goes before the window pointer, the UI
// store and the store it refers to.
struct GuardFixture
{
    GuardFixture()
    {
        // Set before install, so that a test can see that installing leaves the title alone.
        window->setWindowTitle(u"Kasumiba"_s);
        guard.install();
    }

    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    // QPointer does not own the window but turns null once it is deleted, which is how the tests
    // see that the program would end. A test whose window stays deletes it itself.
    QPointer<Host::MainWindow> window = new Host::MainWindow;
    CloseGuard guard{fixture.store, ui, *window};
};

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. Automation is a single shared
    // instance, so what one Startup registered there must not reach the next test.
    void cleanup() { Automation::instance().clear(); }

    void title_data();
    void title();
    void titleFollowsTheStore();
    void closeWithoutUnsavedWorkQuits();
    void closeWithUnsavedWorkAsks();
    void closeWritesTheDraftFirst();
    void quitKeepsWorkTheSessionCannotHold_data();
    void quitKeepsWorkTheSessionCannotHold();
    void closeGivesUpOnAHungSessionWrite_data();
    void closeGivesUpOnAHungSessionWrite();
    void quitAfterTheDialogToldOfAHungSave();
    void endRequestKeepsEverything_data();
    void endRequestKeepsEverything();
    void guardDestroyedWhileItWaits_data();
    void guardDestroyedWhileItWaits();
    void previewFirstVisitShowsSample_data();
    void previewFirstVisitShowsSample();
    void previewSecondVisitRestores();
    void portalColorScheme_data();
    void portalColorScheme();
    void alreadyRunningScreen();
    void alreadyRunningLineBoxes_data();
    void missingDisplay_data();
    void missingDisplay();
    void alreadyRunningLineBoxes();
};

void tst_Startup::title_data()
{
    QTest::addColumn<QString>("plotTitle");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("title");

    QTest::newRow("unsaved") << u"港の話"_s << true << u"● 港の話 — Kasumiba"_s;
    QTest::newRow("saved") << u"港の話"_s << false << u"港の話 — Kasumiba"_s;
    QTest::newRow("untitled") << QString() << false << u"無題のプロット — Kasumiba"_s;
    QTest::newRow("untitled, unsaved") << QString() << true << u"● 無題のプロット — Kasumiba"_s;
}

void tst_Startup::title()
{
    QFETCH(QString, plotTitle);
    QFETCH(bool, dirty);
    QFETCH(QString, title);

    Test::StoreFixture fixture;
    // The fixture's document is copied and the copy changed, then loaded as a clean plot. Adding a
    // card afterwards is what makes the dirty rows dirty.
    auto doc = std::make_shared<PlotDocument>(*fixture.doc());
    doc->title = plotTitle;
    fixture.load(doc);
    if (dirty)
        fixture.store.addCard(0, 0);
    QCOMPARE(windowTitleFor(fixture.state()), title);
}

void tst_Startup::titleFollowsTheStore()
{
    GuardFixture f;
    // Not at install time: the window keeps its first title until the store changes.
    QCOMPARE(f.window->windowTitle(), u"Kasumiba"_s);
    // Renaming is itself an unsaved change, so the new title appears together with the mark.
    f.fixture.store.renamePlot(u"港の話"_s);
    QCOMPARE(f.window->windowTitle(), u"● 港の話 — Kasumiba"_s);
    QCOMPARE(f.guard.lastTitle(), f.window->windowTitle());

    // The queued pick answers the save's question for a path. Nothing holds the write, so the save
    // is done when the call returns and the title can be checked on the next line.
    f.platform.savePicks.push_back(u"C:\\港の話.kasumiba"_s);
    f.fixture.store.save();
    QCOMPARE(f.window->windowTitle(), u"港の話 — Kasumiba"_s);
    delete f.window;
}

void tst_Startup::closeWithoutUnsavedWorkQuits()
{
    GuardFixture f;
    // The close event is refused even when the program is about to quit: the guard removes the
    // window itself, after the session write.
    QVERIFY(!requestClose(f.window));
    // The session was written by the request and once more by the quit.
    QVERIFY(!f.platform.sessionWrites.isEmpty());
    // The window is deleted later, not inside the request, so the deferred deletes have to be run
    // before the pointer turns null.
    QVERIFY(f.guard.isQuitting());
    QVERIFY(!f.ui.get().dialog);
    processDeferredDeletes();
    QVERIFY(!f.window);
}

void tst_Startup::closeWithUnsavedWorkAsks()
{
    GuardFixture f;
    f.fixture.store.addCard(0, 0);
    QVERIFY(!requestClose(f.window));
    // The session is written before the question is asked, so it already holds the unsaved card,
    // marked dirty, while the dialog is open.
    QCOMPARE(f.platform.sessionWrites.size(), 1);
    QVERIFY(f.platform.sessionWrites.at(0).contains(u"\"dirty\":true"_s));
    QCOMPARE(f.ui.get().dialog, std::optional(DialogRequest{DialogRequest::Kind::Quit, {}}));
    // Run here to show that no deletion is pending: the window has to outlive an open question.
    processDeferredDeletes();
    QVERIFY(f.window);

    // The dialog's "保存せずに終了" runs the quit action.
    f.guard.quit();
    processDeferredDeletes();
    QVERIFY(!f.window);
}

void tst_Startup::closeWritesTheDraftFirst()
{
    GuardFixture f;
    const QString card = f.fixture.store.addCard(0, 0);
    // The draft is left open on purpose. Its text must reach the session although the edit was
    // never finished.
    const DraftHandle draft = f.fixture.store.beginDraft(card, CardTextField::Title);
    f.fixture.store.updateDraft(draft, u"下書き"_s);
    f.platform.holdSessionSave = true;

    QVERIFY(!requestClose(f.window));
    // Nothing is decided before the session holds the draft.
    QVERIFY(!f.ui.get().dialog);
    // The fake records a write when it is handed over, even while it holds the answer back.
    QCOMPARE(f.platform.sessionWrites.size(), 1);
    QVERIFY(f.platform.sessionWrites.at(0).contains(u"下書き"_s));
    // The held write ends here, the guard resumes within this call, and the dialog is open when it
    // returns.
    f.platform.releaseAll();
    QVERIFY(f.ui.get().dialog);
    delete f.window;
}

void tst_Startup::quitKeepsWorkTheSessionCannotHold_data()
{
    // What happens once the session can no longer be written (the data folder went read-only).
    QTest::addColumn<QString>("failsFrom"); // "close": the close's write; "quit": only later
    QTest::addColumn<QString>("then");      // "nothing", "quit" or "save all"
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("windowStays");
    QTest::newRow("unsaved: the close keeps the window")
        << u"close"_s << u"nothing"_s << true << true;
    QTest::newRow("nothing unsaved: the close quits")
        << u"close"_s << u"nothing"_s << false << false;
    QTest::newRow("unsaved: quitting without saving keeps the window")
        << u"quit"_s << u"quit"_s << true << true;
    // The session still cannot be written in this row, but the plot is in its own file, so the
    // failed write loses no unsaved work and the window may go.
    QTest::newRow("every plot saved, then quit") << u"quit"_s << u"save all"_s << true << false;
}

// Makes the session write fail either at the close or only at the later quit, then checks who
// wins: unsaved work keeps the window, otherwise it goes.
void tst_Startup::quitKeepsWorkTheSessionCannotHold()
{
    QFETCH(QString, failsFrom);
    QFETCH(QString, then);
    QFETCH(bool, unsaved);
    QFETCH(bool, windowStays);
    GuardFixture f;
    if (unsaved)
        f.fixture.store.addCard(0, 0);
    const QString failure = u"アクセスが拒否されました。"_s;
    if (failsFrom == u"close"_s)
        f.platform.sessionSaveFailure = failure;
    // The request is refused in each row, so this line does not tell the cases apart; the window
    // pointer does, further down.
    QVERIFY(!requestClose(f.window));
    if (failsFrom == u"quit"_s) {
        // The close's write went through and the quit dialog asks; the folder fails after.
        QCOMPARE(f.ui.get().dialog, std::optional(DialogRequest{DialogRequest::Kind::Quit, {}}));
        // Stands for leaving the dialog unanswered, so that a dialog found open later must be a
        // new one.
        f.ui.closeDialog();
        f.platform.sessionSaveFailure = failure;
        // A change made after the last good session write, so that write does not contain it.
        f.fixture.store.addCard(10, 10);
        if (then == u"save all"_s) {
            f.platform.savePicks.push_back(u"C:\\p\\港の話.kasumiba"_s);
            // The fixture has a single tab, so one save is enough to stand for saving every plot.
            QVERIFY(QCoro::waitFor(f.fixture.store.save()));
        }
        f.guard.quit();
    }
    processDeferredDeletes();
    QCOMPARE(bool(f.window), windowStays);
    if (!windowStays)
        return;
    // No question whose answer promises a restore; the writer is told and can save.
    QVERIFY(!f.ui.get().dialog);
    // The failed write takes the quit back, so a later close request starts afresh.
    QVERIFY(!f.guard.isQuitting());
    const QList<Notice> notices = f.fixture.state().notices;
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).tone, NoticeTone::Danger);
    QCOMPARE(notices.at(0).text, u"未保存の変更を次回の起動用に保存できませんでした："_s + failure);
    // A minute of manual time passes to show that this notice does not expire by itself.
    f.fixture.time.advance(60 * 1000);
    QCOMPARE(f.fixture.state().notices.size(), 1); // until closed

    // Once the folder takes writes again, closing goes the usual way.
    f.platform.sessionSaveFailure.reset();
    // With the failure gone the close takes the normal path again: the write succeeds and the
    // dialog asks.
    QVERIFY(!requestClose(f.window));
    QCOMPARE(f.ui.get().dialog, std::optional(DialogRequest{DialogRequest::Kind::Quit, {}}));
    delete f.window;
}

void tst_Startup::closeGivesUpOnAHungSessionWrite_data()
{
    QTest::addColumn<bool>("unsaved");
    QTest::newRow("unsaved: the writer chooses") << true;
    QTest::newRow("nothing unsaved: quits") << false;
}

// A hung write is treated as failed once the bound has passed. Unlike a failed one, it gives no
// answer, so the time bound is what moves the guard on.
void tst_Startup::closeGivesUpOnAHungSessionWrite()
{
    // A write that never ends (the host's worker blocked on a file) must not keep the window.
    QFETCH(bool, unsaved);
    GuardFixture f;
    if (unsaved)
        f.fixture.store.addCard(0, 0);
    f.platform.holdSessionSave = true;
    QVERIFY(!requestClose(f.window));
    // One millisecond before the bound nothing has been decided, neither dialog nor notice. The
    // next single millisecond brings the decision, which pins the bound exactly.
    f.fixture.time.advance(LAST_SESSION_WRITE_BOUND_MS - 1);
    QVERIFY(!f.ui.get().dialog);
    QVERIFY(f.fixture.state().notices.isEmpty());
    f.fixture.time.advance(1);
    processDeferredDeletes();
    if (!unsaved) {
        QVERIFY(!f.window);
        // The write is still held. It is let finish while the store and the platform exist.
        f.platform.releaseAll();
        return;
    }
    QVERIFY(f.window);
    const QList<Notice> notices = f.fixture.state().notices;
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).tone, NoticeTone::Danger);
    // The expected text names three seconds, while the steps above use the constant. Whoever
    // changes the bound has to look at this message too.
    QCOMPARE(notices.at(0).text, u"未保存の変更を次回の起動用に保存できませんでした："
                                 "3秒待っても書き込みが終わりませんでした。"_s);
    // The writer gets both the warning and the choice, whereas a write that failed outright gives
    // the warning without the dialog.
    QCOMPARE(f.ui.get().dialog, std::optional(DialogRequest{DialogRequest::Kind::Quit, {}}));

    // "保存せずに終了", knowing: the write still hangs, and this time the window goes.
    f.ui.closeDialog();
    f.guard.quit();
    // The second write hangs as well, so the quit takes the full bound again before the window
    // goes.
    f.fixture.time.advance(LAST_SESSION_WRITE_BOUND_MS);
    processDeferredDeletes();
    QVERIFY(!f.window);
    // Still one: the warning is not repeated to a writer who has already seen it and chosen to
    // quit.
    QCOMPARE(f.fixture.state().notices.size(), 1);
    f.platform.releaseAll();
}

// The notice is put into the store directly, not by the guard. The guard was never part of the
// earlier hang, so the notice in the store is its one sign that the writer has been told.
void tst_Startup::quitAfterTheDialogToldOfAHungSave()
{
    GuardFixture f;
    f.fixture.store.addCard(0, 0);
    // What "すべて保存して終了" says when its saves hang; the session write hangs with them.
    f.fixture.store.notify(NoticeTone::Danger,
                           CloseGuard::SESSION_NOT_WRITTEN + CloseGuard::SESSION_WRITE_HUNG, 0);
    f.platform.holdSessionSave = true;
    // "保存せずに終了": the writer knows, and is not asked a second time.
    f.guard.quit();
    f.fixture.time.advance(LAST_SESSION_WRITE_BOUND_MS);
    processDeferredDeletes();
    QVERIFY(!f.window);
    // The notice put in above is the one counted here; the quit adds none of its own.
    QCOMPARE(f.fixture.state().notices.size(), 1);
    f.platform.releaseAll();
}

void tst_Startup::endRequestKeepsEverything_data()
{
    QTest::addColumn<int>("signal"); // 0: the session manager's commit-data request
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("asking"); // the quit dialog is open
    // Each caught signal gives three rows: a plain one, one during a save and one before the
    // restore. The number in the row's name keeps the rows apart even if two descriptions read
    // alike.
    for (const int signal : EndRequests::caughtSignals()) {
        const QByteArray name
            = QByteArray(strsignal(signal)) + " (" + QByteArray::number(signal) + ")";
        QTest::newRow(name.constData()) << signal << true << false << false;
        QTest::newRow(QByteArray(name + ", while a save runs").constData())
            << signal << true << true << false;
        QTest::newRow(QByteArray(name + ", before the restore").constData())
            << signal << false << false << false;
    }
    QTest::newRow("commit data") << 0 << true << false << false;
    QTest::newRow("commit data, while a save runs") << 0 << true << true << false;
    QTest::newRow("commit data, while the quit dialog asks") << 0 << true << false << true;
    QTest::newRow("commit data, before the restore") << 0 << false << false << false;
}

// Asked by the system to end, the program keeps everything in the session, pending in-place
// edit included, and goes without asking; before the restore it leaves the stored session be.
void tst_Startup::endRequestKeepsEverything()
{
    QFETCH(int, signal);
    QFETCH(bool, restored);
    QFETCH(bool, saving);
    QFETCH(bool, asking);
    GuardFixture f;
    // Declared after the fixture, so it is destroyed first and sends nothing to a guard that is
    // gone.
    EndRequests requests;
    connect(&requests, &EndRequests::endRequested, &f.guard, [&] { f.guard.endNow(); });
    const QString card = f.fixture.store.addCard(0, 0);
    const DraftHandle draft = f.fixture.store.beginDraft(card, CardTextField::Title);
    f.fixture.store.updateDraft(draft, u"打ちかけの題"_s);
    if (saving) {
        // Holds the write of the plot file, so the save stays under way while the end request
        // arrives. Session writes have their own hold flag, which is not set here.
        f.platform.holdWrites = true;
        f.platform.savePicks.push_back(u"C:\\p\\港の話.kasumiba"_s);
        f.fixture.store.save();
        QVERIFY(f.fixture.tab()->saving);
    }
    if (asking)
        f.ui.openDialog(DialogRequest{DialogRequest::Kind::Quit, {}});
    // Skip keeps this change from writing a session itself, which would spoil the check below that
    // nothing was written.
    if (!restored)
        f.fixture.store.set([](WorkspaceState &state) { state.restored = false; },
                            SessionSave::Skip);

    if (signal != 0) {
        // The handler has run when raise returns, but the request itself is made later from the
        // event loop, hence the check that waits. The session manager's request below is checked
        // at once.
        QVERIFY(::raise(signal) == 0);
        // Handled on this thread once the loop reads the handler's byte.
        QTRY_VERIFY(f.guard.isQuitting());
    } else {
        auto *manager = qApp->findChild<QSessionManager *>();
        QVERIFY(manager);
        Q_EMIT qApp->commitDataRequest(*manager);
        QVERIFY(f.guard.isQuitting());
    }
    if (restored) {
        // Handed over before the request returns: nothing is left to a later turn of the loop.
        QCOMPARE(f.platform.sessionWrites.size(), 1);
        QVERIFY(f.platform.sessionWrites.at(0).contains(u"打ちかけの題"_s));
        QVERIFY(f.platform.sessionWrites.at(0).contains(u"\"dirty\":true"_s));
    } else {
        // Before the restore the store does not yet hold what the last run left. Writing it now
        // would replace the stored session with less than it had.
        QVERIFY(f.platform.sessionWrites.isEmpty());
    }
    if (saving) {
        // The save under way is let finish first.
        processDeferredDeletes();
        // Asked to end, the guard still waits for the running save, so no deletion of the window
        // may be pending yet.
        QVERIFY(f.window);
        f.platform.releaseAll();
        // Releasing the write ends the save; the manual time also has to move before the window is
        // expected to be gone.
        f.fixture.time.advance(100);
    }
    processDeferredDeletes();
    QVERIFY(!f.window);
    // A second request while the program ends changes nothing.
    f.guard.endNow();
    // The count is the same as after the first request: one write after a restore, none before it.
    QCOMPARE(f.platform.sessionWrites.size(), restored ? 1 : 0);
    f.platform.releaseAll();
}

void tst_Startup::guardDestroyedWhileItWaits_data()
{
    QTest::addColumn<QString>("waiting"); // "close", "quit" or "end"
    QTest::newRow("close, during the session write") << u"close"_s;
    QTest::newRow("quit, during the session write") << u"quit"_s;
    QTest::newRow("end, while a save runs") << u"end"_s;
}

// The guard may go (the frame torn down) while its coroutine waits: what resumes later touches
// nothing of it and decides nothing.
void tst_Startup::guardDestroyedWhileItWaits()
{
    QFETCH(QString, waiting);
    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    const QPointer<Host::MainWindow> window = new Host::MainWindow;
    // Made on the heap, unlike in GuardFixture, so that it can be destroyed in the middle of its
    // wait.
    auto *guard = new CloseGuard(fixture.store, ui, *window);
    guard->install();
    fixture.store.addCard(0, 0);
    // Each row stops the guard at another point: endNow waits for the held plot save, while close
    // and quit wait for the held session write.
    if (waiting == u"end"_s) {
        platform.holdWrites = true;
        platform.savePicks.push_back(u"C:\\p\\港の話.kasumiba"_s);
        fixture.store.save();
        guard->endNow();
    } else {
        platform.holdSessionSave = true;
        if (waiting == u"close"_s)
            QVERIFY(!requestClose(window));
        else
            guard->quit();
    }
    // The order matters. The guard goes first, then the held writes end, then the time bound
    // passes, and a second release frees whatever was held in between. Both ways of waking a
    // waiting coroutine are thus tried after its guard is gone.
    delete guard;
    platform.releaseAll();
    fixture.time.advance(LAST_SESSION_WRITE_BOUND_MS);
    platform.releaseAll();
    processDeferredDeletes();
    // A resumed coroutine that still acted would have deleted the window or opened the dialog.
    QVERIFY(window);
    QVERIFY(!ui.get().dialog);
    // A save let finish tells that it saved; nothing tells of a hung or failed write.
    const QList<Notice> notices = fixture.state().notices;
    QVERIFY(std::none_of(notices.cbegin(), notices.cend(),
                         [](const Notice &n) { return n.tone == NoticeTone::Danger; }));
    delete window;
}

void tst_Startup::previewFirstVisitShowsSample_data()
{
    QTest::addColumn<std::optional<bool>>("prefersDark");
    QTest::addColumn<QString>("theme");

    QTest::newRow("light system") << std::optional(false) << u"day"_s;
    QTest::newRow("dark system") << std::optional(true) << u"night"_s;
    // An empty optional means that the system gave no preference; the day theme is then used, as
    // for a light system.
    QTest::newRow("system cannot say") << std::optional<bool>() << u"day"_s;
}

void tst_Startup::previewFirstVisitShowsSample()
{
    QFETCH(std::optional<bool>, prefersDark);
    QFETCH(QString, theme);

    QTemporaryDir folder;
    ManualTime time;
    // Created outside the block so that Startup, which keeps working with the window, is destroyed
    // before it.
    auto *window = new Host::MainWindow;
    {
        Startup startup(*window, folder.path(), time, time);
        // Set before run, because the first visit picks its theme from this answer.
        startup.setDarkPreference([&] { return prefersDark; });
        startup.run();
        QCOMPARE(startup.stage(), Startup::Stage::Running);

        const WorkspaceState &state = *startup.store().getState();
        QVERIFY(state.restored);
        QCOMPARE(state.theme, theme);
        QCOMPARE(state.tabs.size(), 1);
        // The sample is built anew for the comparison, so the titles are compared, not the
        // document objects.
        QCOMPARE(state.active()->doc->title, buildSamplePlot()->title);
        // The sample cannot be undone into the empty plot.
        QVERIFY(state.active()->past.isEmpty());

        QVERIFY(startup.frame());
        QCOMPARE(window->centralWidget(), startup.frame());
        // The preview offers no way to quit: the frame has no such action, and below Automation
        // has none registered either.
        QVERIFY(!startup.frame()->hasQuitAction());
        const std::optional<TestHandle> handle = Automation::instance().testHandle();
        QVERIFY(handle);
        QCOMPARE(handle->store, &startup.store());
        QCOMPARE(handle->preview, startup.previewPlatform());
        QCOMPARE(Automation::instance().folder(), folder.path());
        QVERIFY(!Automation::instance().hasQuit());
    }
    delete window;
}

// Both visits use the same folder but a new window and a new Startup, so what the second one shows
// has to come from the first one's session.
void tst_Startup::previewSecondVisitRestores()
{
    QTemporaryDir folder;
    ManualTime time;
    for (int visit = 0; visit < 2; ++visit) {
        auto *window = new Host::MainWindow;
        {
            Startup startup(*window, folder.path(), time, time);
            startup.setDarkPreference([] { return std::optional(true); });
            startup.run();
            WorkspaceStore &store = startup.store();
            if (visit == 0) {
                store.renamePlot(u"二度目"_s);
                // A theme that the system's preference cannot lead to: dark gives night and light
                // gives day. Finding morning on the second visit therefore proves that it was
                // stored.
                store.setTheme(u"morning"_s);
                // Waited for, because Startup is destroyed right after and the next visit reads
                // what was written.
                QCoro::waitFor(store.flushSession());
            } else {
                const WorkspaceState &state = *store.getState();
                QCOMPARE(state.active()->doc->title, u"二度目"_s);
                // The stored theme wins over the system's preference.
                QCOMPARE(state.theme, u"morning"_s);
            }
        }
        delete window;
    }
}

void tst_Startup::portalColorScheme_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<std::optional<bool>>("dark");

#ifdef KASUMIBA_HAS_DBUS
    // Read wraps the number in two variants, one inside the other, while ReadOne wraps it once.
    // Both forms must lead to the same answer: 1 is dark, 2 is light and 0 is no preference.
    const auto read = [](uint scheme) {
        return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))));
    };
    QTest::newRow("Read: prefers dark") << read(1) << std::optional(true);
    QTest::newRow("Read: prefers light") << read(2) << std::optional(false);
    QTest::newRow("Read: no preference") << read(0) << std::optional<bool>();
    QTest::newRow("ReadOne: prefers dark")
        << QVariant::fromValue(QDBusVariant(1u)) << std::optional(true);
    QTest::newRow("not a number") << QVariant::fromValue(QDBusVariant(u"dark"_s))
                                  << std::optional<bool>();
#endif
    // The scheme is an unsigned number, so a signed 1 is not taken for dark. This row needs no
    // D-Bus types and stays when they are not built in.
    QTest::newRow("signed number") << QVariant(1) << std::optional<bool>();
}

void tst_Startup::portalColorScheme()
{
    QFETCH(QVariant, answer);
    QFETCH(std::optional<bool>, dark);
    QCOMPARE(Startup::portalPrefersDark(answer), dark);
}

void tst_Startup::alreadyRunningScreen()
{
    Host::MainWindow window;
    auto *screen = new AlreadyRunningScreen;
    window.setContent(screen);
    window.resize(1440, 900);
    window.show();
    // QApplication::focusWidget gives null while the window is not active, so the focus check has
    // to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy closing(screen, &AlreadyRunningScreen::closeRequested);

    QCOMPARE(QApplication::focusWidget(), screen->closeButton());
    QCOMPARE(screen->closeButton()->text(), u"閉じる"_s);
    QCOMPARE(screen->closeButton()->accessibleName(), u"閉じる"_s);
    auto *block = screen->findChild<QWidget *>(u"already-running-block"_s);
    QVERIFY(block);
    // The block is announced as an alert whose name is the heading, so a screen reader says why
    // the program does not open.
    QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(block);
    QCOMPARE(alert->role(), QAccessible::AlertMessage);
    QCOMPARE(alert->text(QAccessible::Name), u"Kasumiba はすでに起動しています"_s);
    // At most 512 pixels wide, centred, a fifth of the height from the top.
    QCOMPARE(block->geometry().width(), 512);
    // For a screen 1440 pixels wide, (1440 - 512) / 2 puts the left edge at 464; for a height of
    // 900 the top is at 180.
    QCOMPARE(block->geometry().left(), (screen->width() - 512) / 2);
    QCOMPARE(block->geometry().top(), screen->height() / 5);

    // The button has the focus from the start, so Return alone is enough to leave the screen, and
    // one press makes one request.
    QTest::keyClick(screen->closeButton(), Qt::Key_Return);
    QCOMPARE(closing.size(), 1);
}

void tst_Startup::alreadyRunningLineBoxes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("headingLines");
    QTest::newRow("wide window") << 1440 << 1;
    // The heading wraps: each of its lines keeps the block's line height.
    QTest::newRow("narrow window") << 260 << 2;
}

void tst_Startup::alreadyRunningLineBoxes()
{
    // The block's line height of 1.8 holds for the 18-pixel heading too: 32.4 pixels a line.
    QFETCH(int, width);
    QFETCH(int, headingLines);
    // On its own: the main window is never narrower than 900 pixels.
    AlreadyRunningScreen screen;
    screen.resize(width, 900);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto *block = screen.findChild<QWidget *>(u"already-running-block"_s);
    QList<QLabel *> labels = block->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 2);
    // findChildren promises no order from top to bottom, so the labels are sorted by position: the
    // heading first, then the text.
    std::sort(labels.begin(), labels.end(),
              [](const QLabel *a, const QLabel *b) { return a->y() < b->y(); });
    const QRect heading = labels[0]->geometry();
    const QRect text = labels[1]->geometry();
    QCOMPARE(heading.top(), 24);
    // Label heights are whole pixels, so one pixel of difference is allowed. One line of 32.4 may
    // be 32 or 33 pixels high, and two lines of 64.8 may be 64 or 65.
    QVERIFY2(std::abs(heading.height() - 32.4 * headingLines) <= 1,
             qPrintable(QString::number(heading.height())));
    // QRect::bottom is the last row inside the rectangle, hence the extra 1. A heading at 24 that
    // is 32 high has its bottom at 55; text starting at 68 gives 68 - 55 - 1 = 12.
    QCOMPARE(text.top() - heading.bottom() - 1, 12);
}

void tst_Startup::missingDisplay_data()
{
    QTest::addColumn<QStringList>("environment"); // NAME=value
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("refused");
    QTest::newRow("nothing set") << QStringList{} << QStringList{} << true;
    // A variable that is set but empty counts as not set.
    QTest::newRow("empty DISPLAY") << QStringList{u"DISPLAY="_s} << QStringList{} << true;
    QTest::newRow("the preview") << QStringList{} << QStringList{u"--preview"_s} << true;
    QTest::newRow("xcb asked for")
        << QStringList{u"QT_QPA_PLATFORM=xcb"_s} << QStringList{} << true;
    // Both platforms in the list need a display, so having a second choice does not help.
    QTest::newRow("wayland, then xcb")
        << QStringList{u"QT_QPA_PLATFORM=wayland-egl;xcb"_s} << QStringList{} << true;
    QTest::newRow("X display") << QStringList{u"DISPLAY=:0"_s} << QStringList{} << false;
    QTest::newRow("Wayland display")
        << QStringList{u"WAYLAND_DISPLAY=wayland-0"_s} << QStringList{} << false;
    QTest::newRow("offscreen") << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << QStringList{}
                               << false;
    // What follows the colon are options for the platform and must not hide its name.
    QTest::newRow("offscreen with options")
        << QStringList{u"QT_QPA_PLATFORM=offscreen:fontengine=freetype"_s} << QStringList{}
        << false;
    // One platform in the list that works without a display is enough to start.
    QTest::newRow("xcb, else offscreen")
        << QStringList{u"QT_QPA_PLATFORM=xcb;offscreen"_s} << QStringList{} << false;
    QTest::newRow("-platform argument")
        << QStringList{} << QStringList{u"-platform"_s, u"offscreen"_s} << false;
    // The argument wins over the variable: offscreen alone would start, but xcb was asked for and
    // has no display. The argument is accepted with one dash or two.
    QTest::newRow("--platform argument over the environment")
        << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << QStringList{u"--platform"_s, u"xcb"_s}
        << true;
}

void tst_Startup::missingDisplay()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(bool, refused);
    // Starts empty and not from the system's environment, so a display on the machine that runs
    // the tests cannot change the result.
    QProcessEnvironment env;
    // Splits at the first equals sign and keeps later ones in the value: the row with options
    // yields the name QT_QPA_PLATFORM and the value offscreen:fontengine=freetype.
    for (const QString &entry : environment)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    // The program's name comes first, as in a real argument list.
    const QString message = missingDisplayMessage(QStringList{u"kasumiba"_s} + arguments, env);
#ifdef Q_OS_WIN
    QVERIFY(message.isEmpty()); // there is always a display
#else
    // An empty message means that the program may start.
    QCOMPARE(message.isEmpty(), !refused);
    if (refused) {
        QCOMPARE(message, u"error while running Kasumiba: a graphical display is needed, but "
                          "neither DISPLAY nor WAYLAND_DISPLAY is set"_s);
    }
#endif
}

// Unlike the desktop file tests, these create widgets, so they need the main function that makes a
// full QApplication.
QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
