/*
 * Checks the automation protocol from raw bytes to typed arguments. Two data-driven pairs feed
 * request lines to the parser and compare either the recognised op or the exact refusal text,
 * together with whether the refusal is fatal and which id comes back. Further tests pin the size
 * limit, the one-line form of answers, how a reader cuts fed bytes into lines, and how positional
 * call arguments are read. The tests share no state, so each can run alone. The error texts are
 * compared word for word, so rewording one in the parser means changing its row here.
 */
#include "app/automation/automationargs.h"
#include "app/automation/automationprotocol.h"
#include "app/model/jsonio.h"

#include <QTest>

using namespace Kasumiba;
using namespace Qt::StringLiterals;

// The op is stored in a QTest data column as a meta type value, and the type named in addColumn
// has to match the one in QFETCH.
Q_DECLARE_METATYPE(AutomationRequest::Op)

class tst_AutomationProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requests_data();
    void requests();
    void refusals_data();
    void refusals();
    void oversizedLine();
    void answerLines();
    void lineReader();
    void lineReaderLimit();
    void args();
};

// Each row is one line that must parse, paired with the op it must give. The numeric and string
// ids between them show that both forms are accepted.
void tst_AutomationProtocol::requests_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<AutomationRequest::Op>("op");

    QTest::newRow("state") << R"({"id":1,"op":"state"})"_ba << AutomationRequest::Op::State;
    QTest::newRow("ui, string id") << R"({"id":"a","op":"ui"})"_ba << AutomationRequest::Op::Ui;
    QTest::newRow("call")
        << R"({"id":3,"op":"call","target":"store","method":"addCard","args":[10,20]})"_ba
        << AutomationRequest::Op::Call;
    QTest::newRow("find") << R"({"id":4,"op":"find","name":"card-resize","itemId":"c1"})"_ba
                          << AutomationRequest::Op::Find;
    QTest::newRow("grab") << R"({"id":5,"op":"grab","file":"shot.png"})"_ba
                          << AutomationRequest::Op::Grab;
    // The .png ending is matched without regard to case, and a name outside ASCII passes.
    QTest::newRow("grab, capital extension")
        << R"({"id":5,"op":"grab","file":"画面.PNG"})"_ba << AutomationRequest::Op::Grab;
    // This row is an ordinary literal, not a raw one, because the line must end in a real carriage
    // return byte. In a raw string, \r would be a backslash and a letter.
    QTest::newRow("quit, carriage return")
        << "{\"id\":6,\"op\":\"quit\"}\r"_ba << AutomationRequest::Op::Quit;
}

void tst_AutomationProtocol::requests()
{
    QFETCH(QByteArray, line);
    QFETCH(AutomationRequest::Op, op);
    const AutomationParse parse = parseAutomationRequest(line);
    // This has to come before the next line: a refused line leaves no request to look into, and
    // the parser's own message then explains the failure.
    QVERIFY2(parse.ok(), qPrintable(parse.error));
    QCOMPARE(parse.request->op, op);
    // The id is held both beside the request and inside it, and the two must agree.
    QCOMPARE(parse.id, parse.request->id);
}

