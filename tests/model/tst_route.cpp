/*
 * Walks small plots from a start card and checks the resulting outline, then the texts made from
 * it. Plots are written as two short strings, cards and connections, which fixturePlot turns into
 * a document; walkRoute gives the rows, and describe folds them into one line that can be compared
 * with the expected string. The Markdown and plain text tests share one richer plot. The start
 * card tests use the same notation but ask routeStartCards instead of walking.
 */
#include "app/model/route.h"

#include "plotfixture.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

class tst_Route : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walk_data();
    void walk();
    void rowsNameTheirConnections();
    void longChainOfBranches();
    void startCards_data();
    void startCards();
    void linkTexts();
    void markdown();
    void plainText();
};

namespace {

// One row per item: a dot per level, the type of a sub-route's first connection, then the
// card's id, or "→" / "↺" and the id of the card joined or returned to.
QString describe(const RouteOutline &outline)
{
    QStringList items;
    for (const RouteRow &row : outline.rows) {
        QString item(row.depth, u'.');
        if (row.via)
            item += connectionTypeName(*row.via) + u':';
        if (row.kind == RouteRow::Kind::Joins)
            item += u'→';
        else if (row.kind == RouteRow::Kind::Returns)
            item += u'↺';
        items << item + row.cardId;
    }
    return items.join(u" / ");
}

} // namespace

void tst_Route::walk_data()
{
    // Notation of the connections: a>b is directed, a-b undirected, a suffix such as :branch, :if
    // or :ref gives the type, no suffix means main, and ! disables the line. Their order in the
    // string is the plot order that the walk follows.
    QTest::addColumn<QString>("cards");
    QTest::addColumn<QString>("connections");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("rows");

    QTest::newRow("straight line") << "a b c"
                                   << "a>b b>c"
                                   << "a"
                                   << "a / b / c";
    QTest::newRow("starts in the middle") << "a b c"
                                          << "a>b b>c"
                                          << "b"
                                          << "b / c";
    QTest::newRow("lone card") << "a"
                               << ""
                               << "a"
                               << "a";
    // Both connections are mains. a>c comes first and so continues the line at the same depth,
    // while a>b becomes a sub-route, and sub-routes are listed before the line goes on.
    QTest::newRow("first main in plot order continues") << "a b c"
                                                        << "a>c a>b"
                                                        << "a"
                                                        << "a / .main:b / c";
    // d continues the branch, so it stays at depth 1 and names no type; b follows only once the
    // whole branch is done.
    QTest::newRow("branch listed before the continuation") << "a b c d"
                                                           << "a>b a>c:branch c>d"
                                                           << "a"
                                                           << "a / .branch:c / .d / b";
    // d comes before c because its connection does; the order of the cards does not count.
    QTest::newRow("sub-routes in plot order") << "a b c d"
                                              << "a>d:if a>b a>c:branch"
                                              << "a"
                                              << "a / .if:d / .branch:c / b";
    QTest::newRow("branch without a main goes nowhere on the line") << "a b"
                                                                    << "a>b:branch"
                                                                    << "a"
                                                                    << "a / .branch:b";
    // When the branch reaches d, no row for d exists yet, but d lies on the main line a, b, d. The
    // branch therefore joins it, and d keeps its full row at the outer level. Looking only at the
    // rows written so far would place d inside the branch.
    QTest::newRow("branch rejoins the line") << "a b c d"
                                             << "a>b b>d a>c:branch c>d"
                                             << "a"
                                             << "a / .branch:c / .→d / b / d";
    // Here a has no main, so no outer line claims d. The first sub-route to reach it lists it, and
    // the second only joins.
    QTest::newRow("two routes meet") << "a b c d"
                                     << "a>b:if a>c:if b>d c>d"
                                     << "a"
                                     << "a / .if:b / .d / .if:c / .→d";
    // A card on the path that led here is returned to (↺), not joined (→), and the walk ends
    // there.
    QTest::newRow("loop back to the start") << "a b c"
                                            << "a>b b>c c>a"
                                            << "a"
                                            << "a / b / c / ↺a";
    QTest::newRow("branch back onto the path") << "a b c"
                                               << "a>b b>c:branch c>a"
                                               << "a"
                                               << "a / b / .branch:c / .↺a";
    QTest::newRow("branch to a later card of the line joins it") << "a b c"
                                                                 << "a>b b>c a>c:branch"
                                                                 << "a"
                                                                 << "a / .branch:→c / b / c";
    QTest::newRow("sub-route of a sub-route") << "a b c"
                                              << "a>b:branch b>c:if"
                                              << "a"
                                              << "a / .branch:b / ..if:c";
    QTest::newRow("undirected mains either way") << "a b c"
                                                 << "a-b c-b"
                                                 << "a"
                                                 << "a / b / c";
    QTest::newRow("undirected main drawn towards the start") << "a b"
                                                             << "b-a"
                                                             << "a"
                                                             << "a / b";
    // The line that led to a is not taken again; otherwise ↺b would follow.
    QTest::newRow("undirected line is not walked back") << "a b"
                                                        << "a-b"
                                                        << "b"
                                                        << "b / a";
    QTest::newRow("directed line is not walked backwards") << "a b"
                                                           << "a>b"
                                                           << "b"
                                                           << "b";
    // Only a>e:if is left: disabled lines are skipped whatever their type, and a reference is not
    // walked even when enabled.
    QTest::newRow("disabled and reference lines") << "a b c d e"
                                                  << "a>b! a>c:ref a>d:branch! a>e:if"
                                                  << "a"
                                                  << "a / .if:e";
    // The disabled main does not use up the place of the first main, so c stays at depth 0 instead
    // of becoming a sub-route.
    QTest::newRow("disabled main leaves the next main") << "a b c"
                                                        << "a>b! a>c"
                                                        << "a"
                                                        << "a / c";
    // a>x is the first main listed, but x is not a card, so a>b continues the line.
    QTest::newRow("connection to a missing card") << "a b"
                                                  << "a>x a>b x>a"
                                                  << "a"
                                                  << "a / b";
    // An unknown start gives no rows, though walk() still expects startId to hold the requested
    // id.
    QTest::newRow("missing start card") << "a b"
                                        << "a>b"
                                        << "x"
                                        << "";
    QTest::newRow("self-loop returns to itself") << "a"
                                                 << "a>a"
                                                 << "a"
                                                 << "a / ↺a";
    QTest::newRow("self-loop as a branch") << "a b"
                                           << "a>a:branch a>b"
                                           << "a"
                                           << "a / .branch:↺a / b";
    QTest::newRow("undirected self-loop") << "a"
                                          << "a-a"
                                          << "a"
                                          << "a / ↺a";
}

