/*
 * Checks the commands that create, close, switch, save and open plots in tabs. The store runs file
 * commands as tasks, and FakePlatform stands in for dialogs and disk: it answers from savePicks
 * and openPicks and records reads and writes. With holdDialogs, holdWrites or holdReads a task
 * stops at that point until releaseNext() or releaseAll(), so a test can edit or close a tab in
 * between. The tests then look at the tab's filePath, savedDoc, saving and error, and at the
 * notices.
 */
#include "app/model/plot.h"
#include "app/store/docedit.h"
#include "app/store/filemessages.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Test;

namespace {

const char *ONE_CARD = R"([{"id":"c1","eventNo":"#01","title":"一"}])";

// Gives the titles in tab order, so one comparison covers the number, the order and the content of
// the tabs.
QStringList titles(const WorkspaceState &state)
{
    QStringList list;
    for (const TabRef &tab : state.tabs)
        list << tab->doc->title;
    return list;
}

// Builds file text with the same serializer that saving uses, so openPath can read it back.
QString serialized(const char *cards, const char *title = "t")
{
    return serializePlot(*withDocument(
        plotFrom(cards), [&](PlotDocument &d) { d.title = QString::fromUtf8(title); }));
}

// The notice with this text is shown now, and goes exactly when its time is up (0: never).
void checkNotice(StoreFixture &f, NoticeTone tone, const QString &text, qint64 durationMs)
{
    // Looks the notice up anew at each call and returns a copy, as the list changes when the clock
    // moves on.
    const auto find = [&] {
        for (const Notice &notice : f.state().notices) {
            if (notice.text == text)
                return std::optional<Notice>(notice);
        }
        return std::optional<Notice>();
    };
    const std::optional<Notice> notice = find();
    // A failed check returns from this helper but not from the calling test, which runs on.
    QVERIFY2(notice, qPrintable(text));
    QCOMPARE(notice->tone, tone);
    // With 3200 the notice must still be there after 3199 ms and be gone one later. This holds if
    // the clock has not moved since the notice appeared, so a test must not advance it in between.
    f.time.advance(durationMs > 0 ? durationMs - 1 : 100'000);
    QVERIFY(find());
    if (durationMs > 0) {
        f.time.advance(1);
        QVERIFY(!find());
    }
}

} // namespace

// The slots fall into three groups: tabs, saving and opening. Each test has its own store and
// platform, so no file or tab carries over.
class tst_FileCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newPlotNumbersByTabCount();
    void closeTabNow_data();
    void closeTabNow();
    void activateCommitsOnlyOnChange();

    void saveNew_data();
    void saveNew();
    void saveCancelledChangesNothing();
    void saveAsOntoOtherTabIsRefused();
    void saveAsOntoOwnFile();
    void secondSaveWhileWritingIsRefused();
    void failedWriteIsStickyAndClearedByNextSave();
    void editsDuringDialogAndWriteKeepTabDirty();
    void cleanTabIsWrittenAgain();
    void tabClosedDuringDialogIsNotWritten();

    void openPathAlreadyOpenReadsNothing();
    void openPathRemovesPristineTabsOnly();
    void openPathFailures_data();
    void openPathFailures();
    void sameFileOpenedTwiceWhileReading();
    void openPathCommitsDraftBegunWhileReading();
    void openAsksForPlotFile();
};

// The number is the count of open tabs plus one. Closing the first tab leaves プロット 2 alone, so the
// next new plot is again number 2, and the one after it number 3.
void tst_FileCommands::newPlotNumbersByTabCount()
{
    StoreFixture f;
    FakePlatform p;
    f.store.newPlot();
    f.store.closeTabNow(f.state().tabs.first()->key);
    f.store.newPlot();
    // Two tabs open: the new one is number 3 whatever the others are called.
    f.store.newPlot();
    QCOMPARE(titles(f.state()), QStringList({u"プロット 2"_s, u"プロット 2"_s, u"プロット 3"_s}));
    QCOMPARE(f.tab()->key, f.state().tabs.last()->key);
    QVERIFY(!isDirty(*f.tab()));
    QVERIFY(!f.tab()->filePath);
    QVERIFY(f.store.isSessionScheduled());
}

