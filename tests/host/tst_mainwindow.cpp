/*
 * Checks the main window and the handling of launches inside the test process, without a second
 * program. Each test builds its own HostApplication, and receiveLaunch() is called directly with a
 * folder and an argument list, as if another copy had sent them. Events meant for the board are
 * caught by a spy on the channel's hostEvent signal. The first argument is the program path, so
 * plot files are looked for after it.
 */
#include "host/hostapplication.h"

#include <QApplication>
#include <QJsonArray>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace Kasumiba::Host;
using namespace Qt::StringLiterals;

class tst_MainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void configuration();
    void closeRequests();
    void launchBringsWindowForward();
    void launchEmitsPlotFilesOnly_data();
    void launchEmitsPlotFilesOnly();
};

void tst_MainWindow::initTestCase()
{
    // As in the host process: hiding the last window does not end the run.
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_MainWindow::configuration()
{
    // The braces matter: with round brackets this line would declare a function instead of an
    // object.
    HostApplication host{HostSettings()};
    MainWindow *window = host.createWindow();
    QCOMPARE(host.createWindow(), window); // one window for the whole run
    window->show();
    // The geometry checks below need a window that is really on screen, since its frame is not
    // known before.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->objectName(), u"main"_s);
    QCOMPARE(window->windowTitle(), u"Kasumiba"_s);
    QCOMPARE(window->size(), QSize(1440, 900));
    QCOMPARE(window->minimumSize(), QSize(900, 600));
    // QWIDGETSIZE_MAX is Qt's value for no upper limit.
    QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(!window->acceptDrops());
    QVERIFY(window->centralWidget());
    QVERIFY(!window->centralWidget()->acceptDrops());
    // Centred as far as the frame was known when it was placed.
    const QPoint offset
        = window->frameGeometry().center() - window->screen()->availableGeometry().center();
    // manhattanLength() adds both distances: an offset of (3, -4) gives 7 and passes, (5, 4) gives
    // 9 and fails.
    QVERIFY2(offset.manhattanLength() <= 8,
             qPrintable(u"%1, %2"_s.arg(offset.x()).arg(offset.y())));

    // A size below the minimum is raised to it, here from 300 x 200 to 900 x 600.
    window->resize(300, 200);
    QCOMPARE(window->size(), QSize(900, 600));

    // Drops are switched on first, so the last check proves that setContent() turned them off and
    // not that they were off by default.
    auto *board = new QWidget;
    board->setAcceptDrops(true);
    window->setContent(board);
    QCOMPARE(window->centralWidget(), board);
    QVERIFY(!board->acceptDrops()); // the board has no drop handling of its own
}

void tst_MainWindow::closeRequests()
{
    HostApplication host{HostSettings()};
    MainWindow *window = host.createWindow();
    window->show();
    int asked = 0;
    // Returning false refuses the request: close() then answers false and the window stays
    // visible.
    window->setCloseRequestHandler([&] {
        ++asked;
        return false;
    });
    QVERIFY(!window->close());
    QCOMPARE(asked, 1);
    QVERIFY(window->isVisible());

    QSignalSpy destroyed(window, &QObject::destroyed);
    // This way out does not ask the handler, as the unchanged count below shows. The deletion
    // happens later in the event loop, hence the wait.
    window->destroyWindow();
    QVERIFY(destroyed.wait());
    QVERIFY(!host.window());
    QCOMPARE(asked, 1);

    // Without a handler, closing destroys the window.
    HostApplication other{HostSettings()};
    MainWindow *plain = other.createWindow();
    plain->show();
    QSignalSpy plainDestroyed(plain, &QObject::destroyed);
    QVERIFY(plain->close());
    // The deletion was posted from inside the close event; an event loop would run it later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(plainDestroyed.size(), 1);
    QVERIFY(!other.window());
}

void tst_MainWindow::launchBringsWindowForward()
{
    HostApplication host{HostSettings()};
    MainWindow *window = host.createWindow();
    window->show();
    window->showMinimized();
    // The spy is set up before the first launch and stays for both, so the count of 1 at the end
    // belongs to the second launch alone.
    QSignalSpy events(&host.channel(), &CommandChannel::hostEvent);
    host.receiveLaunch(u"/w"_s, {u"/opt/kasumiba"_s});
    QVERIFY(!window->isMinimized());
    QVERIFY(window->isVisible());
    QCOMPARE(events.size(), 0); // no plot named: the window only comes forward

    // Without a window the hand-over still goes to the board.
    window->destroyWindow();
    // Keeps processing events until the postponed deletion has run and window() gives null.
    QTRY_VERIFY(!host.window());
    host.receiveLaunch(u"/w"_s, {u"/opt/kasumiba"_s, u"a.kasumiba"_s});
    QCOMPARE(events.size(), 1);
}

void tst_MainWindow::launchEmitsPlotFilesOnly_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QJsonArray>("paths");
    QTest::newRow("relative joined to the working folder")
        << u"/home/me/D"_s << QStringList{u"kasumiba"_s, u"story.kasumiba"_s}
        << QJsonArray{u"/home/me/D/story.kasumiba"_s};
    // The extension is matched without regard to case, while the path keeps its own spelling.
    QTest::newRow("absolute kept, order kept")
        << u"/home/me/D"_s
        << QStringList{u"kasumiba"_s, u"/srv/b.KASUMIBA"_s, u"notes.txt"_s, u"a.kasumiba"_s}
        << QJsonArray{u"/srv/b.KASUMIBA"_s, u"/home/me/D/a.kasumiba"_s};
    // The extension must end the name; b.kasumiba-backup merely contains it.
    QTest::newRow("not plots") << u"/home/me"_s
                               << QStringList{u"kasumiba"_s, u"notes.txt"_s, u"b.kasumiba-backup"_s}
                               << QJsonArray();
    QTest::newRow("program path only")
        << u"/home/me"_s << QStringList{u"kasumiba"_s} << QJsonArray();
}

void tst_MainWindow::launchEmitsPlotFilesOnly()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, arguments);
    QFETCH(QJsonArray, paths);
    HostApplication host{HostSettings()};
    QSignalSpy events(&host.channel(), &CommandChannel::hostEvent);
    host.receiveLaunch(folder, arguments);
    // With no plot among the arguments there is no event at all, rather than one with an empty
    // list.
    if (paths.isEmpty()) {
        QCOMPARE(events.size(), 0);
        return;
    }
    QCOMPARE(events.size(), 1);
    // The signal carries the event name first and its payload second, as a QJsonValue holding the
    // array of paths.
    QCOMPARE(events.at(0).at(0).toString(), u"open-files"_s);
    QCOMPARE(events.at(0).at(1).value<QJsonValue>().toArray(), paths);
}

// Real widgets are created in this process, so it needs a full QApplication.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
