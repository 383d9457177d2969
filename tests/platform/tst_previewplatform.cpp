/*
 * Checks the preview platform's files, session, pickers, power state and injected faults against a
 * clock that the tests move by hand. A test starts a call, keeps the returned task, advances the
 * ManualTime and takes the answer through resultOf(). Storage lies in a temporary folder, so a
 * second platform built over the same folder acts as a restart and shows what was really stored.
 * One picker double answers within the request, while the other holds its answers until the
 * platform is gone.
 */
#include "app/platform/previewplatform.h"
#include "tests/support/manualtime.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// Gives the answer of a finished task, or nullopt while it still waits. The isReady() check has to
// come first: waitFor() on an unfinished task spins an event loop, and no test code would be
// advancing the clock meanwhile. The outer optional says whether there is an answer, the inner
// Result whether it is a success.
template<typename T>
std::optional<T> resultOf(QCoro::Task<T> &task)
{
    if (!task.isReady())
        return std::nullopt;
    return QCoro::waitFor(task);
}

struct RecordingDialog final : PreviewFilePicker
{
    void request(const PreviewFileRequest &r, Answer a) override
    {
        // Stored before the answer is given, since answering may resume the waiting caller on the
        // spot. With answer left empty the request looks like a cancelled dialog.
        last = r;
        a(answer);
    }
    PreviewFileRequest last;
    std::optional<QString> answer;
};

// Keeps every request unanswered until the test answers it.
struct HoldingDialog final : PreviewFilePicker
{
    // Moving the callback into the list keeps it callable after the platform that made the request
    // has been destroyed.
    void request(const PreviewFileRequest &, Answer a) override { pending.push_back(std::move(a)); }
    std::vector<Answer> pending;
};

// A caller that goes on with the platform when its read comes back, as the store's commands do.
QCoro::Task<Result<void>> readThenWrite(PreviewPlatform &platform)
{
    // The read's result is dropped, so the write is attempted after a failed read too. In the
    // teardown test this makes a new call on a platform that is just being destroyed.
    QCoro::Task<Result<QString>> reading = platform.readFile(u"f"_s);
    co_await std::move(reading);
    QCoro::Task<Result<void>> writing = platform.writeFile(u"f"_s, u"後"_s);
    co_return co_await std::move(writing);
}

} // namespace

class tst_PreviewPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filesWaitAndPersist();
    void injectedFaults();
    void bytesKeptAsTextOrBase64();
    void blockedStorageKeepsRunInMemory();
    void brokenFileStoreReadsEmpty();
    void session();
    void powerSaver_data();
    void powerSaver();
    void dialogAndNames();
    void destroyedPlatformAnswersPendingCalls();
};

void tst_PreviewPlatform::filesWaitAndPersist()
{
    QTemporaryDir dir;
    ManualTime time;
    {
        PreviewPlatform platform(time, time, FileKeyValueStore(dir.path()));
        QCOMPARE(platform.kind(), u"browser"_s);
        auto write = platform.writeFile(u"プレビュー用フォルダ/a.kasumiba"_s, u"一"_s);
        // A write is due after 250 ms and a read after 60 ms. Each is checked one millisecond
        // early and then on the mark, so a delay that is too short fails as well as one that is
        // too long.
        time.advance(249);
        QVERIFY(!write.isReady());
        time.advance(1);
        QVERIFY(resultOf(write)->ok());
        // Puts a second between the two files. The later b.kasumiba therefore gets the greater
        // modified time and comes first in the list below, which runs from newest to oldest.
        time.advance(1000);
        platform.putFile(u"プレビュー用フォルダ/b.kasumiba"_s, u"二"_s);
        auto read = platform.readFile(u"プレビュー用フォルダ/a.kasumiba"_s);
        time.advance(59);
        QVERIFY(!read.isReady());
        time.advance(1);
        QCOMPARE(resultOf(read)->value(), u"一"_s);
        auto missing = platform.readFile(u"nothing"_s);
        time.advance(60);
        QCOMPARE(resultOf(missing)->error(), u"ファイルが見つかりません。"_s);
    }
    // The file in the folder bears the name of the storage key. The check below also pins its
    // form: text stands before modified, and Japanese is written unescaped.
    QFile stored(dir.filePath(u"kasumiba.preview.vfs.v1"_s));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QVERIFY(
        stored.readAll().contains(R"("プレビュー用フォルダ/a.kasumiba":{"text":"一","modified":)"));

    // Knows nothing of the first platform but the folder, so these entries, their order and their
    // times were read from storage.
    PreviewPlatform again(time, time, FileKeyValueStore(dir.path()));
    const std::vector<PreviewFileEntry> files = again.listFiles();
    QCOMPARE(files.size(), size_t(2));
    QCOMPARE(files.at(0).name, u"b.kasumiba"_s);
    QCOMPARE(files.at(1).path, u"プレビュー用フォルダ/a.kasumiba"_s);
    QVERIFY(files.at(0).modified > files.at(1).modified);
}

