/*
 * Starts the program in preview mode on a virtual display, drives it with real keys and clicks,
 * and reads the outcome from its reported state and from the files in the preview folder. Each
 * test has its own sandbox, so nothing stored carries over between tests, while one display serves
 * the whole run. For the theme, a private session bus carries a portal object that lives in the
 * test itself. Calls to that object are handled in the test's thread, so it can answer only while
 * Qt events are processed there.
 */
#include "tests/e2e/e2eapp.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Kasumiba::E2e;

namespace {

const QString SAMPLE_TITLE = u"サンプル：潮騒の手紙"_s;
const QString HARBOUR = u"プレビュー用フォルダ/港の話.kasumiba"_s;
const QString STORY = u"プレビュー用フォルダ/story.kasumiba"_s;

// A file that cannot be opened gives empty bytes, so a poll for some content simply tries again
// until the file is there.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Matches by key, not by position. Without a match the empty object makes later lookups yield
// empty values instead of crashing.
QJsonObject activeTab(const QJsonObject &state)
{
    for (const QJsonValue &tab : state.value(u"tabs"_s).toArray()) {
        if (tab.toObject().value(u"key"_s) == state.value(u"activeKey"_s))
            return tab.toObject();
    }
    return {};
}

// The desktop portal's settings, as a desktop serves them, answering the colour scheme.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 0;
    // Counts every Read, also for other settings, so a final count of 1 means there was no second
    // question of any kind.
    int asked = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString &space, const QString &key)
    {
        ++asked;
        if (space != u"org.freedesktop.appearance"_s || key != u"color-scheme"_s)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        // Read answers the value inside one more variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

// A session bus of the test's own with the fake portal on it.
class PortalBus
{
public:
    // The program is started only after this returns true, so it finds both the service name and
    // the object in place.
    bool start(QString *error)
    {
        // With --nofork the daemon stays this QProcess's own child, which the destructor can kill.
        // The address goes to standard output, where readLine() picks it up.
        m_daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000)) {
            *error = u"dbus-daemon did not start: "_s + m_daemon.errorString();
            return false;
        }
        address = QString::fromUtf8(m_daemon.readLine().trimmed());
        // Connection names are shared by the whole process, and connectToBus() returns an existing
        // connection of the same name. The destructor has to drop it, or the next data row would
        // talk to the previous row's bus.
        QDBusConnection bus = QDBusConnection::connectToBus(address, u"fake-portal"_s);
        if (!bus.isConnected() || !bus.registerService(u"org.freedesktop.portal.Desktop"_s)
            || !bus.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal,
                                   QDBusConnection::ExportAllSlots)) {
            *error = u"the fake portal could not be served on "_s + address;
            return false;
        }
        return true;
    }
    ~PortalBus()
    {
        QDBusConnection::disconnectFromBus(u"fake-portal"_s);
        m_daemon.kill();
        // Waits for the end, because a QProcess must not be destroyed while its process still
        // runs.
        m_daemon.waitForFinished(5000);
    }

    QString address;
    FakePortal portal;

private:
    QProcess m_daemon;
};

// Looks at the first match only. False stands for no answer, no such element, or an element that
// is not visible.
bool dialogShown(E2eApp &app, const QString &heading)
{
    const std::optional<QJsonArray> found = app.find(heading);
    return found && !found->isEmpty() && found->at(0)[u"visible"_s].toBool();
}

} // namespace

// The preview as its user meets it: the first and the second visit, and its own file dialog
// with real keys and clicks.
class tst_E2ePreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstAndSecondVisit_data();
    void firstAndSecondVisit();
    void fileDialogWithRealInput();

private:
    VirtualDisplay m_display;
};

void tst_E2ePreview::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

void tst_E2ePreview::firstAndSecondVisit_data()
{
    QTest::addColumn<int>("scheme"); // the portal's color-scheme; -1: no session bus at all
    QTest::addColumn<QString>("theme");

    // Only scheme 1 leads to the night theme; 0, 2 and a missing bus all fall back to day.
    QTest::newRow("no session bus") << -1 << u"day"_s;
    QTest::newRow("portal prefers dark") << 1 << u"night"_s;
    QTest::newRow("portal prefers light") << 2 << u"day"_s;
    QTest::newRow("portal has no preference") << 0 << u"day"_s;
}

