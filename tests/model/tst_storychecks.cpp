/*
 * Checks the findings that checkStory reports about a plot, group by group, and the order in which
 * the groups appear. Most tests write a small plot as short strings of cards and connections, let
 * fixturePlot build it and adjust single cards with editCard. The describe helper then flattens
 * one group's findings into a string to compare, so findings of other groups do not disturb a
 * test. Two closing tests look across all groups, one for a plot with no findings and one for the
 * order.
 */
#include "app/model/storychecks.h"

#include "plotfixture.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

// Qt Test keeps column values by their meta type, and groupLabels_data uses CheckGroup as a
// column. The macro has to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(Kasumiba::CheckGroup)

class tst_StoryChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupLabels_data();
    void groupLabels();
    void unconnected_data();
    void unconnected();
    void deadEndIf_data();
    void deadEndIf();
    void duplicateEventNo();
    void untitled();
    void overlapping();
    void unusedTags();
    void tidyPlotHasNothing();
    void groupsInOrder();
};

namespace {

// The findings of one group: each finding's card ids (or tag ids), findings apart by " | ".
QString describe(const StoryChecks &checks, CheckGroup group)
{
    QStringList findings;
    // Findings keep the order checkStory gave them, so the expected strings test that order as
    // well. Two findings with one card each give "c | d", one finding with both gives "c d", and
    // no finding gives an empty string.
    for (const CheckFinding &f : checks.findings) {
        if (f.group == group)
            findings << (f.cardIds + f.tagIds).join(u' ');
    }
    return findings.join(u" | ");
}

std::shared_ptr<const Tag> makeTag(const QString &id, bool archived = false)
{
    Tag t;
    t.id = id;
    // The name repeats the id, so a tag made here has a name without each test supplying one.
    t.name = id;
    if (archived)
        t.archivedAt = Json(u"2026-01-01T00:00:00.000Z"_s);
    return std::make_shared<const Tag>(std::move(t));
}

} // namespace

void tst_StoryChecks::groupLabels_data()
{
    QTest::addColumn<CheckGroup>("group");
    QTest::addColumn<QString>("label");
    QTest::newRow("unconnected") << CheckGroup::Unconnected << u"つながりのないカード"_s;
    QTest::newRow("dead-end if") << CheckGroup::DeadEndIf << u"行き止まりの IF ルート"_s;
    QTest::newRow("duplicate") << CheckGroup::DuplicateEventNo << u"重複したイベント番号"_s;
    QTest::newRow("untitled") << CheckGroup::Untitled << u"タイトル未入力のカード"_s;
    QTest::newRow("overlapping") << CheckGroup::Overlapping << u"重なったカード"_s;
    QTest::newRow("unused tags") << CheckGroup::UnusedTags << u"使われていないタグ"_s;
}

void tst_StoryChecks::groupLabels()
{
    QFETCH(CheckGroup, group);
    QFETCH(QString, label);
    QCOMPARE(checkGroupLabel(group), label);
}

void tst_StoryChecks::unconnected_data()
{
    QTest::addColumn<QString>("cards");
    QTest::addColumn<QString>("connections");
    QTest::addColumn<QString>("found");
    // With no connections at all nothing is reported, though neither card has a line; the check
    // only speaks once the plot has some connection.
    QTest::newRow("plot without connections") << "a b"
                                              << ""
                                              << "";
    QTest::newRow("card without a line") << "a b c d"
                                         << "a>b"
                                         << "c | d";
    // A trailing ! disables a line and :ref makes it a reference. Both still count as a connection
    // for the cards at their ends.
    QTest::newRow("disabled and reference lines connect") << "a b c"
                                                          << "a>b! b>c:ref"
                                                          << "";
    // The card x does not exist, yet a counts as connected through its line to it, which leaves
    // only b.
    QTest::newRow("line to a missing card connects its own end") << "a b"
                                                                 << "a>x"
                                                                 << "b";
}

void tst_StoryChecks::unconnected()
{
    QFETCH(QString, cards);
    QFETCH(QString, connections);
    QFETCH(QString, found);
    QCOMPARE(describe(checkStory(fixturePlot(cards, connections)), CheckGroup::Unconnected), found);
}

