/*
 * Checks the JSON reader and writer against the behaviour of JavaScript's JSON.parse and
 * JSON.stringify. Most tests parse a text and write it back without indentation, so that one
 * expected string shows both what was understood and how it is written. The reader takes either
 * UTF-16 text or UTF-8 bytes, and the shared rows go through both entries, which have to agree.
 * Further tests cover what only bytes can get wrong, the nesting limit, number formatting,
 * repeated keys and the text buffer.
 */
#include "app/model/jsonio.h"

#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

// The slots ending in "_data" supply rows to the slot named before the suffix. Each row runs on
// its own, so one failing row does not hide the others.
class tst_Json : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsLikeJsonParse_data();
    void readsLikeJsonParse();
    void refusesBrokenText_data();
    void refusesBrokenText();
    void readsUtf8Bytes_data();
    void readsUtf8Bytes();
    void deepNestingIsRefusedNotFatal();
    void numbers_data();
    void numbers();
    void outOfRangeNumbers();
    void repeatedKeyKeepsFirstPlace();
    void stringEscapes_data();
    void stringEscapes();
    void indentedLayout();
    void emptyPiecesOfText();
};

// Reading then writing compactly shows what the reader made of the text.
void tst_Json::readsLikeJsonParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("compact");
    QTest::newRow("scalar at top") << u" 42 "_s << u"42"_s;
    QTest::newRow("whitespace everywhere")
        << u"\t{ \"a\" :\r\n[ 1 , true,null ] }\n"_s << u"{\"a\":[1,true,null]}"_s;
    // Numbers are held as doubles, so the digits past their precision are lost. The writer gives
    // the shortest digits that stand for that double.
    QTest::newRow("integer beyond 64 bits")
        << u"123456789012345678901234567890"_s << u"1.2345678901234568e+29"_s;
    // The reader accepts these as infinities, but JSON has no spelling for infinity, so the writer
    // puts null.
    QTest::newRow("exponent beyond double range is infinite")
        << u"[1e400,-1e400]"_s << u"[null,null]"_s;
    // The second value underflows to negative zero, which is written without its sign.
    QTest::newRow("underflow is zero") << u"[1e-400,-1e-400]"_s << u"[0,0]"_s;
    QTest::newRow("escaped pair joins") << u"\"\\ud83d\\ude00\""_s << u"\"😀\""_s;
    // Half a pair cannot be encoded as UTF-8, so the writer keeps it as an escape instead of
    // putting it out raw. The hex digits come out in lower case, as the next row shows.
    QTest::newRow("lone high surrogate stays escaped") << u"\"a\\ud800b\""_s << u"\"a\\ud800b\""_s;
    QTest::newRow("lone low surrogate stays escaped") << u"\"\\uDC00\""_s << u"\"\\udc00\""_s;
    // A low half followed by a high half does not form a character, so the two must not be joined.
    QTest::newRow("reversed pair stays two lone halves")
        << u"\"\\ude00\\ud83d\""_s << u"\"\\ude00\\ud83d\""_s;
    QTest::newRow("solidus escape") << u"\"a\\/b\""_s << u"\"a/b\""_s;
    QTest::newRow("negative zero") << u"-0"_s << u"0"_s;
    QTest::newRow("empty containers") << u"[{},[]]"_s << u"[{},[]]"_s;
    QTest::newRow("line break and spaces after the top value") << u"{}\n            "_s << u"{}"_s;
    QTest::newRow("indentation other than the writer's")
        << u"{\n   \"a\": [\n\t1,\n          2\n ]\n}"_s << u"{\"a\":[1,2]}"_s;
}

void tst_Json::readsLikeJsonParse()
{
    QFETCH(QString, text);
    QFETCH(QString, compact);
    const std::optional<Json> value = parseJson(text);
    // Tested before the value is used below, since a refused text gives an empty optional.
    QVERIFY(value);
    QCOMPARE(stringifyJson(*value, 0), compact);
    // The file's bytes read alike.
    const std::optional<Json> fromBytes = parseJson(QByteArrayView(text.toUtf8()));
    QVERIFY(fromBytes);
    QCOMPARE(stringifyJson(*fromBytes, 0), compact);
}

