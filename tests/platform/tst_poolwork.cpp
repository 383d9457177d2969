// Qt's headers first: moc cannot read the standard coroutine header before them.
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include "app/platform/poolwork.h"

#include <atomic>
#include <memory>

using namespace Kasumiba;
using namespace Qt::StringLiterals;

// Each test starts work on a pool with runOnPool() or start(), blocks until the pools have
// finished, and only then checks what came back.
class tst_PoolWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handsBack_data();
    void handsBack();
    void workSeesCancel();
    void waitsForAddedPools();
};

void tst_PoolWork::handsBack_data()
{
    // An empty meanwhile matches neither branch in handsBack(), so that row leaves both the
    // receiver and the job alone.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("receiver lives") << QString() << true;
    QTest::newRow("receiver ended") << u"end"_s << false;
    QTest::newRow("job cancelled") << u"cancel"_s << false;
}

void tst_PoolWork::handsBack()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, delivered);
    QThreadPool pool;
    auto receiver = std::make_unique<Lifetime>();
    QThread *workedOn = nullptr;
    QThread *deliveredOn = nullptr;
    int result = 0;
    const PoolJob job = runOnPool(
        pool, receiver->watch(),
        [&workedOn] {
            workedOn = QThread::currentThread();
            return 42;
        },
        [&](int value) {
            deliveredOn = QThread::currentThread();
            result = value;
        });
    // Blocks this thread without running its event loop, so the work is done by now but its result
    // can at most be queued.
    pool.waitForDone();
    // Handed back through the event loop, never within the call or on the worker.
    QCOMPARE(result, 0);
    if (meanwhile == u"end")
        receiver.reset();
    else if (meanwhile == u"cancel")
        job.cancel();
    // Runs the calls queued for qApp. With the receiver gone or the job cancelled since the work
    // ended, the queued delivery has to be dropped and result stays 0 instead of 42.
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    QVERIFY(workedOn && workedOn != QThread::currentThread());
    QCOMPARE(result, delivered ? 42 : 0);
    QCOMPARE(deliveredOn, delivered ? QThread::currentThread() : nullptr);
}

void tst_PoolWork::workSeesCancel()
{
    QThreadPool pool;
    const Lifetime receiver;
    QSemaphore started;
    QSemaphore go;
    std::atomic<bool> sawCancel = false;
    bool delivered = false;
    const PoolJob job = runOnPool(
        pool, receiver.watch(),
        [&](const PoolJob &self) {
            started.release();
            go.acquire();
            sawCancel = self.isCancelled();
        },
        [&] { delivered = true; });
    // The worker is now parked in go.acquire(), so the cancel falls between the start of the work
    // and its look at isCancelled(). Without the two semaphores the job might be cancelled before
    // it began, or finish first.
    started.acquire();
    job.cancel();
    go.release();
    pool.waitForDone();
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    QVERIFY(sawCancel);
    QVERIFY(!delivered);
}

void tst_PoolWork::waitsForAddedPools()
{
    // addWorkerPool() is given the pool's address, and static keeps that address valid after this
    // function returns.
    static QThreadPool own;
    addWorkerPool(&own);
    std::atomic<bool> done = false;
    // One job hands on to the shared pool, which hands back to the own one.
    own.start(
        [&] { QThreadPool::globalInstance()->start([&] { own.start([&] { done = true; }); }); });
    // Waiting for each pool once would not be enough: own can be idle while the shared pool still
    // has the job that starts the last one. Only that third job sets done.
    waitForWorkerPools();
    QVERIFY(done);
}

QTEST_GUILESS_MAIN(tst_PoolWork)
#include "tst_poolwork.moc"
