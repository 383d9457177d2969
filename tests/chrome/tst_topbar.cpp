#include "app/chrome/topbar/brandlogo.h"
#include "app/chrome/topbar/savestatus.h"
#include "app/chrome/topbar/tabitem.h"
#include "app/chrome/topbar/topbar.h"
#include "app/model/plot.h"
#include "app/style/button.h"
#include "app/style/segmented.h"
#include "app/style/spinner.h"
#include "app/style/style.h"
#include "app/ui/uistore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// A window holding the top bar above a field that can take the focus, on a restored workspace.
struct Fixture
{
    explicit Fixture(int width = 1440)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new TopBar(fixture.store, ui, {}, &window);
        elsewhere = new QLineEdit(&window);
        layout->addWidget(bar);
        layout->addWidget(elsewhere);
        layout->addStretch(1);
        window.resize(width, 200);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
    }

    WorkspaceStore &store() { return fixture.store; }
    const Tab &tab() { return *store().active(); }
    QString title() { return tab().doc->title; }
    QStringList keys()
    {
        QStringList keys;
        for (const TabRef &t : store().getState()->tabs)
            keys << t->key;
        return keys;
    }
    // Three clean tabs named A, B and C, the first one active.
    void threeTabs()
    {
        fixture.load(newPlotDocument(u"A"_s));
        fixture.addTab(newPlotDocument(u"B"_s));
        fixture.addTab(newPlotDocument(u"C"_s));
    }
    TabItem *item(int index) { return bar->tabStrip()->item(keys().at(index)); }
    TabButton *button(int index) { return item(index)->button(); }
    // Lets the strip and the focus catch up with the state, as the next frame would.
    static void nextFrame() { QCoreApplication::processEvents(); }
    // Where a point of a widget lies in the window.
    QPoint at(const QWidget *widget, QPoint point) { return widget->mapTo(&window, point); }
    // What a press at this point of the window would reach.
    QWidget *under(QPoint point) { return window.childAt(point); }
    // Lets the time for a second click pass, and the strip catch up.
    void afterDoubleClickTime()
    {
        fixture.time.advance(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1);
        nextFrame();
        nextFrame();
    }

    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    QWidget window;
    TopBar *bar = nullptr;
    QLineEdit *elsewhere = nullptr;
    bool active = false;
};

// Types any text, one character a key press, as a keyboard without an input method would.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Clicks as a hand makes them, through the window: each press goes to what lies under the
// pointer at that moment, and the event loop runs between the press and the release and
// between the clicks. With double, the second press comes soon enough to be a double-click.
void clickAt(QWidget &window, QPoint at, bool dbl = false)
{
    QWindow *w = window.windowHandle();
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    if (!dbl)
        return;
    // QTest leaves a pause after each release so that clicks stay apart; this one has none.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

} // namespace

class tst_TopBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Style::instance().setFamily(Family::Light); }

    void tabShowsTitleMarkerAndTooltips();
    void tabsFollowTheWorkspace();
    void clickActivatesWithoutTakingFocus();
    void rename_data();
    void rename();
    void renameMovesToAnotherTab();
    void pressOnAnotherTabCommitsFirst();
    void clickAnotherTabWhileRenaming_data();
    void clickAnotherTabWhileRenaming();
    void doubleClickOnCloseButtonClosesOneTab();
    void doubleClickThatRenamesEndsTheHoldAtItsRelease();
    void newPlotButtonStaysUnderThePointer_data();
    void newPlotButtonStaysUnderThePointer();
    void arrowsCycleAndFocusFollows_data();
    void arrowsCycleAndFocusFollows();
    void closeButtonAsksOnlyForUnsavedPlots();
    void saveStatusTransitions();
    void saveStatusAfterInjectedFailure();
    void buttonsTogglePopoversAndShowThemOpen();
    void themeSwitch();
    void narrowWindow_data();
    void narrowWindow();
    void logoFollowsFamily();
    void stripScrollsSideways();
    void washReachesOverTheBoard();
};

