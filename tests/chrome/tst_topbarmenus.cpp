/*
 * Tests the file menu and light popovers of the top bar by clicking, typing and dragging on the
 * real widgets, then reading the result back from the store, the UI state or the platform object.
 * Most cases build a window through one shared fixture, which opens a popover's content in a panel
 * of its own. The two cases about the frame's extra menu group build an application frame instead,
 * once on the fake platform and once on the preview platform. Each case, and each data row, starts
 * from fresh state, so nothing carries over between them.
 */
#include "app/chrome/frame/appframe.h"
#include "app/chrome/popover/menu.h"
#include "app/chrome/preview/previewchecks.h"
#include "app/chrome/topbar/filemenu.h"
#include "app/chrome/topbar/lightpopover.h"
#include "app/chrome/topbar/topbar.h"
#include "app/model/plot.h"
#include "app/model/plotreader.h"
#include "app/platform/previewplatform.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/ui/uistore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// A window with a top bar and room for one popover content, on a restored workspace.
struct Fixture
{
    // The extra menu entry captures this, so the fixture has to stay where it was built while the
    // window exists. Both widgets are parented to the window, which deletes them.
    Fixture()
    {
        auto *layout = new QVBoxLayout(&window);
        bar = new TopBar(fixture.store, ui, {MenuEntry::item(u"追加"_s, {}, [this] { ++extra; })},
                         &window);
        elsewhere = new QLineEdit(&window);
        layout->addWidget(bar);
        layout->addWidget(elsewhere);
        window.resize(1000, 640);
        window.show();
        window.activateWindow();
        // The result is only stored here. The focus test requires it, while the other tests run
        // whether or not the window could become active.
        active = QTest::qWaitForWindowActive(&window);
    }

    // The content as the popover panel would hold it, marked as being inside a popover.
    template<typename Content>
    Content *open(PopoverRequest::Kind kind)
    {
        // The same request goes to the UI state and to the content, so closing the content can be
        // observed through ui. Content must be a widget constructible from the store, the UI
        // state, a request and a parent.
        const PopoverRequest request = PopoverRequest::simple(kind);
        ui.openPopover(request);
        panel = new QWidget(&window);
        // Set before the content is built, so the content finds the mark on its parent from its
        // constructor on.
        panel->setProperty("popover", true);
        auto *content = new Content(fixture.store, ui, request, panel);
        (new QVBoxLayout(panel))->addWidget(content);
        // Showing the panel applies its layout, so the sizes the tests read are the laid-out ones.
        // The window owns the panel, and the panel owns the returned content.
        panel->setGeometry(400, 60, 280, 520);
        panel->show();
        return content;
    }

    WorkspaceStore &store() { return fixture.store; }

    // Members are destroyed in reverse order: the window and the widgets in it go first, while the
    // UI state, the store and the platform they were built on still exist.
    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    QWidget window;
    TopBar *bar = nullptr;
    QLineEdit *elsewhere = nullptr;
    QWidget *panel = nullptr;
    int extra = 0;
    bool active = false;
};

// The menu in one line per entry: items with their key hints, "---" for separators and
// "[label]" for group labels.
QStringList outline(const Menu *menu)
{
    QStringList lines;
    // Relies on children() listing children in the order they were added. Objects that are not
    // widgets, such as a layout, are skipped, and a widget matching none of the three cases adds
    // no line.
    for (QObject *child : menu->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        // Items are recognised by type, separators and group labels by object name. An item "保存"
        // with the hint "Ctrl+S" gives "保存 [Ctrl+S]"; without a hint it gives the bare text.
        if (auto *item = qobject_cast<MenuItem *>(widget))
            lines << (item->keyHint().isEmpty() ? item->text()
                                                : item->text() + u" ["_s + item->keyHint() + u']');
        else if (widget->objectName() == u"menu-sep"_s)
            lines << u"---"_s;
        else if (widget->objectName() == u"menu-label"_s)
            lines << u'(' + widget->accessibleName() + u')';
    }
    return lines;
}

} // namespace