// After the active tab is closed its left neighbour becomes active: of t0 to t3, closing t2 leads
// to t1. The first tab has none, so the next one follows. Closing an inactive tab leaves the
// active one as it is. The last tab is replaced by a new plot, so there is a tab at any time.
void tst_FileCommands::closeTabNow_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("closed");
    QTest::addColumn<QString>("expectedActive"); // title
    QTest::addColumn<int>("expectedCount");
    QTest::newRow("only tab leaves a fresh one") << 1 << 0 << 0 << u"プロット 1"_s << 1;
    QTest::newRow("active third of four") << 4 << 2 << 2 << u"t1"_s << 3;
    QTest::newRow("active first") << 3 << 0 << 0 << u"t1"_s << 2;
    QTest::newRow("inactive tab") << 3 << 2 << 0 << u"t2"_s << 2;
}

void tst_FileCommands::closeTabNow()
{
    QFETCH(int, count);
    QFETCH(int, active);
    QFETCH(int, closed);
    QFETCH(QString, expectedActive);
    QFETCH(int, expectedCount);
    StoreFixture f;
    FakePlatform p;
    // The rename makes the first tab dirty, so the row with a single tab can show that the plot
    // left afterwards is a clean new one and not t0.
    f.store.renamePlot(u"t0"_s);
    for (int i = 1; i < count; ++i) {
        f.addTab(withDocument(newPlotDocument(),
                              [&](PlotDocument &d) { d.title = u"t"_s + QString::number(i); }));
    }
    f.activate(f.state().tabs.at(active)->key);
    f.store.select(Selection::card(u"x"_s));
    f.store.closeTabNow(f.state().tabs.at(closed)->key);
    QCOMPARE(f.state().tabs.size(), expectedCount);
    QCOMPARE(f.tab()->doc->title, expectedActive);
    QCOMPARE(f.state().activeKey, f.tab()->key);
    // The selection is empty in the inactive row too, where the active tab does not change.
    QCOMPARE(f.state().selection, Selection::none());
    if (count == 1)
        QVERIFY(!isDirty(*f.tab()));
}

// Activating the tab that is already active leaves the draft open. Switching to another one ends
// the draft and writes its text into the tab it was begun in.
void tst_FileCommands::activateCommitsOnlyOnChange()
{
    StoreFixture f;
    FakePlatform p;
    f.load(plotFrom(ONE_CARD));
    const QString first = f.tab()->key;
    // addTab does not activate the new tab, so the draft below begins in the first one.
    const QString second = f.addTab(newPlotDocument());
    const DraftHandle draft = f.store.beginDraft(u"c1"_s, CardTextField::Title);
    f.store.updateDraft(draft, u"新"_s);
    f.store.activate(first);
    QVERIFY(f.store.isDraft(draft));
    f.store.activate(second);
    QVERIFY(!f.store.isDraft(draft));
    // The first tab is no longer active, so it is looked up by its key.
    QCOMPARE(f.state().findTab(first)->doc->cards.at(0)->title, u"新"_s);
    QCOMPARE(f.state().activeKey, second);
}

void tst_FileCommands::saveNew_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("empty title") << QString() << u"無題のプロット.kasumiba"_s;
    QTest::newRow("title") << u"星の話"_s << u"星の話.kasumiba"_s;
}

// The picked name differs from the suggested one in both rows. The path and the notice follow the
// picked file, and the notice shows its name without folder and extension.
void tst_FileCommands::saveNew()
{
    QFETCH(QString, title);
    QFETCH(QString, suggested);
    StoreFixture f;
    FakePlatform p;
    f.store.renamePlot(title);
    p.savePicks = {u"C:\\d\\星.kasumiba"_s};
    auto task = f.store.save();
    QCOMPARE(resultOf(task), true);
    QCOMPARE(p.suggestedNames, QStringList{suggested});
    QCOMPARE(p.pickKinds, QList<FileKind>{FileKind::Plot});
    QCOMPARE(p.files.value(u"C:\\d\\星.kasumiba"_s), serializePlot(*f.doc()));
    QCOMPARE(f.tab()->filePath, u"C:\\d\\星.kasumiba"_s);
    QVERIFY(!isDirty(*f.tab()));
    QVERIFY(!f.tab()->saving);
    // The tab now has a file, which the stored session has to learn about.
    QVERIFY(f.store.isSessionScheduled());
    checkNotice(f, NoticeTone::Success, u"保存しました：星"_s, 3200);
}

// With no pick prepared the dialog counts as cancelled. The state reference must be the one from
// before, so not even a saving mark may be left behind.
void tst_FileCommands::saveCancelledChangesNothing()
{
    StoreFixture f;
    FakePlatform p;
    const StateRef before = f.store.getState();
    auto task = f.store.save();
    QCOMPARE(resultOf(task), false);
    QCOMPARE(f.store.getState(), before);
    QVERIFY(p.writes.isEmpty());
}

