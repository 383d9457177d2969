/*
 * Runs the store on the real desktop platform, with a temporary folder as its disk, and checks
 * what a later run finds there. A Desktop sets the platform that the stores use, so each test
 * creates it before its first StoreFixture. Tests about two runs put the first in an inner block:
 * leaving it destroys the store and then the platform, and a new pair on the same folder plays the
 * restart. State passes between such runs through the plot files and the session file alone. The
 * store's calls return tasks, which QCoro::waitFor finishes before the test looks at the result.
 */
#include "app/platform/desktopplatform.h"
#include "host/commandchannel.h"
#include "tests/support/storefixture.h"

#include "app/store/filemessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Test;

namespace {

// The real desktop platform over the host's command channel, in QA mode on a temporary folder.
struct Desktop
{
    // initQaMode is waited for before the platform is set, so a store never meets one that is half
    // set up.
    explicit Desktop(const QString &dir)
        : channel(settings(dir))
    {
        QCoro::waitFor(platform.initQaMode());
        setPlatform(&platform);
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while the platform still exists.
    ~Desktop() { setPlatform(nullptr); }
    // Static because it is called in the initialiser of channel, when no member of the object
    // exists yet.
    static Host::HostSettings settings(const QString &dir)
    {
        Host::HostSettings s;
        s.qaMode = true;
        // The same folder is given twice, once as a file-system path and once as text.
        s.qaDir = Host::toFsPath(dir);
        s.qaDirText = dir;
        return s;
    }
    // The order of these members matters: invoker refers to channel, and platform refers to
    // invoker and dialogs. They are built from top to bottom and destroyed in reverse, so no
    // reference outlives its target.
    Host::CommandChannel channel;
    ChannelInvoker invoker{channel};
    NativeFileDialogs dialogs;
    DesktopPlatform platform{invoker, dialogs};
};

} // namespace

class tst_DesktopFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saveReopenAndRestore();
    void cleanTabsAfterTheirFileChanged_data();
    void cleanTabsAfterTheirFileChanged();
    void brokenSessionIsIgnored();
    void backupRoundTrip();
    void fileNotInUtf8();
    void lastSessionWriteNeedsNoEventLoop();
};

// Saves twice, leaves a card unsaved, then restarts. The session must bring back the card that the
// file does not have.
void tst_DesktopFiles::saveReopenAndRestore()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"物語.kasumiba"_s);
    {
        Desktop desktop(dir.path());
        StoreFixture f;
        // Session writes that the store asks for start at once here. The task is dropped, so the
        // test waits for its own flushSession at the end of the run.
        f.store.setSessionWriter([&] { f.store.flushSession(); });
        f.store.renamePlot(u"物語"_s);
        QVERIFY(QCoro::waitFor(f.store.save()));
        // The path comes from the plot's title: 物語 gives 物語.kasumiba in the temporary folder.
        QCOMPARE(f.tab()->filePath, path);
        f.store.renamePlot(u"物語（二）"_s);
        QVERIFY(QCoro::waitFor(f.store.save()));
        // The second save still goes to the first path although the title has changed, and leaves
        // a .bak file beside it.
        QVERIFY(QFile::exists(path + u".bak"_s));
        f.store.addCard(10, 20); // unsaved at quit
        QCoro::waitFor(f.store.flushSession());
    }
    // The next run: the dirty tab comes back from the session, its file is not read.
    Desktop desktop(dir.path());
    // A fixture built with false is used where the test calls restoreSession itself.
    StoreFixture f(false);
    QCoro::waitFor(f.store.restoreSession());
    QCOMPARE(f.state().tabs.size(), 1);
    QCOMPARE(f.tab()->filePath, path);
    QVERIFY(isDirty(*f.tab()));
    QCOMPARE(f.doc()->cards.size(), 1);
    // Opening a path that a tab already holds succeeds without a second tab. The saved file has no
    // cards, so the one card still there shows that the unsaved work was not replaced by the file.
    QVERIFY(QCoro::waitFor(f.store.openPath(path)));
    QCOMPARE(f.state().tabs.size(), 1);
    QCOMPARE(f.doc()->cards.size(), 1);
}

// Between two runs another program rewrites or deletes the file of a clean tab.
void tst_DesktopFiles::cleanTabsAfterTheirFileChanged_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("changed on disk") << false;
    QTest::newRow("deleted") << true;
}

void tst_DesktopFiles::cleanTabsAfterTheirFileChanged()
{
    QFETCH(bool, deleted);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"港.kasumiba"_s);
    // Differs in all three values from the view in the rewritten file below, so the test can tell
    // which of the two was restored.
    const ViewState view{-40, 25, 0.5};
    {
        Desktop desktop(dir.path());
        StoreFixture f;
        f.store.renamePlot(u"港"_s);
        f.store.addCard(0, 0);
        QVERIFY(QCoro::waitFor(f.store.save()));
        f.store.setView(view);
        // Moving the view after the save does not make the tab dirty; the view reaches the next
        // run through the session.
        QVERIFY(!isDirty(*f.tab()));
        QCoro::waitFor(f.store.flushSession());
    }
    if (deleted) {
        QVERIFY(QFile::remove(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"format":"kasumiba-plot","title":"外で変更","cards":[],"connections":[],)"
                   R"("view":{"x":1,"y":2,"zoom":1}})");
    }
    Desktop desktop(dir.path());
    StoreFixture f(false);
    QCoro::waitFor(f.store.restoreSession());
    QVERIFY(f.state().restored);
    QCOMPARE(f.state().tabs.size(), 1);
    QCOMPARE(f.tab()->filePath, path);
    QVERIFY(!isDirty(*f.tab()));
    // The view comes from the session in both cases, even when the file on disk has another one.
    QCOMPARE(f.doc()->view, view);
    // With no file to read, the session's own copy of the document is used. With a changed file,
    // its title and its empty card list replace that copy.
    if (deleted) {
        QCOMPARE(f.doc()->title, u"港"_s);
        QCOMPARE(f.doc()->cards.size(), 1);
        // Saving writes the file again.
        f.store.addCard(5, 5);
        QVERIFY(QCoro::waitFor(f.store.save()));
        QVERIFY(QFile::exists(path));
    } else {
        QCOMPARE(f.doc()->title, u"外で変更"_s);
        QCOMPARE(f.doc()->cards.size(), 0);
    }
}

