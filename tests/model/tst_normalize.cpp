/*
 * Tests how plot text is read: which texts are refused, and how missing, mistyped or out-of-range
 * members are repaired in the ones that are accepted. The data functions supply small JSON
 * fragments, which the tests wrap into a whole plot, parse, and compare either as document fields
 * or as the JSON written back. The shared reading helper parses each text twice, as a string and
 * as UTF-8 bytes, and yields null if the two disagree, so these repair tests cover both entry
 * points. The last pair of functions also compares parsePlot with the separate route through
 * parseJson and normalizePlot. The tests share no state and can run in any order.
 */
#include "app/model/jsonio.h"
#include "app/model/plot.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// A plot text around the given members, so each row shows only what it is about.
QString plotText(const QString &cards, const QString &connections = u"[]"_s,
                 const QString &more = QString())
{
    // The arguments are pasted in as raw JSON and not checked, so a row can pass a wrong type or
    // malformed text on purpose. With cards "[]" and more "\"version\":3" the result is
    // {"format":"kasumiba-plot","cards":[],"connections":[],"version":3}.
    QString text = u"{\"format\":\"kasumiba-plot\",\"cards\":"_s + cards + u",\"connections\":"_s
                   + connections;
    // The comma goes in only with further members, since a trailing comma would make the text
    // invalid JSON. The extra members come after the cards and connections, so tags given here are
    // read later than the cards that refer to them.
    if (!more.isEmpty())
        text += u',' + more;
    return text + u'}';
}

// Serializes a copy of the document with its identifier replaced, so that two reads can be
// compared as text. The result must hold a document, as it is dereferenced without a check.
QString written(const PlotResult &r, const QString &id)
{
    PlotDocument doc = *r.doc;
    doc.id = id; // made anew where the text has none
    return serializePlot(doc);
}

// Reads the text, and checks that its UTF-8 bytes read as the same document.
DocRef read(const QString &text)
{
    // The two parses are independent, so a text without an id gets a different new one from each.
    // That is why the comparison below sets both identifiers to the empty string first.
    const PlotResult result = parsePlot(text);
    // The view points into a temporary byte array that lives only until the end of this statement,
    // so parsePlot has to be done with the bytes when it returns.
    const PlotResult fromBytes = parsePlot(QByteArrayView(text.toUtf8()));
    // This puts the reason for a refusal into the test log, as the caller's check on the returned
    // reference would only show that it is null.
    if (!result.ok())
        qWarning("refused: %s", qPrintable(result.errorMessage()));
    // Disagreement means that one form was accepted and the other refused, or that both were
    // accepted but serialize differently. The ok() test before written() matters, because a
    // refused result may not be dereferenced. Two refusals with different messages are not caught
    // here; refusals() compares those.
    if (result.ok() != fromBytes.ok()
        || (result.ok() && written(result, {}) != written(fromBytes, {}))) {
        // QVERIFY cannot be used in a function that returns a value, so the mismatch is reported
        // as a warning plus a null reference. Callers must therefore check the reference with
        // QVERIFY before using it.
        qWarning("the bytes read otherwise");
        return nullptr;
    }
    return result.doc;
}

// Writes without indentation, so expected values in the rows must contain no white space between
// tokens and must list members in exactly the order in which they are written.
QString compact(const Json &v)
{
    return stringifyJson(v, 0);
}

} // namespace

// Qt Test runs each private slot as a test and pairs it by name with the slot ending in _data,
// whose rows it runs one by one. A new test has to be declared here as a slot, or it will not run.
class tst_Normalize : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusals_data();
    void refusals();
    void refusalTexts();
    void cardMembers_data();
    void cardMembers();
    void droppedCards();
    void laneBounds_data();
    void laneBounds();
    void view_data();
    void view();
    void connections_data();
    void connections();
    void tags_data();
    void tags();
    void tagReferences();
    void eventNumbers_data();
    void eventNumbers();
    void documentMembers_data();
    void documentMembers();
    void missingListsAreEmpty();
    void bothReadersAgree_data();
    void bothReadersAgree();
};

