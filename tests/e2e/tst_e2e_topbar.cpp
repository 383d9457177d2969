#include "tests/e2e/e2eapp.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba::E2e;

// The top bar with real pointer and keys: renaming a tab, the save status, the theme switch
// and the file menu button.
class tst_E2eTopBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void renameWithRealKeys();
    void saveStatusThemeAndFileButton();

private:
    // The text of the one element with this name, or empty.
    QString textOf(const QString &name);
    QJsonObject activeTab();

    VirtualDisplay m_display;
    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<E2eApp> m_app;
};

void tst_E2eTopBar::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

void tst_E2eTopBar::init()
{
    m_sandbox = std::make_unique<Sandbox>(Sandbox::Mode::Qa);
    QVERIFY(m_sandbox->isValid());
    m_app = std::make_unique<E2eApp>(m_display, *m_sandbox);
    QVERIFY2(m_app->start(), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->waitForTitle(u"プロット 1 — Kasumiba"_s), qPrintable(m_app->diagnostics()));
}

void tst_E2eTopBar::cleanup()
{
    m_app.reset();
    m_sandbox.reset();
}

QString tst_E2eTopBar::textOf(const QString &name)
{
    const std::optional<QJsonArray> found = m_app->find(name);
    return found && found->size() == 1 ? found->at(0)[u"text"_s].toString() : QString();
}

QJsonObject tst_E2eTopBar::activeTab()
{
    const std::optional<QJsonObject> state = m_app->state();
    if (!state)
        return {};
    for (const QJsonValue &tab : state->value(u"tabs"_s).toArray()) {
        if (tab[u"key"_s] == state->value(u"activeKey"_s))
            return tab.toObject();
    }
    return {};
}

void tst_E2eTopBar::renameWithRealKeys()
{
    QVERIFY2(m_app->click(u"プロット 1"_s, {}, 10000, 2), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->waitUntil([this] { return textOf(u"tab-rename"_s) == u"プロット 1"_s; }, 10000),
             qPrintable(m_app->diagnostics()));
    // The title starts selected: typing replaces it, the spaces around go, Enter commits.
    QVERIFY(m_app->key(u"space H a r b o r space space Return"_s));
    QVERIFY2(m_app->waitForTitle(u"● Harbor — Kasumiba"_s), qPrintable(m_app->diagnostics()));
    QCOMPARE(activeTab()[u"doc"_s][u"title"_s].toString(), u"Harbor"_s);
    QCOMPARE(m_app->find(u"tab-rename"_s)->size(), 0);

    // Escape leaves the title as it was.
    QVERIFY(m_app->click(u"Harbor"_s, {}, 10000, 2));
    QVERIFY(m_app->waitUntil([this] { return !textOf(u"tab-rename"_s).isEmpty(); }, 10000));
    QVERIFY(m_app->key(u"x y z Escape"_s));
    QVERIFY(m_app->waitUntil([this] { return m_app->find(u"tab-rename"_s)->isEmpty(); }, 10000));
    QCOMPARE(activeTab()[u"doc"_s][u"title"_s].toString(), u"Harbor"_s);
}

void tst_E2eTopBar::saveStatusThemeAndFileButton()
{
    QCOMPARE(textOf(u"save-status"_s), u"未保存のプロット"_s);
    QVERIFY(m_app->key(u"n"_s));
    QVERIFY(m_app->waitForTitle(u"● プロット 1 — Kasumiba"_s));
    // In QA mode a save goes into the QA folder without a dialog.
    QVERIFY2(m_app->click(u"save-status"_s), qPrintable(m_app->diagnostics()));
    QVERIFY2(m_app->waitUntil([this] { return textOf(u"save-status"_s) == u"保存済み"_s; }, 10000),
             qPrintable(m_app->diagnostics()));

    QVERIFY(m_app->click(u"Night"_s));
    QVERIFY(m_app->waitUntil(
        [this] {
            const std::optional<QJsonObject> state = m_app->state();
            return state && state->value(u"theme"_s) == u"night"_s;
        },
        10000));

    const auto popoverKind = [this] {
        const std::optional<QJsonObject> ui = m_app->ui();
        return ui ? ui->value(u"popover"_s)[u"kind"_s].toString() : QString();
    };
    QVERIFY(m_app->click(u"file-btn"_s));
    QVERIFY(m_app->waitUntil([&] { return popoverKind() == u"file"_s; }, 10000));
    QVERIFY(m_app->click(u"file-btn"_s));
    QVERIFY(m_app->waitUntil([&] { return popoverKind() == u"none"_s; }, 10000));
    QVERIFY(m_app->click(u"light-btn"_s));
    QVERIFY(m_app->waitUntil([&] { return popoverKind() == u"light"_s; }, 10000));
}

QTEST_GUILESS_MAIN(tst_E2eTopBar)
#include "tst_e2e_topbar.moc"
