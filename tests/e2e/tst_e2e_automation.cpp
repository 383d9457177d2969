/*
 * Runs the program on a virtual display and checks its automation socket against what the window,
 * the files and the process do. A test makes a Sandbox, starts an E2eApp on it and waits for the
 * window or its title before it sends requests; the answers are then compared with the saved plot,
 * the session file or the screen. The tests of bad requests share one run, kept in members, while
 * the others start their own and see it exit with code 0.
 */
#include "tests/e2e/e2eapp.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Kasumiba::E2e;

namespace {

// The title of a fresh run with nothing unsaved. An unsaved plot has a leading ● in its title, so
// waiting for this exact text also waits for a clean document.
const QString CLEAN_TITLE = u"プロット 1 — Kasumiba"_s;
const QString PREVIEW_PLOT = u"プレビュー用フォルダ/港の話.kasumiba"_s;

// A file that cannot be opened or parsed gives an empty object, so a comparison of its values
// fails in the test instead of here.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The state names its active tab by key and not by position, so the tabs are searched for it. No
// match gives an empty object.
QJsonObject activeTab(const QJsonObject &state)
{
    for (const QJsonValue &tab : state.value(u"tabs"_s).toArray()) {
        if (tab.toObject().value(u"key"_s) == state.value(u"activeKey"_s))
            return tab.toObject();
    }
    return {};
}

QStringList noticeTexts(const QJsonObject &state)
{
    QStringList texts;
    for (const QJsonValue &notice : state.value(u"notices"_s).toArray())
        texts << notice.toObject().value(u"text"_s).toString();
    return texts;
}

// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order they were
// built in, and a failed QCOMPARE prints both in readable form.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The automation socket of the real program: reading its state, calling its operations and
// driving it with real input next to them, in QA mode and in the preview.
class tst_E2eAutomation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void editedThroughTheSocketSavedWithCtrlS();
    void clickClosesANotice();
    void previewInjectedWriteFailure();
    void badRequestsAreAnsweredNotFatal_data();
    void badRequestsAreAnsweredNotFatal();
    void grabWritesAPicture();
    void quitEndsTheProgram_data();
    void quitEndsTheProgram();

private:
    // Declared before the shared run, so it is destroyed after it: members go in reverse order.
    VirtualDisplay m_display;
    // One run for all rows of the bad requests: each must leave it serving the next.
    std::unique_ptr<Sandbox> m_badSandbox;
    std::unique_ptr<E2eApp> m_badApp;
};

void tst_E2eAutomation::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

// The program goes before its sandbox, whose destruction deletes the folders the program works in.
void tst_E2eAutomation::cleanupTestCase()
{
    m_badApp.reset();
    m_badSandbox.reset();
}

void tst_E2eAutomation::editedThroughTheSocketSavedWithCtrlS()
{
    Sandbox sandbox(Sandbox::Mode::Qa);
    QVERIFY(sandbox.isValid());
    E2eApp app(m_display, sandbox);
    QVERIFY2(app.start(), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitForTitle(CLEAN_TITLE), qPrintable(app.diagnostics()));

    // The answer is the new card's id, which the calls and checks below use to find the card
    // again.
    const std::optional<QJsonValue> cardId = app.call(u"store"_s, u"addCard"_s, {10, 20});
    QVERIFY2(cardId && cardId->isString(), qPrintable(app.diagnostics()));
    QVERIFY2(app.call(u"store"_s, u"updateCard"_s,
                      {*cardId, QJsonObject{{u"title"_s, u"灯台の手紙"_s}}}),
             qPrintable(app.diagnostics()));
    QVERIFY2(app.call(u"store"_s, u"renamePlot"_s, {u"港の話"_s}), qPrintable(app.diagnostics()));
    // The ● shows that the edits made over the socket count as unsaved changes, just as typed ones
    // would. Without this wait the next title check could not tell a save from a plot that was
    // still clean.
    QVERIFY2(app.waitForTitle(u"● 港の話 — Kasumiba"_s), qPrintable(app.diagnostics()));

    // A real key press, so the save goes through the window's shortcut and not through the socket.
    // The title loses its ● once the save is done, and the file is not read before that.
    QVERIFY2(app.key(u"ctrl+s"_s), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitForTitle(u"港の話 — Kasumiba"_s), qPrintable(app.diagnostics()));

    // The plot had no file yet; in QA mode the save lands in the QA folder under the plot's title,
    // without a file dialog.
    const QString savedPath = QDir(sandbox.qaFolder()).filePath(u"港の話.kasumiba"_s);
    const QJsonObject saved = readJson(savedPath);
    QCOMPARE(saved.value(u"title"_s).toString(), u"港の話"_s);
    const QJsonArray cards = saved.value(u"cards"_s).toArray();
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.at(0).toObject().value(u"id"_s), *cardId);
    QCOMPARE(cards.at(0).toObject().value(u"title"_s).toString(), u"灯台の手紙"_s);
    QCOMPARE(cards.at(0).toObject().value(u"x"_s).toDouble(), 10.0);

    const std::optional<QJsonObject> state = app.state();
    QVERIFY2(state, qPrintable(app.diagnostics()));
    const QJsonObject tab = activeTab(*state);
    // Compared as a QJsonValue and not through toBool(), because a missing key would also turn
    // into false there.
    QCOMPARE(tab.value(u"dirty"_s), QJsonValue(false));
    QCOMPARE(tab.value(u"saving"_s), QJsonValue(false));
    QCOMPARE(QDir::cleanPath(tab.value(u"filePath"_s).toString()), savedPath);
    // The state shows the document as the file holds it.
    QCOMPARE(tab.value(u"doc"_s).toObject(), saved);

    // With the plot saved, the close request has to end the program by itself.
    QVERIFY2(app.requestClose(), qPrintable(app.diagnostics()));
    QCOMPARE(app.waitForExit(), 0);
}

