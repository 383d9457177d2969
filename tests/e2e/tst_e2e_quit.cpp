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
const QString DIRTY_TITLE = u"● プロット 1 — Kasumiba"_s;
const QString SAVED_PLOT = u"プロット 1.kasumiba"_s;

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The active tab of the stored session, or nothing.
QJsonObject sessionTab(const Sandbox &sandbox)
{
    const QJsonObject session = readJson(sandbox.sessionFile());
    return session.value(u"tabs"_s)
        .toArray()
        .at(session.value(u"activeIndex"_s).toInt())
        .toObject();
}

// The dialog the interface state shows: its kind, or empty when none; null when unreadable.
QJsonValue dialogKind(E2eApp &app)
{
    const std::optional<QJsonObject> ui = app.ui();
    if (!ui)
        return QJsonValue();
    const QJsonValue dialog = ui->value(u"dialog"_s);
    return dialog.isObject() ? dialog[u"kind"_s] : QJsonValue(QString());
}

} // namespace

// Closing the window: at once when nothing is unsaved, through the quit dialog otherwise.
class tst_E2eQuit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void closeWithNothingUnsaved();
    void quitWhileASaveRuns();
    void saveAllAndQuit();
    void cancelKeepsTheWindow();
    void quitWithoutSavingComesBackUnsaved();
    void tabGoesRoundTheButtons_data();
    void tabGoesRoundTheButtons();
    void keysAfterTheDialogAreTheBoards_data();
    void keysAfterTheDialogAreTheBoards();
    void closeTabDialogGoesWithItsTab();
    void unsavedWorkKeepsTheWindowWhenTheSessionFails();

private:
    // Adds a card: the plot has unsaved changes.
    bool makeUnsavedChange();
    // Asks to close and waits until the quit dialog is shown.
    bool closeIntoQuitDialog();
    bool waitForDialogGone();
    // Whether a notice with this text is shown; none when the state cannot be read.
    std::optional<bool> hasNotice(const QString &prefix);

    VirtualDisplay m_display;
    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<E2eApp> m_app;
};

void tst_E2eQuit::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

void tst_E2eQuit::init()
{
    m_sandbox = std::make_unique<Sandbox>(Sandbox::Mode::Qa);
    QVERIFY(m_sandbox->isValid());
    m_app = std::make_unique<E2eApp>(m_display, *m_sandbox);
    QVERIFY2(m_app->start(), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->waitForTitle(CLEAN_TITLE), qPrintable(m_app->diagnostics()));
}

void tst_E2eQuit::cleanup()
{
    m_app.reset();
    m_sandbox.reset();
}

bool tst_E2eQuit::makeUnsavedChange()
{
    // Closed right after, mostly before the timed session save: the close has to write it.
    return m_app->key(u"n"_s) && m_app->waitForTitle(DIRTY_TITLE);
}

bool tst_E2eQuit::closeIntoQuitDialog()
{
    return m_app->requestClose()
           && m_app->waitUntil([this] { return dialogKind(*m_app) == u"quit"_s; }, 10000);
}

bool tst_E2eQuit::waitForDialogGone()
{
    return m_app->waitUntil([this] { return dialogKind(*m_app) == QString(); }, 10000);
}

void tst_E2eQuit::closeWithNothingUnsaved()
{
    QVERIFY2(m_app->requestClose(), qPrintable(m_app->diagnostics()));
    QCOMPARE(m_app->waitForExit(), 0);
    QCOMPARE(sessionTab(*m_sandbox).value(u"dirty"_s), QJsonValue(false));
}

// The save ends after the quit's session write took the workspace, so the last write, at the
// window's teardown, carries the saved plot; it must reach the file, and nothing of it may be
// left waiting when the program ends (the sanitizer build reports that as a leak and ends with
// a failure status).
void tst_E2eQuit::quitWhileASaveRuns()
{
    QVERIFY2(makeUnsavedChange(), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->connectAutomation(), qPrintable(m_app->diagnostics()));
    m_app->automation().send({{u"op"_s, u"call"_s},
                              {u"target"_s, u"store"_s},
                              {u"method"_s, u"save"_s},
                              {u"args"_s, QJsonArray()}});
    m_app->automation().send({{u"op"_s, u"quit"_s}});
    QCOMPARE(m_app->waitForExit(), 0);
    QVERIFY(QFile::exists(m_sandbox->qaFolder() + u'/' + SAVED_PLOT));
    const QJsonObject tab = sessionTab(*m_sandbox);
    QCOMPARE(tab.value(u"dirty"_s), QJsonValue(false));
    QCOMPARE(QDir(m_sandbox->qaFolder()).filePath(SAVED_PLOT),
             QDir::cleanPath(tab.value(u"filePath"_s).toString()));
}

