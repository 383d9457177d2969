/*
 * Exercises the automation endpoint, which takes one JSON request per line and answers with one
 * JSON line. The first half feeds lines straight into answerAutomationLine() and checks the
 * answers together with the store, the UI store or real widgets. The socket half runs an
 * AutomationServer with Driver clients and covers ordering, cut-off connections, shutdown and who
 * may claim a socket path. What requests can reach is published through the Automation singleton:
 * init() sets it up anew for each test and cleanup() clears it before the published objects are
 * destroyed.
 */
#include "app/board/sky/ambientbackground.h"
#include "app/model/jsonio.h"
#include "app/platform/automation.h"
#include "app/platform/previewplatform.h"
#include "app/startup/automationhandler.h"
#include "app/startup/automationserver.h"
#include "app/ui/uistore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QLockFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

using namespace Kasumiba;
using namespace Kasumiba::Test;
using namespace Qt::StringLiterals;

namespace {

// Builds a call request with the fixed id 7, which asyncCall() expects back. args is pasted in as
// raw JSON and must be an array; callLine("ui", "get") gives
// {"id":7,"op":"call","target":"ui","method":"get","args":[]}. There is no newline at the end, so
// socket tests write their own lines.
QByteArray callLine(const char *target, const char *method, const QByteArray &args = "[]")
{
    return "{\"id\":7,\"op\":\"call\",\"target\":\""_ba + target + "\",\"method\":\"" + method
           + "\",\"args\":" + args + "}";
}

QByteArray storeCall(const char *method, const QByteArray &args = "[]")
{
    return callLine("store", method, args);
}

// An answer must be one line that ends in its only newline. A breach is just warned about, and
// text that does not parse gives an empty object, so the caller's comparison is what fails.
JsonObject objectOfLine(const QByteArray &line)
{
    if (!line.endsWith('\n') || line.count('\n') != 1)
        qWarning("not one answer line: %s", line.constData());
    const std::optional<Json> json = parseJson(QString::fromUtf8(line.trimmed()));
    return json ? json->toObject() : JsonObject();
}

// The answer to a request that completes at once.
JsonObject answerNow(const QByteArray &line)
{
    QCoro::Task<QByteArray> task = answerAutomationLine(line);
    // A request that waits for something cannot be used with this helper: it warns and gives an
    // empty object instead of blocking in waitFor(). asyncCall() handles such a request by keeping
    // the task itself.
    if (!task.isReady()) {
        qWarning("request still waiting: %s", line.constData());
        return {};
    }
    return objectOfLine(QCoro::waitFor(task));
}

// Runs the request and returns its result. An error is logged and replaced by a marker string,
// because null is a proper result of many calls and must not be mistaken for a failure. Where a
// test ignores the return value, an error therefore shows only as a warning.
Json resultOf(const QByteArray &line)
{
    const JsonObject answer = answerNow(line);
    if (const Json *error = answer.find(u"error"))
        qWarning("unexpected error: %s", qPrintable(error->toString()));
    const Json *result = answer.find(u"result");
    return result ? *result : Json(u"<no result>"_s);
}

// Runs the request and returns its error text, or an empty string if it succeeded, which then
// fails the comparison with the expected text.
QString errorOf(const QByteArray &line)
{
    const JsonObject answer = answerNow(line);
    const Json *error = answer.find(u"error");
    return error ? error->toString() : QString();
}

// A JSON value at a path of member names and array indexes: at(state, {"tabs", 0, "doc"}).
Json at(const Json &value, std::initializer_list<std::variant<const char16_t *, int>> path)
{
    // Each step replaces current by a copy of the member or item. What is absent becomes the
    // string <missing>, so comparing with Json() demands a member that is present and null.
    Json current = value;
    for (const auto &step : path) {
        if (const auto *key = std::get_if<const char16_t *>(&step)) {
            const Json *member = current.member(QStringView(*key));
            current = member ? *member : Json(u"<missing>"_s);
        } else {
            const JsonArray &items = current.toArray();
            // A negative index turns into a huge size_t and so counts as missing too.
            const size_t index = size_t(std::get<int>(step));
            current = index < items.size() ? items[index] : Json(u"<missing>"_s);
        }
    }
    return current;
}

// A driver on the other end of the socket, collecting every answer line.
struct Driver
{
    explicit Driver(const QString &path)
    {
        // Connected before connectToServer() is called, so no early data is missed. A read may
        // bring half a line or several: the loop takes whole lines and leaves the rest in received
        // for the next signal.
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            received += socket.readAll();
            qsizetype end;
            while ((end = received.indexOf('\n')) >= 0) {
                // The newline is passed along because objectOfLine() checks for it.
                answers.append(objectOfLine(received.left(end + 1)));
                received.remove(0, end + 1);
            }
        });
        socket.connectToServer(path);
    }

    QLocalSocket socket;
    QByteArray received;
    QList<JsonObject> answers;
};

// The exact refusal listen() must report when another AutomationServer, or the claim of one,
// already holds the path.
QString anotherCopy(const QString &path)
{
    return u"another copy of Kasumiba serves "_s + path
           + u"; this copy has no automation endpoint"_s;
}

// Tells a missing id from a null one: a line that cannot be parsed is still answered with an id,
// and that id is null.
Json idOf(const JsonObject &answer)
{
    const Json *id = answer.find(u"id");
    return id ? *id : Json(u"<none>"_s);
}

} // namespace

class tst_AutomationServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void stateAndUi();
    void editingRoundTrip();
    void callErrors_data();
    void callErrors();
    void uiCalls();
    void previewFaults();
    void ambientPin();
    void asyncCall();
    void nothingPublished();
    void find();
    void findOffScreen_data();
    void findOffScreen();
    void grab();
    void quit();

    void socketRequests();
    void socketGarbageCutsOffOneClient();
    void socketOversizedRequest();
    void socketClientGoneMidOperation();
    void socketQuitAnswersFirst();
    void listenReplacesOnlyStaleSockets();
    void oneEndpointPerFolder();