// The rows fix which message wins when several would fit. Text that does not parse comes first,
// then a missing or foreign format, and only then absent or mistyped lists: the backup row lacks
// both lists and is still reported as not being a plot.
void tst_Normalize::refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString notJson = PLOT_ERROR_NOT_JSON.toString();
    const QString notPlot = PLOT_ERROR_NOT_PLOT.toString();
    const QString broken = PLOT_ERROR_BROKEN.toString();
    QTest::newRow("broken JSON") << u"{\"format\":"_s << notJson;
    // The mark is refused before the JSON begins, although the same character inside a tag name
    // counts as white space and is trimmed.
    QTest::newRow("byte-order mark first") << u"\uFEFF"_s + plotText(u"[]"_s) << notJson;
    QTest::newRow("array") << u"[]"_s << notPlot;
    QTest::newRow("number") << u"3"_s << notPlot;
    QTest::newRow("null") << u"null"_s << notPlot;
    QTest::newRow("string") << u"\"kasumiba-plot\""_s << notPlot;
    QTest::newRow("no format") << u"{\"cards\":[],\"connections\":[]}"_s << notPlot;
    QTest::newRow("format in other letter case")
        << u"{\"format\":\"Kasumiba-Plot\",\"cards\":[],\"connections\":[]}"_s << notPlot;
    QTest::newRow("format not a string")
        << u"{\"format\":[\"kasumiba-plot\"],\"cards\":[],\"connections\":[]}"_s << notPlot;
    QTest::newRow("a backup") << u"{\"format\":\"kasumiba-backup\",\"plots\":[]}"_s << notPlot;
    QTest::newRow("no connections") << u"{\"format\":\"kasumiba-plot\",\"cards\":[]}"_s << broken;
    QTest::newRow("no cards") << u"{\"format\":\"kasumiba-plot\",\"connections\":[]}"_s << broken;
    QTest::newRow("cards not a list") << plotText(u"{}"_s) << broken;
    QTest::newRow("connections null") << plotText(u"[]"_s, u"null"_s) << broken;
}

// Calls parsePlot directly instead of read(), because the message itself must be the same for the
// string and for its bytes, which read() does not compare.
void tst_Normalize::refusals()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    const PlotResult result = parsePlot(text);
    QVERIFY(!result.ok());
    QCOMPARE(result.errorMessage(), message);
    QCOMPARE(parsePlot(QByteArrayView(text.toUtf8())).errorMessage(), message);
}

// The wording is spelled out here, while the rows of refusals() take it from the constants. A
// changed constant would still pass there and fails only in this test.
void tst_Normalize::refusalTexts()
{
    QCOMPARE(PlotFormatError{PlotFormatError::Kind::NotJson}.message(),
             u"ファイルを読み取れませんでした（JSONとして壊れています）。"_s);
    QCOMPARE(PlotFormatError{PlotFormatError::Kind::NotPlot}.message(),
             u"Kasumibaのプロットファイルではありません。"_s);
    QCOMPARE(PlotFormatError{PlotFormatError::Kind::Broken}.message(),
             u"ファイルの内容が壊れています。"_s);
}

// Each row: one card's JSON, then what its members read as (written compactly).
void tst_Normalize::cardMembers_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("expected");
    QTest::newRow("too wide") << u"{\"id\":\"c\",\"w\":500}"_s << u"w"_s << u"320"_s;
    QTest::newRow("too narrow") << u"{\"id\":\"c\",\"w\":100}"_s << u"w"_s << u"220"_s;
    QTest::newRow("width as string") << u"{\"id\":\"c\",\"w\":\"250\"}"_s << u"w"_s << u"248"_s;
    // 1e999 overflows a double to infinity. It counts as no number at all, so the width becomes
    // the default 248 and not the upper bound 320.
    QTest::newRow("width infinite") << u"{\"id\":\"c\",\"w\":1e999}"_s << u"w"_s << u"248"_s;
    QTest::newRow("too low") << u"{\"id\":\"c\",\"h\":90}"_s << u"h"_s << u"176"_s;
    QTest::newRow("height kept") << u"{\"id\":\"c\",\"h\":300.5}"_s << u"h"_s << u"300.5"_s;
    QTest::newRow("no height") << u"{\"id\":\"c\"}"_s << u"h"_s << u"null"_s;
    QTest::newRow("height as string") << u"{\"id\":\"c\",\"h\":\"300\"}"_s << u"h"_s << u"null"_s;
    QTest::newRow("position not rounded")
        << u"{\"id\":\"c\",\"x\":-12.5}"_s << u"x"_s << u"-12.5"_s;
    QTest::newRow("position as string") << u"{\"id\":\"c\",\"y\":\"7\"}"_s << u"y"_s << u"0"_s;
    // A colour only has to be a string; an unfamiliar name survives reading and writing, while a
    // number becomes "slate".
    QTest::newRow("unknown colour kept")
        << u"{\"id\":\"c\",\"color\":\"mint\"}"_s << u"color"_s << u"\"mint\""_s;
    QTest::newRow("colour not a string")
        << u"{\"id\":\"c\",\"color\":3}"_s << u"color"_s << u"\"slate\""_s;
    QTest::newRow("title not a string")
        << u"{\"id\":\"c\",\"title\":{}}"_s << u"title"_s << u"\"\""_s;
    QTest::newRow("tag list not a list")
        << u"{\"id\":\"c\",\"tagIds\":\"t1\"}"_s << u"tagIds"_s << u"[]"_s;
    QTest::newRow("body keeps line breaks")
        << u"{\"id\":\"c\",\"body\":\"a\\nb\"}"_s << u"body"_s << u"\"a\\nb\""_s;
}

