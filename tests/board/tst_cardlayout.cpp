/*
 * Lays out single cards with layoutCard() and checks the resulting geometry: tag chips, heights,
 * line limits, placeholders, the editor's box and which part lies under a point. The helpers
 * card() and tags() build matching input, and the layout is then read as plain data with no widget
 * involved. Expected numbers are in card units, for a sheet 248 wide with a padding of 14 at the
 * sides. The level of detail decides how much of a card is laid out, so most tests run through
 * several levels. The last test repeats the measuring on a second thread.
 */
#include "app/render/cardlayout.h"

#include <QTextLayout>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

Q_DECLARE_METATYPE(Kasumiba::CardDetail)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Must stay long enough to overflow three title lines and eight body lines, as lineLimits()
// expects both texts to be cut.
const QString LONG_TEXT
    = u"港町の郵便局で働く澪のもとに、宛先が十年前に閉鎖された灯台になっている手紙が届く。"_s
      u"手紙を届けるため、澪は休日に岬の灯台へ。誰もいないはずの窓に明かりが見える。"_s
      u"灯台には老いた元灯台守が一人で暮らしていた。手紙を受け取った彼は、読まずに引き出しへ"_s
      u"しまう。同じ筆跡の手紙が再び届く。消印は隣町。澪は筆跡に見覚えがある気がする。"_s;

// The tag ids t0, t1 and so on match those of tags(), so card(3) with tags(1) has two tags the map
// does not know. Leaving h unset lets the layout choose the height.
Card card(int tags = 0, std::optional<double> h = std::nullopt, const QString &title = u"題"_s,
          const QString &body = u"本文"_s)
{
    Card c;
    c.id = u"c1"_s;
    c.eventNo = u"#01"_s;
    c.title = title;
    c.body = body;
    c.h = h;
    for (int i = 0; i < tags; ++i)
        c.tagIds << u"t%1"_s.arg(i);
    return c;
}

TagMap tags(int n)
{
    TagMap map;
    for (int i = 0; i < n; ++i) {
        auto t = std::make_shared<Tag>();
        t->id = u"t%1"_s.arg(i);
        t->name = u"タグ%1"_s.arg(i);
        map.insert(t->id, t);
    }
    return map;
}

} // namespace

class tst_CardLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tagRow_data();
    void tagRow();
    void height_data();
    void height();
    void lineLimits_data();
    void lineLimits();
    void emptyTexts();
    void editorTakesTheFieldsPlace();
    void partsAnswerThePointer();
    void sameHeightOnAnotherThread();
};

// Chips plus overflow add up to the card's tags wherever a row shows them: 4 + 1 at full detail
// and 2 + 3 at medium. "row" can be true with nothing in it, because medium detail keeps the row
// of a card without tags.
void tst_CardLayout::tagRow_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<CardDetail>("lod");
    QTest::addColumn<int>("chips");
    QTest::addColumn<int>("overflow");
    QTest::addColumn<bool>("addTag");
    QTest::addColumn<bool>("row");

    QTest::newRow("5 tags at zoom 1: 4 and +1") << 5 << CardDetail::Full << 4 << 1 << false << true;
    QTest::newRow("5 tags at zoom 0.6: 2 and +3")
        << 5 << CardDetail::Medium << 2 << 3 << false << true;
    QTest::newRow("5 tags at zoom 0.4: no row")
        << 5 << CardDetail::Compact << 0 << 0 << false << false;
    QTest::newRow("4 tags at zoom 1: no overflow")
        << 4 << CardDetail::Full << 4 << 0 << false << true;
    QTest::newRow("no tags at zoom 1: the add-tag button")
        << 0 << CardDetail::Full << 0 << 0 << true << true;
    QTest::newRow("no tags at zoom 0.6: an empty row")
        << 0 << CardDetail::Medium << 0 << 0 << false << true;
}