private:
    // Made by init() and taken down in a set order by cleanup(), so nothing carries over from one
    // test to the next.
    std::unique_ptr<StoreFixture> m_fixture;
    std::unique_ptr<UiStore> m_ui;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_AutomationServer::init()
{
    m_fixture = std::make_unique<StoreFixture>();
    m_ui = std::make_unique<UiStore>();
    // Nothing here is handed this object, yet the store's saves and opens arrive at it, so it has
    // to exist before a test makes the store touch files.
    m_platform = std::make_unique<FakePlatform>();
    m_dir = std::make_unique<QTemporaryDir>();
    // The third pointer is the preview platform. It is null here, which is why calls to
    // previewFaults are refused until a test publishes a handle with one.
    Automation::instance().publishTestHandle({&m_fixture->store, m_ui.get(), nullptr});
    Automation::instance().setFolder(m_dir->path());
}

void tst_AutomationServer::cleanup()
{
    // The handle holds plain pointers to the store and the UI store, so it is withdrawn before
    // either is destroyed.
    Automation::instance().clear();
    // Answers whatever is still held while the store exists, since a save that waits for its write
    // goes on with the store afterwards.
    if (m_platform)
        m_platform->releaseAll();
    m_platform.reset();
    m_ui.reset();
    m_fixture.reset();
    m_dir.reset();
}

void tst_AutomationServer::stateAndUi()
{
    m_fixture->store.notify(NoticeTone::Danger, u"保存できませんでした：x"_s, 0);
    const Json state = resultOf(R"({"id":1,"op":"state"})");
    QCOMPARE(at(state, {u"restored"}), Json(true));
    QCOMPARE(at(state, {u"theme"}), Json(m_fixture->state().theme));
    QCOMPARE(at(state, {u"lightStrength"}), Json(DEFAULT_LIGHT_STRENGTH));
    QCOMPARE(at(state, {u"activeKey"}), Json(m_fixture->state().activeKey));
    QCOMPARE(at(state, {u"selection", u"kind"}), Json(u"none"_s));
    QCOMPARE(at(state, {u"notices", 0, u"tone"}), Json(u"danger"_s));
    QCOMPARE(at(state, {u"notices", 0, u"text"}), Json(u"保存できませんでした：x"_s));
    QCOMPARE(at(state, {u"tabs", 0, u"key"}), Json(m_fixture->tab()->key));
    // Json() is null: an unsaved tab still lists its filePath, and at() would give <missing> if
    // the member were left out.
    QCOMPARE(at(state, {u"tabs", 0, u"filePath"}), Json());
    QCOMPARE(at(state, {u"tabs", 0, u"past"}), Json(0));
    QCOMPARE(at(state, {u"tabs", 0, u"error"}), Json());
    // The document exactly as the plot file would hold it.
    QCOMPARE(at(state, {u"tabs", 0, u"doc"}), *parseJson(serializePlot(*m_fixture->doc())));

    const Json ui = resultOf(R"({"id":2,"op":"ui"})");
    QCOMPARE(at(ui, {u"tool"}), Json(u"select"_s));
    QCOMPARE(at(ui, {u"spaceHeld"}), Json(false));
    QCOMPARE(at(ui, {u"popover", u"kind"}), Json(u"none"_s));
    QCOMPARE(at(ui, {u"dialog"}), Json());
    QCOMPARE(at(ui, {u"inline"}), Json());
    QCOMPARE(at(ui, {u"find"}), Json());
    // No filter is an empty object, while an absent find, dialog or inline edit is null.
    QCOMPARE(at(ui, {u"filter"}), Json(JsonObject()));

    FindState find;
    find.query = u"港"_s;
    // The matches are deliberately out of sequence, so a sorted answer would be noticed. current
    // is an index into this list.
    find.matches = {u"c2"_s, u"c1"_s};
    find.current = 1;
    m_ui->setFind(find);
    // Filters are kept per tab, so the answer is an object with the tab's key as member name.
    m_ui->setFilter(u"tab-a"_s, TagFilter{{u"t1"_s, u"t2"_s}, TagFilter::Mode::All});
    const Json found = resultOf(R"({"id":3,"op":"ui"})");
    QCOMPARE(at(found, {u"find"}),
             *parseJson(uR"({"query":"港","matches":["c2","c1"],"current":1})"_s));
    QCOMPARE(at(found, {u"filter"}),
             *parseJson(uR"({"tab-a":{"tagIds":["t1","t2"],"mode":"all"}})"_s));
    m_ui->setFind(std::nullopt);
    m_ui->setFilter(u"tab-a"_s, TagFilter());

    // The answer carries the request's id as given.
    QCOMPARE(idOf(answerNow(R"({"id":"s-1","op":"state"})")), Json(u"s-1"_s));
}