void tst_TopBar::tabShowsTitleMarkerAndTooltips()
{
    Fixture f;
    TabButton *button = f.button(0);
    QCOMPARE(button->objectName(), u"tab-btn"_s);
    // An empty title reads as untitled, on the tab and in the close button's name.
    f.store().renamePlot(QString());
    QCOMPARE(button->text(), u"無題のプロット"_s);
    QCOMPARE(f.item(0)->closeButton()->accessibleName(), u"無題のプロットを閉じる"_s);
    QCOMPARE(button->toolTip(), u"ダブルクリックで名前を変更"_s);
    QVERIFY(button->isDirtyShown());
    QCOMPARE(button->dirtyDot()->toolTip(), u"未保存の変更があります"_s);
    QCOMPARE(button->dirtyDot()->accessibleName(), u"未保存"_s);

    f.store().renamePlot(u"港の話"_s);
    f.store().patchTab(f.tab().key, [](Tab &t) {
        t.filePath = u"C:\\plots\\港の話.kasumiba"_s;
        t.savedDoc = t.doc;
    });
    QVERIFY(!button->isDirtyShown());
    QCOMPARE(button->toolTip(), u"C:\\plots\\港の話.kasumiba（ダブルクリックで名前を変更）"_s);
    QCOMPARE(f.item(0)->closeButton()->accessibleName(), u"港の話を閉じる"_s);
    QVERIFY(button->isChecked());

    // A long title is cut to the widest tab.
    f.store().renamePlot(QString(80, u'長'));
    QCOMPARE(f.item(0)->sizeHint().width(), TAB_MAX_WIDTH);
    QVERIFY(button->shownTitle().endsWith(u'…'));
}

void tst_TopBar::tabsFollowTheWorkspace()
{
    Fixture f;
    f.threeTabs();
    QCOMPARE(f.bar->tabStrip()->items().size(), 3);
    TabItem *second = f.item(1);
    f.store().newPlot();
    Fixture::nextFrame();
    const QList<TabItem *> items = f.bar->tabStrip()->items();
    QCOMPARE(items.size(), 4);
    // The same tab keeps its widget; the new one is active and last.
    QCOMPARE(items.at(1), second);
    QVERIFY(items.at(3)->isActive());
    // A title that fits is never cut, whatever its fractional width.
    for (TabItem *item : items)
        QCOMPARE(item->button()->shownTitle(), item->button()->text());
    QVERIFY(!items.at(0)->isActive());
    f.store().closeTabNow(f.keys().at(1));
    QCOMPARE(f.bar->tabStrip()->items().size(), 3);

    f.bar->tabStrip()->newButton()->click();
    QCOMPARE(f.keys().size(), 4);
    QCOMPARE(f.bar->tabStrip()->newButton()->toolTip(), u"新しいプロット (Ctrl+T)"_s);
    QCOMPARE(f.bar->tabStrip()->newButton()->accessibleName(), u"新しいプロット"_s);
}

void tst_TopBar::clickActivatesWithoutTakingFocus()
{
    Fixture f;
    QVERIFY(f.active);
    f.threeTabs();
    f.elsewhere->setFocus();
    QTest::mouseClick(f.button(2), Qt::LeftButton);
    QCOMPARE(f.tab().key, f.keys().at(2));
    QVERIFY(f.elsewhere->hasFocus());
    QTest::mouseClick(f.item(1)->closeButton(), Qt::LeftButton);
    QVERIFY(f.elsewhere->hasFocus());
}

void tst_TopBar::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("steps");

    QTest::newRow("Enter commits") << u"港の話"_s << u"enter"_s << u"港の話"_s << 1;
    QTest::newRow("white space around is dropped")
        << u" \u3000港の話 \t"_s << u"enter"_s << u"港の話"_s << 1;
    QTest::newRow("an emptied field keeps the old title") << QString() << u"enter"_s << u"A"_s << 0;
    QTest::newRow("only spaces keep the old title") << u"\u3000 "_s << u"enter"_s << u"A"_s << 0;
    QTest::newRow("the same title records nothing") << u"A"_s << u"enter"_s << u"A"_s << 0;
    QTest::newRow("leaving the field commits") << u"港の話"_s << u"leave"_s << u"港の話"_s << 1;
    QTest::newRow("Escape keeps the old title") << u"港の話"_s << u"escape"_s << u"A"_s << 0;
}

