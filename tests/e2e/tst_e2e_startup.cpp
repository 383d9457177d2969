/*
 * Runs the built program on a virtual display and checks how it starts, which tabs it opens, where
 * a save lands and how it ends. One display is started before the tests and shared by them, while
 * each test row builds a sandbox and an app of its own, so no files or session carry over. A row
 * launches the app, waits for a window title as the sign that it is ready, then reads its state as
 * JSON. Rows that get a window end with a requested close and exit status 0; those without a
 * display expect status 1 and no window.
 */
#include "tests/e2e/e2eapp.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba::E2e;

// Starting the program in QA mode, and saving there without a dialog.
class tst_E2eStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startsWithTheInitialPlot_data();
    void startsWithTheInitialPlot();
    void saveGoesIntoTheQaFolder();
    void plotsNamedOnTheCommandLine_data();
    void plotsNamedOnTheCommandLine();
    void refusesToStartWithoutDisplay_data();
    void refusesToStartWithoutDisplay();

private:
    VirtualDisplay m_display;
};

// Qt Test runs this once before the other tests, and a failure here keeps them all from running.
void tst_E2eStartup::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

void tst_E2eStartup::startsWithTheInitialPlot_data()
{
    QTest::addColumn<bool>("otherBuildRunning");
    QTest::newRow("alone") << false;
    // QA mode never looks for other builds, so that test runs may overlap.
    QTest::newRow("another build running") << true;
}

void tst_E2eStartup::startsWithTheInitialPlot()
{
    QFETCH(bool, otherBuildRunning);
    Sandbox sandbox(Sandbox::Mode::Qa);
    QVERIFY(sandbox.isValid());
    QString error;
    if (otherBuildRunning)
        QVERIFY2(sandbox.startOtherBuild(&error), qPrintable(error));
    // Declared after the sandbox, so it is destroyed first, also when a failed check returns
    // early: the app never outlives the folders it works in.
    E2eApp app(m_display, sandbox);
    QVERIFY2(app.start(), qPrintable(app.diagnostics()));

    // A first start restores no session: one clean tab.
    QVERIFY2(app.waitForTitle(u"プロット 1 — Kasumiba"_s), qPrintable(app.diagnostics()));
    const std::optional<QJsonObject> state = app.state();
    QVERIFY2(state, qPrintable(app.diagnostics()));
    // True is expected even though there was no session to bring back.
    QCOMPARE(state->value(u"restored"_s), QJsonValue(true));
    const QJsonArray tabs = state->value(u"tabs"_s).toArray();
    QCOMPARE(tabs.size(), 1);
    // A default QJsonValue is null. A missing key would read as undefined and compare unequal, so
    // the tab has to carry filePath, and carry it as null.
    QCOMPARE(tabs[0][u"filePath"_s], QJsonValue());
    QCOMPARE(tabs[0][u"dirty"_s], QJsonValue(false));
    QCOMPARE(tabs[0][u"doc"_s][u"cards"_s].toArray().size(), 0);

    QVERIFY2(app.requestClose(), qPrintable(app.diagnostics()));
    QCOMPARE(app.waitForExit(), 0);
    // Looked for only after the exit, when nothing more can be written.
    QVERIFY(QFile::exists(sandbox.sessionFile()));
}

