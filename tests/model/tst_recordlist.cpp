/*
 * Checks that RecordList finds records by id while lists are edited, hold repeated ids or are read
 * by several threads. Edits return new lists, and lookups between them let an index be built and
 * passed on, so the order of edits and lookups is part of what is tested. A linear search serves
 * as the reference in the random test, and the threaded test relies on ids that match their
 * positions.
 */
#include "app/model/records.h"

#include <QtTest>

#include <atomic>
#include <latch>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

class tst_RecordList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookupsFollowEveryChange();
    void firstOfRepeatedIdentifiersWins();
    void threadsLookUpOneListAtOnce_data();
    void threadsLookUpOneListAtOnce();
};

namespace {

LaneRef lane(const QString &id)
{
    auto l = std::make_shared<Lane>();
    l->id = id;
    return l;
}

qsizetype linearIndexOf(const RecordList<Lane> &list, const QString &id)
{
    // Scans from the front, so it gives the first position of a repeated id, and -1 when the id is
    // absent, the same answers expected of indexOf.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i]->id == id)
            return i;
    }
    return -1;
}

} // namespace

// Random chains of edits, with lookups between them so that indexes get built and shared
// along the way: every lookup must agree with a plain search, in every version kept.
void tst_RecordList::lookupsFollowEveryChange()
{
    std::mt19937 rng(42);
    std::vector<LaneRef> initial;
    for (int i = 0; i < 200; ++i)
        initial.push_back(lane(u"l%1"_s.arg(i)));
    std::vector<RecordList<Lane>> versions{RecordList<Lane>::fromVector(initial)};
    int next = 200;
    for (int step = 0; step < 600; ++step) {
        // cur refers into versions, so it must not be used after the push_back below, which may
        // move the elements.
        const RecordList<Lane> &cur = versions.back();
        const qsizetype n = cur.size();
        RecordList<Lane> changed;
        switch (rng() % 5) {
        case 0:
            changed = cur.appended(lane(u"l%1"_s.arg(next++)));
            break;
        case 1:
            changed = cur.replaced(qsizetype(rng() % size_t(n)), lane(u"l%1"_s.arg(next++)));
            break;
        case 2: {
            const qsizetype i = qsizetype(rng() % size_t(n));
            changed = cur.replaced(i, lane(cur[i]->id)); // same identifier, new record
            break;
        }
        case 3:
            changed = cur.removed(qsizetype(rng() % size_t(n)));
            break;
        default:
            changed = cur.inserted(qsizetype(rng() % size_t(n + 1)), lane(u"l%1"_s.arg(next++)));
        }
        versions.push_back(changed);
        // The probe may be an id that was since replaced or removed, or one too new for an older
        // version, so misses (-1) are compared as well.
        const int probe = int(rng() % size_t(next));
        // Looks at the last three versions; the size test keeps the unsigned subtraction from
        // wrapping in the first step, when only two exist.
        for (size_t v = versions.size() >= 3 ? versions.size() - 3 : 0; v < versions.size(); ++v) {
            const QString id = u"l%1"_s.arg(probe);
            QCOMPARE(versions[v].indexOf(id), linearIndexOf(versions[v], id));
        }
    }
    for (const RecordList<Lane> &v : versions) {
        for (int probe = 0; probe < next; probe += 37) {
            const QString id = u"l%1"_s.arg(probe);
            QCOMPARE(v.indexOf(id), linearIndexOf(v, id));
        }
    }
}

void tst_RecordList::firstOfRepeatedIdentifiersWins()
{
    std::vector<LaneRef> items;
    // The odd positions 1, 3, … 19 share one id, so the first hit is 1; the two late records then
    // land at 20 and 21, and 20 wins.
    for (int i = 0; i < 20; ++i)
        items.push_back(lane(i % 2 ? u"odd"_s : u"l%1"_s.arg(i)));
    const RecordList<Lane> list = RecordList<Lane>::fromVector(items);
    QCOMPARE(list.indexOf(u"odd"), 1);
    QCOMPARE(list.appended(lane(u"late"_s)).appended(lane(u"late"_s)).indexOf(u"late"), 20);
    QVERIFY(!list.find(u"missing"));
}

void tst_RecordList::threadsLookUpOneListAtOnce_data()
{
    QTest::addColumn<int>("appended"); // records appended after the first lookup
    QTest::newRow("no index yet") << 0;
    QTest::newRow("shared index, a short tail") << 5;
    QTest::newRow("shared index, a tail that wants a new one") << 40;
}

// A document is shared with the pool (cards measured, tiles drawn): several threads may look
// up in one list at the same moment, while its index is still to be built.
void tst_RecordList::threadsLookUpOneListAtOnce()
{
    QFETCH(int, appended);
    constexpr int THREADS = 4;
    constexpr int RECORDS = 300;
    std::atomic<int> wrong = 0;
    // Each round needs a fresh list, since an index that is already built leaves nothing for the
    // threads to meet over.
    for (int round = 0; round < 100; ++round) {
        std::vector<LaneRef> items;
        for (int i = 0; i < RECORDS; ++i)
            items.push_back(lane(u"l%1"_s.arg(i)));
        RecordList<Lane> list = RecordList<Lane>::fromVector(items);
        if (appended > 0) {
            QCOMPARE(list.indexOf(u"l1"), 1);
            for (int i = 0; i < appended; ++i)
                list = list.appended(lane(u"l%1"_s.arg(RECORDS + i)));
        }
        const qsizetype size = list.size();
        std::latch start(THREADS);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            // t is copied because the loop goes on changing it; the rest is captured by reference,
            // which holds because the threads are joined before the round ends.
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // Each thread starts elsewhere, so that they meet while the index is built.
                for (qsizetype k = 0; k < size; ++k) {
                    // With 300 records the threads start at 0, 75, 150 and 225 and wrap round, so
                    // each visits the whole list.
                    const qsizetype i = (k + t * size / THREADS) % size;
                    // Mismatches are counted, because QCOMPARE would only return from the lambda
                    // and not end the test.
                    if (list.indexOf(u"l%1"_s.arg(i)) != i)
                        ++wrong;
                }
                if (list.contains(u"missing"))
                    ++wrong;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(tst_RecordList)
#include "tst_recordlist.moc"