void tst_AutomationServer::editingRoundTrip()
{
    // The store chooses the id, so it is taken from the answer and pasted into the requests that
    // follow.
    const Json id = resultOf(storeCall("addCard", "[10, 20]"));
    QVERIFY(id.isString());
    const QByteArray card = id.toString().toUtf8();
    // Several members change in one call, here also with an empty array and a null. The result is
    // null, as the method returns nothing.
    QCOMPARE(resultOf(storeCall("updateCard", "[\"" + card
                                                  + "\", {\"title\": \"港の話\", "
                                                    "\"tagIds\": [], \"h\": null}]")),
             Json());
    const Json lane = resultOf(storeCall("addLane"));
    QCOMPARE(
        resultOf(storeCall("updateLane", "[\"" + lane.toString().toUtf8()
                                             + "\", {\"title\": \"第一幕\"}, \"lane-title\"]")),
        Json());

    Json state = resultOf(R"({"id":1,"op":"state"})");
    QCOMPARE(at(state, {u"tabs", 0, u"doc", u"cards", 0, u"title"}), Json(u"港の話"_s));
    QCOMPARE(at(state, {u"tabs", 0, u"doc", u"cards", 0, u"x"}), Json(10));
    QCOMPARE(at(state, {u"tabs", 0, u"doc", u"lanes", 0, u"title"}), Json(u"第一幕"_s));
    // Four editing calls have made four undo steps: addCard, updateCard, addLane and updateLane.
    QCOMPARE(at(state, {u"tabs", 0, u"past"}), Json(4));
    QCOMPARE(at(state, {u"tabs", 0, u"dirty"}), Json(true));
    // The lane, which was added last, is the selected item.
    QCOMPARE(at(state, {u"selection", u"kind"}), Json(u"lane"_s));

    // Three steps back undo updateLane, addLane and updateCard, in that order. The card itself
    // remains with its empty title, and the three steps can be redone.
    resultOf(storeCall("undo"));
    resultOf(storeCall("undo"));
    resultOf(storeCall("undo"));
    state = resultOf(R"({"id":1,"op":"state"})");
    QCOMPARE(at(state, {u"tabs", 0, u"doc", u"cards", 0, u"title"}), Json(u""_s));
    QCOMPARE(at(state, {u"tabs", 0, u"future"}), Json(3));

    // Optional results: a missing card duplicates to nothing.
    QCOMPARE(resultOf(storeCall("duplicateCard", R"(["nope"])")), Json());
    QCOMPARE(resultOf(storeCall("select", "[{\"kind\": \"card\", \"id\": \"" + card + "\"}]")),
             Json());
    // Read from the store directly, so the test does not rely on the JSON answer alone.
    QCOMPARE(m_fixture->state().selection, Selection::card(id.toString()));
}

// Each row holds one request line and the exact error text expected for it. The rows go from
// finding the target and method, through the number and types of arguments, to values that a
// method does not accept.
void tst_AutomationServer::callErrors_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown target") << callLine("sky", "pin") << u"unknown target sky"_s;
    // init() publishes no window, and without one the ambient target counts as not published.
    QTest::newRow("no sky without a window")
        << callLine("ambient", "pin", "[7]") << u"target ambient is not published"_s;
    QTest::newRow("faults outside the preview")
        << callLine("previewFaults", "get") << u"target previewFaults is not published"_s;
    QTest::newRow("unknown method") << storeCall("explode") << u"unknown method store.explode"_s;
    // The UI store's set can be called, as uiCalls() shows, but the store's cannot and is reported
    // like a method that does not exist.
    QTest::newRow("private building block") << storeCall("set") << u"unknown method store.set"_s;
    // Without optional parameters the message names one number; the updateCard row with four
    // arguments gets a range, 2 to 3.
    QTest::newRow("too few arguments")
        << storeCall("addCard", "[1]") << u"addCard takes 2 argument(s), got 1"_s;
    QTest::newRow("too many arguments")
        << storeCall("undo", "[1]") << u"undo takes 0 argument(s), got 1"_s;
    // Arguments are counted from 1 in the messages, so the string at index 0 is argument 1.
    QTest::newRow("string for a number")
        << storeCall("addCard", R"(["1", 2])") << u"addCard: argument 1 must be a number"_s;
    QTest::newRow("changes not an object") << storeCall("updateCard", R"(["c", "t"])")
                                           << u"updateCard: argument 2 must be an object"_s;
    // The misspelt titel is the point of the row: an unknown member is refused by name and not
    // silently ignored.
    QTest::newRow("unknown member") << storeCall("updateCard", R"(["c", {"titel": "x"}])")
                                    << u"updateCard: unknown member titel"_s;
    QTest::newRow("member of the wrong type") << storeCall("updateCard", R"(["c", {"x": "1"}])")
                                              << u"updateCard: member x must be a finite number"_s;
    QTest::newRow("tag ids not strings")
        << storeCall("updateCard", R"(["c", {"tagIds": [1]}])")
        << u"updateCard: member tagIds must be an array of strings"_s;
    QTest::newRow("more than the optional last") << storeCall("updateCard", R"(["c", {}, "k", 1])")
                                                 << u"updateCard takes 2 to 3 argument(s), got 4"_s;
    // The type is right here and the value is not, so this message comes from a check of the
    // range.
    QTest::newRow("negative notice duration") << storeCall("notify", R"(["info", "x", -1])")
                                              << u"notify: the duration may not be negative"_s;
    QTest::newRow("merge key not a string") << storeCall("updateCard", R"(["c", {}, 5])")
                                            << u"updateCard: argument 3 must be a string"_s;
    // The fifth argument names the sides of the connection. Its members are checked as strictly as
    // those of a change.
    QTest::newRow("sides with an extra")
        << storeCall("addConnection", R"(["a", "b", "main", true, {"side": "x"}])")
        << u"addConnection: unknown member side"_s;
    QTest::newRow("unknown connection type")
        << storeCall("addConnection", R"(["a", "b", "dotted", true])")
        << u"addConnection: unknown type dotted"_s;
    QTest::newRow("unknown side") << storeCall("updateConnection", R"(["e", {"toSide": "up"}])")
                                  << u"updateConnection: unknown toSide up"_s;
    QTest::newRow("directed not a boolean")
        << storeCall("addConnection", R"(["a", "b", "main", 1])")
        << u"addConnection: argument 4 must be a boolean"_s;
    QTest::newRow("unknown tone") << storeCall("notify", R"(["loud", "x"])")
                                  << u"notify: unknown tone"_s;
    QTest::newRow("unknown selection kind")
        << storeCall("select", R"([{"kind": "tag", "id": "t"}])") << u"select: unknown kind tag"_s;
    QTest::newRow("selection without id")
        << storeCall("select", R"([{"kind": "card"}])") << u"select: member id is missing"_s;
    QTest::newRow("view without zoom") << storeCall("setView", R"([{"x": 1, "y": 2}])")
                                       << u"setView: the view needs x, y and zoom"_s;
    // The plot format's own message follows the method's name. Using the constant keeps the row
    // right if that wording changes.
    QTest::newRow("document that is no plot")
        << storeCall("replaceActiveDoc", R"([{"format": "other"}])")
        << u"replaceActiveDoc: "_s + PLOT_ERROR_NOT_PLOT;
    QTest::newRow("unknown tool") << callLine("ui", "setTool", R"(["pen"])")
                                  << u"setTool: unknown tool pen"_s;
    // Which members are needed depends on the kind: a help popover goes without a card, a card
    // popover does not.
    QTest::newRow("card popover without card")
        << callLine("ui", "openPopover", R"([{"kind": "card"}])")
        << u"openPopover: member cardId is missing"_s;
    QTest::newRow("unknown ui field")
        << callLine("ui", "set", R"([{"colour": 1}])") << u"set: unknown member colour"_s;
    // The null path in first place is accepted, so the complaint is about the flag after it.
    QTest::newRow("save-as flag not a boolean")
        << storeCall("save", R"([null, "yes"])") << u"save: argument 2 must be a boolean"_s;
}