void tst_CardLayout::tagRow()
{
    QFETCH(int, count);
    QFETCH(CardDetail, lod);
    QFETCH(int, chips);
    QFETCH(int, overflow);
    QFETCH(bool, addTag);
    QFETCH(bool, row);

    const CardLayout l = layoutCard(card(count), tags(count), lod);
    QCOMPARE(int(l.chips.size()), chips);
    QCOMPARE(l.overflowCount, overflow);
    // A null rectangle stands for a part that is not there; the add-tag button works the same way.
    QCOMPARE(!l.overflow.isNull(), overflow > 0);
    QCOMPARE(!l.addTag.isNull(), addTag);
    QCOMPARE(l.hasTagRow, row);
    // Chips in the order of the card's tags, inside the card, none overlapping the next.
    for (size_t i = 0; i < l.chips.size(); ++i) {
        QCOMPARE(l.chips[i].tagId, u"t%1"_s.arg(i));
        QCOMPARE(l.chips[i].rect.height(), 23.0);
        // The right padding of 14 stays free. The 1e-9 here and below absorbs rounding in the
        // sums.
        QVERIFY(l.chips[i].rect.right() <= l.width - 14 + 1e-9);
        // A chip either starts at least 5 after the one before it or has moved to a lower line.
        if (i > 0)
            QVERIFY(l.chips[i].rect.left() >= l.chips[i - 1].rect.right() + 5 - 1e-9
                    || l.chips[i].rect.top() > l.chips[i - 1].rect.top());
    }
    if (row)
        QVERIFY(l.tagRow.top() >= l.bodyBlock.bottom() + 11 - 1e-9);
}

// A set height is used as it is at full detail and times 0.7 at medium: 300 × 0.7 = 210. Whatever
// falls below the minimum is raised to it, so 100 becomes 176.
void tst_CardLayout::height_data()
{
    QTest::addColumn<std::optional<double>>("h");
    QTest::addColumn<CardDetail>("lod");
    QTest::addColumn<double>("expected"); // 0: only checked against the minimum
    QTest::addColumn<double>("minimum");

    QTest::newRow("h 300 at zoom 1") << std::optional(300.0) << CardDetail::Full << 300.0 << 300.0;
    QTest::newRow("h 300 at zoom 0.6: 0.7 of it")
        << std::optional(300.0) << CardDetail::Medium << 210.0 << 210.0;
    QTest::newRow("h unset at zoom 1")
        << std::optional<double>() << CardDetail::Full << 176.0 << 176.0;
    // The height depends on how the text measures here, so only the lower bound of 120 is checked.
    QTest::newRow("h unset at zoom 0.6")
        << std::optional<double>() << CardDetail::Medium << 0.0 << 120.0;
    QTest::newRow("h 100 is below the minimum")
        << std::optional(100.0) << CardDetail::Full << 176.0 << 176.0;
}

void tst_CardLayout::height()
{
    QFETCH(std::optional<double>, h);
    QFETCH(CardDetail, lod);
    QFETCH(double, expected);
    QFETCH(double, minimum);

    const CardLayout l = layoutCard(card(0, h), {}, lod);
    if (expected > 0)
        QCOMPARE(l.height, expected);
    QVERIFY(l.height >= minimum);
    // The minimum that is offered on its own must agree with the one the layout applies.
    QCOMPARE(cardMinHeight(card(0, h), lod), minimum);
    // The handles sit at the corner and on the right edge's middle of the drawn sheet.
    QCOMPARE(l.resize, QRectF(248 - 18, l.height - 18, 18, 18));
    // The handle's centre lies half a unit inside the right edge; for a height of 300 it is at
    // (247.5, 150).
    QCOMPARE(l.connectCentre, QPointF(247.5, l.height / 2));

    // Content makes a card taller than its minimum; compact cards have none.
    const CardLayout tall = layoutCard(card(0, h, LONG_TEXT, LONG_TEXT), {}, lod);
    // A set height may already have room for the long text, so equality is allowed there. Without
    // one the text has to make the card grow.
    QVERIFY(tall.height >= l.height);
    if (!h)
        QVERIFY(tall.height > l.height);
    // Compact cards ignore a set height too: the row with 300 must also end up below 120.
    const CardLayout compact = layoutCard(card(0, h), {}, CardDetail::Compact);
    QVERIFY(compact.height < 120);
    QCOMPARE(compact.body, CardLayout::Body::None);
}