// Rows differ in two flags. The fatal ones are lines that cannot be read as a JSON object at all;
// a well-formed object with a bad field is not fatal. An id is echoed once it is known to be
// valid, so no row sets both flags.
void tst_AutomationProtocol::refusals_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("fatal");
    QTest::addColumn<bool>("idEchoed");

    QTest::newRow("not json") << "hello"_ba << u"request is not JSON"_s << true << false;
    QTest::newRow("empty line") << ""_ba << u"request is not JSON"_s << true << false;
    QTest::newRow("array") << "[1]"_ba << u"request is not a JSON object"_s << true << false;
    // The byte 0xff cannot occur in UTF-8, so this line fails on its encoding although its JSON
    // structure is complete.
    QTest::newRow("broken utf-8") << "{\"id\":1,\"op\":\"st\xff\"}"_ba << u"request is not UTF-8"_s
                                  << true << false;
    // The mark itself is valid UTF-8, so the line gets past the encoding check and is refused as
    // JSON instead.
    QTest::newRow("byte-order mark") << "\xef\xbb\xbf{\"id\":1,\"op\":\"state\"}"_ba
                                     << u"request is not JSON"_s << true << false;
    // Without a usable id there is nothing to echo, yet the refusal is not fatal, because the line
    // itself was readable.
    QTest::newRow("no id") << R"({"op":"state"})"_ba << u"request has no id"_s << false << false;
    QTest::newRow("object id") << R"({"id":{},"op":"state"})"_ba
                               << u"id must be a number or a string"_s << false << false;
    QTest::newRow("no op") << R"({"id":1})"_ba << u"request has no op"_s << false << true;
    QTest::newRow("op not a string")
        << R"({"id":1,"op":7})"_ba << u"op must be a string"_s << false << true;
    QTest::newRow("unknown op") << R"({"id":1,"op":"dance"})"_ba << u"unknown op: dance"_s << false
                                << true;
    QTest::newRow("call without target") << R"({"id":1,"op":"call","method":"undo"})"_ba
                                         << u"request has no target"_s << false << true;
    QTest::newRow("call without method") << R"({"id":1,"op":"call","target":"store"})"_ba
                                         << u"request has no method"_s << false << true;
    QTest::newRow("args not an array")
        << R"({"id":1,"op":"call","target":"store","method":"undo","args":{}})"_ba
        << u"args must be an array"_s << false << true;
    QTest::newRow("find without name")
        << R"({"id":1,"op":"find"})"_ba << u"request has no name"_s << false << true;
    QTest::newRow("find with empty name")
        << R"({"id":1,"op":"find","name":""})"_ba << u"name is empty"_s << false << true;
    QTest::newRow("itemId not a string") << R"({"id":1,"op":"find","name":"x","itemId":3})"_ba
                                         << u"itemId must be a string"_s << false << true;
    QTest::newRow("grab without file")
        << R"({"id":1,"op":"grab"})"_ba << u"request has no file"_s << false << true;

    const QString folders = u"file must be a plain file name without folders"_s;
    QTest::newRow("grab into a folder")
        << R"({"id":1,"op":"grab","file":"a/b.png"})"_ba << folders << false << true;
    QTest::newRow("grab upwards") << R"({"id":1,"op":"grab","file":"../b.png"})"_ba << folders
                                  << false << true;
    // Inside the raw string the two backslashes are a JSON escape for one, so the parser sees
    // ..\b.png. Backslashes count as folder separators here on every platform.
    QTest::newRow("grab with backslash")
        << R"({"id":1,"op":"grab","file":"..\\b.png"})"_ba << folders << false << true;
    QTest::newRow("grab absolute")
        << R"({"id":1,"op":"grab","file":"/tmp/b.png"})"_ba << folders << false << true;
    // There is no slash in this name, but the drive prefix still makes it more than a plain file
    // name.
    QTest::newRow("grab on a drive")
        << R"({"id":1,"op":"grab","file":"C:b.png"})"_ba << folders << false << true;
    // With no separator in it, this name passes the folder check and needs a rule of its own.
    QTest::newRow("grab as ..") << R"({"id":1,"op":"grab","file":".."})"_ba
                                << u"file name may not be . or .."_s << false << true;
    QTest::newRow("grab empty") << R"({"id":1,"op":"grab","file":""})"_ba << u"file name is empty"_s
                                << false << true;
    // The name is plain and otherwise valid, so the required ending alone keeps a grab from
    // writing over this file.
    QTest::newRow("grab over the session") << R"({"id":1,"op":"grab","file":"session.json"})"_ba
                                           << u"file name must end in .png"_s << false << true;
    QTest::newRow("grab over the socket") << R"({"id":1,"op":"grab","file":"automation.sock"})"_ba
                                          << u"file name must end in .png"_s << false << true;
    // The raw string carries the JSON escape \n, which decodes to a line feed. The check therefore
    // has to look at the decoded name, not at the bytes of the line.
    QTest::newRow("grab with a line feed")
        << R"({"id":1,"op":"grab","file":"a\nb.png"})"_ba
        << u"file name holds a control character"_s << false << true;
}