void tst_PreviewPlatform::injectedFaults()
{
    QTemporaryDir dir;
    ManualTime time;
    PreviewPlatform platform(time, time, FileKeyValueStore(dir.path()));
    platform.putFile(u"f"_s, u"前"_s);
    // The flag is spent by one write. The failure arrives after the usual 250 ms, and the write to
    // g then succeeds although the test has not reset anything.
    platform.faults().failNextWrite = true;
    auto failed = platform.writeFile(u"f"_s, u"後"_s);
    time.advance(250);
    QCOMPARE(resultOf(failed)->error(), u"書き込みに失敗しました（検証用に発生させた失敗）。"_s);
    auto succeeded = platform.writeFile(u"g"_s, u"x"_s);
    time.advance(250);
    QVERIFY(resultOf(succeeded)->ok());

    platform.faults().nextReadDelayMs = 2000;
    auto slow = platform.readFile(u"f"_s);
    auto normal = platform.readFile(u"f"_s);
    // The delay is taken when a read starts, not when it ends: it is back at 0 before the clock
    // has moved, and the second read runs at normal speed.
    QCOMPARE(platform.faults().nextReadDelayMs, 0);
    time.advance(60);
    QVERIFY(normal.isReady() && !slow.isReady());
    // This makes 60 + 1999 = 2059 ms, still one short. The injected 2000 ms come on top of the
    // usual 60, so the slow read is due at 2060.
    time.advance(1999);
    QVERIFY(!slow.isReady());
    time.advance(1);
    // Still the text from putFile(): the failed write to f has changed nothing.
    QCOMPARE(resultOf(slow)->value(), u"前"_s);
}

// Bytes that are UTF-8 read back as a text (an exported canvas opens again); other bytes are
// kept as base64 and are refused as a text, as the host refuses them.
void tst_PreviewPlatform::bytesKeptAsTextOrBase64()
{
    QTemporaryDir dir;
    ManualTime time;
    // The length is passed because the data contains a zero byte, at which a plain C string would
    // end. Neither 0x89 at the start nor 0xFF can stand there in valid UTF-8.
    const QByteArray picture("\x89PNG\0\xFF", 6);
    {
        PreviewPlatform platform(time, time, FileKeyValueStore(dir.path()));
        auto text = platform.writeBinaryFile(u"a.canvas"_s, u"{\"nodes\":[\"霞\"]}"_s.toUtf8());
        auto binary = platform.writeBinaryFile(u"b.png"_s, picture);
        time.advance(249);
        QVERIFY(!text.isReady() && !binary.isReady());
        time.advance(1);
        QVERIFY(resultOf(text)->ok() && resultOf(binary)->ok());
        auto read = platform.readFile(u"b.png"_s);
        time.advance(60);
        QCOMPARE(resultOf(read)->error(), u"ファイルの文字コードが正しくありません。"_s);
        // The injected failure reaches binary writes too and leaves the old content in place: the
        // restarted platform below still returns picture, not the bytes of "other".
        platform.faults().failNextWrite = true;
        auto failed = platform.writeBinaryFile(u"b.png"_s, "other");
        time.advance(250);
        QCOMPARE(resultOf(failed)->error(), PREVIEW_INJECTED_WRITE_FAILURE.toString());
    }
    PreviewPlatform again(time, time, FileKeyValueStore(dir.path()));
    QCOMPARE(again.fileBytes(u"b.png"_s), std::optional(picture));
    // A missing file gives nullopt, which keeps it apart from an existing file with no bytes.
    QCOMPARE(again.fileBytes(u"nothing"_s), std::nullopt);
    auto read = again.readFile(u"a.canvas"_s);
    time.advance(60);
    QCOMPARE(resultOf(read)->value(), u"{\"nodes\":[\"霞\"]}"_s);
    QCOMPARE(again.listFiles().size(), size_t(2));
}

