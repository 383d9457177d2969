/*
 * Checks that store operations end by themselves when their store is destroyed while they wait. A
 * table row names an operation and the one kind of platform call to hold; start() runs the
 * operation up to that call, the store is destroyed, and the call is then released. Every task
 * must finish without another pick, read or write. A second test covers a session text that is
 * still on a worker thread when the event loop no longer runs.
 */
#include "app/model/backup.h"
#include "app/model/plot.h"
#include "app/platform/background.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QDateTime>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Test;

namespace {

enum class Operation {
    Save,
    Open,
    OpenPath,
    ExportBackup,
    ExportFile,
    ImportBackup,
    RestoreSession,
    FlushSession,
    FlushBehindAnother,
    FlushSessionNow,
};

// Chooses the single hold flag to set on the fake platform. Calls of the other kinds are answered
// at once, so an operation passes through them to the one under test.
enum class Held { Dialogs, Reads, Writes, SessionLoad, SessionSave };

const QString PLOT_PATH = u"C:\\plots\\a.kasumiba"_s;
const QString BACKUP_PATH = u"C:\\plots\\b.kasumiba-backup"_s;

// Lets the test keep tasks of both kinds side by side.
QCoro::Task<void> ended(QCoro::Task<bool> task)
{
    co_await task;
}

// Starts the operation on a store that has what it needs to reach the held call.
std::vector<QCoro::Task<void>> start(Operation operation, WorkspaceStore &store)
{
    std::vector<QCoro::Task<void>> tasks;
    switch (operation) {
    case Operation::Save:
        tasks.push_back(ended(store.save()));
        break;
    case Operation::Open:
        tasks.push_back(store.open());
        break;
    case Operation::OpenPath:
        tasks.push_back(ended(store.openPath(PLOT_PATH)));
        break;
    case Operation::ExportBackup:
        tasks.push_back(ended(store.exportBackup()));
        break;
    case Operation::ExportFile:
        // The bytes need not be a real picture; a successful result is enough to bring the export
        // to its write.
        tasks.push_back(ended(store.exportFile(FileKind::Png, [](const PlotDocument &) {
            return Result<QByteArray>::success(QByteArrayLiteral("png"));
        })));
        break;
    case Operation::ImportBackup:
        tasks.push_back(ended(store.importBackup()));
        break;
    case Operation::RestoreSession:
        tasks.push_back(store.restoreSession());
        break;
    case Operation::FlushSession:
        tasks.push_back(store.flushSession());
        break;
    // The second flush waits for the first and not for the platform, so two tasks are pending
    // behind a single held call. The rename between them gives the second flush newer content to
    // write.
    case Operation::FlushBehindAnother:
        tasks.push_back(store.flushSession());
        store.renamePlot(u"後の変更"_s);
        tasks.push_back(store.flushSession());
        break;
    case Operation::FlushSessionNow:
        tasks.push_back(store.flushSessionNow());
        break;
    }
    return tasks;
}

} // namespace

// The macro has to stand at global scope, outside the unnamed namespace, and lets the test table
// store and fetch the enum.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Held)

// A store destroyed while one of its operations waits for the platform: when the call
// completes, the operation ends without touching the store and asks the platform for nothing
// more.
class tst_StoreLiveness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storeGoneWhileWaiting_data();
    void storeGoneWhileWaiting();
    void workersTextReachesTheEnd();
};

void tst_StoreLiveness::storeGoneWhileWaiting_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Held>("held");

    QTest::newRow("save: dialog") << Operation::Save << Held::Dialogs;
    QTest::newRow("save: write") << Operation::Save << Held::Writes;
    QTest::newRow("open: dialog") << Operation::Open << Held::Dialogs;
    QTest::newRow("open: read") << Operation::Open << Held::Reads;
    QTest::newRow("open path: read") << Operation::OpenPath << Held::Reads;
    QTest::newRow("export: dialog") << Operation::ExportBackup << Held::Dialogs;
    QTest::newRow("export: write") << Operation::ExportBackup << Held::Writes;
    QTest::newRow("file export: dialog") << Operation::ExportFile << Held::Dialogs;
    QTest::newRow("file export: write") << Operation::ExportFile << Held::Writes;
    QTest::newRow("import: dialog") << Operation::ImportBackup << Held::Dialogs;
    QTest::newRow("import: read") << Operation::ImportBackup << Held::Reads;
    QTest::newRow("restore: session load") << Operation::RestoreSession << Held::SessionLoad;
    QTest::newRow("restore: a clean tab's file") << Operation::RestoreSession << Held::Reads;
    QTest::newRow("flush: session save") << Operation::FlushSession << Held::SessionSave;
    QTest::newRow("flush waiting for the one before")
        << Operation::FlushBehindAnother << Held::SessionSave;
    QTest::newRow("last flush: session save") << Operation::FlushSessionNow << Held::SessionSave;
}