void tst_TopBar::rename()
{
    QFETCH(QString, typed);
    QFETCH(QString, end);
    QFETCH(QString, title);
    QFETCH(int, steps);

    Fixture f;
    QVERIFY(f.active);
    f.threeTabs();
    const qsizetype past = f.fixture.pastSize();
    QTest::mouseDClick(f.button(0), Qt::LeftButton);
    RenameField *field = f.item(0)->renameField();
    QVERIFY(field);
    QCOMPARE(f.bar->renamingKey(), std::optional<QString>(f.keys().at(0)));
    QVERIFY(field->hasFocus());
    QCOMPARE(field->text(), u"A"_s);
    QCOMPARE(field->objectName(), u"tab-rename"_s);
    QCOMPARE(field->accessibleName(), u"プロット名"_s);

    field->clear();
    typeText(field, typed);
    if (end == u"enter"_s)
        QTest::keyClick(field, Qt::Key_Return);
    else if (end == u"escape"_s)
        QTest::keyClick(field, Qt::Key_Escape);
    else
        f.elsewhere->setFocus();

    QCOMPARE(f.title(), title);
    QCOMPARE(f.fixture.pastSize(), past + steps);
    QCOMPARE(f.bar->renamingKey(), std::nullopt);
    QVERIFY(!f.item(0)->renameField());
    QVERIFY(!f.item(0)->button()->isHidden());
    QCOMPARE(f.button(0)->text(), title);
}

void tst_TopBar::renameMovesToAnotherTab()
{
    Fixture f;
    QVERIFY(f.active);
    f.threeTabs();
    QTest::mouseDClick(f.button(0), Qt::LeftButton);
    // The title starts selected, so typing replaces it.
    typeText(f.item(0)->renameField(), u"甲"_s);
    // The second double-click commits the first edit on its press and starts the next one.
    QTest::mouseDClick(f.button(1), Qt::LeftButton);
    QCOMPARE(f.store().getState()->tabs.at(0)->doc->title, u"甲"_s);
    QCOMPARE(f.bar->renamingKey(), std::optional<QString>(f.keys().at(1)));
    QCOMPARE(f.tab().key, f.keys().at(1));
    QVERIFY(f.item(1)->renameField()->hasFocus());
    QVERIFY(!f.item(0)->renameField());
}

void tst_TopBar::pressOnAnotherTabCommitsFirst()
{
    Fixture f;
    QVERIFY(f.active);
    f.threeTabs();
    QTest::mouseDClick(f.button(0), Qt::LeftButton);
    typeText(f.item(0)->renameField(), u"乙"_s);
    // A tab takes no focus on a press, yet the field is left before the tab acts.
    QTest::mouseClick(f.button(2), Qt::LeftButton);
    QCOMPARE(f.store().getState()->tabs.at(0)->doc->title, u"乙"_s);
    QCOMPARE(f.tab().key, f.keys().at(2));
    QCOMPARE(f.bar->renamingKey(), std::nullopt);
}

void tst_TopBar::clickAnotherTabWhileRenaming_data()
{
    QTest::addColumn<double>("along");
    QTest::addColumn<bool>("dbl");
    // Where the clicks land on the second tab's button, as a share of its width before the
    // close button.
    for (const double along : {0.1, 0.5, 0.9}) {
        QTest::addRow("click at %.1f", along) << along << false;
        QTest::addRow("double-click at %.1f", along) << along << true;
    }
}

