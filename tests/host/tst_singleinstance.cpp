/*
 * Tests how copies of the program agree on who is first and how a later one passes its launch on,
 * all within one process. claim() takes the lock, startReceiver() makes the first copy listen, and
 * handOver() sends a framed message and reports whether it was taken. A frame is "KSB1", a
 * four-byte length with the highest byte first, then the payload. Raw sockets and servers play
 * peers that misbehave or stay silent. Instances find each other by sharing the runtime folder and
 * application id from options().
 */
#include "host/singleinstance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Kasumiba::Host;
using namespace Kasumiba::HostOs;
using namespace Qt::StringLiterals;

namespace {

SingleInstance::Options options(const QString &runtimeFolder)
{
    SingleInstance::Options options;
    options.applicationId = u"org.example.kasumiba-test"_s;
    options.runtimeFolder = runtimeFolder;
    // Short enough to keep the slow-peer test quick, and far below the five seconds a spy waits by
    // default.
    options.readTimeoutMs = 200;
    return options;
}

QByteArray bytes(const std::string &text)
{
    // The length is passed on because a frame holds zero bytes, and a plain C string would end at
    // the first.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void lockDecidesTheFirstCopy();
    void handOverReachesTheFirstCopy();
    void peersThatMisbehaveAreDropped_data();
    void peersThatMisbehaveAreDropped();
    void slowPeerIsDropped();
    void staleSocketIsReplaced();
    void noReceiverEndsTheHandOver();
    void receiverThatNeverAnswers();

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
};

void tst_SingleInstance::init()
{
    // A new folder for each test and row means that no lock or socket is carried over.
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
}

void tst_SingleInstance::lockDecidesTheFirstCopy()
{
    SingleInstance first(options(m_runtime->path()));
    QVERIFY(first.claim());
    // The lock has to tell two objects in the same process apart, not just two processes. The
    // first must still exist here to hold it.
    SingleInstance second(options(m_runtime->path()));
    QVERIFY(!second.claim());
}

void tst_SingleInstance::handOverReachesTheFirstCopy()
{
    SingleInstance first(options(m_runtime->path()));
    QVERIFY(first.claim());
    QVERIFY(first.startReceiver());
    QSignalSpy launched(&first, &SingleInstance::launched);

    SingleInstance second(options(m_runtime->path()));
    QVERIFY(!second.claim());
    const LaunchMessage message{"/home/me/D", {"/opt/kasumiba", "story.kasumiba", "霞.kasumiba"}};
    // The sender blocks, as a second launch does; the receiver needs this thread's event loop.
    bool taken = false;
    // The result goes into a variable and is checked after join(): a failing QVERIFY returns at
    // once, and destroying a thread that is not joined ends the whole program. Joining first also
    // makes reading the variable free of a race.
    std::thread sender([&] { taken = second.handOver(message); });
    const bool arrived = launched.wait();
    sender.join();
    QVERIFY(arrived);
    QVERIFY(taken);
    QCOMPARE(launched.at(0).at(0).toString(), u"/home/me/D"_s);
    QCOMPARE(launched.at(0).at(1).toStringList(),
             (QStringList{u"/opt/kasumiba"_s, u"story.kasumiba"_s, u"霞.kasumiba"_s}));
}

void tst_SingleInstance::peersThatMisbehaveAreDropped_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("not our protocol") << QByteArray("GET / HTTP/1.1\r\n\r\n");
    // The header announces 4294967295 bytes and nothing follows it. Lengths are given explicitly
    // because a literal with zero bytes in it would be cut short.
    QTest::newRow("oversized") << QByteArray("KSB1\xFF\xFF\xFF\xFF", 8);
    // Two bytes are announced and sent, but 0xC3 opens a two-byte character and 0x28 cannot
    // continue it.
    QTest::newRow("not UTF-8") << QByteArray("KSB1\0\0\0\2\xC3\x28", 10);
    // One byte is announced, two are sent.
    QTest::newRow("more than announced") << QByteArray("KSB1\0\0\0\1ab", 10);
}

