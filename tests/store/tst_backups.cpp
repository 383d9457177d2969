/*
 * Exercises the store's backup export and import against a fake platform that scripts the file
 * picks and holds file contents in memory. Each test builds its own store fixture and platform,
 * queues picks or files, starts a store task, then reads its result together with the tabs and
 * notices left behind. Time moves only when a test advances the fixture's clock, so notice
 * lifetimes can be checked to the millisecond.
 */
#include "app/model/backup.h"
#include "app/model/plot.h"
#include "app/store/docedit.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Test;

namespace {

// The id c1 is what the export test passes to beginDraft, so the two must stay in step.
const char *ONE_CARD = R"([{"id":"c1","eventNo":"#01","title":"一"}])";

// Changes the document title only; the card inside keeps its own title 一 in every document built
// here.
DocRef titled(const char *title)
{
    return withDocument(plotFrom(ONE_CARD),
                        [&](PlotDocument &d) { d.title = QString::fromUtf8(title); });
}

// Every entry gets the same old path, and the import test still expects tabs without a file path.
QString bundleOf(const std::vector<DocRef> &docs)
{
    std::vector<BackupEntry> entries;
    for (const DocRef &doc : docs)
        entries.push_back({u"C:\\old.kasumiba"_s, false, doc});
    return writeBackupBundle(u"day", QDateTime::fromMSecsSinceEpoch(0), entries);
}

} // namespace

class tst_Backups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportWritesEveryTabAndChangesNothing();
    void exportCancelledOrFailed();
    void importAddsDirtyTabsReplacingPristine();
    void importRefusals_data();
    void importRefusals();
};

void tst_Backups::exportWritesEveryTabAndChangesNothing()
{
    StoreFixture f;
    FakePlatform p;
    // The clock takes a delta, so the current time is subtracted to land exactly on 09:07:30 local
    // time. The suggested file name then carries 20270305-0907, without the seconds.
    f.time.advance(QDateTime(QDate(2027, 3, 5), QTime(9, 7, 30)).toMSecsSinceEpoch()
                   - f.time.now());
    f.load(titled("一"));
    f.addTab(titled("二"));
    // Acts on the active tab, which is still the first one, because addTab does not switch to the
    // new tab. The third is therefore edited by key, and the second stays clean for comparison.
    f.store.renamePlot(u"一（変更）"_s);
    const QString third = f.addTab(titled("三"));
    f.store.editTab(third, [](const DocRef &doc) {
        return withDocument(doc, [](PlotDocument &d) { d.title = u"三（変更）"_s; });
    });
    const DraftHandle draft = f.store.beginDraft(u"c1"_s, CardTextField::Title);
    f.store.updateDraft(draft, u"下書き"_s);
    // Keeps the save dialog pending, so the export stays suspended until releaseNext and the test
    // can edit in between.
    p.holdDialogs = true;
    p.savePicks = {u"C:\\b.kasumiba-backup"_s};
    auto task = f.store.exportBackup();
    QCOMPARE(p.suggestedNames,
             QStringList{u"Kasumiba-バックアップ-20270305-0907.kasumiba-backup"_s});
    QCOMPARE(p.pickKinds, QList<FileKind>{FileKind::Backup});
    // A draft begun while the dialog is open goes into the bundle.
    const DraftHandle later = f.store.beginDraft(u"c1"_s, CardTextField::Body);
    f.store.updateDraft(later, u"ダイアログ中"_s);
    p.releaseNext();
    QCOMPARE(resultOf(task), true);
    const BackupResult bundle = readBackupBundle(p.files.value(u"C:\\b.kasumiba-backup"_s));
    QVERIFY(bundle.ok());
    QCOMPARE(bundle.docs.size(), size_t(3));
    // The test commits neither draft, yet both texts are in the bundle: the title typed before the
    // dialog and the body typed during it.
    QCOMPARE(bundle.docs.at(0)->cards.at(0)->title, u"下書き"_s);
    QCOMPARE(bundle.docs.at(0)->cards.at(0)->body, u"ダイアログ中"_s);
    // The file name uses local time but createdAt is UTC; converting the expected value too keeps
    // the check independent of the machine's time zone.
    QVERIFY(p.files.value(u"C:\\b.kasumiba-backup"_s)
                .contains(u"\"createdAt\": \"%1\""_s.arg(
                    isoUtcText(QDateTime(QDate(2027, 3, 5), QTime(9, 7, 30))))));
    QCOMPARE(f.state().tabs.size(), 3);
    for (const TabRef &tab : f.state().tabs)
        QVERIFY(!tab->filePath);
    // A backup does not count as a save: the two edited tabs stay dirty and the untouched one
    // stays clean.
    QVERIFY(isDirty(*f.state().tabs.at(0)) && !isDirty(*f.state().tabs.at(1))
            && isDirty(*f.state().tabs.at(2)));
    QCOMPARE(f.state().notices.last().text, u"3件のプロットをバックアップしました"_s);
    f.time.advance(3200);
    QVERIFY(f.state().notices.isEmpty());
}