void tst_TopBar::clickAnotherTabWhileRenaming()
{
    QFETCH(double, along);
    QFETCH(bool, dbl);

    Fixture f;
    QVERIFY(f.active);
    f.fixture.load(newPlotDocument(u"第一幕のまだ長い下書き"_s));
    f.fixture.addTab(newPlotDocument(u"港の話"_s));
    f.fixture.addTab(newPlotDocument(u"灯台守の夜の記録"_s));
    Fixture::nextFrame();
    const QStringList keys = f.keys();
    QTest::mouseDClick(f.button(0), Qt::LeftButton);
    f.afterDoubleClickTime();
    // The field is narrower than the long title: committing it on the next press changes the
    // first tab's width.
    QVERIFY(f.item(0)->renameField());
    typeText(f.item(0)->renameField(), u"甲"_s);

    TabButton *second = f.button(1);
    const int room = second->width() - 30;
    clickAt(f.window, f.at(second, QPoint(int(room * along), second->height() / 2)), dbl);

    QCOMPARE(f.keys(), keys);
    QVERIFY(!f.ui.get().dialog);
    QCOMPARE(f.store().getState()->tabs.at(0)->doc->title, u"甲"_s);
    QCOMPARE(f.tab().key, keys.at(1));
    QCOMPARE(f.bar->renamingKey(), dbl ? std::optional<QString>(keys.at(1)) : std::nullopt);
    QCOMPARE(f.store().getState()->tabs.at(1)->doc->title, u"港の話"_s);
    if (dbl)
        QVERIFY(f.item(1)->renameField()->hasFocus());
}

void tst_TopBar::doubleClickOnCloseButtonClosesOneTab()
{
    Fixture f;
    QVERIFY(f.active);
    f.threeTabs();
    Fixture::nextFrame();
    const QStringList keys = f.keys();
    TabCloseButton *close = f.item(1)->closeButton();
    const QPoint point = f.at(close, close->rect().center());
    const int secondX = f.item(1)->x();
    clickAt(f.window, point, true);
    QCOMPARE(f.keys(), (QStringList{keys.at(0), keys.at(2)}));
    QVERIFY(!f.ui.get().dialog);
    QCOMPARE(f.bar->tabStrip()->items().size(), 2);

    // Once a second click can no longer come, the strip closes the gap.
    f.afterDoubleClickTime();
    QCOMPARE(f.item(1)->x(), secondX);
}

void tst_TopBar::doubleClickThatRenamesEndsTheHoldAtItsRelease()
{
    Fixture f;
    QVERIFY(f.active);
    f.threeTabs();
    Fixture::nextFrame();
    TabButton *first = f.button(0);
    // The tab's button hides under the pointer as the field takes its place, so the release
    // reaches no widget of the strip.
    clickAt(f.window, f.at(first, QPoint(14, first->height() / 2)), true);
    Fixture::nextFrame();
    QVERIFY(f.item(0)->renameField());
    // The tab takes the field's width at once, not when the pointer sets off for the next tab.
    QVERIFY(!f.bar->tabStrip()->isHeld());
    Fixture::nextFrame();
    QCOMPARE(f.item(0)->width(), f.item(0)->sizeHint().width());
    QVERIFY(f.item(1)->x() > f.item(0)->geometry().right());
}

void tst_TopBar::newPlotButtonStaysUnderThePointer_data()
{
    QTest::addColumn<bool>("dbl");
    QTest::newRow("two clicks") << false;
    QTest::newRow("a double-click") << true;
}

void tst_TopBar::newPlotButtonStaysUnderThePointer()
{
    QFETCH(bool, dbl);

    Fixture f(900);
    QVERIFY(f.active);
    for (int i = 0; i < 8; ++i) {
        f.store().newPlot();
        f.store().renamePlot(u"とても長いプロットの名前 %1"_s.arg(i));
    }
    f.afterDoubleClickTime();
    TabStrip *strip = f.bar->tabStrip();
    QScrollBar *scroll = strip->horizontalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    scroll->setValue(scroll->maximum()); // the strip's end, with the button, in view
    const QPoint point = f.at(strip->newButton(), strip->newButton()->rect().center());
    QCOMPARE(f.under(point), strip->newButton());
    const qsizetype count = f.keys().size();

    clickAt(f.window, point, dbl);
    if (!dbl) {
        f.afterDoubleClickTime();
        // The new tab is in view and the button is where it was, under the pointer.
        QCOMPARE(f.under(point), strip->newButton());
        clickAt(f.window, point);
    }
    QCOMPARE(f.keys().size(), count + 2);
    f.afterDoubleClickTime();
    QCOMPARE(f.under(point), strip->newButton());
    const QRect last(f.item(int(count + 1))->mapTo(strip->viewport(), QPoint()),
                     f.item(int(count + 1))->size());
    QVERIFY(strip->viewport()->rect().contains(last));
}

