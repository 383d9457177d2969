/*
 * Checks how the plot search folds text, matches a query against a card and orders what it finds.
 * Table rows fix the folding and the single-card matching. The later tests build whole plots and
 * run findCards on them, first by hand with known results, then on 400 generated cards. There
 * cardMatches, applied card by card along cardsInReadingOrder, gives the answer that findCards
 * must equal. cardMatches takes a query already passed through foldQuery, while findCards takes
 * the raw text.
 */
#include "app/model/search.h"

#include <QtTest>

#include <random>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

class tst_Search : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once for
    // each row, so the two names must stay paired.
    void fold_data();
    void fold();
    void query_data();
    void query();
    void matching_data();
    void matching();
    void readingOrder();
    void indexFollowsEdits();
    void indexAgreesWithMatching();
};

namespace {

CardRef card(const QString &id, double x, double y, const QString &title = {})
{
    auto c = std::make_shared<Card>();
    c->id = id;
    c->x = x;
    c->y = y;
    c->title = title;
    return c;
}

TagRef tag(const QString &id, const QString &name)
{
    auto t = std::make_shared<Tag>();
    t->id = id;
    t->name = name;
    return t;
}

} // namespace

void tst_Search::fold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("full-width latin and digits") << u"ＡＢＣ＃０７"_s << u"abc#07"_s;
    QTest::newRow("half-width kana with voiced mark") << u"ｶﾞｯｺｳ"_s << u"がっこう"_s;
    QTest::newRow("katakana") << u"カタカナ・ヴァ"_s << u"かたかな・ゔぁ"_s;
    QTest::newRow("iteration marks") << u"ヽヾ"_s << u"ゝゞ"_s;
    QTest::newRow("long vowel mark stays") << u"ミー"_s << u"みー"_s;
    QTest::newRow("case") << u"Hello ÉTÉ"_s << u"hello été"_s;
    QTest::newRow("space runs") << u"a　 \t b\n\nc"_s << u"a b c"_s;
    // Folding shortens a run of spaces at either end to one space but does not remove it; trimming
    // belongs to foldQuery, as the next table shows.
    QTest::newRow("ends are kept") << u"　x "_s << u" x "_s;
    QTest::newRow("compatibility forms") << u"㈱①"_s << u"(株)1"_s;
}

void tst_Search::fold()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(foldForSearch(text), folded);
}

void tst_Search::query_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("folded");
    QTest::newRow("trimmed after folding") << u"　 ミオ\t　"_s << u"みお"_s;
    QTest::newRow("inner spaces become one") << u"港　　町"_s << u"港 町"_s;
    // A query of nothing but spaces folds to an empty one, which then matches no card instead of
    // every card.
    QTest::newRow("only spaces") << u"　 \n"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_Search::query()
{
    QFETCH(QString, query);
    QFETCH(QString, folded);
    QCOMPARE(foldQuery(query), folded);
}

void tst_Search::matching_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    QTest::newRow("event number") << u"#07"_s << true;
    QTest::newRow("event number digits") << u"07"_s << true;
    // A match may start anywhere in the event number: 7 is found inside #07, while #7 in the next
    // row is not, because a 0 follows the # there.
    QTest::newRow("full-width digit") << u"７"_s << true;
    QTest::newRow("other number") << u"#7"_s << false;
    QTest::newRow("hiragana finds katakana title") << u"みお"_s << true;
    QTest::newRow("half-width kana") << u"ﾐｵ"_s << true;
    // The line break in the body folds to one space, so a query typed with a space runs across it.
    QTest::newRow("body across a line break, full-width, case") << u"letter from mio"_s << true;
    QTest::newRow("tag name") << u"RAIN"_s << true;
    QTest::newRow("tag name after its space") << u"雨"_s << true;
    QTest::newRow("archived tag still names the card") << u"古い"_s << true;
    // The card holds this id, but the plot has no such tag; a tag is searched by its name, and the
    // id itself is not searchable text.
    QTest::newRow("unknown tag id is ignored") << u"tag_gone"_s << false;
    // The title ends in ミオ and the body starts with Letter. If the fields were simply joined, this
    // query would match across the seam, so something must keep them apart.
    QTest::newRow("no run from title into body") << u"みおletter"_s << false;
    QTest::newRow("no run from body into event number") << u"mio#07"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("only spaces") << u"　"_s << false;
    QTest::newRow("absent") << u"手紙"_s << false;
}

void tst_Search::matching()
{
    QFETCH(QString, query);
    QFETCH(bool, matches);
    PlotDocument doc;
    // The tag is copied into a mutable object so that it can be given an archive time before it
    // goes into the plot.
    auto archived = std::make_shared<Tag>(*tag(u"t2"_s, u"古い設定"_s));
    archived->archivedAt = Json(u"2026-01-01T00:00:00.000Z"_s);
    doc.tags = {tag(u"t1"_s, u"Rain 雨"_s), archived};
    auto c = std::make_shared<Card>(*card(u"c1"_s, 0, 0, u"港町のミオ"_s));
    c->body = u"Letter from\nＭＩＯ"_s;
    c->eventNo = u"#07"_s;
    c->tagIds = {u"t1"_s, u"tag_gone"_s, u"t2"_s};
    doc.cards = {c};
    // The second card matches none of the queries, so a search that returned every card would fail
    // here.
    doc.cards = doc.cards.appended(card(u"c2"_s, 10, 10, u"別の出来事"_s));

    // The same query goes through both ways in: the test on one card, and the search over the
    // whole plot.
    QCOMPARE(cardMatches(doc, *c, foldQuery(query)), matches);
    QCOMPARE(findCards(doc, query), matches ? QList<QString>{u"c1"_s} : QList<QString>());
}