void tst_E2ePreview::firstAndSecondVisit()
{
    QFETCH(int, scheme);
    QFETCH(QString, theme);

    Sandbox sandbox(Sandbox::Mode::Preview);
    QVERIFY(sandbox.isValid());
    // Stays null for scheme -1. It lives outside the loop so that one portal serves both visits
    // and its count covers them together.
    std::unique_ptr<PortalBus> bus;
    if (scheme >= 0) {
        bus = std::make_unique<PortalBus>();
        QString error;
        QVERIFY2(bus->start(&error), qPrintable(error));
        bus->portal.scheme = uint(scheme);
    }
    const QString session
        = QDir(sandbox.previewFolder()).filePath(u"kasumiba.preview.session.v1"_s);
    // Both turns use the same sandbox with a new E2eApp, so the second visit starts from what the
    // first one stored.
    for (int visit = 0; visit < 2; ++visit) {
        E2eApp app(m_display, sandbox);
        if (bus)
            app.setEnvironment(u"DBUS_SESSION_BUS_ADDRESS"_s, bus->address);
        QVERIFY2(app.start(), qPrintable(app.diagnostics()));
        QVERIFY2(app.waitForWindow(), qPrintable(app.diagnostics()));
        std::optional<QJsonObject> state = app.state();
        QVERIFY2(state, qPrintable(app.diagnostics()));
        // Holds on both visits. In the dark row the first visit is told 1 and shows night; the
        // portal then changes to 2, and the second visit must still show night.
        QCOMPARE(state->value(u"theme"_s).toString(), theme);
        const QJsonArray tabs = state->value(u"tabs"_s).toArray();
        QCOMPARE(tabs.size(), 1);
        const QJsonObject tab = tabs.at(0).toObject();
        if (visit == 0) {
            QCOMPARE(tab[u"doc"_s][u"title"_s].toString(), SAMPLE_TITLE);
            QCOMPARE(tab[u"past"_s].toInt(), 0);
            // Ctrl+Z has nothing to undo: the sample stays.
            const int cards = tab[u"doc"_s][u"cards"_s].toArray().size();
            // With an empty board the comparison after Ctrl+Z would hold without proving anything.
            QVERIFY(cards > 0);
            QVERIFY2(app.key(u"ctrl+z"_s), qPrintable(app.diagnostics()));
            state = app.state();
            QVERIFY2(state, qPrintable(app.diagnostics()));
            QCOMPARE(activeTab(*state)[u"doc"_s][u"cards"_s].toArray().size(), cards);
            QCOMPARE(activeTab(*state)[u"doc"_s][u"title"_s].toString(), SAMPLE_TITLE);

            QVERIFY2(app.call(u"store"_s, u"renamePlot"_s, {u"二度目"_s}),
                     qPrintable(app.diagnostics()));
            // The search is for raw UTF-8 bytes, so it relies on the title being stored unescaped.
            QVERIFY2(app.waitUntil([&] { return readBytes(session).contains("二度目"); }, 5000),
                     qPrintable(app.diagnostics()));
            // The second visit keeps the stored theme, whatever the system says by then.
            if (bus)
                bus->portal.scheme = scheme == 1 ? 2 : 1;
        } else {
            // The sample's title here would mean that the stored session was not taken up.
            QCOMPARE(tab[u"doc"_s][u"title"_s].toString(), u"二度目"_s);
        }
        QVERIFY2(app.requestClose(), qPrintable(app.diagnostics()));
        QCOMPARE(app.waitForExit(), 0);
    }
    // Asked on the first visit only.
    if (bus)
        QCOMPARE(bus->portal.asked, 1);
}

