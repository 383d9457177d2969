/*
 * Lets tests drive the platform interface from memory and choose when its file, dialog and session
 * calls finish. Such a call logs its arguments, if it has any, then waits at gate, and only
 * afterwards looks at the failures, contents or answers the test has set. With the matching hold
 * flag set, gate queues a Deferred in held until releaseNext or releaseAll resolves it; otherwise
 * the call passes straight through. Constructing the fake makes it the current platform, so it
 * must exist before the code under test asks for one.
 */
#pragma once

#include "app/platform/deferred.h"
#include "app/platform/paths.h"
#include "app/platform/platform.h"

#include <QMap>
#include <QStringList>
#include <QTest>

#include <deque>
#include <optional>

namespace Kasumiba::Test {

// A platform whose files, dialogs and session live in memory. Calls answer at once, unless the
// test holds that kind of call: then each waits until the test releases it, and answers from
// what the fake holds at that moment. Paths follow the Windows rules.
class FakePlatform final : public Platform
{
public:
    FakePlatform() { setPlatform(this); }
    ~FakePlatform() override
    {
        // A held call left waiting would keep its coroutine alive.
        if (!held.empty())
            qWarning("FakePlatform: %d calls were never released", int(held.size()));
        setPlatform(nullptr);
    }

    QString kind() const override { return QStringLiteral("desktop"); }

    // The parameters are taken by value because a held coroutine may outlive the caller's
    // arguments.
    QCoro::Task<std::optional<QString>> pickSavePath(QString name, FileKind kind) override
    {
        suggestedNames << name;
        pickKinds.push_back(kind);
        co_await gate(holdDialogs);
        co_return next(savePicks);
    }
    QCoro::Task<std::optional<QString>> pickOpenPath(FileKind kind) override
    {
        pickKinds.push_back(kind);
        co_await gate(holdDialogs);
        co_return next(openPicks);
    }
    QCoro::Task<Result<QString>> readFile(QString path) override
    {
        reads << path;
        co_await gate(holdReads);
        // A failure set for the path wins over a stored file. Both are looked up after the gate,
        // so a test can change them while the read is held.
        if (readFailures.contains(path))
            co_return Result<QString>::failure(readFailures.value(path));
        if (!files.contains(path))
            co_return Result<QString>::failure(QStringLiteral("ファイルが見つかりません。"));
        co_return Result<QString>::success(files.value(path));
    }
    QCoro::Task<Result<void>> writeFile(QString path, QString text) override
    {
        writes << path;
        co_await gate(holdWrites);
        // A failed write stays in the log above but leaves the stored text as it was.
        if (writeFailure)
            co_return Result<void>::failure(*writeFailure);
        files.insert(path, text);
        co_return Result<void>::success();
    }
    QCoro::Task<Result<void>> writeBinaryFile(QString path, QByteArray bytes) override
    {
        writes << path;
        co_await gate(holdWrites);
        if (writeFailure)
            co_return Result<void>::failure(*writeFailure);
        // Kept apart from files, so readFile does not find what was written here.
        binaryFiles.insert(path, bytes);
        co_return Result<void>::success();
    }
    QCoro::Task<Result<std::optional<QString>>> loadSession() override
    {
        co_await gate(holdSessionLoad);
        if (sessionLoadFailure)
            co_return Result<std::optional<QString>>::failure(*sessionLoadFailure);
        // With no session stored this is a success holding nullopt, not a failure.
        co_return Result<std::optional<QString>>::success(session);
    }
    QCoro::Task<Result<void>> saveSession(QString text) override
    {
        sessionWrites << text;
        co_await gate(holdSessionSave);
        if (sessionSaveFailure)
            co_return Result<void>::failure(*sessionSaveFailure);
        // Changes only after the gate: while a save is held, sessionWrites already has the new
        // text and session still has the old one.
        session = text;
        co_return Result<void>::success();
    }
    QCoro::Task<Result<bool>> powerSaver() override { co_return Result<bool>::success(false); }
    bool samePath(const QString &a, const QString &b) const override
    {
        return samePathText(a, b, PathStyle::Windows);
    }
    QString baseName(const QString &path) const override
    {
        return plotBaseName(path, PathStyle::Windows);
    }

    // Lets the oldest held call go on.
    void releaseNext()
    {
        QVERIFY(!held.empty());
        // Copied and taken out of the queue before it is resolved, since a resumed coroutine may
        // make another held call and change the queue.
        const Deferred<bool> first = held.front();
        held.pop_front();
        first.resolve(true);
    }
    void releaseAll()
    {
        // Runs until the queue is empty, so calls that become held during the release are let go
        // too.
        while (!held.empty())
            releaseNext();
    }

    QMap<QString, QString> files;
    QMap<QString, QByteArray> binaryFiles;
    QMap<QString, QString> readFailures;
    std::optional<QString> writeFailure;
    std::optional<QString> session;
    std::optional<QString> sessionLoadFailure;
    std::optional<QString> sessionSaveFailure;
    // Dialog answers in order; when they run out the dialog is cancelled.
    std::deque<std::optional<QString>> savePicks;
    std::deque<std::optional<QString>> openPicks;

    // The flags are read when a call is made: clearing one does not release calls that are already
    // held.
    bool holdDialogs = false;
    bool holdReads = false;
    bool holdWrites = false;
    bool holdSessionLoad = false;
    bool holdSessionSave = false;

    QStringList suggestedNames;
    QList<FileKind> pickKinds;
    QStringList reads;
    QStringList writes;
    QStringList sessionWrites;
    std::deque<Deferred<bool>> held;

private:
    Deferred<bool> gate(bool hold)
    {
        Deferred<bool> gate;
        // The queue keeps one copy and the caller awaits another, so this relies on copies of a
        // Deferred sharing their state.
        if (hold)
            held.push_back(gate);
        else
            gate.resolve(true);
        return gate;
    }
    // A queued nullopt cancels just that dialog and leaves the later answers in place.
    static std::optional<QString> next(std::deque<std::optional<QString>> &answers)
    {
        if (answers.empty())
            return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// The value of a task that has completed; fails the test when it is still waiting.
template<typename T>
std::optional<T> resultOf(QCoro::Task<T> &task)
{
    // Checked first because waitFor would keep waiting on a held call. A cancelled dialog that has
    // finished still gives a value here, whose inner optional is empty.
    if (!task.isReady())
        return std::nullopt;
    return QCoro::waitFor(task);
}

} // namespace Kasumiba::Test
