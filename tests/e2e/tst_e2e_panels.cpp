#include "tests/e2e/e2eapp.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba::E2e;

namespace {

const QString CLEAN_TITLE = u"プロット 1 — Kasumiba"_s;

// a → b → d on the main line, a branch from a to c that rejoins at d, and an untitled card e
// with no connection, far from the others.
const char *const PLOT = R"({"format":"kasumiba-plot","version":1,"id":"p","title":"話",
  "cards":[
    {"id":"a","eventNo":"#01","title":"出発","body":"朝の駅","x":0,"y":0},
    {"id":"b","eventNo":"#02","title":"出会い","x":400,"y":0},
    {"id":"c","eventNo":"#03","title":"寄り道","x":400,"y":300},
    {"id":"d","eventNo":"#04","title":"再会","x":800,"y":0},
    {"id":"e","eventNo":"#05","title":"","x":2600,"y":1800}],
  "connections":[
    {"id":"k1","from":"a","to":"b","type":"main","directed":true},
    {"id":"k2","from":"a","to":"c","type":"branch","directed":true},
    {"id":"k3","from":"b","to":"d","type":"main","directed":true},
    {"id":"k4","from":"c","to":"d","type":"main","directed":true}],
  "tags":[],"view":{"x":80,"y":80,"zoom":1}})";

QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

struct Run
{
    explicit Run(VirtualDisplay &display)
        : sandbox(Sandbox::Mode::Qa)
        , app(display, sandbox)
    {}
    bool start()
    {
        if (!(sandbox.isValid() && app.start() && app.waitForTitle(CLEAN_TITLE)
              && app.connectAutomation()))
            return false;
        const QJsonObject doc = QJsonDocument::fromJson(PLOT).object();
        return app.call(u"store"_s, u"replaceActiveDoc"_s, {doc}).has_value();
    }
    QJsonValue panel()
    {
        const std::optional<QJsonObject> ui = app.ui();
        return ui ? ui->value(u"panel"_s) : QJsonValue(QJsonValue::Undefined);
    }
    bool waitForPanel(const QString &kind)
    {
        return app.waitUntil(
            [&] {
                const QJsonValue p = panel();
                return kind.isEmpty() ? p.isNull()
                                      : p.toObject().value(u"kind"_s).toString() == kind;
            },
            10000);
    }
    QJsonObject state() { return app.state().value_or(QJsonObject()); }
    QString selected()
    {
        return state().value(u"selection"_s).toObject().value(u"id"_s).toString();
    }
    bool waitForSelected(const QString &id)
    {
        return app.waitUntil([&] { return selected() == id; }, 10000);
    }

    Sandbox sandbox;
    E2eApp app;
};

} // namespace

// The route and checks panels of the real program, opened and used with real keys and clicks.
class tst_E2ePanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void routeByKeyAndRowClicks();
    void checksByKeyAndEntryClicks();

private:
    VirtualDisplay m_display;
};

void tst_E2ePanels::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