void tst_TopBar::arrowsCycleAndFocusFollows_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");

    QTest::newRow("left from the first goes to the last") << 0 << int(Qt::Key_Left) << 2;
    QTest::newRow("right from the last goes to the first") << 2 << int(Qt::Key_Right) << 0;
    QTest::newRow("right from the middle") << 1 << int(Qt::Key_Right) << 2;
    QTest::newRow("left from the middle") << 1 << int(Qt::Key_Left) << 0;
}

void tst_TopBar::arrowsCycleAndFocusFollows()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);

    Fixture f;
    QVERIFY(f.active);
    f.threeTabs();
    f.store().activate(f.keys().at(from));
    f.button(from)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.button(from), Qt::Key(key));
    QCOMPARE(f.tab().key, f.keys().at(to));
    Fixture::nextFrame();
    QVERIFY(f.button(to)->hasFocus());
}

void tst_TopBar::closeButtonAsksOnlyForUnsavedPlots()
{
    Fixture f;
    f.threeTabs();
    f.item(1)->closeButton()->click();
    QCOMPARE(f.keys().size(), 2);
    QVERIFY(!f.ui.get().dialog);

    f.store().renamePlot(u"変更"_s);
    const QString dirty = f.tab().key;
    f.bar->tabStrip()->item(dirty)->closeButton()->click();
    QCOMPARE(f.keys().size(), 2);
    QVERIFY(f.ui.get().dialog);
    QCOMPARE(f.ui.get().dialog->tabKey, dirty);
}

void tst_TopBar::saveStatusTransitions()
{
    Fixture f;
    SaveStatus *status = f.bar->saveStatus();
    const auto shows = [&](const QString &text, SaveTone tone) {
        return status->text() == text && status->info().tone == tone;
    };
    QVERIFY(shows(u"未保存のプロット"_s, SaveTone::Muted));
    QCOMPARE(status->toolTip(), u"保存先を選んで保存 (Ctrl+S)"_s);
    QCOMPARE(status->iconColor(), Style::color(f.bar, ColorToken::TextMain));

    f.store().addCard(0, 0);
    QVERIFY(shows(u"未保存のプロット"_s, SaveTone::Dirty));
    QCOMPARE(status->iconColor(), Style::color(ColorToken::BrandPrimary));

    // A slow save: the status turns while the write is under way.
    f.platform.holdWrites = true;
    f.platform.savePicks.push_back(u"C:\\plots\\a.kasumiba"_s);
    QTest::mouseClick(status, Qt::LeftButton);
    QCOMPARE(f.platform.suggestedNames.size(), 1);
    QVERIFY(shows(u"保存中…"_s, SaveTone::Busy));
    QVERIFY(status->spinner()->isVisible());
    Style::instance().setReducedMotion(false);
    QVERIFY(status->spinner()->isTurning());
    Style::instance().setReducedMotion(true);
    QVERIFY(!status->spinner()->isTurning());
    f.platform.releaseAll();

    QVERIFY(shows(u"保存済み"_s, SaveTone::Ok));
    QVERIFY(!status->spinner()->isVisible());
    QCOMPARE(status->toolTip(), u"C:\\plots\\a.kasumiba に保存 (Ctrl+S)"_s);
    QCOMPARE(status->textColor(), Style::color(ColorToken::SemanticSuccess));

    f.store().addCard(300, 0);
    QVERIFY(shows(u"未保存の変更あり"_s, SaveTone::Dirty));
    // The status is as wide as its text, whatever it says.
    Fixture::nextFrame();
    QCOMPARE(status->size(), status->sizeHint());

    // Another tab's state is never shown.
    f.fixture.addTab(newPlotDocument(u"B"_s));
    f.store().activate(f.keys().at(1));
    QVERIFY(shows(u"未保存のプロット"_s, SaveTone::Muted));
}