void tst_AutomationServer::callErrors()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, error);
    // Both states are taken before errorOf() sends the line. Comparing them afterwards catches a
    // call that is refused but has already changed something on its way.
    const StateRef before = m_fixture->store.getState();
    const UiStateRef uiBefore = m_ui->getState();
    QCOMPARE(errorOf(line), error);
    // A refused call changes nothing.
    QCOMPARE(m_fixture->store.getState(), before);
    QCOMPARE(m_ui->getState(), uiBefore);
}

void tst_AutomationServer::uiCalls()
{
    resultOf(callLine("ui", "setTool", R"(["hand"])"));
    // Calls are checked against the store object first, and then once more through the JSON of the
    // ui request, so both directions of the conversion are covered.
    QCOMPARE(m_ui->get().tool, Tool::Hand);
    resultOf(
        callLine("ui", "openPopover", R"([{"kind": "card", "cardId": "c1", "focus": "title"}])"));
    QCOMPARE(m_ui->get().popover, PopoverRequest::card(u"c1"_s, PopoverRequest::Focus::Title));
    // This test makes no tab k and no card c1; the requests are kept as given.
    resultOf(callLine("ui", "openDialog", R"([{"kind": "closeTab", "tabKey": "k"}])"));
    resultOf(
        callLine("ui", "setInlineEdit", R"([{"tabKey": "k", "cardId": "c1", "field": "body"}])"));

    Json ui = resultOf(R"({"id":2,"op":"ui"})");
    QCOMPARE(at(ui, {u"popover"}),
             *parseJson(uR"({"kind":"card","cardId":"c1","focus":"title"})"_s));
    QCOMPARE(at(ui, {u"dialog"}), *parseJson(uR"({"kind":"closeTab","tabKey":"k"})"_s));
    QCOMPARE(at(ui, {u"inline"}), *parseJson(uR"({"tabKey":"k","cardId":"c1","field":"body"})"_s));

    // Several fields in one change, and back to nothing.
    int notifications = 0;
    // Held in a variable so that the subscription lasts while the notifications are counted.
    const Subscription subscription = m_ui->subscribe([&] { ++notifications; });
    resultOf(callLine("ui", "set",
                      R"([{"tool": "line", "spaceHeld": true, "popover": {"kind": "help"},
                            "dialog": null, "inline": null}])"));
    // Five members were set, yet subscribers hear of it once, so they do not see a state that is
    // half changed. The null values have cleared the dialog and the inline edit.
    QCOMPARE(notifications, 1);
    ui = resultOf(callLine("ui", "get"));
    QCOMPARE(at(ui, {u"tool"}), Json(u"line"_s));
    QCOMPARE(at(ui, {u"spaceHeld"}), Json(true));
    QCOMPARE(at(ui, {u"popover"}), *parseJson(uR"({"kind":"help"})"_s));
    QCOMPARE(at(ui, {u"dialog"}), Json());
    QCOMPARE(at(ui, {u"inline"}), Json());

    resultOf(callLine("ui", "closePopover"));
    resultOf(callLine("ui", "setSpaceHeld", "[false]"));
    QCOMPARE(m_ui->get().popover.kind, PopoverRequest::Kind::None);
    QCOMPARE(m_ui->get().spaceHeld, false);
}

void tst_AutomationServer::previewFaults()
{
    QTemporaryDir storage;
    // Uses the fixture's clock for the platform and reports no battery, so the test does not
    // depend on the machine it runs on.
    PreviewPlatform preview(m_fixture->time, m_fixture->time, FileKeyValueStore(storage.path()),
                            [] { return Result<std::optional<BatteryStatus>>::success({}); });
    // Replaces the handle from init(), which had no preview platform.
    Automation::instance().publishTestHandle({&m_fixture->store, m_ui.get(), &preview});

    QCOMPARE(resultOf(callLine("previewFaults", "get")),
             *parseJson(uR"({"failNextWrite":false,"nextReadDelayMs":0})"_s));
    resultOf(callLine("previewFaults", "set", R"([{"nextReadDelayMs": 2000}])"));
    // Names one member only. The delay set by the call before must survive, which shows that
    // members left out keep their value.
    resultOf(callLine("previewFaults", "set", R"([{"failNextWrite": true}])"));
    QCOMPARE(preview.faults().failNextWrite, true);
    QCOMPARE(preview.faults().nextReadDelayMs, 2000);

    // 1.5 is refused for not being whole and -1 for being below the range. The upper end, 86400000
    // ms, is 24 hours.
    QCOMPARE(errorOf(callLine("previewFaults", "set", R"([{"nextReadDelayMs": 1.5}])")),
             u"set: nextReadDelayMs must be whole milliseconds, 0 to 86400000"_s);
    QCOMPARE(errorOf(callLine("previewFaults", "set", R"([{"nextReadDelayMs": -1}])")),
             u"set: nextReadDelayMs must be whole milliseconds, 0 to 86400000"_s);
    // Neither refused call has touched the delay of 2000 set earlier.
    QCOMPARE(preview.faults().nextReadDelayMs, 2000);
}

