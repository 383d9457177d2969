#include "tests/e2e/e2eapp.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba::E2e;

// Outside QA mode: one copy per user, and no copy beside another build.
class tst_E2eInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void secondLaunchHandsOverItsPlot_data();
    void secondLaunchHandsOverItsPlot();
    void anotherBuildRunning_data();
    void anotherBuildRunning();
    void noAutomationSocket_data();
    void noAutomationSocket();

private:
    VirtualDisplay m_display;
};

void tst_E2eInstance::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

void tst_E2eInstance::init()
{
    // Any copy of the program on this machine counts as another build outside QA mode.
    if (programImageRunning())
        QSKIP("another copy of kasumiba runs on this machine");
}

void tst_E2eInstance::secondLaunchHandsOverItsPlot_data()
{
    QTest::addColumn<bool>("relative");
    QTest::newRow("relative to the second launch's folder") << true;
    QTest::newRow("absolute") << false;
}

void tst_E2eInstance::secondLaunchHandsOverItsPlot()
{
    QFETCH(bool, relative);
    Sandbox sandbox(Sandbox::Mode::Desktop);
    QVERIFY(sandbox.isValid());
    const QString plot = QDir(sandbox.workFolder()).filePath(u"harbour.kasumiba"_s);
    QVERIFY(QFile::copy(QFINDTESTDATA("data/harbour.kasumiba"), plot));

    E2eApp first(m_display, sandbox);
    QVERIFY2(first.start(), qPrintable(first.diagnostics()));
    QVERIFY2(first.waitForTitle(u"プロット 1 — Kasumiba"_s), qPrintable(first.diagnostics()));

    E2eApp second(m_display, sandbox);
    QVERIFY2(second.start({relative ? u"harbour.kasumiba"_s : plot}),
             qPrintable(second.diagnostics()));
    QCOMPARE(second.waitForExit(), 0);
    QVERIFY2(first.waitForTitle(u"港の話 — Kasumiba"_s), qPrintable(first.diagnostics()));

    QVERIFY2(first.requestClose(), qPrintable(first.diagnostics()));
    QCOMPARE(first.waitForExit(), 0);
    QVERIFY(QFile::exists(sandbox.sessionFile()));
}

void tst_E2eInstance::anotherBuildRunning_data()
{
    QTest::addColumn<QString>("keys"); // empty: the window's close request instead
    // "閉じる" has the focus.
    QTest::newRow("Enter") << u"Return"_s;
    QTest::newRow("space") << u"space"_s;
    QTest::newRow("close request") << QString();
}

void tst_E2eInstance::anotherBuildRunning()
{
    QFETCH(QString, keys);
    Sandbox sandbox(Sandbox::Mode::Desktop);
    QVERIFY(sandbox.isValid());
    QString error;
    QVERIFY2(sandbox.startOtherBuild(&error), qPrintable(error));

    E2eApp app(m_display, sandbox);
    QVERIFY2(app.start(), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitForWindow(), qPrintable(app.diagnostics()));
    QCOMPARE(app.title(), u"Kasumiba"_s);

    if (keys.isEmpty()) {
        QVERIFY2(app.requestClose(), qPrintable(app.diagnostics()));
        QCOMPARE(app.waitForExit(), 0);
    } else {
        // Nothing tells from outside when the screen has been built; keys that come too early
        // do nothing, so they are typed again.
        QCOMPARE(app.typeUntilExit(keys), 0);
    }
    QVERIFY(!QFile::exists(sandbox.sessionFile()));
}

void tst_E2eInstance::noAutomationSocket_data()
{
    QTest::addColumn<bool>("previewFolderNamed");
    QTest::newRow("desktop") << false;
    // The variable names the preview's folder; it does not make the desktop a preview.
    QTest::newRow("desktop with a preview folder named") << true;
}

void tst_E2eInstance::noAutomationSocket()
{
    QFETCH(bool, previewFolderNamed);
    Sandbox sandbox(Sandbox::Mode::Desktop);
    QVERIFY(sandbox.isValid());
    E2eApp app(m_display, sandbox);
    if (previewFolderNamed) {
        const QString folder = sandbox.root() + u"/preview"_s;
        QVERIFY(QDir().mkpath(folder));
        app.setEnvironment(u"KASUMIBA_PREVIEW_DIR"_s, folder);
    }
    QVERIFY2(app.start(), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitForTitle(u"プロット 1 — Kasumiba"_s), qPrintable(app.diagnostics()));
    // A key that only the application frame takes: the start-up has run to its end, where a
    // test handle would have been published.
    QVERIFY2(
        app.waitUntil(
            [&] { return app.key(u"n"_s) && app.waitForTitle(u"● プロット 1 — Kasumiba"_s, 1000); },
            10000),
        qPrintable(app.diagnostics()));

    QStringList sockets;
    QDirIterator all(sandbox.root(), QDir::AllEntries | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        if (all.fileName() == u"automation.sock"_s)
            sockets << path;
    }
    QVERIFY2(sockets.isEmpty(), qPrintable(sockets.join(u", "_s)));
}

QTEST_GUILESS_MAIN(tst_E2eInstance)
#include "tst_e2e_instance.moc"