void tst_E2eQuit::saveAllAndQuit()
{
    QVERIFY2(makeUnsavedChange(), qPrintable(m_app->diagnostics()));
    QVERIFY2(closeIntoQuitDialog(), qPrintable(m_app->diagnostics()));
    QVERIFY(m_app->isRunning());
    QVERIFY(!QFile::exists(m_sandbox->qaFolder() + u'/' + SAVED_PLOT));

    // "すべて保存して終了" has the focus. The program may be gone, window and all, before the
    // key tool has ended: its exit is what counts, not the tool's answer.
    m_app->key(u"Return"_s);
    QVERIFY2(m_app->waitForExit() == 0, qPrintable(m_app->diagnostics()));
    const QJsonObject plot = readJson(m_sandbox->qaFolder() + u'/' + SAVED_PLOT);
    QCOMPARE(plot.value(u"cards"_s).toArray().size(), 1);
    const QJsonObject tab = sessionTab(*m_sandbox);
    QCOMPARE(tab.value(u"dirty"_s), QJsonValue(false));
    QCOMPARE(QDir(m_sandbox->qaFolder()).filePath(SAVED_PLOT),
             QDir::cleanPath(tab.value(u"filePath"_s).toString()));
}

void tst_E2eQuit::cancelKeepsTheWindow()
{
    QVERIFY2(makeUnsavedChange(), qPrintable(m_app->diagnostics()));
    QVERIFY2(closeIntoQuitDialog(), qPrintable(m_app->diagnostics()));

    QVERIFY2(m_app->key(u"Escape"_s), qPrintable(m_app->diagnostics()));
    QVERIFY2(waitForDialogGone(), qPrintable(m_app->diagnostics()));
    // The program goes on and takes the next command.
    QVERIFY2(m_app->key(u"ctrl+s"_s), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->waitForTitle(CLEAN_TITLE), qPrintable(m_app->diagnostics()));
    QVERIFY(QFile::exists(m_sandbox->qaFolder() + u'/' + SAVED_PLOT));

    // Nothing is unsaved any more: the next close ends the program without asking.
    QVERIFY2(m_app->requestClose(), qPrintable(m_app->diagnostics()));
    QCOMPARE(m_app->waitForExit(), 0);
}

void tst_E2eQuit::quitWithoutSavingComesBackUnsaved()
{
    QVERIFY2(makeUnsavedChange(), qPrintable(m_app->diagnostics()));
    QVERIFY2(closeIntoQuitDialog(), qPrintable(m_app->diagnostics()));

    // From "すべて保存して終了" back to "保存せずに終了".
    // The last key may end the program before the key tool has: its exit is what counts.
    QVERIFY2(m_app->key(u"shift+Tab"_s), qPrintable(m_app->diagnostics()));
    m_app->key(u"space"_s);
    QVERIFY2(m_app->waitForExit() == 0, qPrintable(m_app->diagnostics()));
    QVERIFY(!QFile::exists(m_sandbox->qaFolder() + u'/' + SAVED_PLOT));

    E2eApp again(m_display, *m_sandbox);
    QVERIFY2(again.start(), qPrintable(again.diagnostics()));
    QVERIFY2(again.waitForTitle(DIRTY_TITLE), qPrintable(again.diagnostics()));
    const std::optional<QJsonObject> state = again.state();
    QVERIFY2(state, qPrintable(again.diagnostics()));
    const QJsonArray tabs = state->value(u"tabs"_s).toArray();
    QCOMPARE(tabs.size(), 1);
    QCOMPARE(tabs[0][u"dirty"_s], QJsonValue(true));
    QCOMPARE(tabs[0][u"filePath"_s], QJsonValue());
    QCOMPARE(tabs[0][u"doc"_s][u"cards"_s].toArray().size(), 1);
}

std::optional<bool> tst_E2eQuit::hasNotice(const QString &prefix)
{
    const std::optional<QJsonObject> state = m_app->state();
    if (!state)
        return std::nullopt;
    for (const QJsonValue &notice : state->value(u"notices"_s).toArray()) {
        if (notice[u"text"_s].toString().startsWith(prefix))
            return true;
    }
    return false;
}

void tst_E2eQuit::tabGoesRoundTheButtons_data()
{
    QTest::addColumn<QString>("keys");
    // Three presses go round the three buttons, back to "すべて保存して終了".
    QTest::newRow("Tab") << u"Tab Tab Tab"_s;
    QTest::newRow("Shift+Tab") << u"shift+Tab shift+Tab shift+Tab"_s;
}

void tst_E2eQuit::tabGoesRoundTheButtons()
{
    QFETCH(QString, keys);
    QVERIFY2(makeUnsavedChange(), qPrintable(m_app->diagnostics()));
    QVERIFY2(closeIntoQuitDialog(), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->key(keys), qPrintable(m_app->diagnostics()));
    // Return ends the program, maybe before the key tool has ended.
    m_app->key(u"Return"_s);
    QVERIFY2(m_app->waitForExit() == 0, qPrintable(m_app->diagnostics()));
    QVERIFY(QFile::exists(m_sandbox->qaFolder() + u'/' + SAVED_PLOT));
}