void tst_E2eAutomation::clickClosesANotice()
{
    Sandbox sandbox(Sandbox::Mode::Qa);
    QVERIFY(sandbox.isValid());
    E2eApp app(m_display, sandbox);
    QVERIFY2(app.start(), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitForTitle(CLEAN_TITLE), qPrintable(app.diagnostics()));

    // Long enough that only the click can take it away.
    const QString text = u"notice from the test driver"_s;
    QVERIFY2(app.call(u"store"_s, u"notify"_s, {u"info"_s, text, 600000}),
             qPrintable(app.diagnostics()));
    // The list must hold exactly this text, so the run may have no notice of its own at this
    // point.
    std::optional<QJsonObject> state = app.state();
    QVERIFY2(state, qPrintable(app.diagnostics()));
    QCOMPARE(noticeTexts(*state), QStringList{text});

    QVERIFY2(app.click(u"閉じる"_s), qPrintable(app.diagnostics()));
    // The click is handled by the program in its own time, so the state is asked for again until
    // the notice is gone. A state that could not be read does not count as an empty list.
    QVERIFY2(app.waitUntil(
                 [&] {
                     state = app.state();
                     return state && noticeTexts(*state).isEmpty();
                 },
                 5000),
             qPrintable(app.diagnostics()));

    QVERIFY2(app.requestClose(), qPrintable(app.diagnostics()));
    QCOMPARE(app.waitForExit(), 0);
}

