/*
 * Starts a CardMeasurer run, then replaces, cancels or destroys it, and checks that only the run
 * still wanted calls back. Heights are worked out in the worker pools and the answer is delivered
 * through the event loop, so a run can be overtaken in two places: while it measures, and when its
 * answer is already queued. settle() drains both before anything is checked. Whatever arrives must
 * equal a plain layoutCard() of each card.
 */
#include "app/board/scene/cardmeasurer.h"

#include "app/platform/poolwork.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// Cards whose bodies run to 1 … 6 lines, so that their heights differ.
std::vector<CardRef> cards(int count, const QString &prefix)
{
    std::vector<CardRef> list;
    for (int i = 0; i < count; ++i) {
        auto c = std::make_shared<Card>();
        c->id = prefix + QString::number(i);
        c->title = u"題"_s;
        // i = 0 gives one line and i = 5 six, then the pattern starts again.
        c->body = QStringList(i % 6 + 1, u"一行"_s).join(u'\n');
        list.push_back(c);
    }
    return list;
}

// Lets the pool finish and the answers it handed back arrive.
void settle()
{
    // The second round is there for work or events that the first one sets off.
    for (int i = 0; i < 2; ++i) {
        waitForWorkerPools();
        QCoreApplication::processEvents();
    }
}

} // namespace

class tst_CardMeasurer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyTheLatestRunAnswers_data();
    void onlyTheLatestRunAnswers();
};

// Small counts go with a finished run, 700 with one that is overtaken early.
void tst_CardMeasurer::onlyTheLatestRunAnswers_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("answerOnItsWay"); // the first run is done before what follows
    QTest::addColumn<QString>("then");        // "", "replace", "cancel" or "destroy"
    QTest::addColumn<QString>("answered");    // which run answers: "first", "second" or none

    QTest::newRow("one run") << 3 << false << QString() << u"first"_s;
    QTest::newRow("one run in chunks") << 700 << false << QString() << u"first"_s;
    QTest::newRow("replaced while measuring") << 700 << false << u"replace"_s << u"second"_s;
    QTest::newRow("replaced with its answer on its way")
        << 3 << true << u"replace"_s << u"second"_s;
    QTest::newRow("cancelled while measuring") << 700 << false << u"cancel"_s << QString();
    QTest::newRow("cancelled with its answer on its way") << 3 << true << u"cancel"_s << QString();
    QTest::newRow("gone while measuring") << 700 << false << u"destroy"_s << QString();
    QTest::newRow("gone with its answer on its way") << 3 << true << u"destroy"_s << QString();
}

void tst_CardMeasurer::onlyTheLatestRunAnswers()
{
    QFETCH(int, count);
    QFETCH(bool, answerOnItsWay);
    QFETCH(QString, then);
    QFETCH(QString, answered);

    const auto tags = std::make_shared<const TagMap>();
    const std::vector<CardRef> first = cards(count, u"a"_s);
    // A different size and id prefix, 2 cards against 3 or 351 against 700, make a mixed-up result
    // show.
    const std::vector<CardRef> second = cards(count / 2 + 1, u"b"_s);
    QStringList answers;
    std::optional<CardMeasurer::Measured> measured;
    const auto answer = [&](const QString &run) {
        // "run" is copied because the outer lambda's parameter is gone by the time the answer
        // comes.
        return [&, run](const CardMeasurer::Measured &m) {
            answers << run;
            measured = m;
        };
    };

    auto measurer = std::make_unique<CardMeasurer>();
    measurer->measure(first, tags, CardDetail::Full, answer(u"first"_s));
    // Waits without processing events, so the answer is queued but not yet delivered.
    if (answerOnItsWay)
        waitForWorkerPools();
    if (then == u"replace")
        measurer->measure(second, tags, CardDetail::Medium, answer(u"second"_s));
    else if (then == u"cancel")
        measurer->cancel();
    else if (then == u"destroy")
        measurer.reset();
    settle();

    // Comparing the whole list also catches a run that answers twice.
    QCOMPARE(answers, answered.isEmpty() ? QStringList() : QStringList{answered});
    if (measurer)
        QVERIFY(!measurer->isMeasuring());
    if (!measured)
        return;
    // Every card of the run that answered, measured as a layout of its own would be.
    const std::vector<CardRef> &wanted = answered == u"first" ? first : second;
    const CardDetail lod = answered == u"first" ? CardDetail::Full : CardDetail::Medium;
    QCOMPARE(measured->lod, lod);
    // The cards must come back in the order they were given, as heights are matched to them by
    // index.
    QCOMPARE(measured->cards, wanted);
    QCOMPARE(measured->heights.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i)
        QCOMPARE(measured->heights[i], layoutCard(*wanted[i], *tags, lod).height);
}

QTEST_MAIN(tst_CardMeasurer)
#include "tst_cardmeasurer.moc"
