/*
 * Checks DesktopPlatform, which turns the program's file, session and dialog requests into named
 * host commands and file dialogs. The two things it depends on are replaced by fakes that record
 * what they were asked and give prepared answers. Paths, file names and extensions are checked
 * through the dialogs; texts, bytes and failures through the command arguments and results. The
 * calls are coroutines, and most are answered on the spot. Two tests hold the answer back, to see
 * what a waiting call does when its answer is dropped or comes after the platform is gone.
 */
#include "app/platform/desktopplatform.h"
#include "host/hostcommands.h"

#include <QJsonArray>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// Answers each command from a table at once; a missing entry fails with the command's name.
struct FakeInvoker final : CommandInvoker
{
    void invoke(const QString &command, const QJsonObject &arguments, Done done) override
    {
        // The call is recorded before done runs, because done may resume a coroutine that goes
        // straight on to its next command.
        calls << command;
        lastArguments = arguments;
        // A test that wants a command to fail simply leaves it out of the table and can then
        // compare the exact message.
        done(answers.contains(command) ? answers.value(command)
                                       : Host::CommandResult::failure(u"失敗："_s + command));
    }
    QMap<QString, Host::CommandResult> answers;
    QStringList calls;
    QJsonObject lastArguments;
};

struct FakeDialogs final : FileDialogs
{
    std::optional<QString> documentsFolder() override { return documents; }
    std::optional<QString> saveFileName(const FileDialogFilter &f, const QString &path) override
    {
        filter = f;
        defaultPath = path;
        ++shown;
        return answer;
    }
    std::optional<QString> openFileName(const FileDialogFilter &f) override
    {
        filter = f;
        ++shown;
        return answer;
    }
    std::optional<QString> documents = u"C:\\Users\\u\\Documents"_s;
    // Empty means that the user cancelled the dialog, which is how each fake starts out.
    std::optional<QString> answer;
    FileDialogFilter filter;
    QString defaultPath;
    // Counts save and open dialogs together, so a test can prove that none was shown.
    int shown = 0;
};

// Keeps every call unanswered until the test answers it, as a busy host does.
struct HeldInvoker final : CommandInvoker
{
    void invoke(const QString &, const QJsonObject &, Done done) override
    {
        pending.push_back(std::move(done));
    }
    std::vector<Done> pending;
};

template<typename T>
T resultOf(QCoro::Task<T> &&task)
{
    // The fakes answer at once, so a task that is still waiting points to an answer that never
    // came. Stopping here gives a clear message where waitFor would sit in an event loop without
    // end.
    if (!task.isReady())
        qFatal("task still waiting");
    return QCoro::waitFor(task);
}

} // namespace

class tst_DesktopPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registry();
    void paths_data();
    void paths();
    void pickSavePath_data();
    void pickSavePath();
    void qaDirectorySavesWithoutDialog();
    void pickOpenPath();
    void passThrough();
    void droppedAnswerEndsTheWait();
    void companionsFallBack();
    void readAnsweredAfterThePlatformWent();
};

void tst_DesktopPlatform::registry()
{
    // The registry is program-wide state, so the test first puts it into the unset condition it
    // wants to examine.
    setPlatform(nullptr);
    try {
        getPlatform();
        // Reached only when getPlatform returned instead of throwing.
        QFAIL("no failure");
    } catch (const std::logic_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), u"platform not initialised"_s);
    }
    FakeInvoker invoker;
    FakeDialogs dialogs;
    DesktopPlatform platform(invoker, dialogs);
    setPlatform(&platform);
    QCOMPARE(&getPlatform(), &platform);
    QCOMPARE(getPlatform().kind(), u"desktop"_s);
    // The registry refers to this very object, which ends with the function, so the pointer must
    // be cleared before that.
    setPlatform(nullptr);
}