// JSON.parse refuses these as well. Several are accepted by looser readers: trailing commas,
// comments, single quotes, a leading plus sign.
void tst_Json::refusesBrokenText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("only space") << u"  "_s;
    QTest::newRow("byte-order mark") << u"\uFEFF{}"_s;
    QTest::newRow("leading zero") << u"01"_s;
    QTest::newRow("bare point") << u"1."_s;
    QTest::newRow("point first") << u".5"_s;
    QTest::newRow("plus sign") << u"+1"_s;
    QTest::newRow("lone minus") << u"-"_s;
    QTest::newRow("exponent without digits") << u"1e"_s;
    QTest::newRow("NaN") << u"NaN"_s;
    QTest::newRow("Infinity") << u"Infinity"_s;
    QTest::newRow("trailing comma in array") << u"[1,]"_s;
    QTest::newRow("trailing comma in object") << u"{\"a\":1,}"_s;
    QTest::newRow("single quotes") << u"'a'"_s;
    QTest::newRow("unquoted key") << u"{a:1}"_s;
    QTest::newRow("raw line feed in string") << u"\"a\nb\""_s;
    QTest::newRow("unknown escape") << u"\"\\x\""_s;
    QTest::newRow("short unicode escape") << u"\"\\u12\""_s;
    QTest::newRow("unterminated string") << u"\"abc"_s;
    QTest::newRow("truncated literal") << u"tru"_s;
    QTest::newRow("two values") << u"1 2"_s;
    QTest::newRow("unclosed object") << u"{\"a\":1"_s;
    QTest::newRow("comment") << u"{} // note"_s;
    // JSON allows just space, tab, line feed and carriage return between tokens, so a general test
    // for white space would accept too much.
    QTest::newRow("form feed is no white space") << u"\f1"_s;
    // The control character hides inside the indentation of a new line. Skipping whatever is not
    // above the space character would let it through.
    QTest::newRow("control character in indentation") << u"[1,\n  \u0001 2]"_s;
}

void tst_Json::refusesBrokenText()
{
    QFETCH(QString, text);
    QVERIFY(!parseJson(text));
    QVERIFY(!parseJson(QByteArrayView(text.toUtf8())));
}

// What only bytes can hold: sequences that are no UTF-8, and characters split anywhere
// against the reader's blocks of sixteen bytes. Rows without a result are refused.
void tst_Json::readsUtf8Bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("compact");
    // A null string marks a row that must be refused. It differs from an empty one, and
    // readsUtf8Bytes tests for it with isNull.
    const QString refused;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << refused;
    QTest::newRow("lone continuation byte") << QByteArray("\"a\x80\"") << refused;
    QTest::newRow("overlong slash") << QByteArray("\"\xC0\xAF\"") << refused;
    QTest::newRow("overlong three bytes") << QByteArray("\"\xE0\x80\xAF\"") << refused;
    QTest::newRow("encoded surrogate") << QByteArray("\"\xED\xA0\x80\"") << refused;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\"\xF4\x90\x80\x80\"") << refused;
    QTest::newRow("byte F5") << QByteArray("\"\xF5\x80\x80\x80\"") << refused;
    // The sequence lacks its third byte and the quotation mark stands in its place. It must not be
    // swallowed as part of the character.
    QTest::newRow("cut before the quotation mark") << QByteArray("\"\xE3\x81\"") << refused;
    QTest::newRow("cut at the end of the text") << QByteArray("\"\xE3\x81") << refused;
    // The string has an escape before the bad byte, so the bytes after an escape have to be
    // checked as well.
    QTest::newRow("bad byte after an escape") << QByteArray("[\"\\n\xFF\", \"x\"]") << refused;
    // The quotation mark and forty letters put the bad sequence at offset 41, well past the first
    // sixteen bytes.
    QTest::newRow("bad byte in a long string")
        << QByteArray("\"") + QByteArray(40, 'a') + QByteArray("\xE3\x81\x41\"") << refused;
    QTest::newRow("bad byte outside strings") << QByteArray("[1,\xE3\x81\x82]") << refused;
    QTest::newRow("two, three and four bytes")
        << QByteArray("[\"\xC3\xA9\",\"\xE6\xBD\xAE\",\"\xF0\x9F\x98\x80\"]")
        << u"[\"é\",\"潮\",\"😀\"]"_s;
    QString longText;
    // Three turns add 3, 5 and 2 bytes, ten in all. Steps of ten come back to the same place in a
    // block of sixteen only after eight groups, so the characters meet the block borders in
    // different positions.
    for (int i = 0; i < 40; ++i)
        longText += (i % 3 == 0) ? u"潮"_s : (i % 3 == 1 ? u"a😀"_s : u"é"_s);
    QTest::newRow("characters across blocks")
        << (u"{\""_s + longText + u"\":\""_s + longText + u"\"}"_s).toUtf8()
        << u"{\""_s + longText + u"\":\""_s + longText + u"\"}"_s;
    QTest::newRow("escapes between characters")
        << (u"\"潮\\n騒\\u00e9\\ud83d\\ude00x\\\\\""_s).toUtf8() << u"\"潮\\n騒é😀x\\\\\""_s;
    // Keys are compared after their escapes are decoded. The second é therefore replaces the value
    // of the first, which keeps its place before "k".
    QTest::newRow("escaped and raw forms are one key")
        << (u"{\"é\":1,\"k\":0,\"\\u00e9\":2}"_s).toUtf8() << u"{\"é\":2,\"k\":0}"_s;
    QTest::newRow("escaped pair and raw character are one key")
        << (u"{\"\\ud83d\\ude00\":1,\"😀\":2}"_s).toUtf8() << u"{\"😀\":2}"_s;
    // The two halves must stay different keys. Replacing each with U+FFFD would merge them into
    // one member.
    QTest::newRow("lone surrogate keys")
        << QByteArray("{\"\\ud800\":1,\"\\udc00\":2,\"\\ud800\":3}")
        << u"{\"\\ud800\":3,\"\\udc00\":2}"_s;
}