// Qt Test runs the private slots in order and calls a slot with a matching _data function once per
// row. A new row function must therefore keep the exact name of its test plus _data.
class tst_TopBarMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileMenuEntries();
    void fileMenuActions_data();
    void fileMenuActions();
    void frameGroupOnDesktop();
    void lightSliderFollowsAndSetsStrength();
    void lightPopoverFocus_data();
    void lightPopoverFocus();
    void previewChecks();
};

void tst_TopBarMenus::fileMenuEntries()
{
    // The fixture hands its "追加" entry to the top bar, not to the menu, so finding it last in the
    // outline shows that the menu fetched it from the bar.
    Fixture f;
    FileMenu *menu = f.open<FileMenu>(PopoverRequest::Kind::File);
    // The group the top bar was given closes the menu.
    QCOMPARE(outline(menu->menu()), (QStringList{
                                        u"新しいプロット [Ctrl+T]"_s,
                                        u"開く… [Ctrl+O]"_s,
                                        u"---"_s,
                                        u"保存 [Ctrl+S]"_s,
                                        u"名前を付けて保存… [Ctrl+Shift+S]"_s,
                                        u"---"_s,
                                        u"バックアップを書き出す…"_s,
                                        u"バックアップを読み込む…"_s,
                                        u"---"_s,
                                        u"(書き出し)"_s,
                                        u"PNG 画像として書き出す…"_s,
                                        u"SVG 画像として書き出す…"_s,
                                        u"PDF として書き出す…"_s,
                                        u"JSON Canvas として書き出す…"_s,
                                        u"---"_s,
                                        u"JSON Canvas を読み込む…"_s,
                                        u"---"_s,
                                        u"プロットを点検 [K]"_s,
                                        u"---"_s,
                                        u"ショートカット一覧 [?]"_s,
                                        u"---"_s,
                                        u"追加"_s,
                                    }));
    const MenuItem *item = menu->menu()->item(u"新しいプロット"_s);
    QCOMPARE(item->objectName(), u"menu-item"_s);
    QCOMPARE(item->height(), 34);
    // Together with the next checks this fixes the item's place: 10 pixels narrower than the menu
    // in all.
    QCOMPARE(item->width(), menu->menu()->width() - 10);
    QCOMPARE(item->keyCap()->objectName(), u"kbd"_s);
    // right() is the last column inside the cap. In an item 200 wide it may be at most 190, which
    // leaves the nine columns 191 to 199 free.
    QVERIFY(item->keyCap()->geometry().right() < item->width() - 9);
    menu->menu()->item(u"追加"_s)->click();
    QCOMPARE(f.extra, 1);
}

void tst_TopBarMenus::fileMenuActions_data()
{
    QTest::addColumn<QString>("entry");
    // The outcome is a line of space-separated parts in the fixed order tabs, asked, wrote, panel,
    // pop. It has to match the string the test builds exactly, so a side effect the row does not
    // name fails the row.
    QTest::addColumn<QString>("outcome");

    QTest::newRow("new plot") << u"新しいプロット"_s << u"tabs=2 pop=none"_s;
    QTest::newRow("open") << u"開く…"_s << u"asked=open:plot pop=none"_s;
    // The tab already has a file path, so saving writes straight to it and no "asked" part
    // appears.
    QTest::newRow("save") << u"保存"_s << u"wrote=C:\\p\\a.kasumiba pop=none"_s;
    QTest::newRow("save as") << u"名前を付けて保存…"_s << u"asked=save:plot pop=none"_s;
    QTest::newRow("export backup")
        << u"バックアップを書き出す…"_s << u"asked=save:backup pop=none"_s;
    QTest::newRow("import backup")
        << u"バックアップを読み込む…"_s << u"asked=open:backup pop=none"_s;
    QTest::newRow("export png") << u"PNG 画像として書き出す…"_s << u"asked=save:png pop=none"_s;
    QTest::newRow("export svg") << u"SVG 画像として書き出す…"_s << u"asked=save:svg pop=none"_s;
    QTest::newRow("export pdf") << u"PDF として書き出す…"_s << u"asked=save:pdf pop=none"_s;
    QTest::newRow("export canvas")
        << u"JSON Canvas として書き出す…"_s << u"asked=save:canvas pop=none"_s;
    QTest::newRow("import canvas")
        << u"JSON Canvas を読み込む…"_s << u"asked=open:canvas pop=none"_s;
    QTest::newRow("checks open beside the board")
        << u"プロットを点検"_s << u"panel=checks pop=none"_s;
    QTest::newRow("shortcut list takes the menu's place")
        << u"ショートカット一覧"_s << u"pop=help"_s;
}