void tst_StoryChecks::deadEndIf_data()
{
    QTest::addColumn<QString>("cards");
    QTest::addColumn<QString>("connections");
    QTest::addColumn<QString>("found");
    // The route leaves a for c and goes on to d, which the main line also reaches through b, so it
    // is no dead end.
    QTest::newRow("if route rejoins the line") << "a b c d"
                                               << "a>b b>d a>c:if c>d"
                                               << "";
    QTest::newRow("if route returns to the start") << "a b c"
                                                   << "a>b a>c:if c>a"
                                                   << "";
    // The first card of the route is already on the main line, so there is nothing between leaving
    // and joining.
    QTest::newRow("if route that joins at once") << "a b"
                                                 << "a>b a>b:if"
                                                 << "";
    QTest::newRow("if route ends") << "a b c d"
                                   << "a>b a>c:if c>d"
                                   << "c d";
    // A loop must neither keep the search running for ever nor count as a way back: c and d lead
    // only to each other.
    QTest::newRow("if route loops on itself") << "a b c d"
                                              << "a>b a>c:if c>d d>c"
                                              << "c d";
    QTest::newRow("branch that ends is no if route") << "a b c"
                                                     << "a>b a>c:branch"
                                                     << "";
    QTest::newRow("disabled if line is no route") << "a b c"
                                                  << "a>b a>c:if!"
                                                  << "";
    // The main line is a and e. The first route gives b and d; the second would give c and d, but
    // d is already named, so only c is left for it.
    QTest::newRow("if routes that meet and end") << "a b c d e"
                                                 << "a>e a>b:if a>c:if b>d c>d"
                                                 << "b d | c";
    // Both if lines lead to b, which the first finding has named. The second would have no card
    // left to show, so it names a, the card where the route leaves.
    QTest::newRow("if route that only joins a dead one names where it leaves")
        << "a b e"
        << "a>e a>b:if a>b:if"
        << "b | a";
    // After the if line, the way back may run over a branch line: c branches to d, and d joins the
    // main line at b.
    QTest::newRow("if route comes back through its own branch") << "a b c d"
                                                                << "a>b a>c:if c>d:branch d>b"
                                                                << "";
    // The inner route rejoins at c, which is enough for it. The outer one never gets back to a or
    // b, so there is one finding with both cards.
    QTest::newRow("if inside an if returns to it, the outer one ends") << "a b c d"
                                                                       << "a>b a>c:if c>d:if d>c"
                                                                       << "c d";
    // The line to rejoin need not be the main one: d leaves b, which is on the branch, and joins c
    // on that same branch.
    QTest::newRow("if route inside a branch joins the branch") << "a b c d"
                                                               << "a>b:branch b>c b>d:if d>c"
                                                               << "";
    // Both s and t lead to m, so the same if line is met from two starts, and it must still give
    // one finding.
    QTest::newRow("if route seen from two starts is found once") << "s t m x"
                                                                 << "s>m t>m m>x:if"
                                                                 << "x";
}

void tst_StoryChecks::deadEndIf()
{
    QFETCH(QString, cards);
    QFETCH(QString, connections);
    QFETCH(QString, found);
    QCOMPARE(describe(checkStory(fixturePlot(cards, connections)), CheckGroup::DeadEndIf), found);
}

void tst_StoryChecks::duplicateEventNo()
{
    PlotDocument doc = fixturePlot(u"a b c d e f"_s);
    // The ideographic space at the end is ignored in the comparison, so this number equals the
    // plain #05 of card c.
    editCard(doc, u"b"_s, [](Card &c) { c.eventNo = u"#05\u3000"_s; });
    editCard(doc, u"c"_s, [](Card &c) { c.eventNo = u"#05"_s; });
    // Card a is left untouched and already has #01 from the fixture, which makes it the partner of
    // d in the expected result.
    editCard(doc, u"d"_s, [](Card &c) { c.eventNo = u"#01"_s; });
    editCard(doc, u"e"_s, [](Card &c) { c.eventNo.clear(); });
    // Neither the empty number of e nor the blank one of f is a number, so the two are not
    // reported as duplicates of each other.
    editCard(doc, u"f"_s, [](Card &c) { c.eventNo = u" "_s; });
    QCOMPARE(describe(checkStory(doc), CheckGroup::DuplicateEventNo), u"a d | b c"_s);
}

