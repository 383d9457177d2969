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
    void tabStripHoldsStillForTheSecondClick();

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

void tst_E2eTopBar::tabStripHoldsStillForTheSecondClick()
{
    QVERIFY2(m_app->connectAutomation(), qPrintable(m_app->diagnostics()));
    const auto tabTitles = [this] {
        QStringList titles;
        if (const std::optional<QJsonObject> state = m_app->state()) {
            for (const QJsonValue &tab : state->value(u"tabs"_s).toArray())
                titles << tab[u"doc"_s][u"title"_s].toString();
        }
        return titles;
    };
    QVERIFY(m_app->call(u"store"_s, u"newPlot"_s));
    QVERIFY(m_app->call(u"store"_s, u"newPlot"_s));
    const QString first = m_app->state()->value(u"tabs"_s).toArray().at(0)[u"key"_s].toString();
    QVERIFY(m_app->call(u"store"_s, u"activate"_s, {first}));

    // The first tab is renamed; a double-click on the second commits that name on its first
    // press and renames the second, whatever the first tab's width does meanwhile.
    QVERIFY2(m_app->doubleClick(u"プロット 1"_s), qPrintable(m_app->diagnostics()));
    QVERIFY(m_app->waitUntil([this] { return textOf(u"tab-rename"_s) == u"プロット 1"_s; }, 10000));
    QVERIFY(m_app->key(u"H a r b o r"_s));
    const std::optional<QRect> second = m_app->settledRect(u"プロット 2"_s);
    QVERIFY2(second, qPrintable(m_app->diagnostics()));
    QVERIFY(m_app->clickAt(second->center(), 2));
    QVERIFY2(m_app->waitUntil([this] { return textOf(u"tab-rename"_s) == u"プロット 2"_s; }, 10000),
             qPrintable(tabTitles().join(u", "_s) + u'\n' + m_app->diagnostics()));
    QCOMPARE(tabTitles(), (QStringList{u"Harbor"_s, u"プロット 2"_s, u"プロット 3"_s}));
    QVERIFY(m_app->key(u"Escape"_s));
    QVERIFY(m_app->waitUntil([this] { return m_app->find(u"tab-rename"_s)->isEmpty(); }, 10000));

    // A double-click on a clean tab's close button closes that tab only, without a question
    // for the next one sliding under the pointer.
    const std::optional<QRect> close = m_app->settledRect(u"プロット 2を閉じる"_s);
    QVERIFY2(close, qPrintable(m_app->diagnostics()));
    QVERIFY(m_app->clickAt(close->center(), 2));
    QVERIFY(m_app->waitUntil([&] { return tabTitles().size() == 2; }, 10000));
    QVERIFY(m_app->settledRect(u"プロット 3を閉じる"_s)); // the strip has closed the gap
    QCOMPARE(tabTitles(), (QStringList{u"Harbor"_s, u"プロット 3"_s}));
    QVERIFY(m_app->ui()->value(u"dialog"_s).isNull());

    // With the strip overflowing and scrolled to its end, "+" stays under the pointer: a
    // second click makes a second plot instead of closing the first.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(m_app->call(u"store"_s, u"newPlot"_s));
        QVERIFY(
            m_app->call(u"store"_s, u"renamePlot"_s, {u"とても長いプロットの名前 %1"_s.arg(i)}));
    }
    const std::optional<QRect> strip = m_app->settledRect(u"tabs"_s);
    QVERIFY2(strip, qPrintable(m_app->diagnostics()));
    QVERIFY(m_app->clickAt(strip->center(), 40, 5));
    const std::optional<QRect> plus = m_app->settledRect(u"tab-new"_s);
    QVERIFY2(plus && strip->contains(*plus), qPrintable(m_app->diagnostics()));
    const qsizetype count = tabTitles().size();
    QVERIFY(m_app->clickAt(plus->center()));
    QVERIFY(m_app->waitUntil([&] { return tabTitles().size() == count + 1; }, 10000));
    // The new tab shows once a second click can no longer make a double-click.
    QVERIFY2(m_app->settledRect(tabTitles().last()), qPrintable(m_app->diagnostics()));
    QVERIFY(m_app->clickAt(plus->center()));
    QVERIFY2(m_app->waitUntil([&] { return tabTitles().size() == count + 2; }, 10000),
             qPrintable(tabTitles().join(u", "_s)));
    QCOMPARE(m_app->settledRect(u"tab-new"_s), plus);
}

QTEST_GUILESS_MAIN(tst_E2eTopBar)
#include "tst_e2e_topbar.moc"