void tst_TopBarMenus::fileMenuActions()
{
    QFETCH(QString, entry);
    QFETCH(QString, outcome);

    Fixture f;
    // A plot with a file: only "save as" asks where.
    f.store().patchTab(f.store().active()->key,
                       [](Tab &t) { t.filePath = u"C:\\p\\a.kasumiba"_s; });
    FileMenu *menu = f.open<FileMenu>(PopoverRequest::Kind::File);
    QTest::mouseClick(menu->menu()->item(entry), Qt::LeftButton);

    // Apart from pop, a part is added only when something differs from the starting state. Saving
    // leaves one tab and asks nothing, so the result is just the wrote part followed by
    // "pop=none".
    QStringList seen;
    if (f.store().getState()->tabs.size() != 1)
        seen << u"tabs=%1"_s.arg(f.store().getState()->tabs.size());
    if (!f.platform.pickKinds.isEmpty()) {
        // A suggested name marks the request as a save. Exporting a PNG thus gives
        // "asked=save:png", and opening a plot, with no suggested name, gives "asked=open:plot".
        const bool save = !f.platform.suggestedNames.isEmpty();
        const FileKind kind = f.platform.pickKinds.first();
        seen << u"asked=%1:%2"_s.arg(save ? u"save"_s : u"open"_s,
                                     fileKindInfo(kind).name.toString());
    }
    // All writes are joined, so a second, unexpected write would change the string and fail the
    // comparison.
    if (!f.platform.writes.isEmpty())
        seen << u"wrote="_s + f.platform.writes.join(u',');
    if (f.ui.get().panel == BoardPanel::checks())
        seen << u"panel=checks"_s;
    // Help is checked before the general open state so that it gets its own word. No row expects
    // "pop=open", so a menu that stays open after a choice fails.
    seen << (f.ui.get().popover.kind == PopoverRequest::Kind::Help
                 ? u"pop=help"_s
                 : (f.ui.get().popover.isOpen() ? u"pop=open"_s : u"pop=none"_s));
    QCOMPARE(seen.join(u' '), outcome);
}

void tst_TopBarMenus::frameGroupOnDesktop()
{
    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    AppFrame frame(fixture.store, ui);
    const QList<MenuEntry> group = frame.fileMenuExtra();
    QCOMPARE(group.size(), 1);
    QCOMPARE(group.first().label, u"サンプルプロットを開く"_s);
    // The top bar hands the frame's group to a file menu opened in its window.
    QCOMPARE(frame.topBar()->fileMenuExtra().size(), 1);
    // The menu is a local with the frame as parent. Declared after the frame, it is destroyed
    // first and leaves the frame's child list, so the frame does not try to delete it.
    FileMenu menu(fixture.store, ui, PopoverRequest::simple(PopoverRequest::Kind::File), &frame);
    MenuItem *sample = menu.menu()->item(u"サンプルプロットを開く"_s);
    QVERIFY(sample);
    // The menu was built directly, so the popover is opened in the UI state by hand; without this
    // the closing check at the end would prove nothing.
    ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::File));
    sample->click();
    // The sample opens in a tab of its own beside the existing one and becomes the current
    // document, as the title check shows.
    QCOMPARE(fixture.state().tabs.size(), 2);
    QCOMPARE(fixture.doc()->title, u"サンプル：潮騒の手紙"_s);
    QVERIFY(!ui.get().popover.isOpen());
}