void tst_Normalize::cardMembers()
{
    QFETCH(QString, card);
    QFETCH(QString, member);
    QFETCH(QString, expected);
    const DocRef doc = read(plotText(u'[' + card + u']'));
    QVERIFY(doc);
    // The single card must be there before the element at index 0 is taken below.
    QCOMPARE(doc->cards.size(), 1);
    // The member is checked in its written form, so one string column can cover numbers, null,
    // strings and lists. This local hides the helper function of the same name, and the references
    // below point into it.
    const Json written = plotToJson(*doc);
    const Json &cardJson = written.member(u"cards")->toArray().at(0);
    QVERIFY(cardJson.member(member));
    QCOMPARE(compact(*cardJson.member(member)), expected);
}

// A card needs an id that is a non-empty string. The first three entries are not objects, the next
// three have a missing, an empty and a numeric id, and the last alone remains. Bad entries are
// skipped without the whole plot being refused.
void tst_Normalize::droppedCards()
{
    const DocRef doc = read(plotText(
        u"[1,null,[],{\"title\":\"no id\"},{\"id\":\"\"},{\"id\":7},{\"id\":\"kept\"}]"_s));
    QVERIFY(doc);
    QCOMPARE(doc->cards.size(), 1);
    QCOMPARE(doc->cards[0]->id, u"kept"_s);
}

// Lanes have lower bounds of 400 by 160 and defaults of 1600 by 300. The small row is raised to
// the bounds, whereas a string or a boolean gives the default, and 5000 by 900 passes unchanged.
void tst_Normalize::laneBounds_data()
{
    QTest::addColumn<QString>("lane");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::newRow("too small") << u"{\"id\":\"l\",\"w\":120,\"h\":40}"_s << 400.0 << 160.0;
    QTest::newRow("defaults") << u"{\"id\":\"l\"}"_s << 1600.0 << 300.0;
    QTest::newRow("large kept") << u"{\"id\":\"l\",\"w\":5000,\"h\":900}"_s << 5000.0 << 900.0;
    QTest::newRow("strings") << u"{\"id\":\"l\",\"w\":\"900\",\"h\":true}"_s << 1600.0 << 300.0;
}

void tst_Normalize::laneBounds()
{
    QFETCH(QString, lane);
    QFETCH(double, w);
    QFETCH(double, h);
    // The lane under test follows an object without an id and a plain string. Both have to be
    // dropped, so that it ends up at index 0.
    const DocRef doc = read(plotText(u"[]"_s, u"[]"_s, u"\"lanes\":[{},\"x\","_s + lane + u']'));
    QVERIFY(doc);
    QCOMPARE(doc->lanes.size(), 1);
    QCOMPARE(doc->lanes[0]->w, w);
    QCOMPARE(doc->lanes[0]->h, h);
}

// Zoom is held between 0.2 and 2, so 5 becomes 2 and 0.05 becomes 0.2. Anything that is not an
// object gives the default view, and a member that is not a number gets its own default, 0 for the
// position and 1 for the zoom.
void tst_Normalize::view_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zoom too large")
        << u"{\"x\":5,\"y\":-3,\"zoom\":5}"_s << u"{\"x\":5,\"y\":-3,\"zoom\":2}"_s;
    QTest::newRow("zoom too small") << u"{\"zoom\":0.05}"_s << u"{\"x\":0,\"y\":0,\"zoom\":0.2}"_s;
    QTest::newRow("view is a string") << u"\"far\""_s << u"{\"x\":0,\"y\":0,\"zoom\":1}"_s;
    QTest::newRow("view is a list") << u"[1,2,3]"_s << u"{\"x\":0,\"y\":0,\"zoom\":1}"_s;
    // The view is built afresh from its three members. Cards, connections and tags differ here:
    // they keep the order of the source text and have missing members added at the end.
    QTest::newRow("extra members dropped, order rebuilt")
        << u"{\"zoom\":1.5,\"rotation\":3,\"y\":2,\"x\":1}"_s
        << u"{\"x\":1,\"y\":2,\"zoom\":1.5}"_s;
    QTest::newRow("members not numbers")
        << u"{\"x\":\"1\",\"zoom\":null}"_s << u"{\"x\":0,\"y\":0,\"zoom\":1}"_s;
}