void tst_StoryChecks::untitled()
{
    PlotDocument doc = fixturePlot(u"a b c"_s);
    editCard(doc, u"a"_s, [](Card &c) { c.title.clear(); });
    // A title made only of white space counts as missing. Each such card is a finding of its own,
    // unlike the overlapping cards, which share one.
    editCard(doc, u"c"_s, [](Card &c) { c.title = u"\u3000\n"_s; });
    QCOMPARE(describe(checkStory(doc), CheckGroup::Untitled), u"a | c"_s);
}

void tst_StoryChecks::overlapping()
{
    PlotDocument doc = fixturePlot(u"a b c d e f"_s);
    // Moves one card to an exact position; editCard works on the captured doc, so calls add up.
    const auto place = [&doc](const QString &id, double x, double y) {
        editCard(doc, id, [x, y](Card &c) {
            c.x = x;
            c.y = y;
        });
    };
    // Card a is first in the document, but its place comes second in reading order, so the
    // expected string cannot come from document order.
    place(u"a"_s, 40, 40);
    place(u"b"_s, 0, 0);
    place(u"c"_s, 40, 40);
    place(u"d"_s, 40, 40.5); // near is not the same place
    place(u"e"_s, 0, 0);
    place(u"f"_s, 40, 40);
    // In reading order: the cards at (0, 0) come before those at (40, 40).
    QCOMPARE(describe(checkStory(doc), CheckGroup::Overlapping), u"b e | a c f"_s);
}

void tst_StoryChecks::unusedTags()
{
    PlotDocument doc = fixturePlot(u"a b"_s);
    // Card b uses t1, and t3 is archived and so left alone though no card uses it. That leaves t2
    // and t4.
    doc.tags = RecordList<Tag>::fromVector(
        {makeTag(u"t1"_s), makeTag(u"t2"_s), makeTag(u"t3"_s, true), makeTag(u"t4"_s)});
    editCard(doc, u"b"_s, [](Card &c) { c.tagIds = {u"t1"_s}; });
    QCOMPARE(describe(checkStory(doc), CheckGroup::UnusedTags), u"t2 | t4"_s);
}

void tst_StoryChecks::tidyPlotHasNothing()
{
    // The if route rejoins at d, the reference line adds no finding, and the one unused tag is
    // archived. An empty plot must give nothing either.
    PlotDocument doc = fixturePlot(u"a b c d"_s, u"a>b b>d a>c:if c>d a>b:ref"_s);
    doc.tags = RecordList<Tag>::fromVector({makeTag(u"t1"_s), makeTag(u"old"_s, true)});
    editCard(doc, u"c"_s, [](Card &c) { c.tagIds = {u"t1"_s}; });
    QVERIFY(checkStory(doc).isEmpty());
    QVERIFY(checkStory(PlotDocument()).isEmpty());
}

void tst_StoryChecks::groupsInOrder()
{
    // Each edit sets off one group: c has no line, a and b share #01, a loses its title, and t1 is
    // unused. Dead ends and overlaps do not occur, so their groups are absent.
    PlotDocument doc = fixturePlot(u"a b c"_s, u"a>b"_s);
    doc.tags = RecordList<Tag>::fromVector({makeTag(u"t1"_s)});
    editCard(doc, u"a"_s, [](Card &c) { c.title.clear(); });
    editCard(doc, u"b"_s, [](Card &c) { c.eventNo = u"#01"_s; });
    QList<CheckGroup> groups;
    // The range is a data member of the returned object, so the temporary lives as long as the
    // loop. Behind a getter that returned a reference it would not.
    for (const CheckFinding &f : checkStory(doc).findings)
        groups << f.group;
    QCOMPARE(groups, (QList<CheckGroup>{CheckGroup::Unconnected, CheckGroup::DuplicateEventNo,
                                        CheckGroup::Untitled, CheckGroup::UnusedTags}));
}

QTEST_GUILESS_MAIN(tst_StoryChecks)
#include "tst_storychecks.moc"