void tst_TopBar::saveStatusAfterInjectedFailure()
{
    Fixture f;
    SaveStatus *status = f.bar->saveStatus();
    f.store().patchTab(f.tab().key, [](Tab &t) { t.filePath = u"C:\\plots\\a.kasumiba"_s; });
    const QString message = u"書き込みに失敗しました（検証用に発生させた失敗）。"_s;
    f.platform.writeFailure = message;
    QTest::mouseClick(status, Qt::LeftButton);
    QCOMPARE(status->text(), u"保存に失敗"_s);
    QCOMPARE(status->info().tone, SaveTone::Danger);
    QCOMPARE(status->info().icon, Icon::Warning);
    QCOMPARE(status->toolTip(), message);
    QCOMPARE(status->textColor(), Style::color(ColorToken::SemanticDanger));

    // The failure shows until the next save of the tab starts writing.
    f.platform.writeFailure.reset();
    f.platform.holdWrites = true;
    QTest::mouseClick(status, Qt::LeftButton);
    QCOMPARE(status->text(), u"保存中…"_s);
    f.platform.releaseAll();
    QCOMPARE(status->text(), u"保存済み"_s);
}

void tst_TopBar::buttonsTogglePopoversAndShowThemOpen()
{
    Fixture f;
    Button *file = f.bar->fileButton();
    IconButton *light = f.bar->lightButton();
    // The popovers find the buttons through these anchors.
    QCOMPARE(file->parentWidget()->objectName(), u"file-menu"_s);
    QCOMPARE(light->parentWidget()->objectName(), u"light-menu"_s);
    QCOMPARE(file->parentWidget()->geometry().size(), file->size());
    QCOMPARE(light->toolTip(), u"背景の光の強さ"_s);
    QCOMPARE(light->accessibleName(), u"背景の光の強さ"_s);
    QCOMPARE(file->height(), 30);

    QTest::mouseClick(file, Qt::LeftButton);
    QCOMPARE(f.ui.get().popover.kind, PopoverRequest::Kind::File);
    QVERIFY(file->isOn());
    QTest::mouseClick(light, Qt::LeftButton);
    QCOMPARE(f.ui.get().popover.kind, PopoverRequest::Kind::Light);
    QVERIFY(!file->isOn());
    QVERIFY(light->isOn());
    QTest::mouseClick(light, Qt::LeftButton);
    QCOMPARE(f.ui.get().popover.kind, PopoverRequest::Kind::None);
    QVERIFY(!light->isOn());
    QTest::mouseClick(file, Qt::LeftButton);
    QTest::mouseClick(file, Qt::LeftButton);
    QCOMPARE(f.ui.get().popover.kind, PopoverRequest::Kind::None);
}

void tst_TopBar::themeSwitch()
{
    Fixture f;
    SegmentedControl *themes = f.bar->themeSwitch();
    QCOMPARE(themes->objectName(), u"theme-seg"_s);
    QCOMPARE(themes->accessibleName(), u"テーマ"_s);
    QStringList labels, tips;
    for (SegmentItem *segment : themes->segments()) {
        labels << segment->text();
        tips << segment->toolTip();
        QCOMPARE(segment->width(), 34);
    }
    QCOMPARE(labels, (QStringList{u"朝"_s, u"昼"_s, u"夕"_s, u"夜"_s}));
    QCOMPARE(tips, (QStringList{u"Morning"_s, u"Day"_s, u"Evening"_s, u"Night"_s}));

    QTest::mouseClick(themes->segment(u"evening"_s), Qt::LeftButton);
    QCOMPARE(f.store().getState()->theme, u"evening"_s);
    QCOMPARE(themes->currentKey(), u"evening"_s);
    f.store().setTheme(u"morning"_s);
    QCOMPARE(themes->currentKey(), u"morning"_s);
}

void tst_TopBar::narrowWindow_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    QTest::newRow("760 is narrow") << 760 << true;
    QTest::newRow("761 is not") << 761 << false;
}