void tst_Normalize::view()
{
    QFETCH(QString, view);
    QFETCH(QString, expected);
    const DocRef doc = read(plotText(u"[]"_s, u"[]"_s, u"\"view\":"_s + view));
    QVERIFY(doc);
    QCOMPARE(compact(*plotToJson(*doc).member(u"view")), expected);
}

// Each row: one connection between the cards a and b (or others), and what it reads as.
void tst_Normalize::connections_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("expected"); // empty: dropped
    QTest::newRow("to a missing card")
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"zz\"}"_s << QString();
    QTest::newRow("to a card dropped for lacking an id")
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"noid\"}"_s << QString();
    QTest::newRow("from equals to") << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"a\"}"_s << QString();
    QTest::newRow("no id") << u"{\"from\":\"a\",\"to\":\"b\"}"_s << QString();
    QTest::newRow("ends not strings") << u"{\"id\":\"e\",\"from\":1,\"to\":\"b\"}"_s << QString();
    QTest::newRow("defaults")
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"b\"}"_s
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"b\",\"type\":\"main\",\"directed\":true,"
           "\"disabled\":false}"_s;
    // The default direction depends on the type: a reference is undirected and a main connection
    // is directed.
    QTest::newRow("reference without direction is undirected")
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"b\",\"type\":\"reference\"}"_s
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"b\",\"type\":\"reference\",\"directed\":false,"
           "\"disabled\":false}"_s;
    // Type names are matched by letter case, so "Reference" is unknown and becomes main. The
    // direction then follows the corrected type, which gives true here.
    QTest::newRow("unknown type reads as directed main")
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"b\",\"type\":\"Reference\"}"_s
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"b\",\"type\":\"main\",\"directed\":true,"
           "\"disabled\":false}"_s;
    QTest::newRow("stated direction wins")
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"b\",\"type\":\"reference\",\"directed\":true}"_s
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"b\",\"type\":\"reference\",\"directed\":true,"
           "\"disabled\":false}"_s;
    // The string "true" does not disable, and the number 1 does not count as a stated direction,
    // so directed takes the default of main. Both members keep their place, and the missing type
    // is added last.
    QTest::newRow("disabled only when literally true")
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"b\",\"disabled\":\"true\",\"directed\":1}"_s
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"b\",\"disabled\":false,\"directed\":true,"
           "\"type\":\"main\"}"_s;
    // Side names are matched by letter case too: "LEFT" is removed altogether, not replaced by a
    // default, while the valid "top" stays where it stood.
    QTest::newRow("invalid side disappears from its place")
        << u"{\"fromSide\":\"LEFT\",\"id\":\"e\",\"from\":\"a\",\"to\":\"b\",\"toSide\":\"top\","
           "\"disabled\":true}"_s
        << u"{\"id\":\"e\",\"from\":\"a\",\"to\":\"b\",\"toSide\":\"top\",\"disabled\":true,"
           "\"type\":\"main\",\"directed\":true}"_s;
}

void tst_Normalize::connections()
{
    QFETCH(QString, connection);
    QFETCH(QString, expected);
    // The third card has "noid" as its title but no id, so it is dropped and a connection to
    // "noid" finds nothing.
    const DocRef doc = read(plotText(u"[{\"id\":\"a\"},{\"id\":\"b\"},{\"title\":\"noid\"}]"_s,
                                     u'[' + connection + u']'));
    QVERIFY(doc);
    const Json json = plotToJson(*doc);
    const JsonArray &written = json.member(u"connections")->toArray();
    // An empty expectation cannot be confused with a written connection, which is at least a pair
    // of braces.
    if (expected.isEmpty()) {
        QCOMPARE(written.size(), size_t(0));
        return;
    }
    QCOMPARE(written.size(), size_t(1));
    QCOMPARE(compact(written[0]), expected);
}