void tst_Route::walk()
{
    QFETCH(QString, cards);
    QFETCH(QString, connections);
    QFETCH(QString, start);
    QFETCH(QString, rows);

    const PlotDocument doc = fixturePlot(cards, connections);
    const RouteOutline outline = walkRoute(doc, start);
    QCOMPARE(outline.startId, start);
    QCOMPARE(describe(outline), rows);
}

void tst_Route::rowsNameTheirConnections()
{
    const PlotDocument doc = fixturePlot(u"a b c"_s, u"a>b a>c:branch c>a"_s);
    QStringList ids;
    // The ids k0, k1, k2 follow the order in the string. k0 comes last because the main
    // continuation is listed after the branch; the start row has no connection and thus an empty
    // id.
    for (const RouteRow &row : walkRoute(doc, u"a").rows)
        ids << row.connectionId;
    // a, its branch to c, c's return to a, then b.
    QCOMPARE(ids, (QStringList{QString(), u"k1"_s, u"k2"_s, u"k0"_s}));
}

void tst_Route::longChainOfBranches()
{
    // Every sub-route nests one level deeper: the walk must not recurse per level.
    constexpr int n = 20000;
    QStringList cards;
    QStringList connections;
    for (int i = 0; i < n; ++i) {
        cards << u"c%1"_s.arg(i);
        if (i > 0)
            connections << u"c%1>c%2:branch"_s.arg(i - 1).arg(i);
    }
    const PlotDocument doc = fixturePlot(cards.join(u' '), connections.join(u' '));
    const RouteOutline outline = walkRoute(doc, u"c0");
    QCOMPARE(outline.rows.size(), size_t(n));
    QCOMPARE(outline.rows.back().depth, n - 1);
    QCOMPARE(outline.rows.back().cardId, u"c%1"_s.arg(n - 1));
}

void tst_Route::startCards_data()
{
    // A card is a start when no enabled main, branch or if line from another existing card ends at
    // it. The expected ids are in card order, and an unconnected card such as d in the first row
    // counts as a start too.
    QTest::addColumn<QString>("cards");
    QTest::addColumn<QString>("connections");
    QTest::addColumn<QString>("starts");

    QTest::newRow("cards with nothing arriving") << "a b c d"
                                                 << "a>b c>b"
                                                 << "a c d";
    QTest::newRow("a loop has no start") << "a b"
                                         << "a>b b>a"
                                         << "";
    QTest::newRow("self-loop keeps the start") << "a b"
                                               << "a>a a>b"
                                               << "a";
    // For an undirected line the drawn direction decides here, although the walk may take it
    // either way.
    QTest::newRow("undirected line arrives at its end") << "a b"
                                                        << "a-b"
                                                        << "a";
    QTest::newRow("disabled and reference lines do not arrive") << "a b c"
                                                                << "a>b! a>c:ref"
                                                                << "a b c";
    QTest::newRow("branch and if arrive") << "a b c"
                                          << "a>b:branch a>c:if"
                                          << "a";
    QTest::newRow("line from a missing card does not arrive") << "a b"
                                                              << "x>b"
                                                              << "a b";
}