void tst_DesktopPlatform::paths_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::addColumn<QString>("baseOfA");
    // The styles travel as plain int, which Qt Test can store and print without further
    // registration.
    const int win = int(PathStyle::Windows);
    const int posix = int(PathStyle::Posix);
    QTest::newRow("windows: slashes and case")
        << win << u"C:/Stories/A.kasumiba"_s << u"c:\\stories\\a.KASUMIBA"_s << true << u"A"_s;
    // Paths are compared as text once slashes and case are evened out. The .. is not worked out,
    // so two spellings of one file count as different.
    QTest::newRow("windows: nothing resolved")
        << win << u"C:\\x\\..\\a.kasumiba"_s << u"C:\\a.kasumiba"_s << false << u"a"_s;
    // Rows with an empty b test only the base name; paths() skips the comparison for them.
    QTest::newRow("windows: base name in any case")
        << win << u"C:\\a\\b\\My Story.Kasumiba"_s << u""_s << false << u"My Story"_s;
    // The name merely begins its extension with .kasumiba, so nothing is cut off.
    QTest::newRow("windows: backup keeps extension")
        << win << u"backup.kasumiba-backup"_s << u""_s << false << u"backup.kasumiba-backup"_s;
    QTest::newRow("posix: case counts")
        << posix << u"/home/u/A.kasumiba"_s << u"/home/u/a.kasumiba"_s << false << u"A"_s;
    // On Posix only / separates folders, so the backslash remains part of the base name.
    QTest::newRow("posix: backslash is a name character")
        << posix << u"/home/u/a\\b.kasumiba"_s << u"/home/u/a\\b.kasumiba"_s << true << u"a\\b"_s;
}

void tst_DesktopPlatform::paths()
{
    QFETCH(int, style);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QFETCH(QString, baseOfA);
    FakeInvoker invoker;
    FakeDialogs dialogs;
    DesktopPlatform platform(invoker, dialogs, PathStyle(style));
    if (!b.isEmpty())
        QCOMPARE(platform.samePath(a, b), same);
    QCOMPARE(platform.baseName(a), baseOfA);
}

void tst_DesktopPlatform::pickSavePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("documents");
    QTest::addColumn<QString>("typed"); // empty: cancelled
    QTest::addColumn<QString>("defaultPath");
    QTest::addColumn<QString>("answer");
    const int plot = int(FileKind::Plot);
    // Each of the characters / : ? becomes an underscore in the suggested name. The chosen path
    // gets backslashes and, as it has no extension, the one for its kind.
    QTest::newRow("unsafe name") << u"a/b:c?.kasumiba"_s << plot << true << u"C:/d/story"_s
                                 << u"C:\\Users\\u\\Documents\\a_b_c_.kasumiba"_s
                                 << u"C:\\d\\story.kasumiba"_s;
    // NUL, 1F, 7F and 85 each become one underscore, three of them in a row after b. The _s
    // literal carries its own length, so the NUL does not cut the name short.
    QTest::newRow("control characters")
        << u"a\0b\x1f\x7f\x85.kasumiba"_s << plot << true << u"C:/d/story"_s
        << u"C:\\Users\\u\\Documents\\a_b___.kasumiba"_s << u"C:\\d\\story.kasumiba"_s;
    // The extension is recognised in any case, so it is neither doubled nor rewritten.
    QTest::newRow("extension in capitals")
        << u"x.kasumiba"_s << plot << true << u"C:\\d\\story.KASUMIBA"_s
        << u"C:\\Users\\u\\Documents\\x.kasumiba"_s << u"C:\\d\\story.KASUMIBA"_s;
    // A foreign extension stays and the proper one is added behind it. With no documents folder,
    // the dialog is offered the bare name.
    QTest::newRow("other extension") << u"x.kasumiba"_s << plot << false << u"C:\\d\\story.txt"_s
                                     << u"x.kasumiba"_s << u"C:\\d\\story.txt.kasumiba"_s;
    QTest::newRow("backup") << u"b.kasumiba-backup"_s << int(FileKind::Backup) << true
                            << u"C:\\d\\b"_s << u"C:\\Users\\u\\Documents\\b.kasumiba-backup"_s
                            << u"C:\\d\\b.kasumiba-backup"_s;
    QTest::newRow("picture") << u"港.png"_s << int(FileKind::Png) << true << u"C:\\d\\港"_s
                             << u"C:\\Users\\u\\Documents\\港.png"_s << u"C:\\d\\港.png"_s;
    QTest::newRow("canvas, other extension")
        << u"港.canvas"_s << int(FileKind::Canvas) << true << u"C:\\d\\港.json"_s
        << u"C:\\Users\\u\\Documents\\港.canvas"_s << u"C:\\d\\港.json.canvas"_s;
    // An empty typed column leaves the dialog's answer unset. The default path was still offered,
    // but no path comes back.
    QTest::newRow("cancelled") << u"x.kasumiba"_s << plot << true << QString()
                               << u"C:\\Users\\u\\Documents\\x.kasumiba"_s << QString();
}