// A tag needs an id and a name that is not blank after trimming. Older or alternative category
// names are mapped to the current ones by exact letter case, and other values become custom. A
// missing creation time reads as the epoch, so repeated reads of one text agree.
void tst_Normalize::tags_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected"); // empty: dropped
    // The members added to a tag that has only an id and a name, in the order in which they are
    // appended; %1 takes the category.
    const QString rest
        = u"\"color\":\"gray\",\"category\":\"%1\",\"createdAt\":\"1970-01-01T00:00:00.000Z\""_s;
    QTest::newRow("person is a character")
        << u"{\"id\":\"t\",\"name\":\"a\",\"category\":\"person\"}"_s
        << u"{\"id\":\"t\",\"name\":\"a\",\"category\":\"character\",\"color\":\"gray\","
           "\"createdAt\":\"1970-01-01T00:00:00.000Z\"}"_s;
    QTest::newRow("people is a character")
        << u"{\"id\":\"t\",\"name\":\"a\",\"category\":\"people\"}"_s
        << u"{\"id\":\"t\",\"name\":\"a\",\"category\":\"character\",\"color\":\"gray\","
           "\"createdAt\":\"1970-01-01T00:00:00.000Z\"}"_s;
    QTest::newRow("place is a location")
        << u"{\"id\":\"t\",\"name\":\"a\",\"category\":\"place\"}"_s
        << u"{\"id\":\"t\",\"name\":\"a\",\"category\":\"location\",\"color\":\"gray\","
           "\"createdAt\":\"1970-01-01T00:00:00.000Z\"}"_s;
    QTest::newRow("capitalised alias is custom")
        << u"{\"id\":\"t\",\"name\":\"a\",\"category\":\"Person\"}"_s
        << u"{\"id\":\"t\",\"name\":\"a\",\"category\":\"custom\",\"color\":\"gray\","
           "\"createdAt\":\"1970-01-01T00:00:00.000Z\"}"_s;
    QTest::newRow("defaults")
        << u"{\"id\":\"t\",\"name\":\"a\",\"color\":5}"_s
        << u"{\"id\":\"t\",\"name\":\"a\",\"color\":\"gray\","
           "\"category\":\"custom\",\"createdAt\":\"1970-01-01T00:00:00.000Z\"}"_s;
    QTest::newRow("ideographic spaces trimmed")
        << u"{\"id\":\"t\",\"name\":\"\u3000澪\u3000\"}"_s
        << u"{\"id\":\"t\",\"name\":\"澪\","_s + rest.arg(u"custom"_s) + u'}';
    // The tab, line feed, carriage return, vertical tab and form feed are written as JSON escapes,
    // because raw control characters are not allowed inside a JSON string. The others stand in the
    // text as themselves. The space between a and b must survive, as only the ends are trimmed.
    QTest::newRow("every kind of white space trimmed")
        << u"{\"id\":\"t\",\"name\":\" \\t\\n\u00a0\u2003\u2028\ufeffa b\\r\\u000b\\f\u202f\"}"_s
        << u"{\"id\":\"t\",\"name\":\"a b\","_s + rest.arg(u"custom"_s) + u'}';
    QTest::newRow("white space only") << u"{\"id\":\"t\",\"name\":\"\u3000 \\t\"}"_s << QString();
    QTest::newRow("name not a string") << u"{\"id\":\"t\",\"name\":7}"_s << QString();
    QTest::newRow("no id") << u"{\"name\":\"a\"}"_s << QString();
    // The mark is not one of the defaults: it is written only where the text has it, and it keeps
    // its place ahead of the id.
    QTest::newRow("archive mark carried at its place")
        << u"{\"archivedAt\":\"2026-01-01\",\"id\":\"t\",\"name\":\"a\"}"_s
        << u"{\"archivedAt\":\"2026-01-01\",\"id\":\"t\",\"name\":\"a\","_s + rest.arg(u"custom"_s)
               + u'}';
}

void tst_Normalize::tags()
{
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    const DocRef doc = read(plotText(u"[]"_s, u"[]"_s, u"\"tags\":["_s + tag + u']'));
    QVERIFY(doc);
    const Json json = plotToJson(*doc);
    const JsonArray &written = json.member(u"tags")->toArray();
    if (expected.isEmpty()) {
        QCOMPARE(written.size(), size_t(0));
        return;
    }
    QCOMPARE(written.size(), size_t(1));
    QCOMPARE(compact(written[0]), expected);
}