void tst_CardLayout::lineLimits_data()
{
    QTest::addColumn<CardDetail>("lod");
    QTest::addColumn<int>("titleLines");
    QTest::addColumn<int>("bodyLines");
    QTest::newRow("full") << CardDetail::Full << 3 << 8;
    QTest::newRow("medium") << CardDetail::Medium << 3 << 2;
    QTest::newRow("compact") << CardDetail::Compact << 3 << 0;
}

// Uses the same long text for title and body, so that both reach their limit at once.
void tst_CardLayout::lineLimits()
{
    QFETCH(CardDetail, lod);
    QFETCH(int, titleLines);
    QFETCH(int, bodyLines);

    const CardLayout l = layoutCard(card(0, {}, LONG_TEXT, LONG_TEXT), {}, lod);
    QCOMPARE(l.titleText.lines, titleLines);
    QVERIFY(l.titleText.isCut());
    // U+2026 is the ellipsis, which marks the text as cut.
    QVERIFY(l.titleText.shownText().endsWith(QChar(0x2026)));
    // The title's block is exactly as tall as its lines, without extra space.
    QCOMPARE(l.title.height(), titleLines * cardTitleLineHeight(lod));
    if (bodyLines == 0)
        return;
    // Text in the body block has 248 - 28 - 20 = 200 units. The last line shown is kept in a
    // layout of its own, cutLine, as its text differs from the original by the ellipsis.
    QCOMPARE(l.bodyText.lines, bodyLines);
    QVERIFY(l.bodyText.shownText().endsWith(QChar(0x2026)));
    // The cut line stays within the text's width.
    QVERIFY(l.bodyText.cutLine->lineAt(0).naturalTextWidth() <= l.width - 28 - 20 + 0.5);

    // A short text is not cut, and keeps its line breaks.
    const CardLayout shortBody = layoutCard(card(0, {}, u"題"_s, u"一行目\n二行目"_s), {}, lod);
    // Two lines are just what medium detail allows, so reaching the limit exactly must not cut
    // anything.
    QCOMPARE(shortBody.bodyText.lines, 2);
    QVERIFY(!shortBody.bodyText.isCut());
    QCOMPARE(shortBody.bodyText.shownText(), u"一行目\n二行目"_s);
}

void tst_CardLayout::emptyTexts()
{
    const CardLayout l = layoutCard(card(0, {}, QString(), QString()), {}, CardDetail::Full);
    // The placeholder is laid out like ordinary text, so this flag is what tells it from a real
    // title.
    QVERIFY(l.titleEmpty);
    QCOMPARE(l.titleText.shownText(), CARD_EMPTY_TITLE.toString());
    QCOMPARE(l.titleText.shownText(), u"タイトル未入力"_s);
    QCOMPARE(l.body, CardLayout::Body::Empty);
    QCOMPARE(l.bodyText.shownText(), u"内容を書く"_s);
    // Tags the plot does not know are skipped.
    Card c = card(3);
    // The unknown t1 and t2 must not turn up in the overflow count either, or the card would
    // promise tags it cannot show.
    const CardLayout missing = layoutCard(c, tags(1), CardDetail::Full);
    QCOMPARE(int(missing.chips.size()), 1);
    QCOMPARE(missing.overflowCount, 0);
}