void tst_Route::startCards()
{
    QFETCH(QString, cards);
    QFETCH(QString, connections);
    QFETCH(QString, starts);
    // Without SkipEmptyParts an empty expectation would split into one empty string instead of an
    // empty list.
    QCOMPARE(routeStartCards(fixturePlot(cards, connections)),
             starts.split(u' ', Qt::SkipEmptyParts));
}

void tst_Route::linkTexts()
{
    PlotDocument doc = fixturePlot(u"a b c d"_s);
    // The label is the event number, then the title, then a placeholder. A number of blanks counts
    // as missing, so c falls back to its title C, and d, with neither, gets the placeholder.
    editCard(doc, u"c"_s, [](Card &c) { c.eventNo = u" "_s; });
    editCard(doc, u"d"_s, [](Card &c) {
        c.eventNo.clear();
        c.title.clear();
    });
    const auto link = [&doc](RouteRow::Kind kind, const QString &id) {
        return routeLinkText(doc, {kind, id});
    };
    QCOMPARE(link(RouteRow::Kind::Joins, u"b"_s), u"→ #02 に合流"_s);
    QCOMPARE(link(RouteRow::Kind::Returns, u"a"_s), u"↺ #01 に戻る"_s);
    QCOMPARE(link(RouteRow::Kind::Joins, u"c"_s), u"→ C に合流"_s);
    QCOMPARE(link(RouteRow::Kind::Joins, u"d"_s), u"→ タイトル未入力 に合流"_s);
}

namespace {

// A start with a tagged body, a branch that returns, a card without title or body.
PlotDocument storyPlot()
{
    PlotDocument doc = fixturePlot(u"a b c d"_s, u"a>b a>c:branch c>a b>d"_s);
    doc.title = u"潮騒の手紙"_s;
    auto tag = [](const QString &id, const QString &name) {
        Tag t;
        t.id = id;
        t.name = name;
        return std::make_shared<const Tag>(std::move(t));
    };
    // The blanks inside the second name come out as underscores, which keeps the tag in one piece.
    doc.tags = RecordList<Tag>::fromVector({tag(u"t1"_s, u"港町"_s), tag(u"t2"_s, u"夜 の 海"_s)});
    editCard(doc, u"a"_s, [](Card &c) {
        c.title = u"出会い"_s;
        // The outline takes the first line that is not blank and trims it, including the
        // ideographic space; その先 must not appear.
        c.body = u"\n\u3000 灯台の下で *手紙* を拾う \nその先"_s;
        // gone names no tag of the plot and is left out of the outline, while the order of the
        // others is kept.
        c.tagIds = {u"t1"_s, u"gone"_s, u"t2"_s};
    });
    editCard(doc, u"b"_s, [](Card &c) { c.title = u"別れ_前夜"_s; });
    editCard(doc, u"d"_s, [](Card &c) {
        c.eventNo.clear();
        c.title.clear();
    });
    return doc;
}

} // namespace

void tst_Route::markdown()
{
    const PlotDocument doc = storyPlot();
    // Each depth indents by two spaces. Markdown signs in titles and bodies are escaped, but the
    // underscores put into tag names are not.
    QCOMPARE(outlineMarkdown(doc, walkRoute(doc, u"a")),
             u"# 潮騒の手紙\n"
             "\n"
             "- **#01 出会い** — 灯台の下で \\*手紙\\* を拾う #港町 #夜_の_海\n"
             "  - 分岐：**#03 C**\n"
             "  - ↺ #01 に戻る\n"
             "- **#02 別れ\\_前夜**\n"
             "- **タイトル未入力**\n"_s);

    PlotDocument untitled = doc;
    untitled.title = u" "_s;
    // A blank title is replaced by a placeholder, and an unknown start leaves only the heading,
    // without a blank line after it.
    QCOMPARE(outlineMarkdown(untitled, walkRoute(untitled, u"x")), u"# 無題のプロット\n"_s);
}

void tst_Route::plainText()
{
    const PlotDocument doc = storyPlot();
    const RouteOutline outline = walkRoute(doc, u"a");
    QCOMPARE(routeHeading(doc, outline), u"ルート：#01　出会い"_s);
    QCOMPARE(outlineText(doc, outline), u"ルート：#01　出会い\n"
                                        "#01 出会い — 灯台の下で *手紙* を拾う #港町 #夜_の_海\n"
                                        "  分岐：#03 C\n"
                                        "  ↺ #01 に戻る\n"
                                        "#02 別れ_前夜\n"
                                        "タイトル未入力\n"_s);
    // Unlike the Markdown, the plain text of an empty outline is empty, without even a heading.
    QCOMPARE(outlineText(doc, walkRoute(doc, u"x")), QString());
}

QTEST_GUILESS_MAIN(tst_Route)
#include "tst_route.moc"