void tst_Search::readingOrder()
{
    PlotDocument doc;
    doc.cards = {card(u"low"_s, 0, 500, u"x"_s),      card(u"right"_s, 300, 0, u"x"_s),
                 card(u"left"_s, -40, 0, u"x"_s),     card(u"same place, first"_s, 300, 0, u"x"_s),
                 card(u"above"_s, 900, -0.5, u"x"_s), card(u"no match"_s, 0, -100, u"y"_s)};
    // Smaller y comes first, then smaller x, so above at y -0.5 precedes left at y 0 despite its x
    // of 900. The two cards at (300, 0) keep their order in the document.
    const QList<QString> order{u"no match"_s,          u"above"_s, u"left"_s, u"right"_s,
                               u"same place, first"_s, u"low"_s};
    QCOMPARE(cardsInReadingOrder(doc), order);
    QList<QString> matches = order;
    matches.removeFirst();
    // The capital X is folded before matching, and the results keep reading order without the card
    // titled y.
    QCOMPARE(findCards(doc, u"X"_s), matches);
}

// The index is kept across searches: each edit must show in the next search.
void tst_Search::indexFollowsEdits()
{
    PlotDocument doc;
    doc.tags = {tag(u"t"_s, u"夜"_s)};
    auto tagged = std::make_shared<Card>(*card(u"b"_s, 0, 100, u"灯台"_s));
    tagged->tagIds = {u"t"_s};
    doc.cards = {card(u"a"_s, 0, 0, u"港"_s), tagged};
    QCOMPARE(findCards(doc, u"港"_s), QList<QString>{u"a"_s});
    QCOMPARE(findCards(doc, u"夜"_s), QList<QString>{u"b"_s});

    // replaced() gives a new list and leaves doc as it was, so both versions of the plot can be
    // searched in turn.
    PlotDocument retitled = doc;
    retitled.cards = doc.cards.replaced(0, card(u"a"_s, 0, 0, u"駅"_s));
    QCOMPARE(findCards(retitled, u"港"_s), QList<QString>());
    QCOMPARE(findCards(retitled, u"駅"_s), QList<QString>{u"a"_s});
    QCOMPARE(findCards(doc, u"港"_s), QList<QString>{u"a"_s}); // the old version still holds

    // Text and place change together: b now contains 駅 and sits at y -100, so it must come before
    // a at y 0.
    PlotDocument moved = retitled;
    moved.cards = retitled.cards.replaced(1, card(u"b"_s, 0, -100, u"灯台と駅"_s));
    QCOMPARE(findCards(moved, u"駅"_s), (QList<QString>{u"b"_s, u"a"_s}));

    // Only the tag list differs from doc here. The cards are the same objects, so an index that
    // watched cards alone would still find the old tag name.
    PlotDocument renamed = doc;
    renamed.tags = {tag(u"t"_s, u"朝"_s)};
    QCOMPARE(findCards(renamed, u"夜"_s), QList<QString>());
    QCOMPARE(findCards(renamed, u"朝"_s), QList<QString>{u"b"_s});

    PlotDocument removed = doc;
    removed.cards = doc.cards.removed(0);
    QCOMPARE(findCards(removed, u"港"_s), QList<QString>());
}

// Many cards whose texts share characters, so that matches sit at every place in a card's
// text and in neighbouring cards: the fast search must find what the definition finds.
void tst_Search::indexAgreesWithMatching()
{
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(7);
    // Several letters fold to the same character, such as あ with ア and a with Ａ, which makes
    // matches frequent.
    const QString letters = u"あアaＡ #0１ｶ"_s;
    auto word = [&](int len) {
        QString s;
        for (int i = 0; i < len; ++i)
            s += letters.at(qsizetype(rng() % letters.size()));
        return s;
    };
    PlotDocument doc;
    doc.tags = {tag(u"t0"_s, u"aa"_s), tag(u"t1"_s, u"かア"_s)};
    std::vector<CardRef> cards;
    for (int i = 0; i < 400; ++i) {
        // There are only 7 times 5 places for 400 cards, so many share one and the order among
        // equals is tested too.
        auto c = std::make_shared<Card>(*card(u"c%1"_s.arg(i), rng() % 7, rng() % 5, word(4)));
        c->body = word(int(rng() % 6));
        c->eventNo = word(2);
        // About a third of the cards get a tag id from t0 to t2. The plot defines only t0 and t1,
        // so t2 is an unknown tag.
        if (rng() % 3 == 0)
            c->tagIds = {u"t%1"_s.arg(rng() % 3)};
        cards.push_back(c);
    }
    doc.cards = RecordList<Card>::fromVector(cards);
    const QList<QString> order = cardsInReadingOrder(doc);
    for (const QString &query : {u"a"_s, u"あa"_s, u"ア a"_s, u"#01"_s, u"か"_s, u"aa"_s}) {
        QList<QString> expected;
        for (const QString &id : order) {
            if (cardMatches(doc, *doc.cards.find(id), foldQuery(query)))
                expected.append(id);
        }
        // Without this check, a query that matched nothing would let the comparison pass on two
        // empty lists.
        QVERIFY2(!expected.isEmpty(), qPrintable(query));
        QCOMPARE(findCards(doc, query), expected);
    }
}

QTEST_GUILESS_MAIN(tst_Search)
#include "tst_search.moc"