void tst_CardLayout::editorTakesTheFieldsPlace()
{
    const Card c = card(0, {}, u"題"_s, u"本文"_s);
    // The last argument is the height of the text being edited; the editor's box adds 4 to it,
    // which gives 49.
    const CardLayout title = layoutCard(c, {}, CardDetail::Full, CardTextField::Title, 45);
    // The edited field gets no text layout of its own, so it is not drawn beneath the editor.
    QVERIFY(!title.titleText.layout);
    // The full width plus 4 on each side, 2 units down, its padding around the text.
    QCOMPARE(title.editor, QRectF(14 - 4, title.title.top() + 2, 248 - 28 + 8, 45 + 4));
    QCOMPARE(title.title.height(), 49.0);
    // The body moves down with the growing title and keeps a gap of at least 9.
    QVERIFY(title.bodyBlock.top() >= title.title.bottom() + 9 - 1e-9);

    const CardLayout body = layoutCard(c, {}, CardDetail::Full, CardTextField::Body, 1000);
    QCOMPARE(body.body, CardLayout::Body::Editing);
    // A text of 1000 would make the card huge, so the body's editor stops at its maximum height.
    QCOMPARE(body.editor.height(), INLINE_BODY_MAX_HEIGHT);
    QCOMPARE(body.editor.left(), 14 + 10 - 4.0);
    // The box reaches 4 beyond the text on either side: from 20, for 208 units.
    QCOMPARE(body.editor.width(), 248 - 28 - 20 + 8.0);
    // Editing one field leaves the other laid out as usual.
    QVERIFY(body.titleText.layout);
}

// The second argument of partAt() says whether the handles can be hit. Five tags at full detail
// give four chips and an overflow chip, so each kind of part is there to be found.
void tst_CardLayout::partsAnswerThePointer()
{
    const CardLayout l = layoutCard(card(5), tags(5), CardDetail::Full);
    QString tag;
    QCOMPARE(l.partAt(l.more.center(), true), CardPart::More);
    // For a chip the tag's id comes back through the third argument.
    QCOMPARE(l.partAt(l.chips[1].rect.center(), true, &tag), CardPart::Chip);
    QCOMPARE(tag, u"t1"_s);
    QCOMPARE(l.partAt(l.overflow.center(), true), CardPart::Overflow);
    QCOMPARE(l.partAt(l.title.center(), true), CardPart::Title);
    QCOMPARE(l.partAt(l.bodyBlock.center(), true), CardPart::Body);
    QCOMPARE(l.partAt(l.resize.center(), true), CardPart::Resize);
    // The connect handle reaches past the card's right edge; without handles nothing does.
    QCOMPARE(l.partAt(l.connectCentre + QPointF(6, 0), true), CardPart::Connect);
    // 247.5 + 6 = 253.5 lies outside the 248 wide sheet, so only the handle can answer there.
    QCOMPARE(l.partAt(l.connectCentre + QPointF(6, 0), false), CardPart::None);
    // The corner is still part of the card, so without handles the sheet itself answers.
    QCOMPARE(l.partAt(l.resize.center(), false), CardPart::Sheet);
    // (5, 5) lies in the padding, where no other part reaches.
    QCOMPARE(l.partAt(QPointF(5, 5), true), CardPart::Sheet);
}

// The three cards cover cut text with more tags than fit, an empty body, and Latin words with a
// set height.
void tst_CardLayout::sameHeightOnAnotherThread()
{
    // Cards are measured on worker threads as well; their fonts must measure alike there.
    const QList<Card> cards = {card(5, {}, LONG_TEXT, LONG_TEXT), card(0, {}, u"短い"_s, {}),
                               card(2, 250.0, u"Latin words that wrap somewhere"_s, LONG_TEXT)};
    const TagMap map = tags(5);
    for (const CardDetail lod : {CardDetail::Full, CardDetail::Medium, CardDetail::Compact}) {
        QList<double> here;
        for (const Card &c : cards)
            here << layoutCard(c, map, lod).height;
        QList<double> there;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            for (const Card &c : cards)
                there << layoutCard(c, map, lod).height;
        }));
        thread->start();
        // The lambda writes to "there" by reference, so the list may be read only after the thread
        // has ended.
        thread->wait();
        QCOMPARE(there, here);
    }
}

QTEST_MAIN(tst_CardLayout)
#include "tst_cardlayout.moc"