void tst_AutomationServer::asyncCall()
{
    // The tab has no file yet, so saving asks for a path, and the fake platform gives this one.
    m_platform->savePicks.push_back(u"C:\\plots\\港.kasumiba"_s);
    m_platform->holdWrites = true;
    // Gives the tab something unsaved, so that dirty being false at the end is the work of the
    // save.
    resultOf(storeCall("addCard", "[0, 0]"));

    QCoro::Task<QByteArray> task = answerAutomationLine(storeCall("save"));
    // The path has been picked and the write requested, as the next check shows. The answer has to
    // wait until that write is finished.
    QVERIFY(!task.isReady());
    QCOMPARE(m_platform->writes, QStringList{u"C:\\plots\\港.kasumiba"_s});
    m_platform->releaseNext();
    // Releasing the write carries the save through to its answer within releaseNext(); no event
    // loop is run in between.
    QVERIFY(task.isReady());
    const JsonObject answer = objectOfLine(QCoro::waitFor(task));
    QCOMPARE(idOf(answer), Json(7));
    QCOMPARE(*answer.find(u"result"), Json(true));

    const Json state = resultOf(R"({"id":1,"op":"state"})");
    QCOMPARE(at(state, {u"tabs", 0, u"filePath"}), Json(u"C:\\plots\\港.kasumiba"_s));
    QCOMPARE(at(state, {u"tabs", 0, u"dirty"}), Json(false));

    // An operation that completes with nothing answers null.
    m_platform->openPicks.push_back(std::nullopt);
    QCOMPARE(resultOf(storeCall("open")), Json());
}

void tst_AutomationServer::nothingPublished()
{
    // Takes back everything init() has published, so each request below fails for lack of its
    // target and not because of its form.
    Automation::instance().clear();
    QCOMPARE(errorOf(R"({"id":1,"op":"state"})"), u"no test handle is published"_s);
    QCOMPARE(errorOf(R"({"id":1,"op":"ui"})"), u"no test handle is published"_s);
    QCOMPARE(errorOf(storeCall("undo")), u"no test handle is published"_s);
    QCOMPARE(errorOf(R"({"id":1,"op":"find","name":"x"})"), u"no window is published"_s);
    QCOMPARE(errorOf(R"({"id":1,"op":"grab","file":"a.png"})"), u"no window is published"_s);
    QCOMPARE(errorOf(R"({"id":1,"op":"quit"})"), u"no quit action is published"_s);
    // Errors of the request itself keep the id when it was readable.
    const JsonObject answer = answerNow(R"({"id":9,"op":"grab","file":"../a.png"})");
    QCOMPARE(idOf(answer), Json(9));
    // Not even an id can be read from this line, so the answer carries null.
    QCOMPARE(idOf(answerNow("garbage")), Json());
}

void tst_AutomationServer::ambientPin()
{
    QWidget window;
    // The window owns the sky as its parent, so the plain pointer is valid for the whole test.
    auto *sky = new AmbientBackground(m_fixture->store, &window);
    sky->resize(200, 120);
    window.show();
    Automation::instance().setWindow(&window);

    Json state = resultOf(callLine("ambient", "pin", "[5.5]"));
    // hour is text with three decimals and pinned is a number, so 5.5 appears as "5.500" in one
    // and as 5.5 in the other.
    QCOMPARE(at(state, {u"hour"}), Json(u"5.500"_s));
    QCOMPARE(at(state, {u"pinned"}), Json(5.5));
    QCOMPARE(sky->property("hour").toString(), u"5.500"_s);
    QVERIFY(at(state, {u"holds"}).isString());
    // null releases the pin: pinned turns null and hour moves away from 5.5 to the unpinned value.
    state = resultOf(callLine("ambient", "pin", "[null]"));
    QCOMPARE(at(state, {u"hour"}), Json(u"13.000"_s));
    QCOMPARE(at(state, {u"pinned"}), Json());
    // Asking for the state returns the same object that pin did and changes nothing.
    QCOMPARE(resultOf(callLine("ambient", "state")), state);
    QCOMPARE(errorOf(callLine("ambient", "pin", R"(["noon"])")),
             u"pin: argument 1 must be a number"_s);
}