void tst_E2eQuit::keysAfterTheDialogAreTheBoards_data()
{
    QTest::addColumn<bool>("saveFails");
    QTest::newRow("Escape") << false;
    QTest::newRow("save all ends on a failed save") << true;
}

void tst_E2eQuit::keysAfterTheDialogAreTheBoards()
{
    // Space and Enter after the dialog are the board's: the notice that stays until closed stays.
    QFETCH(bool, saveFails);
    const QString failure = u"保存できませんでした："_s;
    QVERIFY2(makeUnsavedChange(), qPrintable(m_app->diagnostics()));
    if (saveFails) {
        // A folder where the plot's file would go: the write cannot replace it.
        QVERIFY(QDir(m_sandbox->qaFolder()).mkpath(SAVED_PLOT + u"/inside"_s));
    } else {
        const QJsonArray notice{QJsonValue(u"danger"_s), QJsonValue(failure + u"テスト"_s),
                                QJsonValue(0)};
        QVERIFY2(m_app->call(u"store"_s, u"notify"_s, notice), qPrintable(m_app->diagnostics()));
    }
    QVERIFY2(closeIntoQuitDialog(), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->key(saveFails ? u"Return"_s : u"Escape"_s), qPrintable(m_app->diagnostics()));
    QVERIFY2(waitForDialogGone(), qPrintable(m_app->diagnostics()));
    QCOMPARE(hasNotice(failure), std::optional(true));

    QVERIFY2(m_app->key(u"space Return space"_s), qPrintable(m_app->diagnostics()));
    // The keys have been handled once the program answers after them.
    QCOMPARE(hasNotice(failure), std::optional(true));
    QVERIFY(m_app->isRunning());
}

void tst_E2eQuit::closeTabDialogGoesWithItsTab()
{
    QVERIFY2(makeUnsavedChange(), qPrintable(m_app->diagnostics()));
    const std::optional<QJsonObject> state = m_app->state();
    QVERIFY2(state, qPrintable(m_app->diagnostics()));
    const QString key = state->value(u"activeKey"_s).toString();
    QVERIFY2(m_app->call(u"ui"_s, u"openDialog"_s,
                         {QJsonObject{{u"kind"_s, u"closeTab"_s}, {u"tabKey"_s, key}}}),
             qPrintable(m_app->diagnostics()));
    // Its buttons are found by their names (the hidden quit dialog has a "キャンセル" too).
    const auto shown = [this](const QString &name) {
        int visible = 0;
        for (const QJsonValue &element : m_app->find(name).value_or(QJsonArray()))
            visible += element[u"visible"_s].toBool() ? 1 : 0;
        return visible == 1;
    };
    for (const QString &name : {u"キャンセル"_s, u"保存せずに閉じる"_s, u"保存して閉じる"_s})
        QVERIFY2(shown(name), qPrintable(name + u'\n' + m_app->diagnostics()));

    QVERIFY2(m_app->call(u"store"_s, u"closeTabNow"_s, QJsonArray{key}),
             qPrintable(m_app->diagnostics()));
    QVERIFY2(!shown(u"保存して閉じる"_s), qPrintable(m_app->diagnostics()));
    QCOMPARE(dialogKind(*m_app), QJsonValue(QString()));
}

void tst_E2eQuit::unsavedWorkKeepsTheWindowWhenTheSessionFails()
{
    // A folder where the session file goes: no session write can replace it.
    QFile::remove(m_sandbox->sessionFile());
    QVERIFY(QDir().mkpath(m_sandbox->sessionFile() + u"/inside"_s));
    QVERIFY2(makeUnsavedChange(), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->requestClose(), qPrintable(m_app->diagnostics()));
    const QString prefix = u"未保存の変更を次回の起動用に保存できませんでした："_s;
    QVERIFY2(m_app->waitUntil([&] { return hasNotice(prefix) == std::optional(true); }, 10000),
             qPrintable(m_app->diagnostics()));
    QCOMPARE(dialogKind(*m_app), QJsonValue(QString()));
    QVERIFY(m_app->isRunning());

    // The writer saves, and once the folder takes writes again the close ends the program.
    QVERIFY2(m_app->key(u"ctrl+s"_s), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->waitForTitle(CLEAN_TITLE), qPrintable(m_app->diagnostics()));
    QVERIFY(QFile::exists(m_sandbox->qaFolder() + u'/' + SAVED_PLOT));
    QVERIFY(QDir(m_sandbox->sessionFile()).removeRecursively());
    QVERIFY2(m_app->requestClose(), qPrintable(m_app->diagnostics()));
    QCOMPARE(m_app->waitForExit(), 0);
    QCOMPARE(sessionTab(*m_sandbox).value(u"dirty"_s), QJsonValue(false));
}

QTEST_GUILESS_MAIN(tst_E2eQuit)
#include "tst_e2e_quit.moc"
