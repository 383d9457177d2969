/*
 * Checks how CommandChannel queues commands and hands back their answers through callbacks,
 * futures and signals. The tests that run commands give the channel QA settings on a temporary
 * folder, so saved sessions land there as session.json. Callback answers arrive through the event
 * loop, so the tests poll with QTRY macros, which keep it running. A callback also depends on its
 * context object: once that is gone, the answer is dropped while the command still runs.
 */
#include "host/commandchannel.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Kasumiba::Host;
using namespace Qt::StringLiterals;

namespace {

struct Answer
{
    // "write" for a write; for a read, the text the file must hold at that moment.
    QString tag;
    CommandResult result;
    bool onUiThread = false;
};

HostSettings qaSettings(const QString &folder)
{
    HostSettings settings;
    settings.qaMode = true;
    settings.qaDir = toFsPath(folder);
    settings.qaDirText = folder;
    return settings;
}

} // namespace

class tst_CommandChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callsRunInOrderAndAnswerOnTheUiThread();
    void refusalsNeverRunACommand();
    void answersForADestroyedContextAreDropped();
    void destructionFinishesPendingCalls();
    void futures();
    void events();
};

// Writes and reads of one file, queued back to back: each read must see the write before it.
void tst_CommandChannel::callsRunInOrderAndAnswerOnTheUiThread()
{
    QTemporaryDir dir;
    CommandChannel channel(qaSettings(dir.path()));
    const QString path = dir.filePath(u"plot.kasumiba"_s);
    QList<Answer> answers;
    // Declared after the channel and the folder, so it is destroyed before them: no callback can
    // then reach the dead locals, and commands still pending have a folder to work in.
    QObject context;
    auto record = [&](const QString &tag) {
        // Each callback owns a copy of its tag but shares the one list by reference.
        return [&answers, tag](const CommandResult &result) {
            answers.append(
                {tag, result, QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
    };
    constexpr int rounds = 25;
    for (int i = 0; i < rounds; ++i) {
        const QString text = u"version %1"_s.arg(i);
        channel.invoke(u"write_text_atomic"_s, {{u"path"_s, path}, {u"text"_s, text}}, &context,
                       record(u"write"_s));
        // The expected text serves as the tag. If the read of round 3 ran after the write of round
        // 4, it would return "version 4" under the tag "version 3".
        channel.invoke(u"read_text"_s, {{u"path"_s, path}}, &context, record(text));
    }
    // Nothing is answered inside invoke itself.
    QVERIFY(answers.isEmpty());
    QTRY_COMPARE(answers.size(), 2 * rounds);
    for (int i = 0; i < rounds; ++i) {
        // Answers come in call order, so round 3 has its write at index 6 and its read at 7.
        const Answer &write = answers.at(2 * i);
        const Answer &read = answers.at(2 * i + 1);
        QCOMPARE(write.tag, u"write"_s);
        QVERIFY(write.result.ok);
        QCOMPARE(QString::fromUtf8(read.result.bytes), read.tag);
        QVERIFY(write.onUiThread);
        QVERIFY(read.onUiThread);
    }
}

void tst_CommandChannel::refusalsNeverRunACommand()
{
    QTemporaryDir dir;
    CommandChannel channel(qaSettings(dir.path()));
    QList<CommandResult> answers;
    QObject context;
    auto record = [&](const CommandResult &result) {
        answers.append(result);
    };
    // The text is missing, so nothing may be written.
    channel.invoke(u"save_session"_s, {{u"txt"_s, u"{}"_s}}, &context, record);
    channel.invoke(u"format_disk"_s, {}, &context, record);
    // Even a refusal, which needs no work, must not be answered inside invoke.
    QVERIFY(answers.isEmpty());
    QTRY_COMPARE(answers.size(), 2);
    // The misspelt key "txt" is not reported itself; only the missing one is.
    QCOMPARE(answers.at(0).error, u"command save_session: missing argument \"text\""_s);
    QCOMPARE(answers.at(1).error, u"unknown command \"format_disk\""_s);
    QVERIFY(!QFile::exists(dir.filePath(u"session.json"_s)));
}

void tst_CommandChannel::answersForADestroyedContextAreDropped()
{
    QTemporaryDir dir;
    CommandChannel channel(qaSettings(dir.path()));
    int late = 0;
    auto *context = new QObject;
    channel.invoke(u"save_session"_s, {{u"text"_s, u"{\"a\":1}"_s}}, context,
                   [&](const CommandResult &) { ++late; });
    // No event loop has run since the call, so its answer cannot have been delivered yet.
    delete context;
    // A later call's answer proves that the earlier one has come back and been dropped.
    QObject other;
    bool done = false;
    channel.invoke(u"qa_mode_dir"_s, {}, &other, [&](const CommandResult &) { done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(late, 0);
    QVERIFY(QFile::exists(dir.filePath(u"session.json"_s))); // the command itself still ran
}

void tst_CommandChannel::destructionFinishesPendingCalls()
{
    QTemporaryDir dir;
    {
        CommandChannel channel(qaSettings(dir.path()));
        // The callback is empty, which invoke must accept. The event loop does not run before the
        // scope ends, so it is the channel's destructor that has to see the queue through.
        for (int i = 0; i < 10; ++i)
            channel.invoke(u"save_session"_s, {{u"text"_s, u"{\"n\":%1}"_s.arg(i)}}, &channel, {});
    }
    QFile file(dir.filePath(u"session.json"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Saves run from 0 to 9, so this content shows that the last one ran, and ran after the
    // others.
    QCOMPARE(file.readAll(), QByteArray("{\"n\":9}"));
}

void tst_CommandChannel::futures()
{
    QTemporaryDir dir;
    CommandChannel channel(qaSettings(dir.path()));
    QFuture<CommandResult> future = channel.invoke(u"qa_mode_dir"_s);
    QTRY_VERIFY(future.isFinished());
    QCOMPARE(future.result().value.toString(), dir.path());
    // A refused call must still finish its future; otherwise a caller would wait for ever.
    QFuture<CommandResult> refused = channel.invoke(u"read_text"_s);
    QTRY_VERIFY(refused.isFinished());
    QVERIFY(!refused.result().ok);
}

void tst_CommandChannel::events()
{
    CommandChannel channel{HostSettings()};
    QSignalSpy spy(&channel, &CommandChannel::hostEvent);
    channel.emitEvent(u"open-files"_s, QJsonArray{u"/a.kasumiba"_s});
    // Counted without running the event loop, so the signal has to be emitted directly inside
    // emitEvent.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), u"open-files"_s);
    QCOMPARE(spy.at(0).at(1).value<QJsonValue>(), QJsonValue(QJsonArray{u"/a.kasumiba"_s}));
}

// Provides a QCoreApplication, and with it the event loop the answers need, without requiring a
// display.
QTEST_GUILESS_MAIN(tst_CommandChannel)
#include "tst_commandchannel.moc"