void tst_AutomationServer::find()
{
    QWidget window;
    window.setGeometry(100, 50, 400, 300);
    auto *first = new QPushButton(u"港の話"_s, &window);
    // Two widgets share this name on purpose: find returns every match, here in the order in which
    // they were created.
    first->setObjectName(u"tab-btn"_s);
    first->setGeometry(10, 20, 120, 30);
    auto *second = new QPushButton(u"無題のプロット"_s, &window);
    second->setObjectName(u"tab-btn"_s);
    second->setGeometry(140, 20, 120, 30);
    second->setEnabled(false);
    auto *label = new QLabel(u"保存中…"_s, &window);
    // The label has no object name, so finding it below shows that the accessible name is searched
    // too. The hidden field does the same for tool tips.
    label->setAccessibleName(u"保存の状態"_s);
    auto *hidden = new QLineEdit(u"x"_s, &window);
    hidden->setToolTip(u"新しいプロット (Ctrl+T)"_s);
    hidden->hide();
    auto *editor = new QLineEdit(u"題"_s, &window);
    editor->setObjectName(u"card-inline"_s);
    // A widget says which record it stands for through this property. It is reported as itemId and
    // can narrow a search; widgets without it report null.
    editor->setProperty("itemId", u"c1"_s);
    window.show();
    Automation::instance().setWindow(&window);

    Json found = resultOf(R"({"id":1,"op":"find","name":"tab-btn"})");
    QCOMPARE(found.toArray().size(), size_t(2));
    QCOMPARE(at(found, {0, u"text"}), Json(u"港の話"_s));
    QCOMPARE(at(found, {0, u"visible"}), Json(true));
    QCOMPARE(at(found, {0, u"enabled"}), Json(true));
    QCOMPARE(at(found, {0, u"itemId"}), Json());
    QCOMPARE(at(found, {1, u"enabled"}), Json(false));
    // Global screen pixels: the window's place plus the button's.
    const QPoint origin = window.geometry().topLeft() + QPoint(140, 20);
    // With the window at (100, 50) this is x 240 and y 70. The origin is taken from
    // window.geometry(), so the check holds even if the window ends up elsewhere.
    QCOMPARE(at(found, {1, u"rect"}),
             Json(JsonObject(
                 {{u"x"_s, origin.x()}, {u"y"_s, origin.y()}, {u"w"_s, 120}, {u"h"_s, 30}})));

    found = resultOf(R"({"id":1,"op":"find","name":"保存の状態"})");
    QCOMPARE(at(found, {0, u"text"}), Json(u"保存中…"_s));
    // The raw string needs the delimiter x because the name ends in a bracket followed by a quote,
    // which would end a plain raw string early.
    found = resultOf(R"x({"id":1,"op":"find","name":"新しいプロット (Ctrl+T)"})x");
    // Hidden widgets are listed as well and marked as not visible, so a driver can tell hidden
    // from absent.
    QCOMPARE(at(found, {0, u"visible"}), Json(false));
    // No match is an empty array, not an error.
    QCOMPARE(resultOf(R"({"id":1,"op":"find","name":"nothing"})"), Json(JsonArray()));

    // Painted board parts come from the finders that board layers add.
    auto board = std::make_unique<QObject>();
    QStringList asked;
    // The first argument is the owner of the finder, whose destruction has to remove it. The
    // lambda refers to asked, which therefore must outlive the owner.
    Automation::instance().addItemFinder(board.get(), [&](const QString &name) {
        asked << name;
        QList<AutomationItem> items;
        for (const char16_t *id : {u"c1", u"c2"}) {
            AutomationItem item;
            item.objectName = u"card-resize"_s;
            item.itemId = QString::fromUtf16(id);
            item.globalRect = QRect(5, 6, 7, 8);
            items << item;
        }
        AutomationItem title; // answered too, but not a match
        title.objectName = u"card-title"_s;
        items << title;
        return items;
    });
    found = resultOf(R"({"id":1,"op":"find","name":"card-resize"})");
    // The finder was asked once and was given the name being searched.
    QCOMPARE(asked, QStringList{u"card-resize"_s});
    // The finder returned three items, and the card-title among them was dropped because its name
    // does not match.
    QCOMPARE(found.toArray().size(), size_t(2));
    QCOMPARE(at(found, {1, u"itemId"}), Json(u"c2"_s));
    QCOMPARE(at(found, {1, u"rect", u"w"}), Json(7));
    // With an itemId the name and the record must both match, which leaves one of the two.
    found = resultOf(R"({"id":1,"op":"find","name":"card-resize","itemId":"c2"})");
    QCOMPARE(found.toArray().size(), size_t(1));
    QCOMPARE(at(found, {0, u"itemId"}), Json(u"c2"_s));
    // Widgets that stand for a record narrow the same way.
    QCOMPARE(
        resultOf(R"({"id":1,"op":"find","name":"card-inline","itemId":"c1"})").toArray().size(),
        size_t(1));
    QCOMPARE(
        resultOf(R"({"id":1,"op":"find","name":"card-inline","itemId":"c2"})").toArray().size(),
        size_t(0));

    // A finder goes with its owner.
    board.reset();
    QCOMPARE(resultOf(R"({"id":1,"op":"find","name":"card-resize"})"), Json(JsonArray()));
}

void tst_AutomationServer::findOffScreen_data()
{
    QTest::addColumn<QRect>("rect"); // in the window, which stands at (100, 50)
    QTest::addColumn<bool>("board"); // a painted part instead of a widget
    QTest::addColumn<bool>("visible");
    // Moved by the window's (100, 50), the panel ends far to the left of and above the screen, so
    // it counts as not visible although the widget is shown.
    QTest::newRow("a panel being measured") << QRect(-9999, -9999, 300, 200) << false << false;
    // 120 of the 300 pixels lie left of the window and the other 180 are in it. A part in view is
    // enough to be visible.
    QTest::newRow("a panel partly on the screen") << QRect(-120, 10, 300, 200) << false << true;
    // The card rows repeat the check for painted parts, which have no widget and are judged by the
    // rectangle their finder reports.
    QTest::newRow("a card far off") << QRect(-9999, -9999, 248, 176) << true << false;
    QTest::newRow("a card in view") << QRect(10, 10, 248, 176) << true << true;
}

void tst_AutomationServer::findOffScreen()
{
    QFETCH(QRect, rect);
    QFETCH(bool, board);
    QFETCH(bool, visible);
    QWidget window;
    window.setGeometry(100, 50, 400, 300);
    auto *panel = new QWidget(&window);
    panel->setGeometry(rect);
    panel->setObjectName(u"popover"_s);
    window.show();
    // Waits until the window is really on the screen, since the answer depends on where it stands.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Automation::instance().setWindow(&window);
    // Declared after the window, so it is destroyed first and takes the finder with it before the
    // window and rect that the lambda refers to are gone.
    QObject owner;
    if (board) {
        panel->hide();
        Automation::instance().addItemFinder(&owner, [&](const QString &) {
            AutomationItem item;
            item.objectName = u"card"_s;
            // Finders answer in global coordinates: the card at (10, 10) in a window at (100, 50)
            // is reported at (110, 60).
            item.globalRect = rect.translated(window.geometry().topLeft());
            return QList<AutomationItem>{item};
        });
    }
    const Json found = resultOf(board ? R"({"id":1,"op":"find","name":"card"})"
                                      : R"({"id":1,"op":"find","name":"popover"})");
    // Being out of view does not remove an item from the answer; it only turns visible to false.
    QCOMPARE(found.toArray().size(), size_t(1));
    QCOMPARE(at(found, {0, u"visible"}), Json(visible));
}

void tst_AutomationServer::grab()
{
    QWidget window;
    window.resize(320, 200);
    window.show();
    Automation::instance().setWindow(&window);

    const Json path = resultOf(R"({"id":1,"op":"grab","file":"shot.png"})");
    // The request gives a bare file name, and the answer is the full path inside the published
    // folder.
    QCOMPARE(path, Json(QDir(m_dir->path()).filePath(u"shot.png"_s)));
    const QImage image(path.toString(), "PNG");
    // The image is in device pixels: at a ratio of 2 the 320 by 200 window would give 640 by 400.
    QCOMPARE(image.size(), window.size() * window.devicePixelRatio());

    // An empty folder withdraws it. The window is still published, so the error now is about the
    // folder.
    Automation::instance().setFolder({});
    QCOMPARE(errorOf(R"({"id":1,"op":"grab","file":"shot.png"})"),
             u"no automation folder is published"_s);
}