// Paths are compared without regard to letter case and with / equal to \, so c:/X/a.KASUMIBA is
// the file of the other tab. Writing there would leave two tabs with different contents for one
// file.
void tst_FileCommands::saveAsOntoOtherTabIsRefused()
{
    StoreFixture f;
    FakePlatform p;
    const QString other = f.addTab(newPlotDocument());
    f.store.patchTab(other, [](Tab &t) { t.filePath = u"C:\\x\\A.kasumiba"_s; });
    f.store.renamePlot(u"変更"_s);
    p.savePicks = {u"c:/X/a.KASUMIBA"_s};
    // The empty key means the active tab, and true asks for a path even if the tab has one.
    auto task = f.store.save({}, true);
    QCOMPARE(resultOf(task), false);
    QVERIFY(p.writes.isEmpty());
    QVERIFY(isDirty(*f.tab()));
    QVERIFY(!f.tab()->filePath);
    QVERIFY(!f.tab()->saving);
    checkNotice(f, NoticeTone::Danger,
                u"そのファイルは別のタブで開いています。別の名前を選んでください。"_s, 5000);
}

// The check for open files leaves out the tab being saved. The file is the same, but the tab takes
// over the spelling that was picked.
void tst_FileCommands::saveAsOntoOwnFile()
{
    StoreFixture f;
    FakePlatform p;
    f.store.patchTab(f.tab()->key, [](Tab &t) { t.filePath = u"C:\\x\\A.kasumiba"_s; });
    p.savePicks = {u"C:\\X\\a.kasumiba"_s};
    auto task = f.store.save({}, true);
    QCOMPARE(resultOf(task), true);
    QCOMPARE(p.writes, QStringList{u"C:\\X\\a.kasumiba"_s});
    QCOMPARE(f.tab()->filePath, u"C:\\X\\a.kasumiba"_s);
}

void tst_FileCommands::secondSaveWhileWritingIsRefused()
{
    StoreFixture f;
    FakePlatform p;
    // Only the write is held, so the first save has passed its dialog and is marked as saving when
    // the second one begins.
    p.holdWrites = true;
    p.savePicks = {u"C:\\a.kasumiba"_s, u"C:\\b.kasumiba"_s};
    auto first = f.store.save();
    QVERIFY(f.tab()->saving);
    QCOMPARE(f.tab()->error, std::nullopt);
    auto second = f.store.save();
    QCOMPARE(resultOf(second), false);
    // A second pick was ready, so one suggested name shows that the refusal came before any
    // dialog. It is also silent, as no notice appears.
    QCOMPARE(p.suggestedNames.size(), 1);
    QVERIFY(f.state().notices.isEmpty());
    p.releaseNext();
    QCOMPARE(resultOf(first), true);
    QVERIFY(!f.tab()->saving);
}

void tst_FileCommands::failedWriteIsStickyAndClearedByNextSave()
{
    StoreFixture f;
    FakePlatform p;
    f.store.renamePlot(u"変更"_s);
    // Lets the session write caused by the rename run first. Otherwise it would still be scheduled
    // and hide whether the failed save asks for one.
    f.time.advance(SESSION_SAVE_DELAY_MS);
    p.writeFailure = u"ディスクがいっぱいです。"_s;
    // Two picks are needed because a failed first save leaves the tab without a path, so the retry
    // asks again.
    p.savePicks = {u"C:\\a.kasumiba"_s, u"C:\\a.kasumiba"_s};
    const int writesBefore = f.sessionWrites;
    auto task = f.store.save();
    QCOMPARE(resultOf(task), false);
    QCOMPARE(f.tab()->error, u"ディスクがいっぱいです。"_s);
    QVERIFY(!f.tab()->saving);
    QVERIFY(!f.tab()->filePath);
    QVERIFY(isDirty(*f.tab()));
    // Marking and unmarking the tab asks for no session write.
    QVERIFY(!f.store.isSessionScheduled());
    QCOMPARE(f.sessionWrites, writesBefore);
    // The duration 0 stands for a notice that stays, and the clock moves on by 100 seconds here.
    checkNotice(f, NoticeTone::Danger, u"保存できませんでした：ディスクがいっぱいです。"_s, 0);

    p.writeFailure.reset();
    // Holding the write shows that the old error is gone as soon as the retry begins, not just
    // when it succeeds.
    p.holdWrites = true;
    auto retry = f.store.save();
    QCOMPARE(f.tab()->error, std::nullopt);
    p.releaseNext();
    QCOMPARE(resultOf(retry), true);
}

