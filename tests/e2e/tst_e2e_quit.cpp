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
    void saveAllAndQuit();
    void cancelKeepsTheWindow();
    void quitWithoutSavingComesBackUnsaved();

private:
    // Adds a card: the plot has unsaved changes.
    bool makeUnsavedChange();
    // Asks to close and waits until the quit dialog is shown.
    bool closeIntoQuitDialog();
    bool waitForDialogGone();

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

void tst_E2eQuit::saveAllAndQuit()
{
    QVERIFY2(makeUnsavedChange(), qPrintable(m_app->diagnostics()));
    QVERIFY2(closeIntoQuitDialog(), qPrintable(m_app->diagnostics()));
    QVERIFY(m_app->isRunning());
    QVERIFY(!QFile::exists(m_sandbox->qaFolder() + u'/' + SAVED_PLOT));

    // "すべて保存して終了" has the focus.
    QVERIFY2(m_app->key(u"Return"_s), qPrintable(m_app->diagnostics()));
    QCOMPARE(m_app->waitForExit(), 0);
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
    QVERIFY2(m_app->key(u"shift+Tab space"_s), qPrintable(m_app->diagnostics()));
    QCOMPARE(m_app->waitForExit(), 0);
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

QTEST_GUILESS_MAIN(tst_E2eQuit)
#include "tst_e2e_quit.moc"