void tst_Json::readsUtf8Bytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, compact);
    const std::optional<Json> value = parseJson(QByteArrayView(bytes));
    // Checks both directions at once: a refused row must give no value, and an accepted row must
    // give one.
    QCOMPARE(bool(value), !compact.isNull());
    if (value)
        QCOMPARE(stringifyJson(*value, 0), compact);
}

void tst_Json::deepNestingIsRefusedNotFatal()
{
    const auto nested = [](int depth) -> QString {
        return QString(depth, u'[') + QString(depth, u']');
    };
    QVERIFY(parseJson(nested(JSON_MAX_DEPTH)));
    QVERIFY(!parseJson(nested(JSON_MAX_DEPTH + 1)));
    // Far past the limit the reader has to give up early; one recursive call for each bracket
    // could exhaust the stack here.
    QVERIFY(!parseJson(nested(200000)));
    QVERIFY(!parseJson(QString(200000, u'{')));
    QVERIFY(parseJson(QByteArrayView(nested(JSON_MAX_DEPTH).toUtf8())));
    QVERIFY(!parseJson(QByteArrayView(nested(JSON_MAX_DEPTH + 1).toUtf8())));
}

// The expected texts follow JavaScript's rules for numbers: plain digits from 0.000001 up to but
// not including 1e21, an exponent outside that range, and no more digits than are needed to read
// the same double back.
void tst_Json::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 248.0 << u"248"_s;
    QTest::newRow("half") << 2.5 << u"2.5"_s;
    QTest::newRow("negative half") << -20.5 << u"-20.5"_s;
    QTest::newRow("tenth") << 0.1 << u"0.1"_s;
    QTest::newRow("third") << 1.0 / 3 << u"0.3333333333333333"_s;
    QTest::newRow("micro") << 0.000001 << u"0.000001"_s;
    QTest::newRow("below micro") << 1e-7 << u"1e-7"_s;
    QTest::newRow("quadrillion") << 1e15 << u"1000000000000000"_s;
    QTest::newRow("large whole") << 1.2345678901234568e20 << u"123456789012345680000"_s;
    QTest::newRow("1e21") << 1e21 << u"1e+21"_s;
    QTest::newRow("mantissa and exponent") << 1.5e300 << u"1.5e+300"_s;
    QTest::newRow("largest") << 1.7976931348623157e308 << u"1.7976931348623157e+308"_s;
    QTest::newRow("smallest") << 5e-324 << u"5e-324"_s;
    QTest::newRow("negative zero") << -0.0 << u"0"_s;
    QTest::newRow("infinity") << HUGE_VAL << u"null"_s;
    QTest::newRow("NaN") << std::nan("") << u"null"_s;
}