// What is written is the document at the moment save() was called. The first release answers the
// dialog and the second ends the write, with a rename before each.
void tst_FileCommands::editsDuringDialogAndWriteKeepTabDirty()
{
    StoreFixture f;
    FakePlatform p;
    f.store.renamePlot(u"最初"_s);
    const DocRef atStart = f.doc();
    p.holdDialogs = true;
    p.holdWrites = true;
    p.savePicks = {u"C:\\a.kasumiba"_s};
    auto task = f.store.save();
    f.store.renamePlot(u"ダイアログ中"_s);
    p.releaseNext();
    f.store.renamePlot(u"書き込み中"_s);
    p.releaseNext();
    QCOMPARE(resultOf(task), true);
    QCOMPARE(p.files.value(u"C:\\a.kasumiba"_s), serializePlot(*atStart));
    // savedDoc is the document that was written and not the present one, which is why the tab
    // stays dirty after a successful save.
    QCOMPARE(f.tab()->savedDoc, atStart);
    QVERIFY(isDirty(*f.tab()));
    QCOMPARE(f.tab()->filePath, u"C:\\a.kasumiba"_s);
}

// An unchanged tab is still written, so saving brings back a file that was changed or removed
// outside. Since the tab has a path, no dialog appears.
void tst_FileCommands::cleanTabIsWrittenAgain()
{
    StoreFixture f;
    FakePlatform p;
    f.store.patchTab(f.tab()->key, [](Tab &t) { t.filePath = u"C:\\s\\My Story.kasumiba"_s; });
    auto task = f.store.save();
    QCOMPARE(resultOf(task), true);
    QVERIFY(p.suggestedNames.isEmpty());
    QCOMPARE(p.writes, QStringList{u"C:\\s\\My Story.kasumiba"_s});
    checkNotice(f, NoticeTone::Success, u"保存しました：My Story"_s, 3200);
}

// The tab can go away while the dialog is open, so the store has to look it up again afterwards. A
// path was picked, yet nothing is written and the result is false.
void tst_FileCommands::tabClosedDuringDialogIsNotWritten()
{
    StoreFixture f;
    FakePlatform p;
    const QString key = f.addTab(newPlotDocument());
    p.holdDialogs = true;
    p.savePicks = {u"C:\\a.kasumiba"_s};
    auto task = f.store.save(key);
    f.store.closeTabNow(key);
    p.releaseNext();
    QCOMPARE(resultOf(task), false);
    QVERIFY(p.writes.isEmpty());
}

// A file that is open under another spelling of its path counts as opened: its tab becomes active,
// the result is true and the disk is not touched.
void tst_FileCommands::openPathAlreadyOpenReadsNothing()
{
    StoreFixture f;
    FakePlatform p;
    const QString other = f.addTab(newPlotDocument());
    f.store.patchTab(other, [](Tab &t) { t.filePath = u"C:\\Stories\\A.kasumiba"_s; });
    auto task = f.store.openPath(u"c:/stories/a.KASUMIBA"_s);
    QCOMPARE(resultOf(task), true);
    QVERIFY(p.reads.isEmpty());
    QCOMPARE(f.state().activeKey, other);
    QCOMPARE(f.state().tabs.size(), 2);
}

// Opening a file clears away new plots that were left unchanged. The start tab and the last new
// one go, while the middle one stays because of its title alone, though it has no cards.
void tst_FileCommands::openPathRemovesPristineTabsOnly()
{
    StoreFixture f;
    FakePlatform p;
    p.files.insert(u"C:\\a.kasumiba"_s, serialized(ONE_CARD, "読んだ"));
    f.store.newPlot();
    f.store.renamePlot(u"名前だけ変えた"_s);
    f.store.newPlot();
    auto task = f.store.openPath(u"C:\\a.kasumiba"_s);
    QCOMPARE(resultOf(task), true);
    QCOMPARE(titles(f.state()), QStringList({u"名前だけ変えた"_s, u"読んだ"_s}));
    QCOMPARE(f.tab()->doc->title, u"読んだ"_s);
    QCOMPARE(f.tab()->filePath, u"C:\\a.kasumiba"_s);
    QVERIFY(!isDirty(*f.tab()));
    QVERIFY(f.store.isSessionScheduled());
}