void tst_DesktopPlatform::pickSavePath()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(bool, documents);
    QFETCH(QString, typed);
    QFETCH(QString, defaultPath);
    QFETCH(QString, answer);
    FakeInvoker invoker;
    FakeDialogs dialogs;
    if (!documents)
        dialogs.documents.reset();
    if (!typed.isEmpty())
        dialogs.answer = typed;
    DesktopPlatform platform(invoker, dialogs, PathStyle::Windows);
    const std::optional<QString> chosen = resultOf(platform.pickSavePath(name, FileKind(kind)));
    // A cancelled dialog gives no value, which becomes the empty string that the table uses for
    // it.
    QCOMPARE(chosen.value_or(QString()), answer);
    QCOMPARE(dialogs.defaultPath, defaultPath);
    // Each kind offers exactly one extension; the map is keyed by int to fit the table's kind
    // column.
    const QMap<int, std::pair<QString, QString>> filters{
        {int(FileKind::Plot), {u"Kasumiba プロット"_s, u"kasumiba"_s}},
        {int(FileKind::Backup), {u"Kasumiba バックアップ"_s, u"kasumiba-backup"_s}},
        {int(FileKind::Png), {u"PNG 画像"_s, u"png"_s}},
        {int(FileKind::Canvas), {u"JSON Canvas"_s, u"canvas"_s}},
    };
    QCOMPARE(dialogs.filter.name, filters.value(kind).first);
    QCOMPARE(dialogs.filter.extensions, QStringList{filters.value(kind).second});
}

void tst_DesktopPlatform::qaDirectorySavesWithoutDialog()
{
    FakeInvoker invoker;
    FakeDialogs dialogs;
    DesktopPlatform platform(invoker, dialogs, PathStyle::Windows);
    invoker.answers.insert(u"qa_mode_dir"_s, Host::CommandResult::success(u"D:/qa"_s));
    // initQaMode asks the host for the directory and keeps it, so it has to finish before
    // pickSavePath can skip the dialog.
    QVERIFY(resultOf(platform.initQaMode()));
    QCOMPARE(resultOf(platform.pickSavePath(u"無題のプロット.kasumiba"_s)),
             u"D:\\qa\\無題のプロット.kasumiba"_s);
    // In QA mode the name is used without adding an extension, unlike a path from the dialog.
    QCOMPARE(resultOf(platform.pickSavePath(u"名前"_s)), u"D:\\qa\\名前"_s);
    // Cut at a NUL, two titles would share one file.
    QCOMPARE(resultOf(platform.pickSavePath(u"章\0一.kasumiba"_s)), u"D:\\qa\\章_一.kasumiba"_s);
    QCOMPARE(dialogs.shown, 0);

    // An empty QA directory is no QA mode on this side.
    invoker.answers.insert(u"qa_mode_dir"_s, Host::CommandResult::success(u""_s));
    // A second initQaMode replaces the first result, so the next save goes back to the dialog. The
    // fake cancels it, and only the count matters.
    QVERIFY(!resultOf(platform.initQaMode()));
    resultOf(platform.pickSavePath(u"名前"_s));
    QCOMPARE(dialogs.shown, 1);
}