void tst_Normalize::tagReferences()
{
    // The card's list holds repeats, a number, an unknown id and the id of a tag dropped for its
    // blank name; only t1 and t2 remain. The tags stand after the cards in the text, so references
    // can be settled only once the tags are known.
    const DocRef doc = read(plotText(
        u"[{\"id\":\"c\",\"tagIds\":[\"t1\",\"t1\",3,\"missing\",\"blank\",\"t2\",\"t1\"]}]"_s,
        u"[]"_s,
        u"\"tags\":[{\"id\":\"t1\",\"name\":\"a\"},{\"id\":\"blank\",\"name\":\"  \"},"
        "{\"id\":\"t2\",\"name\":\"b\"}]"_s));
    QVERIFY(doc);
    QCOMPARE(doc->cards[0]->tagIds, (QList<QString>{u"t1"_s, u"t2"_s}));
    QCOMPARE(doc->tags.size(), 2);
    QVERIFY(!doc->tags[0]->isArchived());

    // A long list with repeats keeps each tag once, in the order of first mention.
    QString tags, ids;
    QList<QString> expected;
    // Forty tags t0 to t39 are defined in rising order, while the expected list falls from t39 to
    // t0. An answer in the order of the tag list would therefore fail.
    for (int i = 0; i < 40; ++i) {
        tags += u"%1{\"id\":\"t%2\",\"name\":\"n\"}"_s.arg(i ? u","_s : QString()).arg(i);
        expected << u"t%1"_s.arg(39 - i);
    }
    // The falling sequence is mentioned twice, giving 80 references that must shrink to 40.
    for (int round = 0; round < 2; ++round) {
        for (int i = 39; i >= 0; --i)
            ids += u"%1\"t%2\""_s.arg(ids.isEmpty() ? QString() : u","_s).arg(i);
    }
    const DocRef many = read(plotText(u"[{\"id\":\"c\",\"tagIds\":["_s + ids + u"]}]"_s, u"[]"_s,
                                      u"\"tags\":["_s + tags + u']'));
    QVERIFY(many);
    QCOMPARE(many->cards[0]->tagIds, expected);
}

// Each row: the cards' labels, the stored next number, and what both read as.
void tst_Normalize::eventNumbers_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<double>("expectedNext");
    // "#10b" counts as 10 despite its trailing letter. That makes 11 the first free number, which
    // outweighs the stored 2, and leaves 12 as the next.
    QTest::newRow("continues after the highest")
        << QStringList{u"#03"_s, u"#10b"_s, QString()} << u"2"_s
        << QStringList{u"#03"_s, u"#10b"_s, u"#11"_s} << 12.0;
    QTest::newRow("numbers from the stored next")
        << QStringList{QString(), QString()} << u"7"_s << QStringList{u"#07"_s, u"#08"_s} << 9.0;
    QTest::newRow("three digits") << QStringList{u"#99"_s, QString()} << u"1"_s
                                  << QStringList{u"#99"_s, u"#100"_s} << 101.0;
    QTest::newRow("leading zeros count for nothing")
        << QStringList{u"#0007"_s, QString()} << u"null"_s << QStringList{u"#0007"_s, u"#08"_s}
        << 9.0;
    // A number counts only when digits directly follow an ASCII # at the start, so none of these
    // labels has one. The stored next is a string and is ignored, so numbering begins at 1.
    QTest::newRow("labels without a number")
        << QStringList{u"#"_s, u"12"_s, u"# 40"_s, u"＃50"_s, QString()} << u"\"30\""_s
        << QStringList{u"#"_s, u"12"_s, u"# 40"_s, u"＃50"_s, u"#01"_s} << 2.0;
    QTest::newRow("stored next below one")
        << QStringList{QString()} << u"-5"_s << QStringList{u"#01"_s} << 2.0;
    QTest::newRow("stored next not whole rounds up")
        << QStringList{QString()} << u"12.5"_s << QStringList{u"#13"_s} << 14.0;
    // The digit run counts as 1e15 at most, so the new label is 1e15 + 1 and the next number is
    // 1e15 + 2.
    QTest::newRow("huge digit run is capped")
        << QStringList{u"#99999999999999999999999"_s, QString()} << u"1"_s
        << QStringList{u"#99999999999999999999999"_s, u"#1000000000000001"_s} << 1e15 + 2;
    // The stored value is brought down to 2^53, the point from which doubles no longer hold every
    // whole number. Adding one to it rounds back to 2^53, so the next number equals the label just
    // given.
    QTest::newRow("huge stored next stays exact")
        << QStringList{QString()} << u"1e300"_s << QStringList{u"#9007199254740992"_s}
        << 9007199254740992.0;
    // The 1e15 limit applies to numbers read from labels, not to the stored next: 1e15 + 2 is used
    // as it is, and two cards later the next is 1e15 + 4.
    QTest::newRow("next beyond the cap of the digit run stays")
        << QStringList{QString(), QString()} << u"1000000000000002"_s
        << QStringList{u"#1000000000000002"_s, u"#1000000000000003"_s} << 1e15 + 4;
}