// The notice is a fixed beginning followed by the reason, which comes from parsing the text or, if
// reading fails, from the platform.
void tst_FileCommands::openPathFailures_data()
{
    QTest::addColumn<QString>("text");        // stored text; empty: reading fails
    QTest::addColumn<QString>("readFailure"); // the platform's message
    QTest::addColumn<QString>("notice");
    QTest::newRow("not JSON")
        << u"{"_s << QString()
        << u"開けませんでした：ファイルを読み取れませんでした（JSONとして壊れています）。"_s;
    QTest::newRow("not a plot")
        << uR"({"format":"other"})"_s << QString()
        << u"開けませんでした：Kasumibaのプロットファイルではありません。"_s;
    QTest::newRow("host message")
        << QString() << u"ファイルの文字コードが正しくありません。"_s
        << u"開けませんでした：ファイルの文字コードが正しくありません。"_s;
}

void tst_FileCommands::openPathFailures()
{
    QFETCH(QString, text);
    QFETCH(QString, readFailure);
    QFETCH(QString, notice);
    StoreFixture f;
    FakePlatform p;
    if (readFailure.isEmpty())
        p.files.insert(u"C:\\a.kasumiba"_s, text);
    else
        p.readFailures.insert(u"C:\\a.kasumiba"_s, readFailure);
    // The start tab is an unchanged new plot, which a successful opening would remove. After a
    // failure it must still be there.
    const QList<TabRef> tabs = f.state().tabs;
    auto task = f.store.openPath(u"C:\\a.kasumiba"_s);
    QCOMPARE(resultOf(task), false);
    QCOMPARE(f.state().tabs, tabs);
    checkNotice(f, NoticeTone::Danger, notice, 6000);
}

void tst_FileCommands::sameFileOpenedTwiceWhileReading()
{
    StoreFixture f;
    FakePlatform p;
    p.files.insert(u"C:\\a.kasumiba"_s, serialized(ONE_CARD));
    p.holdReads = true;
    auto first = f.store.openPath(u"C:\\a.kasumiba"_s);
    auto second = f.store.openPath(u"C:\\a.kasumiba"_s);
    // Both reads have begun, so at the time of the calls neither could find the file in a tab. The
    // check has to be made again after reading: the second task then finds the tab of the first
    // and still succeeds.
    QCOMPARE(p.reads.size(), 2);
    p.releaseAll();
    QCOMPARE(resultOf(first), true);
    QCOMPARE(resultOf(second), true);
    QCOMPARE(f.state().tabs.size(), 1);
    QCOMPARE(f.tab()->filePath, u"C:\\a.kasumiba"_s);
}

// The draft does not exist yet when openPath is called, so committing at the start would miss it.
// The new tab becomes active after the read, and the draft has to be written into the first tab by
// then.
void tst_FileCommands::openPathCommitsDraftBegunWhileReading()
{
    StoreFixture f;
    FakePlatform p;
    p.files.insert(u"C:\\a.kasumiba"_s, serialized("[]"));
    // A plot with a card is not removed on opening, so the first tab can still be looked up at the
    // end.
    f.load(plotFrom(ONE_CARD));
    const QString first = f.tab()->key;
    p.holdReads = true;
    auto task = f.store.openPath(u"C:\\a.kasumiba"_s);
    const DraftHandle draft = f.store.beginDraft(u"c1"_s, CardTextField::Body);
    f.store.updateDraft(draft, u"読んでいる間に"_s);
    p.releaseNext();
    QCOMPARE(resultOf(task), true);
    QVERIFY(!f.store.isDraft(draft));
    QCOMPARE(f.state().findTab(first)->doc->cards.at(0)->body, u"読んでいる間に"_s);
}

void tst_FileCommands::openAsksForPlotFile()
{
    StoreFixture f;
    FakePlatform p;
    // Without a pick the dialog is cancelled. Nothing is held, so the task is ready as soon as the
    // call returns.
    auto cancelled = f.store.open();
    QVERIFY(cancelled.isReady());
    QVERIFY(p.reads.isEmpty());
    p.files.insert(u"C:\\a.kasumiba"_s, serialized(ONE_CARD, "開いた"));
    p.openPicks = {u"C:\\a.kasumiba"_s};
    auto opened = f.store.open();
    QVERIFY(opened.isReady());
    // One entry for each of the two dialogs, the cancelled one included.
    QCOMPARE(p.pickKinds, QList<FileKind>({FileKind::Plot, FileKind::Plot}));
    QCOMPARE(f.tab()->doc->title, u"開いた"_s);
}

QTEST_GUILESS_MAIN(tst_FileCommands)
#include "tst_filecommands.moc"