void tst_DesktopPlatform::pickOpenPath()
{
    FakeInvoker invoker;
    FakeDialogs dialogs;
    DesktopPlatform platform(invoker, dialogs, PathStyle::Windows);
    // The dialog's answer is still unset, so this is a cancelled choice, but the filter shows
    // which kind was asked for.
    QCOMPARE(resultOf(platform.pickOpenPath(FileKind::Backup)), std::nullopt);
    QCOMPARE(dialogs.filter.name, u"Kasumiba バックアップ"_s);
    dialogs.answer = u"C:/x/y.kasumiba"_s;
    QCOMPARE(resultOf(platform.pickOpenPath()), u"C:\\x\\y.kasumiba"_s);
}

void tst_DesktopPlatform::passThrough()
{
    FakeInvoker invoker;
    FakeDialogs dialogs;
    DesktopPlatform platform(invoker, dialogs);
    invoker.answers.insert(u"read_text"_s, Host::CommandResult::success(u"本文"_s));
    const Result<QString> read = resultOf(platform.readFile(u"p"_s));
    QVERIFY(read.ok());
    QCOMPARE(read.value(), u"本文"_s);
    // The whole argument object is compared, so an extra or renamed key fails as well as a wrong
    // value.
    QCOMPARE(invoker.lastArguments, (QJsonObject{{u"path"_s, u"p"_s}}));

    // No answer is entered for this command, so it fails, and the host's message must arrive
    // unchanged in the result.
    const Result<void> written = resultOf(platform.writeFile(u"p"_s, u"t"_s));
    QVERIFY(!written.ok());
    QCOMPARE(written.error(), u"失敗：write_text_atomic"_s);
    QCOMPARE(invoker.lastArguments, (QJsonObject{{u"path"_s, u"p"_s}, {u"text"_s, u"t"_s}}));

    invoker.answers.insert(u"write_bytes_atomic"_s, Host::CommandResult::success(QJsonValue::Null));
    // The length is given because the data starts with a NUL byte, at which the constructor would
    // otherwise stop. The bytes 00 FF 01 are AP8B in Base64.
    QVERIFY(resultOf(platform.writeBinaryFile(u"p.png"_s, QByteArray("\0\xFF\x01", 3))).ok());
    QCOMPARE(invoker.calls.last(), u"write_bytes_atomic"_s);
    QCOMPARE(invoker.lastArguments,
             (QJsonObject{{u"path"_s, u"p.png"_s}, {u"base64"_s, u"AP8B"_s}}));
    invoker.answers.remove(u"write_bytes_atomic"_s);
    QCOMPARE(resultOf(platform.writeBinaryFile(u"p.png"_s, {})).error(),
             u"失敗：write_bytes_atomic"_s);

    // Null from the host is a success without a session, which is distinct from a failed load: the
    // result holds an empty optional.
    invoker.answers.insert(u"load_session"_s, Host::CommandResult::success(QJsonValue::Null));
    QCOMPARE(resultOf(platform.loadSession()).value(), std::nullopt);
    invoker.answers.insert(u"load_session"_s, Host::CommandResult::success(u"{}"_s));
    QCOMPARE(resultOf(platform.loadSession()).value(), u"{}"_s);
    invoker.answers.insert(u"save_session"_s, Host::CommandResult::success(QJsonValue::Null));
    QVERIFY(resultOf(platform.saveSession(u"s"_s)).ok());
    QCOMPARE(invoker.lastArguments, (QJsonObject{{u"text"_s, u"s"_s}}));
    invoker.answers.insert(u"power_saver"_s, Host::CommandResult::success(true));
    QCOMPARE(resultOf(platform.powerSaver()).value(), true);
}