void tst_PreviewPlatform::blockedStorageKeepsRunInMemory()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(u"file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a plain file can neither be created nor read.
    const QString blocked = dir.filePath(u"file/preview"_s);
    ManualTime time;
    {
        PreviewPlatform platform(time, time, FileKeyValueStore(blocked));
        // The write is reported as done although the folder cannot take it, and the read that
        // follows is served from memory.
        auto write = platform.writeFile(u"a"_s, u"本文"_s);
        time.advance(250);
        QVERIFY(resultOf(write)->ok());
        auto read = platform.readFile(u"a"_s);
        time.advance(60);
        QCOMPARE(resultOf(read)->value(), u"本文"_s);
        // Session calls are finished without the clock being advanced, unlike file reads and
        // writes.
        auto save = platform.saveSession(u"session"_s);
        QVERIFY(resultOf(save)->ok());
        auto load = platform.loadSession();
        QCOMPARE(resultOf(load)->value(), u"session"_s);
    }
    // Starting empty over the same blocked folder shows that the answers above came from memory
    // alone. The missing session is a success without a value, not an error.
    PreviewPlatform restarted(time, time, FileKeyValueStore(blocked));
    QVERIFY(restarted.listFiles().empty());
    auto load = restarted.loadSession();
    QCOMPARE(resultOf(load)->value(), std::nullopt);
}

void tst_PreviewPlatform::brokenFileStoreReadsEmpty()
{
    QTemporaryDir dir;
    // The put itself must succeed, otherwise the test would run on an empty store and prove
    // nothing. The text is not valid JSON; the platform treats it as no files and can still take
    // new ones.
    QVERIFY(FileKeyValueStore(dir.path()).put(u"kasumiba.preview.vfs.v1"_s, u"{broken"_s));
    ManualTime time;
    PreviewPlatform platform(time, time, FileKeyValueStore(dir.path()));
    QVERIFY(platform.listFiles().empty());
    platform.putFile(u"a"_s, u"x"_s);
    QCOMPARE(platform.listFiles().size(), size_t(1));
}

void tst_PreviewPlatform::session()
{
    QTemporaryDir dir;
    ManualTime time;
    {
        PreviewPlatform platform(time, time, FileKeyValueStore(dir.path()));
        auto none = platform.loadSession();
        QCOMPARE(resultOf(none)->value(), std::nullopt);
        auto save = platform.saveSession(u"{\"format\":\"kasumiba-session\"}"_s);
        QVERIFY(resultOf(save)->ok());
    }
    PreviewPlatform platform(time, time, FileKeyValueStore(dir.path()));
    auto load = platform.loadSession();
    QCOMPARE(resultOf(load)->value(), u"{\"format\":\"kasumiba-session\"}"_s);
}

void tst_PreviewPlatform::powerSaver_data()
{
    QTest::addColumn<int>("battery"); // -1: none, -2: failure, else level in percent
    QTest::addColumn<bool>("charging");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("saver");
    QTest::newRow("no battery") << -1 << false << true << false;
    // The limit is inclusive: 20 percent counts as low, and 21 percent in the row further down
    // does not.
    QTest::newRow("low, discharging") << 20 << false << true << true;
    QTest::newRow("low, charging") << 10 << true << true << false;
    QTest::newRow("above 20 %") << 21 << false << true << false;
    // The saver column has no effect here, because it is compared only when ok is true.
    QTest::newRow("status fails") << -2 << false << false << false;
}

void tst_PreviewPlatform::powerSaver()
{
    QFETCH(int, battery);
    QFETCH(bool, charging);
    QFETCH(bool, ok);
    QFETCH(bool, saver);
    QTemporaryDir dir;
    ManualTime time;
    using R = Result<std::optional<BatteryStatus>>;
    // Captures the row's values by copy and turns the battery code into one of three outcomes: -2
    // a failed query, -1 a success without a battery, else a level as a fraction, so that 20
    // becomes 0.2.
    PreviewPlatform platform(time, time, FileKeyValueStore(dir.path()), [=] {
        if (battery == -2)
            return R::failure(u"no"_s);
        if (battery == -1)
            return R::success(std::nullopt);
        return R::success(BatteryStatus{charging, battery / 100.0});
    });
    auto task = platform.powerSaver();
    // The task is expected to be finished without the clock moving, which is what allows the
    // optional to be dereferenced here.
    const Result<bool> result = *resultOf(task);
    QCOMPARE(result.ok(), ok);
    if (ok)
        QCOMPARE(result.value(), saver);
}