void tst_E2eAutomation::previewInjectedWriteFailure()
{
    Sandbox sandbox(Sandbox::Mode::Preview);
    QVERIFY(sandbox.isValid());
    // A plot already in the preview's file store, so that saving needs no file dialog.
    const QString vfsFile = QDir(sandbox.previewFolder()).filePath(u"kasumiba.preview.vfs.v1"_s);
    {
        // The store file maps a path to an entry with the plot's text and its time of change. The
        // text is the whole plot file as one string, so it is JSON inside JSON.
        const QJsonObject entry{
            {u"text"_s, QString::fromUtf8(readBytes(QFINDTESTDATA("data/harbour.kasumiba")))},
            {u"modified"_s, 1767225600000.0}};
        // The store has to be complete before the program starts; commit() puts the finished file
        // in place under its name.
        QSaveFile file(vfsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{PREVIEW_PLOT, entry}}).toJson());
        QVERIFY(file.commit());
    }
    E2eApp app(m_display, sandbox);
    QVERIFY2(app.start(), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitForWindow(), qPrintable(app.diagnostics()));

    std::optional<QJsonObject> state = app.state();
    QVERIFY2(state, qPrintable(app.diagnostics()));
    QCOMPARE(state->value(u"restored"_s), QJsonValue(true));
    // The preview has no quit action of the desktop.
    QCOMPARE(app.request({{u"op"_s, u"quit"_s}}).value(u"error"_s).toString(),
             u"no quit action is published"_s);

    QCOMPARE(app.call(u"store"_s, u"openPath"_s, {PREVIEW_PLOT}), QJsonValue(true));
    // The answer is the whole record and not just what was set, so nextReadDelayMs comes back as 0
    // although it was not passed.
    QCOMPARE(app.call(u"previewFaults"_s, u"set"_s, {QJsonObject{{u"failNextWrite"_s, true}}}),
             QJsonValue(QJsonObject{{u"failNextWrite"_s, true}, {u"nextReadDelayMs"_s, 0}}));
    // The rename makes the plot unsaved, and its new title is the mark by which the checks below
    // tell whether a write got through.
    QVERIFY2(app.call(u"store"_s, u"renamePlot"_s, {u"港の話・改"_s}),
             qPrintable(app.diagnostics()));

    // The call itself succeeds and returns false. A call without a result would be an empty
    // optional, which does not equal QJsonValue(false).
    QCOMPARE(app.call(u"store"_s, u"save"_s), QJsonValue(false));
    state = app.state();
    QVERIFY2(state, qPrintable(app.diagnostics()));
    const QString injected = u"書き込みに失敗しました（検証用に発生させた失敗）。"_s;
    // The notice puts its own words before the reason, while the tab's error below is the bare
    // reason.
    QCOMPARE(noticeTexts(*state), QStringList{u"保存できませんでした："_s + injected});
    QCOMPARE(state->value(u"notices"_s)[0][u"tone"_s].toString(), u"danger"_s);
    QJsonObject tab = activeTab(*state);
    QCOMPARE(tab.value(u"filePath"_s).toString(), PREVIEW_PLOT);
    // After the failed save the tab keeps its path and stays unsaved, so the text is not lost and
    // saving can be tried again.
    QCOMPARE(tab.value(u"dirty"_s), QJsonValue(true));
    QCOMPARE(tab.value(u"error"_s).toString(), injected);
    // The store on disk must still hold the old plot, so the new title may not appear in it.
    QVERIFY(!readBytes(vfsFile).contains("港の話・改"));

    // The fault was for one write only.
    QCOMPARE(app.call(u"previewFaults"_s, u"get"_s)->toObject().value(u"failNextWrite"_s),
             QJsonValue(false));
    // Nothing was reset by the test: the failed write used up the setting, and the same call now
    // works.
    QCOMPARE(app.call(u"store"_s, u"save"_s), QJsonValue(true));
    state = app.state();
    QVERIFY2(state, qPrintable(app.diagnostics()));
    tab = activeTab(*state);
    QCOMPARE(tab.value(u"dirty"_s), QJsonValue(false));
    // QJsonValue() is null, while a missing key reads as undefined. The key must therefore still
    // be there, with its error cleared.
    QCOMPARE(tab.value(u"error"_s), QJsonValue());
    const QJsonObject stored = QJsonDocument::fromJson(readBytes(vfsFile)).object();
    // Parsed twice: first the store, then the plot held as a string in its entry.
    const QJsonObject plot
        = QJsonDocument::fromJson(stored.value(PREVIEW_PLOT)[u"text"_s].toString().toUtf8())
              .object();
    QCOMPARE(plot.value(u"title"_s).toString(), u"港の話・改"_s);

    QVERIFY2(app.requestClose(), qPrintable(app.diagnostics()));
    QCOMPARE(app.waitForExit(), 0);
}

