/*
 * Runs the same edits on a PVector and a std::vector and compares the results, then checks that an
 * edit leaves earlier versions alone and that iteration passes from leaf to leaf. Each edit
 * returns a new PVector, so the result has to be assigned back to take effect.
 */
#include "app/model/pvector.h"

#include <QtTest>

#include <random>

using namespace Kasumiba;

class tst_PVector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesPlainVector_data();
    void matchesPlainVector();
    void oldVersionsStayUntouched();
    void iterationCrossesLeaves();
};

void tst_PVector::matchesPlainVector_data()
{
    // The sizes sit around powers of 32: 32 items fill one leaf, 32 × 32 = 1024 fill two levels,
    // and item 1025 needs a third.
    QTest::addColumn<int>("initial");
    QTest::newRow("empty") << 0;
    QTest::newRow("one leaf") << 31;
    QTest::newRow("leaf boundary") << 32;
    QTest::newRow("two levels full") << 1024;
    QTest::newRow("three levels") << 1025;
    QTest::newRow("ten thousand") << 10000;
}

// Random edits applied to both must leave the same sequence, whatever the tree's shape.
void tst_PVector::matchesPlainVector()
{
    QFETCH(int, initial);
    std::vector<int> plain(static_cast<size_t>(initial));
    for (int i = 0; i < initial; ++i)
        plain[size_t(i)] = i;
    PVector<int> v = PVector<int>::fromVector(plain);
    std::mt19937 rng(uint32_t(initial) + 7);
    for (int step = 0; step < 3000; ++step) {
        const int op = int(rng() % 10);
        const qsizetype n = qsizetype(plain.size());
        // About half of the steps append, so the vector tends to grow. An empty one always gets an
        // append, since set and erase would take a remainder by zero.
        if (op < 5 || n == 0) {
            v = v.pushBack(step);
            plain.push_back(step);
        } else if (op < 8) {
            const qsizetype i = qsizetype(rng() % size_t(n));
            v = v.set(i, -step);
            plain[size_t(i)] = -step;
        } else if (op == 8) {
            // There are n + 1 choices, because inserting at n, behind the last item, is allowed
            // too.
            const qsizetype i = qsizetype(rng() % size_t(n + 1));
            v = v.insert(i, step * 10);
            plain.insert(plain.begin() + i, step * 10);
        } else {
            const qsizetype i = qsizetype(rng() % size_t(n));
            v = v.erase(i);
            plain.erase(plain.begin() + i);
        }
    }
    QCOMPARE(v.size(), qsizetype(plain.size()));
    QCOMPARE(v.toVector(), plain);
    for (qsizetype i = 0; i < v.size(); i += 97)
        QCOMPARE(v.at(i), plain[size_t(i)]);
}

void tst_PVector::oldVersionsStayUntouched()
{
    std::vector<int> items(2000);
    std::iota(items.begin(), items.end(), 0);
    const PVector<int> a = PVector<int>::fromVector(items);
    const PVector<int> b = a.set(1500, -1);
    const PVector<int> c = b.pushBack(2000);
    QCOMPARE(a.at(1500), 1500);
    QCOMPARE(b.at(1500), -1);
    QCOMPARE(a.size(), 2000);
    QCOMPARE(c.size(), 2001);
    QCOMPARE(c.back(), 2000);
    QVERIFY(a.isSameAs(a));
    QVERIFY(!a.isSameAs(b));
    QVERIFY(!a.isSameAs(PVector<int>::fromVector(items))); // same content, other nodes
}

void tst_PVector::iterationCrossesLeaves()
{
    PVector<int> v;
    // 70 items make two full leaves of 32 and a third with 6.
    for (int i = 0; i < 70; ++i)
        v = v.pushBack(i);
    int expected = 0;
    for (int x : v)
        QCOMPARE(x, expected++);
    // Catches a loop that stops early, which the comparisons inside it would miss.
    QCOMPARE(expected, 70);
    QVERIFY(PVector<int>().begin() == PVector<int>().end());
}

QTEST_GUILESS_MAIN(tst_PVector)
#include "tst_pvector.moc"