void tst_Backups::exportCancelledOrFailed()
{
    StoreFixture f;
    FakePlatform p;
    // No save pick is queued, so the dialog ends as cancelled: the result is false and nothing is
    // written.
    auto cancelled = f.store.exportBackup();
    QCOMPARE(resultOf(cancelled), false);
    QVERIFY(p.writes.isEmpty());
    p.savePicks = {u"C:\\b.kasumiba-backup"_s};
    p.writeFailure = u"アクセスが拒否されました。"_s;
    auto failed = f.store.exportBackup();
    QCOMPARE(resultOf(failed), false);
    QCOMPARE(f.state().notices.last().text,
             u"バックアップを書き出せませんでした：アクセスが拒否されました。"_s);
    QCOMPARE(f.state().notices.last().tone, NoticeTone::Danger);
    // A failed export's notice does not time out; it is still there after 100 seconds.
    f.time.advance(100'000);
    QCOMPARE(f.state().notices.size(), 1);
}

void tst_Backups::importAddsDirtyTabsReplacingPristine()
{
    StoreFixture f;
    FakePlatform p;
    p.files.insert(u"C:\\b.kasumiba-backup"_s, bundleOf({titled("甲"), titled("乙")}));
    p.openPicks = {u"C:\\b.kasumiba-backup"_s};
    auto task = f.store.importBackup();
    QCOMPARE(resultOf(task), true);
    QCOMPARE(p.pickKinds, QList<FileKind>{FileKind::Backup});
    const WorkspaceState &state = f.state();
    // Two tabs, not three: the fixture's untouched starting tab gives way to the imported plots.
    QCOMPARE(state.tabs.size(), 2);
    QCOMPARE(state.tabs.at(0)->doc->title, u"甲"_s);
    QCOMPARE(state.activeKey, state.tabs.at(0)->key);
    for (const TabRef &tab : state.tabs) {
        QVERIFY(isDirty(*tab));
        QVERIFY(!tab->filePath);
    }
    QCOMPARE(state.notices.last().text,
             u"2件のプロットを読み込みました。それぞれ保存先を選んで保存してください。"_s);
    // Pins the lifetime at 6000 ms: still shown at 5999, gone one millisecond later.
    f.time.advance(5999);
    QCOMPARE(f.state().notices.size(), 1);
    f.time.advance(1);
    QVERIFY(f.state().notices.isEmpty());

    // Saving an imported plot always asks where.
    p.savePicks = {u"C:\\甲.kasumiba"_s};
    auto save = f.store.save();
    QCOMPARE(resultOf(save), true);
    QCOMPARE(p.suggestedNames, QStringList{u"甲.kasumiba"_s});
}

void tst_Backups::importRefusals_data()
{
    QTest::addColumn<QString>("text"); // empty: reading fails
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("tone");
    QTest::addColumn<qint64>("durationMs");
    // Well-formed plot text that is not a backup gets a different message from text that cannot be
    // parsed.
    QTest::newRow("plot file")
        << serializePlot(*newPlotDocument())
        << u"バックアップを読み込めませんでした：Kasumibaのバックアップファイルではありません。"_s
        << int(NoticeTone::Danger) << qint64(6000);
    QTest::newRow("not JSON")
        << u"x"_s
        << u"バックアップを読み込めませんでした：ファイルが壊れているか、形式が違います。"_s
        << int(NoticeTone::Danger) << qint64(6000);
    QTest::newRow("read fails")
        << QString() << u"バックアップを読み込めませんでした：ファイルが見つかりません。"_s
        << int(NoticeTone::Danger) << qint64(6000);
    // A valid bundle with no entries also returns false, but as a short Info notice and not an
    // error.
    QTest::newRow("no plots") << bundleOf({}) << u"このバックアップにはプロットが入っていません。"_s
                              << int(NoticeTone::Info) << qint64(3200);
}

void tst_Backups::importRefusals()
{
    QFETCH(QString, text);
    QFETCH(QString, notice);
    QFETCH(int, tone);
    QFETCH(qint64, durationMs);
    StoreFixture f;
    FakePlatform p;
    // An empty text leaves the path unregistered, which yields the file-not-found row.
    if (!text.isEmpty())
        p.files.insert(u"C:\\b"_s, text);
    const QList<TabRef> before = f.state().tabs;
    auto task = f.store.importBackupFrom(u"C:\\b"_s);
    QCOMPARE(resultOf(task), false);
    QCOMPARE(f.state().tabs, before);
    QCOMPARE(f.state().notices.size(), 1);
    QCOMPARE(f.state().notices.at(0).text, notice);
    QCOMPARE(int(f.state().notices.at(0).tone), tone);
    f.time.advance(durationMs);
    QVERIFY(f.state().notices.isEmpty());
}

QTEST_GUILESS_MAIN(tst_Backups)
#include "tst_backups.moc"