// A row holds the raw line to send, the id and error the answer must carry, and whether the
// program then hangs up. The expected id is null where the line has none or was refused before its
// id was used.
void tst_E2eAutomation::badRequestsAreAnsweredNotFatal_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<QString>("error");
    // A line that is no JSON object leaves nothing to trust in the stream: the connection ends.
    QTest::addColumn<bool>("connectionEnds");

    QTest::newRow("not JSON") << "this is not JSON"_ba << QJsonValue() << u"request is not JSON"_s
                              << true;
    QTest::newRow("not an object")
        << "[1,2]"_ba << QJsonValue() << u"request is not a JSON object"_s << true;
    // Well-formed JSON with an id, refused for its size alone: 28 bytes before the padding,
    // 1048576 of padding and 2 after it make 1048606, which is 30 over the limit. The answer's id
    // is null although the line has one.
    QTest::newRow("over 1 MiB") << QByteArray("{\"id\":1,\"op\":\"state\",\"pad\":\"")
                                       + QByteArray(1024 * 1024, 'x') + "\"}"
                                << QJsonValue() << u"request is larger than 1 MiB"_s << true;
    // Still a JSON object, so the stream is in step and the connection stays, even though there is
    // no id to answer with.
    QTest::newRow("no id") << R"({"op":"state"})"_ba << QJsonValue() << u"request has no id"_s
                           << false;
    QTest::newRow("unknown op") << R"({"id":3,"op":"dance"})"_ba << QJsonValue(3)
                                << u"unknown op: dance"_s << false;
    // A text id, which must come back as text, where the other rows with an id use numbers.
    QTest::newRow("unknown target")
        << R"({"id":"t","op":"call","target":"nowhere","method":"get"})"_ba << QJsonValue(u"t"_s)
        << u"unknown target nowhere"_s << false;
    QTest::newRow("unknown method")
        << R"({"id":5,"op":"call","target":"store","method":"explode"})"_ba << QJsonValue(5)
        << u"unknown method store.explode"_s << false;
    QTest::newRow("ill-typed argument")
        << R"({"id":6,"op":"call","target":"store","method":"addCard","args":["a",1]})"_ba
        << QJsonValue(6) << u"addCard: argument 1 must be a number"_s << false;
    // The shared run is in QA mode, where this target does not exist.
    QTest::newRow("fault record outside the preview")
        << R"({"id":7,"op":"call","target":"previewFaults","method":"get"})"_ba << QJsonValue(7)
        << u"target previewFaults is not published"_s << false;
    // Seen from the QA folder, where pictures go, this name would put the file in the sandbox's
    // root; the test looks there for it.
    QTest::newRow("grab into another folder")
        << R"({"id":8,"op":"grab","file":"../shot.png"})"_ba << QJsonValue(8)
        << u"file must be a plain file name without folders"_s << false;
    // session.json lies in the same folder as the pictures, so a grab under that name would
    // overwrite the session.
    QTest::newRow("grab over the session")
        << R"({"id":9,"op":"grab","file":"session.json"})"_ba << QJsonValue(9)
        << u"file name must end in .png"_s << false;
}

void tst_E2eAutomation::badRequestsAreAnsweredNotFatal()
{
    QFETCH(QByteArray, line);
    QFETCH(QJsonValue, id);
    QFETCH(QString, error);
    QFETCH(bool, connectionEnds);
    // The first row starts the run and the later ones find it. If the start failed or an earlier
    // row ended the program, the isRunning() check below stops the row at once.
    if (!m_badApp) {
        m_badSandbox = std::make_unique<Sandbox>(Sandbox::Mode::Qa);
        QVERIFY(m_badSandbox->isValid());
        m_badApp = std::make_unique<E2eApp>(m_display, *m_badSandbox);
        QVERIFY2(m_badApp->start(), qPrintable(m_badApp->diagnostics()));
        QVERIFY2(m_badApp->waitForTitle(CLEAN_TITLE), qPrintable(m_badApp->diagnostics()));
    }
    E2eApp &app = *m_badApp;
    QVERIFY2(app.isRunning(), qPrintable(app.diagnostics()));
    // Read before the request, to show afterwards that the refused line left the session as it
    // was.
    const QByteArray session = readBytes(m_badSandbox->sessionFile());

    const QJsonObject answer = app.requestLine(line);
    // Compares the whole answer, so an extra key, such as a result beside the error, fails too.
    QCOMPARE(compact(answer), compact(QJsonObject{{u"id"_s, id}, {u"error"_s, error}}));
    if (connectionEnds)
        QVERIFY2(app.waitUntil([&] { return !app.automation().isConnected(); }, 5000),
                 "the connection stays open");

    // The program goes on serving, on the same connection where it could.
    const bool wasConnected = app.automation().isConnected();
    // Asking for the state must work in both cases and leaves a connection open, a new one if the
    // program had hung up. That is why wasConnected is read before this call.
    QVERIFY2(app.state(), qPrintable(app.diagnostics()));
    QCOMPARE(app.automation().isConnected(), true);
    QCOMPARE(wasConnected, !connectionEnds);
    QVERIFY(app.isRunning());
    QVERIFY(!QFile::exists(m_badSandbox->root() + u"/shot.png"_s));
    QCOMPARE(readBytes(m_badSandbox->sessionFile()), session);
}