void tst_AutomationServer::quit()
{
    int quits = 0;
    Automation::instance().publishQuit([&] { ++quits; });
    // Calls executeAutomation() directly because its AutomationAnswer carries afterAnswer, which
    // the JSON line does not show.
    QCoro::Task<AutomationAnswer> task
        = executeAutomation(*parseAutomationRequest(R"({"id":1,"op":"quit"})").request);
    QVERIFY(task.isReady());
    const AutomationAnswer answer = QCoro::waitFor(task);
    QVERIFY(answer.ok());
    // Quitting waits until the answer has been handed over.
    QCOMPARE(quits, 0);
    QVERIFY(answer.afterAnswer);
    // The caller runs this step once it has sent the answer; nothing else triggers the quit
    // action.
    answer.afterAnswer();
    QCOMPARE(quits, 1);
}

void tst_AutomationServer::socketRequests()
{
    const QString path = m_dir->filePath(u"automation.sock"_s);
    AutomationServer server;
    QString error;
    QVERIFY2(server.listen(path, &error), qPrintable(error));
    // Owner only.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The mask leaves only the bits for group and others, and none of them may be set.
    QCOMPARE(QFileInfo(path).permissions() & others, QFile::Permissions());

    m_platform->savePicks.push_back(u"C:\\a.kasumiba"_s);
    // Keeps the save from finishing, so that it is still open while the two later requests are
    // handled.
    m_platform->holdWrites = true;
    Driver driver(path);
    // Three requests in one write; the save waits for its write, the others answer meanwhile.
    driver.socket.write("{\"id\":1,\"op\":\"call\",\"target\":\"store\",\"method\":\"save\"}\n"
                        "{\"id\":2,\"op\":\"call\",\"target\":\"store\",\"method\":\"addCard\","
                        "\"args\":[1,2]}\n"
                        "{\"id\":3,\"op\":\"dance\"}\n");
    // Answers come in the order in which requests finish, not in which they were sent: 2 and 3
    // arrive while 1 still waits. This is why a driver has to match them by id.
    QTRY_COMPARE(driver.answers.size(), 2);
    QCOMPARE(idOf(driver.answers[0]), Json(2));
    QVERIFY(driver.answers[0].find(u"result")->isString());
    QCOMPARE(*driver.answers[1].find(u"error"), Json(u"unknown op: dance"_s));
    // The save has reached the platform and waits there, so its missing answer is due to the write
    // alone.
    QCOMPARE(m_platform->held.size(), size_t(1));

    m_platform->releaseNext();
    QTRY_COMPARE(driver.answers.size(), 3);
    QCOMPARE(idOf(driver.answers[2]), Json(1));
    QCOMPARE(*driver.answers[2].find(u"result"), Json(true));
    // An unknown op is valid JSON and costs only an error answer; the connection stays open,
    // unlike after a line that is not JSON.
    QCOMPARE(driver.socket.state(), QLocalSocket::ConnectedState);
}