// Checks all four results of a refusal at once, since a caller needs the text, the fatal flag and
// the id to answer properly.
void tst_AutomationProtocol::refusals()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, error);
    QFETCH(bool, fatal);
    QFETCH(bool, idEchoed);
    const AutomationParse parse = parseAutomationRequest(line);
    QVERIFY(!parse.ok());
    QCOMPARE(parse.error, error);
    QCOMPARE(parse.fatal, fatal);
    // A row that expects an echo must use the id 1, because that value is fixed here. Rows without
    // an echo must leave the id null.
    QCOMPARE(parse.id, idEchoed ? Json(1) : Json());
}

void tst_AutomationProtocol::oversizedLine()
{
    // Valid JSON, one byte too long: refused before it is decoded.
    QByteArray line = R"({"id":1,"op":"state","pad":")"_ba;
    // The padding leaves two bytes for the closing quote and brace. The opening is 28 bytes, so 28
    // + (limit - 30) + 2 comes to exactly the limit.
    line += QByteArray(AUTOMATION_MAX_REQUEST - line.size() - 2, 'x') + "\"}";
    QCOMPARE(line.size(), AUTOMATION_MAX_REQUEST);
    QVERIFY(parseAutomationRequest(line).ok());
    // Inserting before the last two bytes puts the extra x inside the string, so length is the
    // only thing wrong with the line.
    line.insert(line.size() - 2, 'x');
    const AutomationParse parse = parseAutomationRequest(line);
    QCOMPARE(parse.error, u"request is larger than 1 MiB"_s);
    QVERIFY(parse.fatal);
}

void tst_AutomationProtocol::answerLines()
{
    // A null result is still written out, so the answer keeps its result key. The two adjacent
    // literals join into one, and the line feed sits in the plain one because a raw string would
    // not turn \n into a byte.
    QCOMPARE(automationResultLine(Json(1), Json()), R"({"id":1,"result":null})"
                                                    "\n"_ba);
    // A refusal with no id to echo is answered with the id null.
    QCOMPARE(automationErrorLine(Json(), u"bad"_s), R"({"id":null,"error":"bad"})"
                                                    "\n"_ba);
    // Line feeds inside values are escaped, so an answer is always one line; text stays UTF-8.
    const QByteArray line = automationResultLine(Json(u"x"_s), Json(u"港\nの話"_s));
    QCOMPARE(line, "{\"id\":\"x\",\"result\":\"港\\nの話\"}\n"_ba);
    const AutomationAnswer failed = AutomationAnswer::failure(u"no"_s);
    // A failed answer must give the same bytes as the error line built directly, so both routes
    // look alike to the client.
    QCOMPARE(automationAnswerLine(Json(2), failed), automationErrorLine(Json(2), u"no"_s));
}

void tst_AutomationProtocol::lineReader()
{
    AutomationLineReader reader;
    QCOMPARE(reader.status(), AutomationLineReader::Status::NeedMore);
    reader.append("{\"id\":1,");
    QCOMPARE(reader.status(), AutomationLineReader::Status::NeedMore);
    // One feed finishes the first line, brings a whole second one and starts a third, so the
    // reader has to keep what follows each line feed.
    reader.append("\"op\":\"ui\"}\n{\"id\":2}\npart");
    QCOMPARE(reader.status(), AutomationLineReader::Status::Line);
    QCOMPARE(reader.room(), 0); // nothing more is taken while a line waits
    QCOMPARE(reader.takeLine(), R"({"id":1,"op":"ui"})"_ba);
    QCOMPARE(reader.takeLine(), R"({"id":2})"_ba);
    QCOMPARE(reader.status(), AutomationLineReader::Status::NeedMore);
    // The four bytes of "part" are still held. The extra 1 is space for the line feed, which does
    // not count towards the largest request.
    QCOMPARE(reader.room(), AUTOMATION_MAX_REQUEST + 1 - 4);
    reader.append("\n");
    QCOMPARE(reader.takeLine(), "part"_ba);
    // With no finished line waiting, takeLine gives an empty array.
    QCOMPARE(reader.takeLine(), QByteArray());
}

