#include "tests/e2e/e2eapp.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace Kasumiba::E2e;

namespace {

const QString CLEAN_TITLE = u"プロット 1 — Kasumiba"_s;
const QString DIRTY_TITLE = u"● プロット 1 — Kasumiba"_s;
const int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

QByteArray signalName(int signal)
{
    return QByteArray(strsignal(signal));
}

// The next start's only tab: its unsaved marker and document; empty when it cannot be read.
QJsonObject tabAtNextStart(E2eApp &again)
{
    if (!again.start() || !again.waitForWindow())
        return {};
    const std::optional<QJsonObject> state = again.state();
    if (!state)
        return {};
    const QJsonArray tabs = state->value(u"tabs"_s).toArray();
    return tabs.size() == 1 ? tabs.at(0).toObject() : QJsonObject();
}

} // namespace

// Asked by the system to end (a log-out, the user session stopping, a terminal closing), the
// program keeps every edit for the next start and ends at once, asking nothing.
class tst_E2eSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void editThenSignal_data();
    void editThenSignal();
    void titleTypedInPlaceThenSignal();
    void signalWhileSaving_data();
    void signalWhileSaving();

private:
    VirtualDisplay m_display;
    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<E2eApp> m_app;
};

void tst_E2eSignals::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

void tst_E2eSignals::init()
{
    m_sandbox = std::make_unique<Sandbox>(Sandbox::Mode::Qa);
    QVERIFY(m_sandbox->isValid());
    m_app = std::make_unique<E2eApp>(m_display, *m_sandbox);
    QVERIFY2(m_app->start(), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->waitForTitle(CLEAN_TITLE), qPrintable(m_app->diagnostics()));
}

void tst_E2eSignals::cleanup()
{
    m_app.reset();
    m_sandbox.reset();
}

void tst_E2eSignals::editThenSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("afterMs");
    for (const int signal : SIGNALS) {
        for (const int afterMs : {0, 50, 200}) {
            const QByteArray row
                = signalName(signal) + " after " + QByteArray::number(afterMs) + " ms";
            QTest::newRow(row.constData()) << signal << afterMs;
        }
    }
}

// Sooner than the timed session write would have taken the edit.
void tst_E2eSignals::editThenSignal()
{
    QFETCH(int, signal);
    QFETCH(int, afterMs);
    const std::optional<QJsonValue> card = m_app->call(u"store"_s, u"addCard"_s, {120, 140});
    QVERIFY2(card && card->isString(), qPrintable(m_app->diagnostics()));
    // The gap between the edit and the signal is what is tested here.
    QTest::qWait(afterMs);
    QVERIFY2(m_app->sendSignal(signal), qPrintable(m_app->diagnostics()));
    QCOMPARE(m_app->waitForExit(), 0);

    E2eApp again(m_display, *m_sandbox);
    const QJsonObject tab = tabAtNextStart(again);
    QVERIFY2(!tab.isEmpty(), qPrintable(again.diagnostics()));
    QCOMPARE(tab[u"dirty"_s], QJsonValue(true));
    const QJsonArray cards = tab[u"doc"_s][u"cards"_s].toArray();
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.at(0)[u"id"_s], *card);
    QVERIFY2(again.waitForTitle(DIRTY_TITLE), qPrintable(again.diagnostics()));
}

// A title still being typed in the card's in-place editor is committed first.
void tst_E2eSignals::titleTypedInPlaceThenSignal()
{
    const std::optional<QJsonValue> card = m_app->call(u"store"_s, u"addCard"_s, {120, 140});
    QVERIFY2(card && card->isString(), qPrintable(m_app->diagnostics()));
    // Written by the timed session save: only the title is left to the end.
    QVERIFY2(m_app->waitUntil(
                 [&] {
                     const QJsonObject session = [&] {
                         QFile file(m_sandbox->sessionFile());
                         return file.open(QIODevice::ReadOnly)
                                    ? QJsonDocument::fromJson(file.readAll()).object()
                                    : QJsonObject();
                     }();
                     return session[u"tabs"_s][0][u"doc"_s][u"cards"_s].toArray().size() == 1;
                 },
                 10000),
             qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->doubleClick(u"card-title"_s, card->toString()),
             qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->waitUntil(
                 [&] {
                     const std::optional<QJsonObject> ui = m_app->ui();
                     return ui && ui->value(u"inline"_s).isObject();
                 },
                 10000),
             qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->key(u"y o r u"_s), qPrintable(m_app->diagnostics()));
    // Well past the quiet period: a draft is no change the session would take by itself.
    QTest::qWait(1000);
    QVERIFY2(m_app->sendSignal(SIGTERM), qPrintable(m_app->diagnostics()));
    QCOMPARE(m_app->waitForExit(), 0);

    E2eApp again(m_display, *m_sandbox);
    const QJsonObject tab = tabAtNextStart(again);
    QVERIFY2(!tab.isEmpty(), qPrintable(again.diagnostics()));
    const QJsonArray cards = tab[u"doc"_s][u"cards"_s].toArray();
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.at(0)[u"title"_s], QJsonValue(u"yoru"_s));
}

void tst_E2eSignals::signalWhileSaving_data()
{
    QTest::addColumn<int>("signal");
    for (const int signal : SIGNALS)
        QTest::newRow(signalName(signal).constData()) << signal;
}

// The save under way ends whole, and the session still takes the edit made after it began.
void tst_E2eSignals::signalWhileSaving()
{
    QFETCH(int, signal);
    const QString plot = QDir(m_sandbox->qaFolder()).filePath(u"プロット 1.kasumiba"_s);
    QVERIFY2(m_app->call(u"store"_s, u"addCard"_s, {0, 0}), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->key(u"ctrl+s"_s), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->call(u"store"_s, u"addCard"_s, {300, 0}), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->sendSignal(signal), qPrintable(m_app->diagnostics()));
    QCOMPARE(m_app->waitForExit(), 0);
    // Either the save was done before the end or it never started; never half a file.
    if (QFile::exists(plot)) {
        QFile file(plot);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QJsonDocument::fromJson(file.readAll()).isObject());
    }
    QVERIFY(QDir(m_sandbox->qaFolder()).entryList({u"*.tmp-save"_s}, QDir::Files).isEmpty());

    E2eApp again(m_display, *m_sandbox);
    const QJsonObject tab = tabAtNextStart(again);
    QVERIFY2(!tab.isEmpty(), qPrintable(again.diagnostics()));
    QCOMPARE(tab[u"doc"_s][u"cards"_s].toArray().size(), 2);
}

QTEST_GUILESS_MAIN(tst_E2eSignals)
#include "tst_e2e_signals.moc"