void tst_E2eStartup::saveGoesIntoTheQaFolder()
{
    Sandbox sandbox(Sandbox::Mode::Qa);
    QVERIFY(sandbox.isValid());
    E2eApp app(m_display, sandbox);
    QVERIFY2(app.start(), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitForTitle(u"プロット 1 — Kasumiba"_s), qPrintable(app.diagnostics()));

    QVERIFY2(app.key(u"n"_s), qPrintable(app.diagnostics()));
    // This wait has to come before the save: the clean title is the same before the edit and after
    // the save, so without it the next wait could match the old title and the file be read too
    // early.
    QVERIFY2(app.waitForTitle(u"● プロット 1 — Kasumiba"_s), qPrintable(app.diagnostics()));
    QVERIFY2(app.key(u"ctrl+s"_s), qPrintable(app.diagnostics()));
    // No dialog stands in the way: the title loses its marker once the file is written.
    QVERIFY2(app.waitForTitle(u"プロット 1 — Kasumiba"_s), qPrintable(app.diagnostics()));

    // No name was given, so the file takes the tab's title plus the extension.
    QFile file(sandbox.qaFolder() + u"/プロット 1.kasumiba"_s);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QJsonObject plot = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(plot.value(u"format"_s).toString(), u"kasumiba-plot"_s);
    QCOMPARE(plot.value(u"version"_s).toInt(), 1);
    QCOMPARE(plot.value(u"title"_s).toString(), u"プロット 1"_s);
    // The one card is the one made by the "n" key.
    QCOMPARE(plot.value(u"cards"_s).toArray().size(), 1);

    QVERIFY2(app.requestClose(), qPrintable(app.diagnostics()));
    QCOMPARE(app.waitForExit(), 0);
}

void tst_E2eStartup::plotsNamedOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("tabs"); // the files of the tabs, in order; "" for none
    // Each opens in its own tab in order, and the last one opened is active. The untouched
    // empty tab of the start gives way.
    QTest::newRow("two plots") << QStringList{u"harbour.kasumiba"_s, u"lighthouse.kasumiba"_s}
                               << u"灯台守 — Kasumiba"_s
                               << QStringList{u"harbour.kasumiba"_s, u"lighthouse.kasumiba"_s};
    QTest::newRow("the other order")
        << QStringList{u"lighthouse.kasumiba"_s, u"harbour.kasumiba"_s} << u"港の話 — Kasumiba"_s
        << QStringList{u"lighthouse.kasumiba"_s, u"harbour.kasumiba"_s};
    // The missing name leaves no tab behind, so one tab is expected from two arguments, along with
    // one notice.
    QTest::newRow("a missing plot does not stop the next")
        << QStringList{u"missing.kasumiba"_s, u"harbour.kasumiba"_s} << u"港の話 — Kasumiba"_s
        << QStringList{u"harbour.kasumiba"_s};
    QTest::newRow("letter case of the extension")
        << QStringList{u"LIGHTHOUSE.KASUMIBA"_s} << u"灯台守 — Kasumiba"_s
        << QStringList{u"LIGHTHOUSE.KASUMIBA"_s};
    // With nothing opened the initial tab stays. Its null path reads as an empty string, so the
    // list of opened names is one empty entry, not an empty list.
    QTest::newRow("other files are not plots")
        << QStringList{u"notes.txt"_s, u"harbour.kasumiba-backup"_s} << u"プロット 1 — Kasumiba"_s
        << QStringList{QString()};
}