// Walks the edge of the limit: exactly full, one byte over, and one byte over with a line feed
// behind it.
void tst_AutomationProtocol::lineReaderLimit()
{
    AutomationLineReader exact;
    exact.append(QByteArray(AUTOMATION_MAX_REQUEST, 'x'));
    QCOMPARE(exact.status(), AutomationLineReader::Status::NeedMore);
    // A line at the limit is still acceptable, so one byte of room stays open for its line feed.
    QCOMPARE(exact.room(), 1);
    exact.append("\n");
    QCOMPARE(exact.takeLine().size(), AUTOMATION_MAX_REQUEST);

    AutomationLineReader over;
    // One byte past the limit without a line feed can no longer become a valid line, so the reader
    // reports it without waiting for the end.
    over.append(QByteArray(AUTOMATION_MAX_REQUEST + 1, 'x'));
    QCOMPARE(over.status(), AutomationLineReader::Status::TooLong);
    QCOMPARE(over.room(), 0);

    // A feed past the room with the line feed after the limit is still too long.
    AutomationLineReader late;
    late.append(QByteArray(QByteArray(AUTOMATION_MAX_REQUEST + 1, 'x') + "\n"));
    QCOMPARE(late.status(), AutomationLineReader::Status::TooLong);
    QCOMPARE(late.takeLine(), QByteArray());
}

void tst_AutomationProtocol::args()
{
    // The last value is beyond the range of a double. It gets through parsing and is refused only
    // when it is read as a number, in the "infinite" case below.
    const std::optional<Json> json = parseJson(uR"(["a", 1.5, 2, true, {"k":1}, null, 1e400])"_s);
    const JsonArray &values = json->toArray();
    {
        AutomationArgs args(u"m"_s, values);
        // The array has seven values. With one argument, count demands exactly that many; with
        // two, it takes a range.
        QVERIFY(args.count(7));
        QCOMPARE(args.string(0), u"a"_s);
        QCOMPARE(args.number(1), 1.5);
        QCOMPARE(args.integer(2), 2);
        QCOMPARE(args.boolean(3), true);
        QCOMPARE(args.object(4).size(), 1);
        // The untyped read accepts null, while the typed read of the same position fails in the
        // "object" case below.
        QVERIFY(args.value(5).isNull());
        QVERIFY(!args.failed());
    }

    // One faulty read and the message it must leave. Indexes passed to the reads start at 0 but
    // messages count from 1, so reading index 1 complains about argument 2.
    struct Case
    {
        const char *name;
        std::function<void(AutomationArgs &)> read;
        QString error;
    };
    const Case cases[] = {
        {"count", [](AutomationArgs &a) { a.count(2); }, u"m takes 2 argument(s), got 7"_s},
        {"range", [](AutomationArgs &a) { a.count(0, 3); }, u"m takes 0 to 3 argument(s), got 7"_s},
        {"string", [](AutomationArgs &a) { a.string(1); }, u"m: argument 2 must be a string"_s},
        {"whole number", [](AutomationArgs &a) { a.integer(1); },
         u"m: argument 2 must be a whole number"_s},
        {"infinite", [](AutomationArgs &a) { a.number(6); }, u"m: argument 7 must be finite"_s},
        {"boolean", [](AutomationArgs &a) { a.boolean(2); }, u"m: argument 3 must be a boolean"_s},
        {"object", [](AutomationArgs &a) { a.object(5); }, u"m: argument 6 must be an object"_s},
        {"missing", [](AutomationArgs &a) { a.string(9); }, u"m: argument 10 is missing"_s},
        {"first fault kept",
         [](AutomationArgs &a) {
             // Both reads are wrong, "a" being no boolean and 1.5 no string. The second must not
             // replace the message of the first.
             a.boolean(0);
             a.string(1);
         },
         u"m: argument 1 must be a boolean"_s},
    };
    for (const Case &c : cases) {
        // Each case needs fresh arguments, because a recorded fault stays and would hide the one
        // under test.
        AutomationArgs args(u"m"_s, values);
        c.read(args);
        QVERIFY2(args.failed(), c.name);
        QCOMPARE(args.error(), c.error);
    }
}

// Nothing here needs a window, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_AutomationProtocol)
#include "tst_automationprotocol.moc"