void tst_PreviewPlatform::dialogAndNames()
{
    QTemporaryDir dir;
    ManualTime time;
    PreviewPlatform platform(time, time, FileKeyValueStore(dir.path()));
    // With no dialog set, a pick finishes at once with nullopt, the same answer as for a cancelled
    // dialog.
    auto early = platform.pickSavePath(u"a.kasumiba"_s);
    QVERIFY(early.isReady());
    QCOMPARE(*resultOf(early), std::nullopt);
    RecordingDialog dialog;
    dialog.answer = u"プレビュー用フォルダ/x.kasumiba-backup"_s;
    platform.setDialog(&dialog);
    auto save = platform.pickSavePath(u"b.kasumiba-backup"_s, FileKind::Backup);
    QCOMPARE(*resultOf(save), dialog.answer);
    QCOMPARE(dialog.last.kind, PreviewFileRequest::Kind::Save);
    QCOMPARE(dialog.last.fileKind, FileKind::Backup);
    QCOMPARE(dialog.last.suggestedName, u"b.kasumiba-backup"_s);
    auto open = platform.pickOpenPath();
    // Checks only that the request was answered; which path came back was covered by the save
    // above.
    QVERIFY(resultOf(open));
    QCOMPARE(dialog.last.kind, PreviewFileRequest::Kind::Open);

    // The folder and the ending are removed, also the longer .kasumiba.json. The ending matches in
    // capitals too, while the rest of the name keeps its case.
    QCOMPARE(platform.baseName(u"プレビュー用フォルダ/a.kasumiba.json"_s), u"a"_s);
    QCOMPARE(platform.baseName(u"プレビュー用フォルダ/B.KASUMIBA"_s), u"B"_s);
    // Paths are compared with regard to case, although the ending in baseName() is not.
    QVERIFY(!platform.samePath(u"プレビュー用フォルダ/A.kasumiba"_s,
                               u"プレビュー用フォルダ/a.kasumiba"_s));
}

void tst_PreviewPlatform::destroyedPlatformAnswersPendingCalls()
{
    QTemporaryDir dir;
    ManualTime time;
    // Declared before the platform so that it outlives the reset below and still holds the
    // callbacks.
    HoldingDialog dialog;
    auto platform = std::make_unique<PreviewPlatform>(time, time, FileKeyValueStore(dir.path()));
    platform->putFile(u"f"_s, u"前"_s);
    platform->setDialog(&dialog);
    auto read = platform->readFile(u"f"_s);
    auto write = platform->writeFile(u"f"_s, u"後"_s);
    auto chained = readThenWrite(*platform);
    auto save = platform->pickSavePath(u"a.kasumiba"_s);
    auto open = platform->pickOpenPath();
    // 10 ms is short of both the 60 ms for a read and the 250 ms for a write, so everything is
    // still under way when the platform goes.
    time.advance(10);
    QVERIFY(!read.isReady() && !write.isReady() && !chained.isReady() && !save.isReady());

    platform.reset();
    // Destruction itself answers the calls; the clock has not moved. For chained, the failed read
    // resumes the coroutine, which starts its write during the teardown, and that write has to be
    // answered with a failure as well.
    QVERIFY(read.isReady() && write.isReady() && chained.isReady());
    QVERIFY(!resultOf(read)->ok());
    QVERIFY(!resultOf(write)->ok());
    QVERIFY(!resultOf(chained)->ok());
    QVERIFY(save.isReady() && open.isReady());
    // Picks end as if cancelled, whereas file calls end with an error.
    QCOMPARE(*resultOf(save), std::nullopt);
    QCOMPARE(*resultOf(open), std::nullopt);
    // A timer left behind would later fire for a platform that no longer exists.
    QCOMPARE(time.pendingCount(), 0);
    // A dialog that answers afterwards reaches nobody.
    for (const PreviewFilePicker::Answer &answer : dialog.pending)
        answer(u"プレビュー用フォルダ/a.kasumiba"_s);
    // Runs well past every delay used here, so that anything still scheduled would show itself
    // now.
    time.advance(1000);
}

QTEST_GUILESS_MAIN(tst_PreviewPlatform)
#include "tst_previewplatform.moc"