// The host's channel drops the answers still queued when the program's event loop has ended.
void tst_DesktopPlatform::droppedAnswerEndsTheWait()
{
    struct DroppingInvoker final : CommandInvoker
    {
        void invoke(const QString &, const QJsonObject &, Done done) override
        {
            queued.push_back(std::move(done));
        }
        std::vector<Done> queued;
    } invoker;
    FakeDialogs dialogs;
    DesktopPlatform platform(invoker, dialogs);
    // A waiter that holds what a session write holds: the workspace it writes.
    auto held = std::make_shared<int>(0);
    // Watches the state without keeping it alive, so the end of the test can tell whether the
    // waiter let go of it.
    const std::weak_ptr<int> watched = held;
    std::optional<Result<void>> outcome;
    // The state is passed by value and so lives in the coroutine's frame for as long as it waits.
    // The platform and the outcome are references and must outlive the task.
    auto waiter = [](DesktopPlatform &p, std::shared_ptr<int> state,
                     std::optional<Result<void>> &out) -> QCoro::Task<void> {
        QCoro::Task<Result<void>> writing = p.saveSession(u"s"_s);
        out = co_await std::move(writing);
        state.reset();
    };
    // Moving hands over the only strong reference. A copy left here would keep the state alive and
    // make the last check fail.
    QCoro::Task<void> task = waiter(platform, std::move(held), outcome);
    QVERIFY(!task.isReady());
    // Destroys the stored callback without calling it. That alone must resume the waiter, with the
    // cancelled error as its result.
    invoker.queued.clear();
    QVERIFY(task.isReady());
    QVERIFY(outcome && !outcome->ok());
    QCOMPARE(outcome->error(), PLATFORM_CALL_CANCELLED.toString());
    QVERIFY(watched.expired());
}

void tst_DesktopPlatform::companionsFallBack()
{
    FakeInvoker invoker;
    FakeDialogs dialogs;
    DesktopPlatform platform(invoker, dialogs, PathStyle::Windows);
    // The answer table is empty, so each command here fails. These calls report no error but fall
    // back to a plain value: false, no directory or an empty list.
    QVERIFY(!resultOf(platform.initQaMode()));
    QCOMPARE(platform.qaDir(), std::nullopt);
    QCOMPARE(resultOf(platform.startupFiles()), QStringList());
    QVERIFY(!resultOf(platform.olderInstanceRunning()));
    // Once the host does answer, the paths it hands over are brought to the Windows form like
    // those from a dialog.
    invoker.answers.insert(u"startup_files"_s,
                           Host::CommandResult::success(QJsonArray{u"C:/x/y.kasumiba"_s}));
    invoker.answers.insert(u"older_instance_running"_s, Host::CommandResult::success(true));
    QCOMPARE(resultOf(platform.startupFiles()), QStringList{u"C:\\x\\y.kasumiba"_s});
    QVERIFY(resultOf(platform.olderInstanceRunning()));
}

void tst_DesktopPlatform::readAnsweredAfterThePlatformWent()
{
    HeldInvoker invoker;
    FakeDialogs dialogs;
    // Held by pointer so that the platform can be destroyed while its read is still under way.
    auto platform = std::make_unique<DesktopPlatform>(invoker, dialogs);
    auto read = platform->readFile(u"p"_s);
    // The command has already gone out before anyone awaits the task, so its callback is waiting
    // in the fake.
    QCOMPARE(invoker.pending.size(), size_t(1));
    platform.reset();
    // The late answer reaches a coroutine whose platform no longer exists, so resuming must not
    // touch that object.
    invoker.pending.front()(Host::CommandResult::success(u"本文"_s));
    QVERIFY(read.isReady());
    // The host reported success, yet the read ends as a failure: with the platform gone, the text
    // is not handed on.
    QVERIFY(!QCoro::waitFor(read).ok());
}

QTEST_GUILESS_MAIN(tst_DesktopPlatform)
#include "tst_desktopplatform.moc"