void tst_DesktopFiles::brokenSessionIsIgnored()
{
    QTemporaryDir dir;
    QFile session(dir.filePath(u"session.json"_s));
    QVERIFY(session.open(QIODevice::WriteOnly));
    // The JSON stops right after a key, so the text cannot be parsed as a whole.
    session.write("{\"format\":\"kasumiba-session\",\"tabs\":[{\"doc\":");
    session.close();
    Desktop desktop(dir.path());
    StoreFixture f(false);
    // Taken before the restore, to show that the broken session leaves the first plot as it was.
    const QString firstTitle = f.doc()->title;
    QCoro::waitFor(f.store.restoreSession());
    QVERIFY(f.state().restored);
    QCOMPARE(f.state().tabs.size(), 1);
    QCOMPARE(f.doc()->title, firstTitle);
    QCOMPARE(f.state().theme, u"day"_s);
    // The broken text stays until the first change writes a new session.
    QVERIFY(session.open(QIODevice::ReadOnly));
    QVERIFY(session.readAll().endsWith("\"doc\":"));
}

void tst_DesktopFiles::backupRoundTrip()
{
    QTemporaryDir dir;
    Desktop desktop(dir.path());
    StoreFixture f;
    f.store.renamePlot(u"一つ目"_s);
    f.store.addCard(1, 2);
    QVERIFY(QCoro::waitFor(f.store.save()));
    // The second plot is never saved to a file, so the backup has to take its content from the
    // store.
    f.store.newPlot();
    f.store.addCard(3, 4);
    QVERIFY(QCoro::waitFor(f.store.exportBackup()));
    // The pattern must match the whole name, so the .kasumiba file saved above is not counted.
    const QStringList backups = QDir(dir.path()).entryList({u"*.kasumiba-backup"_s});
    QCOMPARE(backups.size(), 1);
    QVERIFY(backups[0].startsWith(FileMessages::BACKUP_NAME_PREFIX.toString()));

    StoreFixture other;
    QVERIFY(QCoro::waitFor(other.store.importBackupFrom(dir.filePath(backups[0]))));
    // The untouched first tab gives way to the two imported plots.
    const WorkspaceState &state = other.state();
    QCOMPARE(state.tabs.size(), 2);
    QCOMPARE(state.tabs[0]->doc->title, u"一つ目"_s);
    QCOMPARE(state.tabs[0]->doc->cards.size(), 1);
    QCOMPARE(state.tabs[1]->doc->cards.at(0)->x, 3.0);
    QCOMPARE(other.tab()->key, state.tabs[0]->key);
    for (int i = 0; i < 2; ++i) {
        // Imported plots are tied to no file, not even the one that was saved before the export,
        // and count as unsaved until they are saved anew.
        QVERIFY(!state.tabs[i]->filePath);
        QVERIFY(isDirty(*state.tabs[i]));
    }
}

void tst_DesktopFiles::fileNotInUtf8()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"latin1.kasumiba"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The byte E9 is é in Latin-1. In UTF-8 it opens a three-byte sequence, and the quote after it
    // cannot continue one, so decoding fails.
    file.write(
        "{\"format\":\"kasumiba-plot\",\"title\":\"caf\xe9\",\"cards\":[],\"connections\":[]}");
    file.close();
    Desktop desktop(dir.path());
    StoreFixture f;
    // The failed open returns false, adds no tab and leaves one notice, made of the general
    // message and the reason.
    QVERIFY(!QCoro::waitFor(f.store.openPath(path)));
    QCOMPARE(f.state().tabs.size(), 1);
    QCOMPARE(f.state().notices.size(), 1);
    QCOMPARE(f.state().notices[0].text,
             FileMessages::OPEN_FAILED + u"ファイルの文字コードが正しくありません。"_s);
}

void tst_DesktopFiles::lastSessionWriteNeedsNoEventLoop()
{
    QTemporaryDir dir;
    {
        Desktop desktop(dir.path());
        // At teardown the event loop has ended: work handed to a worker never comes back.
        int handedToWorker = 0;
        // Holds the Deferreds for the length of the block. Nothing resolves them, so a coroutine
        // waiting on one stays suspended.
        std::vector<Deferred<bool>> neverBack;
        const BackgroundRunner stuck = [&](BackgroundWork) -> QCoro::Task<void> {
            ++handedToWorker;
            const Deferred<bool> back;
            neverBack.push_back(back);
            co_await back;
        };
        desktop.platform.setBackgroundRunner(stuck);
        StoreFixture f;
        // The platform and the store each have a runner of their own, so both are replaced.
        f.store.setBackgroundRunner(stuck);
        f.store.renamePlot(u"最後の一手"_s);
        auto last = f.store.flushSessionNow();
        QCOMPARE(handedToWorker, 0);
        // If the write waited on either runner, this task would never be ready and the check would
        // time out.
        QTRY_VERIFY(last.isReady());
    }
    QFile session(dir.filePath(u"session.json"_s));
    QVERIFY(session.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(session.readAll()).contains(u"最後の一手"_s));
}

QTEST_GUILESS_MAIN(tst_DesktopFiles)
#include "tst_desktopfiles.moc"