void tst_Json::numbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(jsNumberText(value), text);
    // Infinity and NaN are written as null, so there is no number to read back for them.
    if (std::isfinite(value)) {
        const std::optional<Json> back = parseJson(text);
        QVERIFY(back && back->isNumber());
        QCOMPARE(back->toNumber(), value);
    }
}

void tst_Json::outOfRangeNumbers()
{
    // The third number has a huge exponent but a zero mantissa, so it is zero and not infinite.
    // The last is about 1e-316, below the normal range of a double but not yet zero.
    const std::optional<Json> v = parseJson(u"[1e400, -0.0001e-400, 0.0000e999, 9999e-320]");
    QVERIFY(v);
    const JsonArray &a = v->toArray();
    QCOMPARE(a[0].toNumber(), HUGE_VAL);
    QVERIFY(!a[0].isFiniteNumber());
    QCOMPARE(a[1].toNumber(), 0.0);
    QCOMPARE(a[2].toNumber(), 0.0);
    QVERIFY(a[3].toNumber() > 0); // a subnormal, still a number
}

void tst_Json::repeatedKeyKeepsFirstPlace()
{
    // Builds k0 to k39 and then repeats k3 and k39, one from the middle and one from the end. A
    // large object is tried beside the small one so that the rule is seen to hold at both sizes.
    QString many = u"{"_s;
    for (int i = 0; i < 40; ++i)
        many += u"\"k%1\":%1,"_s.arg(i);
    many += u"\"k3\":\"late\",\"k39\":0}"_s;
    const std::optional<Json> small = parseJson(u"{\"a\":1,\"b\":2,\"a\":3}");
    const std::optional<Json> large = parseJson(many);
    QVERIFY(small && large);
    QCOMPARE(stringifyJson(*small, 0), u"{\"a\":3,\"b\":2}"_s);
    const auto &members = large->toObject().members();
    // Still forty: the repeats changed values in place and added no members.
    QCOMPARE(members.size(), size_t(40));
    QCOMPARE(members[3].first, u"k3"_s);
    QCOMPARE(members[3].second.toString(), u"late"_s);
    QCOMPARE(members[39].second.toNumber(), 0.0);
}

// Control characters get their short escape where JSON has one and four hex digits otherwise.
// Quotation marks and backslashes are escaped too; the rest of these characters are written as
// they are.
void tst_Json::stringEscapes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("short escapes") << u"\"\\\b\f\n\r\t"_s << u"\"\\\"\\\\\\b\\f\\n\\r\\t\""_s;
    QTest::newRow("other control characters") << u"\u0001\u001f"_s << u"\"\\u0001\\u001f\""_s;
    QTest::newRow("delete and beyond stay raw") << u"\u007f\u2028é"_s << u"\"\u007f\u2028é\""_s;
    QTest::newRow("Japanese stays raw") << u"潮騒　の手紙"_s << u"\"潮騒　の手紙\""_s;
    QTest::newRow("solidus stays raw") << u"a/b"_s << u"\"a/b\""_s;
}

void tst_Json::stringEscapes()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(stringifyJson(Json(value)), text);
    // Parsing the written text must give the first string again, so each escape is checked in both
    // directions.
    QCOMPARE(parseJson(text)->toString(), value);
}

void tst_Json::indentedLayout()
{
    const std::optional<Json> v = parseJson(u"{\"a\":[],\"b\":{},\"c\":[1,{\"d\":\"x\"}]}");
    QVERIFY(v);
    // Empty arrays and objects stay on one line, while filled ones put each member on a line of
    // its own, two spaces deeper.
    QCOMPARE(stringifyJson(*v, 2), u"{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1,\n    {\n"
                                   "      \"d\": \"x\"\n    }\n  ]\n}"_s);
}

// A fresh buffer has no storage yet, and an empty text may have none either.
void tst_Json::emptyPiecesOfText()
{
    TextBuffer buffer;
    buffer.append(QStringView());
    buffer.append(QStringView(QString()));
    buffer.append(nullptr, 0);
    // None of the three empty pieces may add to the size, including the null pointer with a length
    // of zero.
    QCOMPARE(buffer.size(), 0);
    buffer.append(u"a");
    // An empty piece after real text must leave that text as it was.
    buffer.append(QStringView());
    QCOMPARE(buffer.take(), u"a"_s);
}

QTEST_GUILESS_MAIN(tst_Json)
#include "tst_json.moc"