void tst_Normalize::eventNumbers()
{
    QFETCH(QStringList, labels);
    QFETCH(QString, next);
    QFETCH(QStringList, expected);
    QFETCH(double, expectedNext);
    QString cards = u"["_s;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (i)
            cards += u',';
        // Passing the label through stringifyJson adds its quotes and escapes. An unlabelled card
        // thus has an empty eventNo, not a missing one.
        cards += u"{\"id\":\"c%1\",\"eventNo\":%2}"_s.arg(i).arg(stringifyJson(Json(labels[i])));
    }
    cards += u']';
    const DocRef doc = read(plotText(cards, u"[]"_s, u"\"nextEventNo\":"_s + next));
    QVERIFY(doc);
    QStringList got;
    for (const CardRef &c : doc->cards)
        got << c->eventNo;
    QCOMPARE(got, expected);
    QCOMPARE(doc->nextEventNo, expectedNext);
}

// Wrong types fall back to defaults here as well, but an empty title is valid and kept, while an
// empty id is replaced. The kept title is expected as two quote marks, so it differs from the
// empty string that stands for a new identifier.
void tst_Normalize::documentMembers_data()
{
    QTest::addColumn<QString>("more");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("expected"); // empty: a new identifier
    QTest::newRow("higher version kept") << u"\"version\":3"_s << u"version"_s << u"3"_s;
    QTest::newRow("version zero") << u"\"version\":0"_s << u"version"_s << u"1"_s;
    QTest::newRow("version as string") << u"\"version\":\"2\""_s << u"version"_s << u"1"_s;
    QTest::newRow("no version") << QString() << u"version"_s << u"1"_s;
    QTest::newRow("no title") << QString() << u"title"_s << u"\"無題のプロット\""_s;
    QTest::newRow("empty title kept") << u"\"title\":\"\""_s << u"title"_s << u"\"\""_s;
    QTest::newRow("title not a string")
        << u"\"title\":5"_s << u"title"_s << u"\"無題のプロット\""_s;
    QTest::newRow("id kept") << u"\"id\":\"plot_x\""_s << u"id"_s << u"\"plot_x\""_s;
    QTest::newRow("empty id replaced") << u"\"id\":\"\""_s << u"id"_s << QString();
    QTest::newRow("id not a string") << u"\"id\":12"_s << u"id"_s << QString();
}

void tst_Normalize::documentMembers()
{
    QFETCH(QString, more);
    QFETCH(QString, member);
    QFETCH(QString, expected);
    const DocRef doc = read(plotText(u"[]"_s, u"[]"_s, more));
    QVERIFY(doc);
    const QString got = compact(*plotToJson(*doc).member(member));
    // A new identifier differs from run to run, so only its prefix can be checked. The opening
    // quote belongs to it because the value is compared as JSON.
    if (expected.isEmpty())
        QVERIFY2(got.startsWith(u"\"plot_"_s), qPrintable(got));
    else
        QCOMPARE(got, expected);
}

// Lanes and tags of the wrong type read as empty, in contrast to cards and connections, whose
// absence or wrong type refuses the plot. The text has no view either, which gives the default
// one.
void tst_Normalize::missingListsAreEmpty()
{
    const DocRef doc = read(plotText(u"[]"_s, u"[]"_s, u"\"lanes\":5,\"tags\":{}"_s));
    QVERIFY(doc);
    QVERIFY(doc->lanes.isEmpty());
    QVERIFY(doc->tags.isEmpty());
    QCOMPARE(doc->view, (ViewState{0, 0, 1}));
}