void tst_E2eAutomation::grabWritesAPicture()
{
    Sandbox sandbox(Sandbox::Mode::Qa);
    QVERIFY(sandbox.isValid());
    E2eApp app(m_display, sandbox);
    QVERIFY2(app.start(), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitForTitle(CLEAN_TITLE), qPrintable(app.diagnostics()));
    // The sky at a fixed hour, as pictures of it are taken.
    const std::optional<QJsonValue> sky = app.call(u"ambient"_s, u"pin"_s, {13.5});
    QVERIFY2(sky, qPrintable(app.diagnostics()));
    // The hour comes back as text with three decimals: 13.5 becomes 13.500.
    QCOMPARE(sky->toObject().value(u"hour"_s), QJsonValue(u"13.500"_s));
    QVERIFY(sky->toObject().value(u"holds"_s).isString());

    const std::optional<QString> path = app.grab(u"shot.png"_s);
    QVERIFY2(path, qPrintable(app.diagnostics()));
    QCOMPARE(*path, QDir(sandbox.qaFolder()).filePath(u"shot.png"_s));
    QImage picture(*path);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), QSize(1440, 900));
    // The sandbox is deleted after the test; setting this variable to a file path keeps a copy of
    // the picture there.
    if (const QByteArray keep = qgetenv("KASUMIBA_E2E_KEEP_GRAB"); !keep.isEmpty())
        QVERIFY(picture.save(QString::fromLocal8Bit(keep)));
    // It is what the screen shows: the board with its dot grid, at the same places. The sky
    // behind may have moved on a little between the two looks.
    const auto alike = [](QRgb a, QRgb b) {
        // Up to 3 steps of difference in a colour channel pass: 120 against 123 is alike, 120
        // against 124 is not.
        return qAbs(qRed(a) - qRed(b)) <= 3 && qAbs(qGreen(a) - qGreen(b)) <= 3
               && qAbs(qBlue(a) - qBlue(b)) <= 3;
    };
    QSet<QRgb> colours;
    int same = 0;
    int looked = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            colours.insert(picture.pixel(x, y));
            // Colours are counted over the whole picture, but the screen is compared at a grid of
            // points 37 apart. For 1440 by 900 that is 39 columns by 25 rows, 975 points.
            if (x % 37 == 0 && y % 37 == 0) {
                ++looked;
                same += alike(app.pixel(x, y), picture.pixel(x, y)) ? 1 : 0;
            }
        }
    }
    QVERIFY2(colours.size() > 1, "a picture of one colour");
    // Nine in ten must agree, in whole numbers: 975 * 9 / 10 gives 877 points.
    QVERIFY2(same >= looked * 9 / 10,
             qPrintable(u"%1 of %2 points as on screen"_s.arg(same).arg(looked)));

    QVERIFY2(app.requestClose(), qPrintable(app.diagnostics()));
    QCOMPARE(app.waitForExit(), 0);
}

void tst_E2eAutomation::quitEndsTheProgram_data()
{
    QTest::addColumn<bool>("unsaved");
    QTest::newRow("nothing unsaved") << false;
    // No quit dialog stands in the way, and the unsaved card is in the session.
    QTest::newRow("an unsaved card") << true;
}

void tst_E2eAutomation::quitEndsTheProgram()
{
    QFETCH(bool, unsaved);
    Sandbox sandbox(Sandbox::Mode::Qa);
    QVERIFY(sandbox.isValid());
    E2eApp app(m_display, sandbox);
    QVERIFY2(app.start(), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitForTitle(CLEAN_TITLE), qPrintable(app.diagnostics()));
    if (unsaved)
        QVERIFY2(app.call(u"store"_s, u"addCard"_s, {10, 20}), qPrintable(app.diagnostics()));

    // The answer, with a null result, must arrive before the program is gone, so quitting may not
    // cut off the reply.
    const QJsonObject answer = app.request({{u"id"_s, 41}, {u"op"_s, u"quit"_s}});
    QCOMPARE(compact(answer), compact(QJsonObject{{u"id"_s, 41}, {u"result"_s, QJsonValue()}}));
    QCOMPARE(app.waitForExit(), 0);

    const QJsonObject session = readJson(sandbox.sessionFile());
    // The session file names its active tab by position, unlike the state, which uses a key.
    const QJsonObject tab
        = session.value(u"tabs"_s)[session.value(u"activeIndex"_s).toInt()].toObject();
    // The unsaved card must be in the session with its tab still marked unsaved, so quitting
    // neither drops the change nor passes it off as saved.
    QCOMPARE(tab.value(u"dirty"_s), QJsonValue(unsaved));
    QCOMPARE(tab.value(u"doc"_s)[u"cards"_s].toArray().size(), unsaved ? 1 : 0);
}

// This process needs no GUI application of its own: the window belongs to the program it starts,
// and QImage works without one.
QTEST_GUILESS_MAIN(tst_E2eAutomation)
#include "tst_e2e_automation.moc"