void tst_StoreLiveness::storeGoneWhileWaiting()
{
    QFETCH(Operation, operation);
    QFETCH(Held, held);

    FakePlatform platform;
    const DocRef doc = plotFrom(R"([{"id":"c1","title":"一"}])");
    const QString plot = serializePlot(*doc);
    platform.files.insert(PLOT_PATH, plot);
    platform.files.insert(BACKUP_PATH, writeBackupBundle(u"day", QDateTime::fromMSecsSinceEpoch(0),
                                                         {{std::nullopt, true, doc}}));
    platform.savePicks = {u"C:\\plots\\new.kasumiba"_s};
    // An import needs a bundle to read, while the open rows need a plain plot file.
    platform.openPicks = {operation == Operation::ImportBackup ? BACKUP_PATH : PLOT_PATH};
    // The tab is clean and has a path, which makes the restore go on to read the file. That is the
    // second place where a restore can be held. The path's backslashes are doubled because it
    // lands inside a JSON string.
    platform.session = uR"({"tabs":[{"filePath":"%1","dirty":false,"doc":%2}]})"_s.arg(
        QString(PLOT_PATH).replace(u"\\"_s, u"\\\\"_s), plot);
    platform.holdDialogs = held == Held::Dialogs;
    platform.holdReads = held == Held::Reads;
    platform.holdWrites = held == Held::Writes;
    platform.holdSessionLoad = held == Held::SessionLoad;
    platform.holdSessionSave = held == Held::SessionSave;

    // A restore starts from a store that has not been restored. The others need the flag set,
    // since a flush before a restore ends at once and would have nothing to hold.
    auto fixture = std::make_unique<StoreFixture>(operation != Operation::RestoreSession);
    const std::vector<QCoro::Task<void>> tasks = start(operation, fixture->store);
    // Proves that the operation really reached the held call. Without this check a row could pass
    // with an operation that had ended early.
    QCOMPARE(platform.held.size(), size_t(1));

    fixture.reset();
    const auto calls = [&] {
        return platform.pickKinds.size() + platform.reads.size() + platform.writes.size()
               + platform.sessionWrites.size();
    };
    // Taken after the store has gone and before the release, so a request made by a resumed
    // operation would raise the count.
    const qsizetype before = calls();
    platform.releaseAll();
    for (const QCoro::Task<void> &task : tasks)
        QVERIFY(task.isReady());
    QCOMPARE(calls(), before);
}

// The program's end comes after its event loop: a session text still on a worker must reach
// the flush that waits for it, or the flush stays suspended holding the workspace.
void tst_StoreLiveness::workersTextReachesTheEnd()
{
    FakePlatform platform;
    auto fixture = std::make_unique<StoreFixture>();
    fixture->store.setBackgroundRunner(runOnWorker);
    fixture->store.renamePlot(u"終わる前の変更"_s);
    // A weak reference does not keep the document alive, so it can show later whether the flush
    // still does.
    const std::weak_ptr<const PlotDocument> doc = fixture->doc();
    const QCoro::Task<void> flush = fixture->store.flushSession();
    // Must come before the store goes, since the flush can hand over its text only while there is
    // a store. No event loop runs in this test, so the call itself has to deliver the worker's
    // result.
    finishBackgroundWork();
    fixture.reset();
    QVERIFY(flush.isReady());
    QCOMPARE(platform.sessionWrites.size(), qsizetype(1));
    // Expires when the last owner lets go, so a flush left suspended with its workspace would be
    // noticed here.
    QVERIFY(doc.expired());
}

QTEST_GUILESS_MAIN(tst_StoreLiveness)
#include "tst_storeliveness.moc"