void tst_E2ePreview::fileDialogWithRealInput()
{
    Sandbox sandbox(Sandbox::Mode::Preview);
    QVERIFY(sandbox.isValid());
    const QString vfsFile = QDir(sandbox.previewFolder()).filePath(u"kasumiba.preview.vfs.v1"_s);
    {
        // The stored file maps each path to its text and modification time; HARBOUR becomes the
        // one file the dialog can offer.
        const QJsonObject entry{
            {u"text"_s, QString::fromUtf8(readBytes(QFINDTESTDATA("data/harbour.kasumiba")))},
            {u"modified"_s, 1767225600000.0}};
        QSaveFile file(vfsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{HARBOUR, entry}}).toJson());
        // QSaveFile puts the file in place only on commit, which has to happen before the program
        // starts.
        QVERIFY(file.commit());
    }
    E2eApp app(m_display, sandbox);
    QVERIFY2(app.start(), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitForWindow(), qPrintable(app.diagnostics()));
    std::optional<QJsonObject> state;
    // Also refreshes the captured state, which later checks read, so it must be called before
    // them. A failed query gives -1, which equals no expected count.
    const auto tabCount = [&] {
        state = app.state();
        return state ? state->value(u"tabs"_s).toArray().size() : -1;
    };

    // A double click on a file over a board full of cards: the file opens, and the second
    // click does not reach the card beneath.
    QVERIFY2(app.key(u"ctrl+t"_s), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitUntil([&] { return tabCount() == 2; }, 5000), qPrintable(app.diagnostics()));
    // Five columns by four rows, 20 cards in all, so that a stray click is likely to meet one.
    for (int x = 0; x <= 1000; x += 250) {
        for (int y = 0; y <= 540; y += 180)
            QVERIFY2(app.call(u"store"_s, u"addCard"_s, {x, y}), qPrintable(app.diagnostics()));
    }
    // Clears the selection first, so that a card selected later can only come from the click.
    QVERIFY2(app.call(u"store"_s, u"select"_s, {QJsonObject{{u"kind"_s, u"none"_s}}}),
             qPrintable(app.diagnostics()));
    QVERIFY2(app.key(u"ctrl+o"_s), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitUntil([&] { return dialogShown(app, u"プロットを開く"_s); }, 5000),
             qPrintable(app.diagnostics()));
    // The read is held back, so that the opened tab does not clear what the click did.
    QVERIFY2(app.call(u"previewFaults"_s, u"set"_s, {QJsonObject{{u"nextReadDelayMs"_s, 3000}}}),
             qPrintable(app.diagnostics()));
    QVERIFY2(app.doubleClick(u"港の話.kasumiba"_s), qPrintable(app.diagnostics()));
    // Settled: any event of the second click has been handled by the time this is answered.
    QVERIFY2(app.waitUntil([&] { return !dialogShown(app, u"プロットを開く"_s); }, 5000),
             qPrintable(app.diagnostics()));
    std::optional<QJsonObject> ui = app.ui();
    QVERIFY2(ui, qPrintable(app.diagnostics()));
    QCOMPARE(ui->value(u"popover"_s)[u"kind"_s].toString(), u"none"_s);
    // QJsonValue() is null, while a missing key would be undefined and compare unequal: the key
    // must be present and hold null.
    QCOMPARE(ui->value(u"inline"_s), QJsonValue());
    // Still two tabs: the delayed read has not ended, so the checks around this line see the state
    // before the file opens. The call also refreshes the state for the next line.
    QCOMPARE(tabCount(), 2);
    QCOMPARE(state->value(u"selection"_s)[u"kind"_s].toString(), u"none"_s);
    // The limit has to exceed the 3000 ms by which the read is held back.
    QVERIFY2(app.waitUntil([&] { return tabCount() == 3; }, 8000), qPrintable(app.diagnostics()));
    QCOMPARE(activeTab(*state)[u"filePath"_s].toString(), HARBOUR);

    // Saved under a new name typed into the dialog; the extension is added.
    QVERIFY2(app.key(u"ctrl+shift+s"_s), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitUntil([&] { return dialogShown(app, u"名前を付けて保存"_s); }, 5000),
             qPrintable(app.diagnostics()));
    // Ctrl+A selects the name already in the field, so the typed letters replace it instead of
    // being added to it.
    QVERIFY2(app.key(u"ctrl+a s t o r y Return"_s), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitUntil(
                 [&] {
                     state = app.state();
                     return state && activeTab(*state)[u"filePath"_s].toString() == STORY;
                 },
                 5000),
             qPrintable(app.diagnostics()));
    // Checked without waiting: the stored file must already hold the new path when the tab reports
    // it.
    QVERIFY(readBytes(vfsFile).contains(STORY.toUtf8()));

    // Escape cancels the next dialog; nothing else changes.
    QVERIFY2(app.key(u"ctrl+o"_s), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitUntil([&] { return dialogShown(app, u"プロットを開く"_s); }, 5000),
             qPrintable(app.diagnostics()));
    QVERIFY2(app.key(u"Escape"_s), qPrintable(app.diagnostics()));
    QVERIFY2(app.waitUntil([&] { return !dialogShown(app, u"プロットを開く"_s); }, 5000),
             qPrintable(app.diagnostics()));
    // The three are the starting tab, the one from Ctrl+T and the opened file; saving under a new
    // name added none.
    QCOMPARE(tabCount(), 3);

    QVERIFY2(app.requestClose(), qPrintable(app.diagnostics()));
    QCOMPARE(app.waitForExit(), 0);
}

// The test itself needs only a QCoreApplication. The .moc include below is required because the
// Q_OBJECT classes are defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_E2ePreview)
#include "tst_e2e_preview.moc"
