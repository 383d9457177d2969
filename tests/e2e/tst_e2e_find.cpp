#include "tests/e2e/e2eapp.h"
#include "tests/e2e/inputmethod.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba::E2e;

namespace {

const QString CLEAN_TITLE = u"プロット 1 — Kasumiba"_s;

// The real program in QA mode with three cards: #01 "港町のミオ" below #02 "ミオの手紙", and
// #03 "灯台" to the right.
struct Run
{
    explicit Run(VirtualDisplay &display)
        : display(display)
        , sandbox(Sandbox::Mode::Qa)
        , app(display, sandbox)
    {}
    bool start(InputMethod *im = nullptr)
    {
        if (im)
            im->applyTo(app);
        if (!sandbox.isValid() || !app.start() || !app.waitForTitle(CLEAN_TITLE)
            || !app.connectAutomation())
            return false;
        const QList<std::pair<QPoint, QString>> cards{
            {{0, 300}, u"港町のミオ"_s}, {{0, 0}, u"ミオの手紙"_s}, {{600, 0}, u"灯台"_s}};
        for (const auto &[at, title] : cards) {
            const std::optional<QJsonValue> id
                = app.call(u"store"_s, u"addCard"_s, {at.x(), at.y()});
            if (!id)
                return false;
            ids << id->toString();
            if (!app.call(u"store"_s, u"updateCard"_s,
                          {ids.last(), QJsonObject{{u"title"_s, title}}}))
                return false;
        }
        // The editor the new cards opened is closed, and the board has the keys.
        return app.call(u"ui"_s, u"closePopover"_s).has_value() && app.click(u"canvas"_s)
               && app.call(u"store"_s, u"select"_s, {QJsonObject{{u"kind"_s, u"none"_s}}});
    }
    QJsonValue find()
    {
        const std::optional<QJsonObject> ui = app.ui();
        return ui ? ui->value(u"find"_s) : QJsonValue();
    }
    bool waitForFind(const std::function<bool(const QJsonValue &)> &condition)
    {
        return app.waitUntil([&] { return condition(find()); }, 10000);
    }
    QStringList matches()
    {
        QStringList list;
        for (const QJsonValue &id : find().toObject().value(u"matches"_s).toArray())
            list << id.toString();
        return list;
    }
    QString selected()
    {
        const std::optional<QJsonObject> state = app.state();
        return state ? state->value(u"selection"_s).toObject().value(u"id"_s).toString()
                     : QString();
    }
    // Types text into the focused find field with xdotool, which types a character outside
    // the keyboard's map by remapping a key; the first remappings of a run can be lost before
    // the program has heard of the new map, so the field is cleared and typed again then.
    bool typeQuery(const QString &text)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!app.key(u"ctrl+a BackSpace"_s) || !app.input(u"type --delay 60 "_s + text))
                return false;
            if (app.waitUntil(
                    [&] { return find().toObject().value(u"query"_s).toString() == text; }, 3000))
                return true;
        }
        return false;
    }
    QString tool()
    {
        const std::optional<QJsonObject> ui = app.ui();
        return ui ? ui->value(u"tool"_s).toString() : QString();
    }

    VirtualDisplay &display;
    Sandbox sandbox;
    E2eApp app;
    QStringList ids;
};

} // namespace

// Finding cards and filtering them by tag with the real keyboard.
class tst_E2eFind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void findWithTheKeyboard();
    void japaneseThroughTheInputMethod();

private:
    VirtualDisplay m_display;
};

void tst_E2eFind::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

void tst_E2eFind::findWithTheKeyboard()
{
    Run run(m_display);
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));
    const QString low = run.ids.at(0), high = run.ids.at(1), right = run.ids.at(2);

    QVERIFY2(run.app.key(u"ctrl+f"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.waitForFind([](const QJsonValue &f) { return f.isObject(); }),
             qPrintable(run.app.diagnostics()));
    // Full-width digits find the event number; the board's keys type into the field.
    QVERIFY2(run.typeQuery(u"＃０２"_s), qPrintable(run.app.diagnostics()));
    QCOMPARE(run.matches(), QStringList{high});
    QVERIFY2(run.app.key(u"v h n l"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.waitForFind([](const QJsonValue &f) {
        return f.toObject().value(u"query"_s).toString() == u"＃０２vhnl"_s;
    }),
             qPrintable(run.app.diagnostics()));
    QCOMPARE(run.matches(), QStringList());
    QCOMPARE(run.tool(), u"select"_s);
    QVERIFY2(run.typeQuery(u"ミオ"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.waitForFind([&](const QJsonValue &) { return run.matches().size() == 2; }),
             qPrintable(run.app.diagnostics()));
    QCOMPARE(run.matches(), (QStringList{high, low}));
    QCOMPARE(run.selected(), QString());

    // Enter shows the first match, then the next; Shift+Enter wraps back.
    QVERIFY2(run.app.key(u"Return"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil([&] { return run.selected() == high; }, 10000),
             qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.key(u"Return"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil([&] { return run.selected() == low; }, 10000),
             qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.key(u"shift+Return shift+Return"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil(
                 [&] {
                     return run.find().toObject().value(u"current"_s).toInt(-1) == 1
                            && run.selected() == low;
                 },
                 10000),
             qPrintable(run.app.diagnostics()));
    const std::optional<QString> shot = run.app.grab(u"find.png"_s);
    QVERIFY(shot);

    // Escape closes the bar, keeps the selection, and the board has its keys again.
    QVERIFY2(run.app.key(u"Escape"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.waitForFind([](const QJsonValue &f) { return f.isNull(); }),
             qPrintable(run.app.diagnostics()));
    QCOMPARE(run.selected(), low);
    QVERIFY2(run.app.key(u"h"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil([&] { return run.tool() == u"hand"_s; }, 10000),
             qPrintable(run.app.diagnostics()));

    // F opens the filter.
    Q_UNUSED(right);
    QVERIFY2(run.app.key(u"f"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil(
                 [&] {
                     const std::optional<QJsonObject> ui = run.app.ui();
                     return ui
                            && ui->value(u"popover"_s).toObject().value(u"kind"_s) == u"filter"_s;
                 },
                 10000),
             qPrintable(run.app.diagnostics()));
}

void tst_E2eFind::japaneseThroughTheInputMethod()
{
    Run run(m_display);
    QVERIFY(run.sandbox.isValid());
    if (!InputMethod::installed())
        QSKIP("ibus is not installed (tools/install-deps installs it)");
    InputMethod im;
    QString why;
    if (!im.start(run.sandbox, m_display.name(), &why))
        QSKIP(qPrintable(why));
    QVERIFY2(run.start(&im), qPrintable(run.app.diagnostics()));

    QVERIFY2(run.app.key(u"ctrl+f"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.waitForFind([](const QJsonValue &f) { return f.isObject(); }),
             qPrintable(run.app.diagnostics()));
    // Composed in hiragana and confirmed with Enter, which is the input method's and steps
    // through nothing; the hiragana finds the katakana titles.
    QVERIFY2(run.app.key(u"m i o Return"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.waitForFind([&](const QJsonValue &f) {
        return f.toObject().value(u"query"_s).toString() == u"みお"_s;
    }),
             qPrintable(run.app.diagnostics()));
    QCOMPARE(run.matches().size(), 2);
    QCOMPARE(run.selected(), QString());
    QVERIFY2(run.app.key(u"Return"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil([&] { return run.selected() == run.ids.at(1); }, 10000),
             qPrintable(run.app.diagnostics()));
}

QTEST_GUILESS_MAIN(tst_E2eFind)
#include "tst_e2e_find.moc"
