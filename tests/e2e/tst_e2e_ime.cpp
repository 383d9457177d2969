#include "tests/e2e/e2eapp.h"
#include "tests/e2e/inputmethod.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba::E2e;

namespace {

const QString CLEAN_TITLE = u"プロット 1 — Kasumiba"_s;
// Typed in romaji and converted with Space: 今日は晴れです, or however the engine converts it.
const QString PHRASE_KEYS = u"k y o u h a h a r e d e s u"_s;

QJsonObject activeTab(const QJsonObject &state)
{
    for (const QJsonValue &tab : state.value(u"tabs"_s).toArray()) {
        if (tab.toObject().value(u"key"_s) == state.value(u"activeKey"_s))
            return tab.toObject();
    }
    return {};
}

// The real program in QA mode, typing through a real input method.
struct Run
{
    explicit Run(VirtualDisplay &display)
        : display(display)
        , sandbox(Sandbox::Mode::Qa)
        , app(display, sandbox)
    {}

    // False with the reason when the input method cannot run here at all.
    bool startInputMethod(QString *why)
    {
        if (!InputMethod::installed()) {
            *why = u"ibus is not installed (tools/install-deps installs it)"_s;
            return false;
        }
        return im.start(sandbox, display.name(), why);
    }
    bool start()
    {
        im.applyTo(app);
        return app.start() && app.waitForTitle(CLEAN_TITLE) && app.connectAutomation();
    }
    QString call(const QString &target, const QString &method, const QJsonArray &args = {})
    {
        const std::optional<QJsonValue> result = app.call(target, method, args);
        return result ? result->toString() : QString();
    }
    // The one visible element of that name, with its text and screen rectangle.
    std::optional<QJsonObject> element(const QString &name)
    {
        const std::optional<QJsonArray> found = app.find(name);
        for (const QJsonValue &value : found ? *found : QJsonArray()) {
            if (value.toObject().value(u"visible"_s).toBool())
                return value.toObject();
        }
        return std::nullopt;
    }
    QString editorText()
    {
        const std::optional<QJsonObject> editor = element(u"inline-edit"_s);
        return editor ? editor->value(u"text"_s).toString() : QString();
    }
    QStringList savedPlots() const
    {
        return QDir(sandbox.qaFolder()).entryList({u"*.kasumiba"_s}, QDir::Files);
    }

    VirtualDisplay &display;
    Sandbox sandbox;
    E2eApp app;
    InputMethod im;
};

} // namespace

// Writing Japanese the way writers do: through an input method that composes and converts.
class tst_E2eIme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void shortcutsWaitForTheConversion();
    void candidatesOpenAtTheFocusedField();

private:
    VirtualDisplay m_display;
};

void tst_E2eIme::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

void tst_E2eIme::shortcutsWaitForTheConversion()
{
    Run run(m_display);
    QVERIFY(run.sandbox.isValid());
    QString why;
    if (!run.startInputMethod(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));
    const QString card = run.call(u"store"_s, u"addCard"_s, {100, 100});
    QVERIFY2(!card.isEmpty(), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.doubleClick(u"card-title"_s, card), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil([&] { return run.element(u"inline-edit"_s).has_value(); }, 10000),
             qPrintable(run.app.diagnostics()));

    // Converted, not yet confirmed: the save and the new tab must wait for the phrase.
    QVERIFY2(run.app.key(PHRASE_KEYS + u" space ctrl+s ctrl+t"_s),
             qPrintable(run.app.diagnostics()));
    // Enter confirms the conversion. The keys before it have been handled once its text is in.
    QVERIFY2(run.app.key(u"Return"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil([&] { return !run.editorText().isEmpty(); }, 10000),
             qPrintable(run.app.diagnostics()));
    const QString phrase = run.editorText();
    QVERIFY2(phrase.contains(u"晴"_s), qPrintable(phrase));
    QVERIFY(run.savedPlots().isEmpty());
    const std::optional<QJsonObject> state = run.app.state();
    QVERIFY(state);
    QCOMPARE(state->value(u"tabs"_s).toArray().size(), 1);
    QVERIFY(activeTab(*state).value(u"filePath"_s).isNull());

    // Now the save goes, with the phrase in the plot and in the file.
    QVERIFY2(run.app.key(u"ctrl+s"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil([&] { return !run.savedPlots().isEmpty(); }, 10000),
             qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.waitUntil(
                 [&] {
                     const std::optional<QJsonObject> s = run.app.state();
                     return s && !activeTab(*s).value(u"dirty"_s).toBool();
                 },
                 10000),
             qPrintable(run.app.diagnostics()));
    const QJsonObject tab = activeTab(*run.app.state());
    const QJsonArray cards = tab.value(u"doc"_s).toObject().value(u"cards"_s).toArray();
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.at(0).toObject().value(u"title"_s).toString(), phrase);
    QFile file(tab.value(u"filePath"_s).toString());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(phrase));
}

void tst_E2eIme::candidatesOpenAtTheFocusedField()
{
    Run run(m_display);
    QVERIFY(run.sandbox.isValid());
    QString why;
    if (!run.startInputMethod(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(run.start(), qPrintable(run.app.diagnostics()));

    // N: a new card with its editor open and the title focused before the panel was placed.
    QVERIFY2(run.app.key(u"n"_s), qPrintable(run.app.diagnostics()));
    const std::optional<QRect> title = run.app.settledRect(u"input-title"_s);
    QVERIFY2(title, qPrintable(run.app.diagnostics()));
    QVERIFY2(run.app.key(u"a"_s), qPrintable(run.app.diagnostics()));
    QVERIFY2(
        run.app.waitUntil(
            [&] {
                const std::optional<QRect> caret = run.im.lastCaret();
                return caret && title->contains(caret->center());
            },
            10000),
        qPrintable(u"the input method was last told %1, the field is at %2\n"_s.arg(
                       run.im.lastCaret()
                           ? u"%1,%2"_s.arg(run.im.lastCaret()->x()).arg(run.im.lastCaret()->y())
                           : u"nothing"_s,
                       u"%1,%2"_s.arg(title->x()).arg(title->y()))
                   + run.app.diagnostics()));
}

QTEST_GUILESS_MAIN(tst_E2eIme)
#include "tst_e2e_ime.moc"