void tst_E2ePanels::routeByKeyAndRowClicks()
{
    Run run(m_display);
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));
    // A real click on the card selects it; O walks its route.
    QVERIFY2(run.app.click(u"card-title"_s, u"a"_s), qPrintable(run.app.diagnostics()));
    QVERIFY(run.waitForSelected(u"a"_s));
    QVERIFY(run.app.key(u"o"_s));
    QVERIFY2(run.waitForPanel(u"route"_s), qPrintable(run.app.diagnostics()));
    const QJsonObject route = run.panel().toObject();
    QCOMPARE(route.value(u"startId"_s).toString(), u"a"_s);
    QCOMPARE(strings(route.value(u"rows"_s)), (QStringList{u"a"_s, u"c"_s, u"b"_s, u"d"_s}));

    // The outline goes to a Markdown file, in QA mode straight into the QA folder.
    QVERIFY2(run.app.click(u"Markdown で書き出す"_s), qPrintable(run.app.diagnostics()));
    const QString written = QDir(run.sandbox.qaFolder()).filePath(u"話.md"_s);
    QVERIFY2(run.app.waitUntil([&] { return QFile::exists(written); }, 10000),
             qPrintable(run.app.diagnostics()));
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()).section(u'\n', 0, 2),
             u"# 話\n\n- **#01 出発** — 朝の駅"_s);

    // A click on a row selects its card and brings it to the middle, zoom unchanged.
    QVERIFY2(run.app.click(u"#04 再会"_s), qPrintable(run.app.diagnostics()));
    QVERIFY(run.waitForSelected(u"d"_s));
    QJsonObject view;
    for (const QJsonValue &tab : run.state().value(u"tabs"_s).toArray())
        view = tab.toObject().value(u"doc"_s).toObject().value(u"view"_s).toObject();
    QCOMPARE(view.value(u"zoom"_s).toDouble(), 1.0);
    QVERIFY(view.value(u"x"_s).toDouble() != 80);

    // An edit walks again: the new line from d reaches e.
    QVERIFY(run.app.call(u"store"_s, u"addConnection"_s, {u"d"_s, u"e"_s, u"main"_s, true}));
    QVERIFY(run.app.waitUntil(
        [&] { return strings(run.panel().toObject().value(u"rows"_s)).endsWith(u"e"_s); }, 10000));

    // The new line is selected now; a row selects its card again. The close button closes the
    // panel, and Escape after O does too, leaving the selection.
    QVERIFY2(run.app.click(u"#02 出会い"_s), qPrintable(run.app.diagnostics()));
    QVERIFY(run.waitForSelected(u"b"_s));
    QVERIFY2(run.app.click(u"route-close"_s), qPrintable(run.app.diagnostics()));
    QVERIFY(run.waitForPanel(QString()));
    QVERIFY(run.app.key(u"o"_s));
    QVERIFY(run.waitForPanel(u"route"_s));
    QCOMPARE(run.panel().toObject().value(u"startId"_s).toString(), u"b"_s);
    QVERIFY(run.app.key(u"Escape"_s));
    QVERIFY(run.waitForPanel(QString()));
    QCOMPARE(run.selected(), u"b"_s);
}

void tst_E2ePanels::checksByKeyAndEntryClicks()
{
    Run run(m_display);
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));
    QVERIFY(run.app.key(u"k"_s));
    QVERIFY2(run.waitForPanel(u"checks"_s), qPrintable(run.app.diagnostics()));
    const QJsonObject groups = run.panel().toObject().value(u"groups"_s).toObject();
    QCOMPARE(strings(groups.value(u"タイトル未入力のカード"_s)), QStringList{u"e"_s});

    // The card is both untitled and unconnected: either entry goes to it, far out of view.
    QCOMPARE(strings(groups.value(u"つながりのないカード"_s)), QStringList{u"e"_s});
    const std::optional<QJsonArray> entries = run.app.find(u"#05 タイトル未入力"_s);
    QVERIFY2(entries && entries->size() == 2, qPrintable(run.app.diagnostics()));
    const QJsonObject box = entries->last().toObject().value(u"rect"_s).toObject();
    QVERIFY(run.app.clickAt(QPoint(box.value(u"x"_s).toInt() + box.value(u"w"_s).toInt() / 2,
                                   box.value(u"y"_s).toInt() + box.value(u"h"_s).toInt() / 2)));
    QVERIFY(run.waitForSelected(u"e"_s));
    QVERIFY2(run.app.settledRect(u"card-title"_s, u"e"_s), qPrintable(run.app.diagnostics()));

    // Giving it a title clears that group; the file menu's entry shows the same panel.
    QVERIFY(
        run.app.call(u"store"_s, u"updateCard"_s, {u"e"_s, QJsonObject{{u"title"_s, u"終"_s}}}));
    QVERIFY(run.app.waitUntil(
        [&] {
            return !run.panel()
                        .toObject()
                        .value(u"groups"_s)
                        .toObject()
                        .contains(u"タイトル未入力のカード"_s);
        },
        10000));
    QVERIFY(run.app.key(u"Escape"_s));
    QVERIFY(run.waitForPanel(QString()));
    QVERIFY2(run.app.click(u"file-menu"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.click(u"プロットを点検"_s), qPrintable(run.app.diagnostics()));
    QVERIFY(run.waitForPanel(u"checks"_s));
}

QTEST_GUILESS_MAIN(tst_E2ePanels)
#include "tst_e2e_panels.moc"