void tst_TopBarMenus::lightSliderFollowsAndSetsStrength()
{
    Fixture f;
    LightPopover *popover = f.open<LightPopover>(PopoverRequest::Kind::Light);
    LightStrengthSlider *strength = popover->strengthSlider();
    RangeSlider *slider = strength->slider();
    QCOMPARE(strength->objectName(), u"menu-range"_s);
    QCOMPARE(slider->accessibleName(), u"背景の光の強さ"_s);
    QCOMPARE(slider->value(), DEFAULT_LIGHT_STRENGTH);
    QCOMPARE(strength->valueText(), QString::number(DEFAULT_LIGHT_STRENGTH));
    QVERIFY(popover->findChild<Hint *>());
    QCOMPARE(popover->findChild<Hint *>()->text(),
             u"数字を小さくすると光が弱くなります。おすすめは70〜75です。"_s);

    // The hint wraps inside the panel's width.
    QCoreApplication::processEvents();
    const Hint *hint = popover->findChild<Hint *>();
    // The first check says no line is cut off at the actual width; the second says the text takes
    // more height than its size hint, so it really has wrapped.
    QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
    QVERIFY(hint->height() > hint->sizeHint().height());
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(f.store().getState()->lightStrength, DEFAULT_LIGHT_STRENGTH + 1);
    QCOMPARE(strength->valueText(), QString::number(DEFAULT_LIGHT_STRENGTH + 1));
    // End goes to the upper limit, and one more step right must leave 100 in the store instead of
    // 101.
    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(f.store().getState()->lightStrength, 100);
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(f.store().getState()->lightStrength, 100);

    // A press on the track jumps there; the value never leaves 0 to 100.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(0, slider->height() / 2));
    QCOMPARE(f.store().getState()->lightStrength, 0);
    // The value is checked while the button is still down, so the jump has to happen on the press.
    // The drag then ends 40 pixels beyond the right edge, which must give 100 and nothing higher.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 5));
    QCOMPARE(f.store().getState()->lightStrength, 50);
    QTest::mouseMove(slider, QPoint(slider->width() + 40, 5));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 40, 5));
    QCOMPARE(f.store().getState()->lightStrength, 100);

    // The store's value is shown however it changed.
    f.store().setLightStrength(33);
    // Here the change comes from the store and not from the slider, so both the handle and the
    // number have to follow it.
    QCOMPARE(slider->value(), 33);
    QCOMPARE(strength->valueText(), u"33"_s);
}

void tst_TopBarMenus::lightPopoverFocus_data()
{
    QTest::addColumn<QString>("how");
    // The test compares this only with "field"; any other value stands for the light button.
    QTest::addColumn<QString>("focus");

    QTest::newRow("Escape on the slider") << u"escape"_s << u"light-btn"_s;
    // "action" matches no special case in the test, so the focus stays on the slider when the
    // popover is closed.
    QTest::newRow("closed with the focus in the popover") << u"action"_s << u"light-btn"_s;
    QTest::newRow("closed with the focus nowhere") << u"nowhere"_s << u"light-btn"_s;
    QTest::newRow("closed with the focus in a field elsewhere") << u"field"_s << u"field"_s;
}

void tst_TopBarMenus::lightPopoverFocus()
{
    QFETCH(QString, how);
    QFETCH(QString, focus);

    Fixture f;
    // A widget has keyboard focus only in an active window, so without this every later focus
    // check would be meaningless.
    QVERIFY(f.active);
    LightPopover *popover = f.open<LightPopover>(PopoverRequest::Kind::Light);
    // Opening gives the slider the focus.
    QVERIFY(popover->strengthSlider()->slider()->hasFocus());

    if (how == u"escape"_s) {
        // Escape travels through the slider's key handling, whereas the other rows call the close
        // action directly after placing the focus.
        QTest::keyClick(popover->strengthSlider()->slider(), Qt::Key_Escape);
    } else {
        if (how == u"nowhere"_s)
            QApplication::focusWidget()->clearFocus();
        else if (how == u"field"_s)
            f.elsewhere->setFocus();
        popover->runCloseAction();
    }
    QVERIFY(!f.ui.get().popover.isOpen());
    // Closing returns the focus to the light button unless a field outside the popover has taken
    // it meanwhile. The cast gives both branches the common type QWidget *.
    QWidget *expected
        = focus == u"field"_s ? static_cast<QWidget *>(f.elsewhere) : f.bar->lightButton();
    QCOMPARE(QApplication::focusWidget(), expected);
}