void tst_E2eStartup::plotsNamedOnTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    QFETCH(QStringList, tabs);
    Sandbox sandbox(Sandbox::Mode::Qa);
    QVERIFY(sandbox.isValid());
    const QDir work(sandbox.workFolder());
    QVERIFY(
        QFile::copy(QFINDTESTDATA("data/harbour.kasumiba"), work.filePath(u"harbour.kasumiba"_s)));
    // Both spellings must exist side by side, which takes a case-sensitive file system:
    // QFile::copy does not overwrite, so the second copy would fail on another.
    QVERIFY(QFile::copy(QFINDTESTDATA("data/lighthouse.kasumiba"),
                        work.filePath(u"LIGHTHOUSE.KASUMIBA"_s)));
    QVERIFY(QFile::copy(QFINDTESTDATA("data/lighthouse.kasumiba"),
                        work.filePath(u"lighthouse.kasumiba"_s)));
    // Named like plots of both kinds, but neither is opened.
    QVERIFY(QFile::copy(QFINDTESTDATA("data/harbour.kasumiba"), work.filePath(u"notes.txt"_s)));
    QVERIFY(QFile::copy(QFINDTESTDATA("data/harbour.kasumiba"),
                        work.filePath(u"harbour.kasumiba-backup"_s)));

    E2eApp app(m_display, sandbox);
    QVERIFY2(app.start(arguments), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitForTitle(title), qPrintable(app.diagnostics()));

    const std::optional<QJsonObject> state = app.state();
    QVERIFY2(state, qPrintable(app.diagnostics()));
    QStringList opened;
    QString active;
    for (const QJsonValue &tab : state->value(u"tabs"_s).toArray()) {
        const QString path = tab[u"filePath"_s].toString();
        // Named relative to the working folder, kept absolute for the session's sake.
        QVERIFY2(path.isEmpty() || QFileInfo(path).isAbsolute(), qPrintable(path));
        const QString name = path.isEmpty() ? QString() : QFileInfo(path).fileName();
        opened << name;
        if (tab[u"key"_s] == state->value(u"activeKey"_s))
            active = name;
    }
    QCOMPARE(opened, tabs);
    // The last expected tab doubles as the expected active one, so the rows need no column for it.
    QCOMPARE(active, tabs.last());
    // Only the missing plot is reported.
    int failures = 0;
    // Counted by the opening words of the text, so other notices do not matter. The row with
    // notes.txt must count 0: files that are not plots are passed over without a notice.
    for (const QJsonValue &notice : state->value(u"notices"_s).toArray())
        failures += notice[u"text"_s].toString().startsWith(u"開けませんでした："_s) ? 1 : 0;
    QCOMPARE(failures, arguments.contains(u"missing.kasumiba"_s) ? 1 : 0);

    QVERIFY2(app.requestClose(), qPrintable(app.diagnostics()));
    QCOMPARE(app.waitForExit(), 0);
}

void tst_E2eStartup::refusesToStartWithoutDisplay_data()
{
    QTest::addColumn<Sandbox::Mode>("mode");
    QTest::addColumn<bool>("xcbAskedFor");
    QTest::newRow("desktop") << Sandbox::Mode::Desktop << false;
    // Here QT_QPA_PLATFORM is left in place, to show that naming a platform does not get past the
    // check for a display.
    QTest::newRow("desktop, xcb asked for") << Sandbox::Mode::Desktop << true;
    QTest::newRow("QA mode") << Sandbox::Mode::Qa << false;
    QTest::newRow("preview") << Sandbox::Mode::Preview << false;
}

void tst_E2eStartup::refusesToStartWithoutDisplay()
{
    // Qt itself would abort (status 134) with advice to reinstall the program.
    QFETCH(Sandbox::Mode, mode);
    QFETCH(bool, xcbAskedFor);
    Sandbox sandbox(mode);
    QVERIFY(sandbox.isValid());
    E2eApp app(m_display, sandbox);
    app.unsetEnvironment(u"DISPLAY"_s);
    app.unsetEnvironment(u"WAYLAND_DISPLAY"_s);
    if (!xcbAskedFor)
        app.unsetEnvironment(u"QT_QPA_PLATFORM"_s);
    // Starting succeeds even here, since the process does launch; the refusal shows only in its
    // exit status and error output.
    QVERIFY2(app.start(), qPrintable(app.diagnostics()));
    QCOMPARE(app.waitForExit(), 1);
    // The whole output is compared, final newline included, so an extra line from Qt would fail
    // the test too.
    QCOMPARE(QString::fromLocal8Bit(app.errorOutput()),
             u"error while running Kasumiba: a graphical display is needed, but neither DISPLAY "
             "nor WAYLAND_DISPLAY is set\n"_s);
    QVERIFY(!QFile::exists(sandbox.sessionFile()));
}

// The test process needs no GUI application of its own; only the program it launches uses the
// display.
QTEST_GUILESS_MAIN(tst_E2eStartup)
#include "tst_e2e_startup.moc"
