#include "tests/e2e/e2eapp.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QTest>

#include <array>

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

// Two corners of the 1440 × 900 window, clear of the bars and notices.
constexpr std::array<QPoint, 2> CORNERS{QPoint(2, 2), QPoint(1437, 897)};

using Shades = std::array<int, CORNERS.size()>;

// -1 when the window cannot be read (it is gone).
int lightness(unsigned int rgb)
{
    if (rgb == 0)
        return -1;
    return (int((rgb >> 16) & 0xff) * 11 + int((rgb >> 8) & 0xff) * 16 + int(rgb & 0xff) * 5) / 32;
}

Shades shades(const E2eApp &app)
{
    Shades levels{};
    for (size_t i = 0; i < CORNERS.size(); ++i)
        levels[i] = lightness(app.pixel(CORNERS[i].x(), CORNERS[i].y()));
    return levels;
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
    // Asks to close and waits until the quit dialog is shown. Its scrim darkens the whole
    // window by a third, which the corners show.
    bool closeIntoQuitDialog();
    bool waitForScrimGone();

    VirtualDisplay m_display;
    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<E2eApp> m_app;
    Shades m_unshaded{};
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
    m_unshaded = shades(*m_app);
    return m_app->requestClose()
           && m_app->waitUntil(
               [this] {
                   const Shades now = shades(*m_app);
                   for (size_t i = 0; i < now.size(); ++i) {
                       if (now[i] < 0 || now[i] > m_unshaded[i] * 85 / 100)
                           return false;
                   }
                   return true;
               },
               10000);
}

bool tst_E2eQuit::waitForScrimGone()
{
    return m_app->waitUntil(
        [this] {
            const Shades now = shades(*m_app);
            for (size_t i = 0; i < now.size(); ++i) {
                if (now[i] < m_unshaded[i] * 95 / 100)
                    return false;
            }
            return true;
        },
        10000);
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
    QVERIFY2(waitForScrimGone(), qPrintable(m_app->diagnostics()));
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
}

QTEST_GUILESS_MAIN(tst_E2eQuit)
#include "tst_e2e_quit.moc"