void tst_AutomationServer::socketGarbageCutsOffOneClient()
{
    const QString path = m_dir->filePath(u"automation.sock"_s);
    AutomationServer server;
    QVERIFY(server.listen(path));
    Driver good(path);
    Driver bad(path);
    // The second line is a proper request in the same write. It must go unanswered, because the
    // first one ends the connection.
    bad.socket.write("this is no json\n{\"id\":1,\"op\":\"state\"}\n");
    // Waits for the end of the connection before counting, so a second answer would have arrived
    // by then.
    QTRY_COMPARE(bad.socket.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(bad.answers.size(), 1);
    QCOMPARE(*bad.answers[0].find(u"error"), Json(u"request is not JSON"_s));
    QCOMPARE(idOf(bad.answers[0]), Json());

    // A client connected before the other was cut off is still served.
    good.socket.write("{\"id\":5,\"op\":\"ui\"}\n");
    QTRY_COMPARE(good.answers.size(), 1);
    QCOMPARE(idOf(good.answers[0]), Json(5));
}

void tst_AutomationServer::socketOversizedRequest()
{
    const QString path = m_dir->filePath(u"automation.sock"_s);
    AutomationServer server;
    QVERIFY(server.listen(path));
    Driver driver(path);
    // Without this the wait for UnconnectedState below could be met by a socket that had not
    // connected yet.
    QTRY_COMPARE(driver.socket.state(), QLocalSocket::ConnectedState);
    // There is no newline in this data, so the limit has to take effect while the line is still
    // incomplete, and not when its end is found.
    driver.socket.write(QByteArray(AUTOMATION_MAX_REQUEST + 4096, ' '));
    QTRY_COMPARE(driver.socket.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(driver.answers.size(), 1);
    QCOMPARE(*driver.answers[0].find(u"error"), Json(u"request is larger than 1 MiB"_s));

    // The server goes on serving others.
    Driver next(path);
    next.socket.write("{\"id\":1,\"op\":\"state\"}\n");
    QTRY_COMPARE(next.answers.size(), 1);
}

void tst_AutomationServer::socketClientGoneMidOperation()
{
    const QString path = m_dir->filePath(u"automation.sock"_s);
    AutomationServer server;
    QVERIFY(server.listen(path));
    m_platform->savePicks.push_back(u"C:\\a.kasumiba"_s);
    m_platform->holdWrites = true;
    {
        Driver driver(path);
        driver.socket.write(
            "{\"id\":1,\"op\":\"call\",\"target\":\"store\",\"method\":\"save\"}\n");
        // Leaves the block only once the save is under way. Otherwise the client could be gone
        // before its request was read.
        QTRY_COMPARE(m_platform->held.size(), size_t(1));
    }
    // The server's end of the connection is gone before the save completes.
    QTRY_COMPARE(server.findChildren<QLocalSocket *>().size(), 0);
    // The answer has nobody to go to any more, but the save must still run to its end: saving is
    // cleared and the tab gets its path.
    m_platform->releaseNext();
    QVERIFY(!m_fixture->tab()->saving);
    QCOMPARE(m_fixture->tab()->filePath, std::optional(u"C:\\a.kasumiba"_s));
}

void tst_AutomationServer::socketQuitAnswersFirst()
{
    const QString path = m_dir->filePath(u"automation.sock"_s);
    // On the heap because the quit action below deletes it, as a real shutdown would.
    auto *server = new AutomationServer;
    QVERIFY(server->listen(path));
    // Quitting tears everything down, the server included; the answer is out before.
    bool quitted = false;
    // Deleting the server ends the connection, so an answer that had not been sent by then would
    // be lost.
    Automation::instance().publishQuit([&] {
        quitted = true;
        delete server;
    });
    Driver driver(path);
    driver.socket.write("{\"id\":\"q\",\"op\":\"quit\"}\n");
    QTRY_VERIFY(quitted);
    // Read by the client after the server is gone, which shows that the answer was already on its
    // way when quitting began.
    QTRY_COMPARE(driver.answers.size(), 1);
    QCOMPARE(idOf(driver.answers[0]), Json(u"q"_s));
    QCOMPARE(*driver.answers[0].find(u"result"), Json());
}

void tst_AutomationServer::listenReplacesOnlyStaleSockets()
{
    const QString path = m_dir->filePath(u"automation.sock"_s);
    {
        // A socket file left by a program that died.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
        // bind() creates the file, and closing the descriptor does not remove it. What is left is
        // a socket file that nobody listens on.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    // Makes sure there is something stale to replace; without it the next step would be an
    // ordinary first start.
    QVERIFY(QFileInfo::exists(path));
    AutomationServer server;
    QString error;
    QVERIFY2(server.listen(path, &error), qPrintable(error));
    // Shows that the new server really answers at this path, which a successful listen() alone
    // would not.
    Driver driver(path);
    driver.socket.write("{\"id\":1,\"op\":\"ui\"}\n");
    QTRY_COMPARE(driver.answers.size(), 1);

    // A socket that is being served is left alone.
    AutomationServer second;
    QVERIFY(!second.listen(path, &error));
    QCOMPARE(error, anotherCopy(path));
    // A new client still reaches the first server, so the refused listen() has neither removed nor
    // replaced its socket.
    Driver still(path);
    still.socket.write("{\"id\":2,\"op\":\"ui\"}\n");
    QTRY_COMPARE(still.answers.size(), 1);

    // So is one that some other program serves.
    const QString foreign = m_dir->filePath(u"foreign.sock"_s);
    // Made with plain system calls, so no lock file lies beside it and the refusal has to come
    // from the socket itself. The message differs from the one for another copy.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(foreign).constData(), sizeof(address.sun_path));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    // From here on the system takes up connections for the backlog, although nothing calls
    // accept(). The descriptor must stay open until second has tried.
    QCOMPARE(::listen(fd, 1), 0);
    QVERIFY(!second.listen(foreign, &error));
    ::close(fd);
    QCOMPARE(error, u"another program serves "_s + foreign);

    // So is a file that is no socket.
    const QString plain = m_dir->filePath(u"plain.sock"_s);
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    QVERIFY(!second.listen(plain, &error));
    QCOMPARE(error, plain + u" exists and is not a socket"_s);
    // Still a plain file after the refusal, and not replaced by a socket.
    QVERIFY(QFileInfo(plain).isFile());
}

// Two copies with one folder: the first to claim the endpoint serves it, the other refuses and
// never touches the first's socket.
void tst_AutomationServer::oneEndpointPerFolder()
{
    const QString path = m_dir->filePath(u"automation.sock"_s);
    // The claim is a lock file next to the socket, with the socket's path plus .lock as its name.
    const QString claim = path + u".lock"_s;
    QString error;
    {
        // A copy that is still starting holds the claim before its socket exists.
        QLockFile starting(claim);
        // A timeout of 0 tries once without waiting. The lock is held to the end of this block.
        QVERIFY(starting.tryLock(0));
        AutomationServer second;
        QVERIFY(!second.listen(path, &error));
        QCOMPARE(error, anotherCopy(path));
        // The refused copy has not created a socket, so the one that holds the claim finds the
        // path free.
        QVERIFY(!QFileInfo::exists(path));
    }

    // A claim left by a copy that died is taken over.
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit() skips destructors, so the QLockFile does not release its lock and the file stays
        // behind with the id of a process that has ended.
        QLockFile left(claim);
        ::_exit(left.tryLock(0) ? 0 : 1);
    }
    int status = -1;
    // Also reaps the child. Until then it would remain as a zombie whose process id still exists,
    // and the claim might look as if its owner were alive.
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Exit code 0 means the child did get the lock; otherwise there would be no abandoned claim to
    // take over.
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFileInfo::exists(claim));
    AutomationServer first;
    QVERIFY2(first.listen(path, &error), qPrintable(error));

    {
        // Goes out of scope after being refused. The driver below then shows that its destruction
        // has not harmed the first copy's socket or claim either.
        AutomationServer second;
        QVERIFY(!second.listen(path, &error));
        QCOMPARE(error, anotherCopy(path));
    }
    Driver driver(path);
    driver.socket.write("{\"id\":1,\"op\":\"ui\"}\n");
    QTRY_COMPARE(driver.answers.size(), 1);

    // Once the first copy has gone, the next one serves.
    first.close();
    // close() removes the socket file and gives up the claim, although the object itself lives on.
    // The next server can then listen without finding anything stale.
    QVERIFY(!QFileInfo::exists(path));
    AutomationServer next;
    QVERIFY2(next.listen(path, &error), qPrintable(error));
}

// These tests build widgets, which need a QApplication; QTEST_GUILESS_MAIN would create just a
// QCoreApplication.
QTEST_MAIN(tst_AutomationServer)
#include "tst_automationserver.moc"