void tst_SingleInstance::peersThatMisbehaveAreDropped()
{
    QFETCH(QByteArray, sent);
    SingleInstance first(options(m_runtime->path()));
    QVERIFY(first.claim());
    QVERIFY(first.startReceiver());
    QSignalSpy launched(&first, &SingleInstance::launched);

    QLocalSocket peer;
    QSignalSpy disconnected(&peer, &QLocalSocket::disconnected);
    peer.connectToServer(first.serverName());
    QVERIFY(peer.waitForConnected(1000));
    peer.write(sent);
    // Waiting for the disconnect first means that the receiver has made its decision before the
    // checks look at the results.
    QVERIFY(disconnected.wait());
    QCOMPARE(peer.readAll(), QByteArray()); // never told the message was taken
    QCOMPARE(launched.size(), 0);

    // The receiver goes on serving well-formed messages.
    QLocalSocket good;
    good.connectToServer(first.serverName());
    QVERIFY(good.waitForConnected(1000));
    good.write(bytes(frameLaunchMessage({"/w", {"kasumiba", "a.kasumiba"}})));
    QVERIFY(launched.wait());
}

void tst_SingleInstance::slowPeerIsDropped()
{
    SingleInstance first(options(m_runtime->path()));
    QVERIFY(first.claim());
    QVERIFY(first.startReceiver());
    QSignalSpy launched(&first, &SingleInstance::launched);
    QLocalSocket peer;
    QSignalSpy disconnected(&peer, &QLocalSocket::disconnected);
    peer.connectToServer(first.serverName());
    QVERIFY(peer.waitForConnected(1000));
    // The length says 16 but two bytes follow, so the read timeout of 200 ms has to end the
    // connection.
    peer.write("KSB1\0\0\0\x10/w", 10); // and then nothing more
    QVERIFY(disconnected.wait());
    QCOMPARE(launched.size(), 0);
}

void tst_SingleInstance::staleSocketIsReplaced()
{
    // What a crashed copy leaves behind: a socket file nobody listens on.
    {
        QLocalServer crashed;
        crashed.setSocketOptions(QLocalServer::UserAccessOption);
        // Used only for its server name; it never claims the lock.
        SingleInstance probe(options(m_runtime->path()));
        QVERIFY(crashed.listen(probe.serverName()));
    }
    SingleInstance first(options(m_runtime->path()));
    // The server name is also the path of the socket file, which is why it can be opened as one.
    QFile leftover(first.serverName());
    if (!leftover.exists())
        QVERIFY(leftover.open(QIODevice::WriteOnly)); // the listener cleaned up; leave a file
    QVERIFY(first.claim());
    QVERIFY(first.startReceiver());
    QSignalSpy launched(&first, &SingleInstance::launched);
    QLocalSocket peer;
    peer.connectToServer(first.serverName());
    QVERIFY(peer.waitForConnected(1000));
    peer.write(bytes(frameLaunchMessage({"/w", {"kasumiba"}})));
    QVERIFY(launched.wait());
    QVERIFY(peer.waitForReadyRead(1000));
    // The answer to a message that was taken is this single byte.
    QCOMPARE(peer.readAll(), QByteArray(1, LAUNCH_TAKEN));
}

void tst_SingleInstance::noReceiverEndsTheHandOver()
{
    SingleInstance::Options quick = options(m_runtime->path());
    // Three tries one millisecond apart let the sender give up quickly, as nobody listens in this
    // folder.
    quick.attempts = 3;
    quick.attemptIntervalMs = 1;
    SingleInstance second(quick);
    QVERIFY(!second.handOver({"/w", {"kasumiba"}}));
}

void tst_SingleInstance::receiverThatNeverAnswers()
{
    SingleInstance::Options quick = options(m_runtime->path());
    quick.handOverTimeoutMs = 100;
    SingleInstance second(quick);
    QLocalServer silent;
    // The system completes the connection although this server never reads, because no event loop
    // runs during handOver(). The sender therefore connects and must stop waiting for the answer
    // after 100 ms.
    QVERIFY(silent.listen(second.serverName()));
    QVERIFY(!second.handOver({"/w", {"kasumiba", "a.kasumiba"}}));
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