void tst_TopBarMenus::previewChecks()
{
    QTemporaryDir folder;
    Test::StoreFixture fixture;
    // The preview platform runs on the fixture's clock, so its delayed reads and writes finish
    // only when the test advances that clock.
    PreviewPlatform preview(fixture.time, fixture.time, FileKeyValueStore(folder.path()));
    setPlatform(&preview);
    UiStore ui;
    {
        // The inner scope destroys the menu and the frame while the preview platform is still set;
        // it is unset only afterwards.
        AppFrame frame(fixture.store, ui);
        const QList<MenuEntry> group = frame.fileMenuExtra();
        QStringList labels;
        for (const MenuEntry &entry : group)
            labels << (entry.kind == MenuEntry::Kind::Separator ? u"---"_s : entry.label);
        QCOMPARE(labels, (QStringList{u"サンプルプロットを開く"_s, u"---"_s, u"プレビュー検証用"_s,
                                      u"次の保存を失敗させる"_s, u"壊れたファイルを用意する"_s}));
        QCOMPARE(group.at(2).kind, MenuEntry::Kind::Label);

        FileMenu menu(fixture.store, ui, PopoverRequest::simple(PopoverRequest::Kind::File),
                      &frame);
        const auto choose = [&](const QString &label) {
            // The one menu is used for several choices and each choice closes the popover, so it
            // is opened again every time.
            ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::File));
            menu.menu()->item(label)->click();
            QVERIFY(!ui.get().popover.isOpen());
        };
        const auto lastNotice = [&] {
            return fixture.state().notices.last();
        };

        // The next save fails with the injected message; the one after it succeeds.
        choose(u"次の保存を失敗させる"_s);
        QVERIFY(preview.faults().failNextWrite);
        QCOMPARE(lastNotice().text, u"次の保存は失敗します（検証用）"_s);
        QCOMPARE(lastNotice().tone, NoticeTone::Info);
        // With a path in place, save() writes without asking for a file, so the injected failure
        // strikes the write itself.
        const QString path = PREVIEW_FOLDER + u"story.kasumiba"_s;
        fixture.store.patchTab(fixture.tab()->key, [&](Tab &t) { t.filePath = path; });
        auto failed = fixture.store.save();
        fixture.time.advance(PREVIEW_WRITE_DELAY_MS);
        // The optional must hold false, meaning the save has finished and failed; an empty
        // optional would not compare equal.
        QCOMPARE(Test::resultOf(failed), std::optional<bool>(false));
        QCOMPARE(fixture.tab()->error,
                 std::optional<QString>(PREVIEW_INJECTED_WRITE_FAILURE.toString()));
        // Nothing is reset in between, so this success shows that the fault is used up by one
        // write. It also has to clear the tab's error.
        auto saved = fixture.store.save();
        fixture.time.advance(PREVIEW_WRITE_DELAY_MS);
        QCOMPARE(Test::resultOf(saved), std::optional<bool>(true));
        QVERIFY(!fixture.tab()->error);

        // The broken file is in the folder and fails to open with the reader's message.
        fixture.time.advance(1);
        choose(u"壊れたファイルを用意する"_s);
        QCOMPARE(lastNotice().text,
                 u"「壊れたファイル.kasumiba」を用意しました。「開く」で試せます"_s);
        QCOMPARE(BROKEN_FILE_TEXT.size(), 41);
        const QString broken = PREVIEW_FOLDER + u"壊れたファイル.kasumiba"_s;
        // The clock was moved on by 1 before this file was made, so it is later than the story
        // file saved above, and it is listed first.
        QCOMPARE(preview.listFiles().front().path, broken);
        const qsizetype tabs = fixture.state().tabs.size();
        auto opened = fixture.store.openPath(broken);
        fixture.time.advance(PREVIEW_READ_DELAY_MS);
        QCOMPARE(Test::resultOf(opened), std::optional<bool>(false));
        QCOMPARE(fixture.state().tabs.size(), tabs);
        // The expected reason comes from parsing the same text directly, so the test does not
        // repeat the reader's wording. It must not be empty, because every string ends with the
        // empty string and the last check would then pass for any notice.
        const QString reason = parsePlot(BROKEN_FILE_TEXT.toString()).errorMessage();
        QVERIFY(!reason.isEmpty());
        QVERIFY2(lastNotice().text.endsWith(reason), qPrintable(lastNotice().text));
    }
    setPlatform(nullptr);
}

// The class is declared in this source file, so the generated moc code has to be included after
// it.
QTEST_MAIN(tst_TopBarMenus)
#include "tst_topbarmenus.moc"