// The fast reader and the exact one must make the same document of any text; the rows with a
// huge exponent or a lone surrogate take the exact reader inside parsePlot as well.
void tst_Normalize::bothReadersAgree_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedCards"); // the cards as written compactly
    // A card with its members in default order; %1 is the title and %2 the x position. The rows
    // give their cards a label, since an empty one would be filled in by the numbering.
    const QString card
        = u"{\"id\":\"a\",\"eventNo\":\"#01\",\"title\":\"%1\",\"body\":\"\","
          "\"color\":\"slate\",\"tagIds\":[],\"x\":%2,\"y\":0,\"w\":248,\"h\":null}"_s;
    QTest::newRow("repeated card member keeps last value at first place")
        << plotText(u"[{\"id\":\"a\",\"title\":\"old\",\"eventNo\":\"#01\",\"title\":\"new\"}]"_s)
        << u"[{\"id\":\"a\",\"title\":\"new\",\"eventNo\":\"#01\",\"body\":\"\","
           "\"color\":\"slate\",\"tagIds\":[],\"x\":0,\"y\":0,\"w\":248,\"h\":null}]"_s;
    // The first cards member, 5, would refuse the plot as broken if it were the one that counted.
    QTest::newRow("repeated cards list: the last one counts")
        << u"{\"format\":\"kasumiba-plot\",\"cards\":5,\"connections\":[],"
           "\"cards\":[{\"id\":\"a\",\"eventNo\":\"#01\"}]}"_s
        << u'[' + card.arg(QString(), u"0"_s) + u']';
    // Unknown members are carried along, and the rule for repeats applies inside them too: k keeps
    // its last value, and within that z keeps 2.
    QTest::newRow("repeated unknown member")
        << plotText(u"[{\"id\":\"a\",\"eventNo\":\"#01\",\"k\":1,\"k\":{\"z\":1,\"z\":2}}]"_s)
        << u"[{\"id\":\"a\",\"eventNo\":\"#01\",\"k\":{\"z\":2},\"title\":\"\","
           "\"body\":\"\",\"color\":\"slate\",\"tagIds\":[],\"x\":0,\"y\":0,\"w\":248,"
           "\"h\":null}]"_s;
    // 1e400 overflows to infinity, which JSON cannot express. The unknown member is therefore
    // written as null, while x is treated as no number and becomes 0.
    QTest::newRow("huge exponent in an unknown member")
        << plotText(u"[{\"id\":\"a\",\"eventNo\":\"#01\",\"k\":1e400,\"x\":1e400}]"_s)
        << u"[{\"id\":\"a\",\"eventNo\":\"#01\",\"k\":null,\"x\":0,\"title\":\"\","
           "\"body\":\"\",\"color\":\"slate\",\"tagIds\":[],\"y\":0,\"w\":248,\"h\":null}]"_s;
    // The surrogate is given as an escape, so the text itself is plain ASCII and survives the
    // conversion to UTF-8. It must be written back as the same escape.
    QTest::newRow("lone surrogate in a title")
        << plotText(u"[{\"id\":\"a\",\"eventNo\":\"#01\",\"title\":\"x\\ud800\"}]"_s)
        << u'[' + card.arg(u"x\\ud800"_s, u"0"_s) + u']';
    // 2^64 is held as a double and written with the fewest digits that read back as the same
    // value, padded with zeros, hence the ending 552000 in place of 551616.
    QTest::newRow("integers beyond 64 bits")
        << plotText(u"[{\"id\":\"a\",\"eventNo\":\"#01\",\"x\":18446744073709551616}]"_s)
        << u"[{\"id\":\"a\",\"eventNo\":\"#01\",\"x\":18446744073709552000,\"title\":\"\","
           "\"body\":\"\",\"color\":\"slate\",\"tagIds\":[],\"y\":0,\"w\":248,\"h\":null}]"_s;
    QTest::newRow("negative zero and an escaped letter")
        << plotText(u"[{\"id\":\"a\",\"eventNo\":\"#01\",\"x\":-0,\"title\":\"\\u00e9\"}]"_s)
        << u"[{\"id\":\"a\",\"eventNo\":\"#01\",\"x\":0,\"title\":\"é\",\"body\":\"\","
           "\"color\":\"slate\",\"tagIds\":[],\"y\":0,\"w\":248,\"h\":null}]"_s;
}

void tst_Normalize::bothReadersAgree()
{
    QFETCH(QString, text);
    QFETCH(QString, expectedCards);
    const PlotResult fast = parsePlot(text);
    const PlotResult fromBytes = parsePlot(QByteArrayView(text.toUtf8()));
    // This route builds the whole JSON tree and then normalizes it, which bypasses the choice of
    // reader that parsePlot makes.
    const std::optional<Json> tree = parseJson(text);
    QVERIFY(fast.ok() && fromBytes.ok() && tree);
    const PlotResult exact = normalizePlot(*tree);
    QVERIFY(exact.ok());
    // Only the cards are compared, because these texts have no id and each parse makes its own.
    QCOMPARE(compact(*plotToJson(*fast.doc).member(u"cards")), expectedCards);
    QCOMPARE(compact(*plotToJson(*fromBytes.doc).member(u"cards")), expectedCards);
    QCOMPARE(compact(*plotToJson(*exact.doc).member(u"cards")), expectedCards);
}

// Supplies a main function that runs the tests without a GUI application. The moc output is
// included below it because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_Normalize)
#include "tst_normalize.moc"