void tst_TopBar::narrowWindow()
{
    QFETCH(int, width);
    QFETCH(bool, narrow);

    Fixture f(width);
    f.store().renamePlot(QString(80, u'長'));
    Fixture::nextFrame();
    QCOMPARE(f.bar->isNarrow(), narrow);
    QCOMPARE(f.bar->logo()->height(), narrow ? 20 : 24);
    QCOMPARE(f.bar->logo()->width(), narrow ? 67 : 81);
    QCOMPARE(f.bar->saveStatus()->isIconOnly(), narrow);
    QCOMPARE(f.bar->themeSwitch()->segments().first()->width(), narrow ? 28 : 34);
    QCOMPARE(f.item(0)->width(), narrow ? 150 : 240);
    QCOMPARE(f.bar->layout()->spacing(), narrow ? 8 : 14);
    const QMargins margins = f.bar->layout()->contentsMargins();
    QCOMPARE(margins.left(), narrow ? 8 : 16);
    QCOMPARE(margins.right(), narrow ? 8 : 12);
    // The right group never shrinks; the tab strip gives way.
    QWidget *right = f.bar->findChild<QWidget *>(u"topbar-right"_s);
    QCOMPARE(right->width(), right->sizeHint().width());
}

void tst_TopBar::logoFollowsFamily()
{
    Fixture f;
    BrandLogo *logo = f.bar->logo();
    QCOMPARE(logo->objectName(), u"brand-logo"_s);
    QCOMPARE(logo->picture(Family::Light)->objectName(), u"brand-logo-light"_s);
    QCOMPARE(logo->picture(Family::Light)->accessibleName(), u"Kasumiba"_s);
    QVERIFY(logo->picture(Family::Light)->isVisible());
    QVERIFY(!logo->picture(Family::Dark)->isVisible());
    f.store().setTheme(u"night"_s);
    Style::instance().setTheme(u"night");
    QVERIFY(logo->picture(Family::Dark)->isVisible());
    QVERIFY(!logo->picture(Family::Light)->isVisible());

    // The two pictures differ, and both are drawn.
    QImage light(BRAND_LOGO_WIDTH, BRAND_LOGO_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    QImage dark = light;
    for (auto [image, family] : {std::pair{&light, Family::Light}, {&dark, Family::Dark}}) {
        image->fill(Qt::transparent);
        QPainter p(image);
        paintBrandLogo(p, QRectF(image->rect()), family);
    }
    QVERIFY(light != dark);
    QVERIFY(qAlpha(light.pixel(90, 90)) == 255);
    QVERIFY(qAlpha(light.pixel(2, 2)) == 0);
}

void tst_TopBar::stripScrollsSideways()
{
    Fixture f(900);
    for (int i = 0; i < 8; ++i) {
        f.store().newPlot();
        f.store().renamePlot(u"とても長いプロットの名前 %1"_s.arg(i));
    }
    Fixture::nextFrame();
    TabStrip *strip = f.bar->tabStrip();
    QScrollBar *bar = strip->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QVERIFY(!bar->isVisible());
    // The active tab, the last, is scrolled into view.
    const QRect last(f.item(8)->mapTo(strip->viewport(), QPoint()), f.item(8)->size());
    QVERIFY(strip->viewport()->rect().contains(last));

    bar->setValue(bar->maximum());
    QWheelEvent wheel(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
    QVERIFY(bar->value() < bar->maximum());
}

void tst_TopBar::washReachesOverTheBoard()
{
    Fixture f;
    QWidget *wash = f.window.findChild<QWidget *>(u"topbar-wash"_s);
    QVERIFY(wash);
    QVERIFY(wash->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(wash->isVisible());
    QImage image(wash->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    wash->render(&image);
    // Full strength down to half its height, fading out 84 pixels below the bar's top.
    const int top = f.bar->y() - wash->y(); // siblings in the window
    const int x = wash->width() / 2;
    const int full = qAlpha(image.pixel(x, top + 10));
    QCOMPARE(full, int(std::lround(255 * 0.45)));
    QCOMPARE(qAlpha(image.pixel(x, top + 40)), full);
    QVERIFY(qAlpha(image.pixel(x, top + 70)) < full / 2);
    QVERIFY(qAlpha(image.pixel(x, top + 70)) > 0);
    QCOMPARE(qAlpha(image.pixel(x, top + TOPBAR_WASH_HEIGHT + 1)), 0);
}

QTEST_MAIN(tst_TopBar)
#include "tst_topbar.moc"
