#include "app/chrome/dialogs/closetabdialog.h"
#include "app/chrome/dialogs/modal.h"
#include "app/chrome/dialogs/quitdialog.h"
#include "app/model/plot.h"
#include "app/style/button.h"
#include "app/style/fonts.h"
#include "app/style/labels.h"
#include "app/style/style.h"
#include "app/ui/uistore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// Stands in for the window: the app background, counting the presses that reach it.
class Window : public QWidget
{
public:
    // The layout tests compute the panel's position from this size.
    Window() { resize(1000, 700); }

    // Counts wheel events as well as presses, so one check for zero covers both.
    int presses = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Style::color(ColorToken::BgApp));
    }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void wheelEvent(QWheelEvent *) override { ++presses; }
};

// Stands in for the board and the bars under a dialog.
class Beneath : public QWidget
{
public:
    explicit Beneath(QWidget *parent)
        : QWidget(parent)
    {
        // Taken once: this widget does not follow when a test resizes the window.
        setGeometry(parent->rect());
        // Accepts the focus by Tab and click, so a dialog that let the focus out would lose it to
        // this widget.
        setFocusPolicy(Qt::StrongFocus);
    }

    int presses = 0;
    int wheels = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Something to see through the scrim: a few cards.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 6; ++i) {
            // Six outlines in two staggered rows: x runs from 60 to 810 in steps of 150, and y
            // switches between 120 and 260. The top left corner of the window stays bare, which
            // modalLook uses to measure the scrim.
            const QRectF card(60 + i * 150, 120 + (i % 2) * 140, 130, 90);
            p.setPen(QPen(Style::color(ColorToken::BorderDefault), 1));
            p.setBrush(Style::color(ColorToken::BgCard));
            p.drawRoundedRect(card, 9, 9);
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        // Accepted here so that the press doesn't travel on to the window and get counted there
        // too.
        event->accept();
    }
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

struct Fixture
{
    explicit Fixture(bool withQuitAction = true)
    {
        store.load(newPlotDocument(u"第一幕"_s));
        closeTab = new CloseTabDialog(store.store, ui, &window);
        quit = new QuitDialog(store.store, ui,
                              withQuitAction ? std::function<void()>([this] { ++quits; })
                                             : std::function<void()>(),
                              &window);
    }

    // A new tab behind the others, clean or with unsaved changes, saved at a path or never.
    QString addPlot(const QString &title, bool dirty, std::optional<QString> path = {})
    {
        // The same document serves as the current and the saved one, which is what makes the tab
        // clean, with or without a path.
        const DocRef doc = newPlotDocument(title);
        const TabRef tab = makeTab(doc, path, doc);
        // The tab is appended without being activated, so the first plot stays the active one. The
        // session save is skipped to keep the set-up out of what a test observes.
        store.store.set([&](WorkspaceState &state) { state.tabs.append(tab); }, SessionSave::Skip);
        if (dirty)
            makeDirty(tab->key);
        return tab->key;
    }
    // Replaces the document with a new one of the same title, so the tab counts as changed while
    // the names in headings and lists stay as they were. The saved document is left alone.
    void makeDirty(const QString &key)
    {
        store.store.patchTab(
            key, [](Tab &tab) { tab.doc = newPlotDocument(tab.doc->title); }, SessionSave::Skip);
    }
    // Gives null for a key without a tab, so the tests turn it into a bool to ask whether the tab
    // is still open.
    TabRef tab(const QString &key) const { return store.state().findTab(key); }
    // Only for a tab that is known to be open, as the result of the lookup is used unchecked.
    bool dirty(const QString &key) const { return isDirty(*tab(key)); }
    QString firstKey() const { return store.state().tabs.first()->key; }

    void showWindow()
    {
        // The focus checks need an active window, so it is shown, activated and waited for before
        // a dialog opens.
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // Converts to window coordinates, which childAt, the synthetic mouse events and the grabbed
    // image all use.
    QRect inWindow(const QWidget *w) const
    {
        return QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
    }

    Test::FakePlatform platform;
    Test::StoreFixture store;
    UiStore ui;
    Window window;
    Beneath *beneath = new Beneath(&window);
    CloseTabDialog *closeTab = nullptr;
    QuitDialog *quit = nullptr;
    int quits = 0;
};

DialogRequest closeTabRequest(const QString &key)
{
    return {DialogRequest::Kind::CloseTab, key};
}

DialogRequest quitRequest()
{
    // The key stays empty, as quitting concerns all tabs and not one.
    return {DialogRequest::Kind::Quit, {}};
}

// Sends the key to the widget that has the focus, as a keyboard would. This way a test also covers
// where the dialog has put the focus.
void pressKey(int key)
{
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(key));
}

// The texts of the action row's buttons, left to right.
QStringList actionTexts(const Modal &modal)
{
    QList<Button *> buttons = modal.panel()->actionRow()->findChildren<Button *>();
    // findChildren follows the object tree, not the screen, so the buttons are sorted by position
    // to compare them as a reader sees them.
    std::sort(buttons.begin(), buttons.end(),
              [](const Button *a, const Button *b) { return a->x() < b->x(); });
    QStringList texts;
    for (const Button *button : buttons)
        texts << button->text();
    return texts;
}

} // namespace

// The slots keep to themselves: each row builds a new Fixture, and init resets the shared Style
// before it.
class tst_Dialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void requestCloseTab_data();
    void requestCloseTab();
    void closeTabDialogContent();
    void closeTabButtons_data();
    void closeTabButtons();
    void saveAndCloseActivatesFirst();
    void saveAndCloseAfterLaterEdit();
    void closeTabKeys_data();
    void closeTabKeys();
    void closeTabFollowsItsTab();
    void closeTabGoesWithItsTab_data();
    void closeTabGoesWithItsTab();

    void quitDialogContent();
    void quitDialogNeedsQuitAction();
    void quitDialogButtons_data();
    void quitDialogButtons();
    void saveAllSucceeds();
    void saveAllStopsAtCancelledChoice();
    void saveAllStopsAtFailedWrite();
    void busyIgnoresButtonsAndEscape();
    void saveAllGivesUpOnAHungSave();
    void dialogDestroyedMidFlow();

    void tabCyclesThroughButtons_data();
    void tabCyclesThroughButtons();
    void buttonsNamedByTheirText_data();
    void buttonsNamedByTheirText();
    void modalLook();
    void modalWidth();
    void scrimSwallowsPointer();
    void laterSiblingsStayAbove();
};

void tst_Dialogs::initTestCase()
{
    // The heights checked below come from text in the program's own fonts; with a substitute font
    // the figures would not hold.
    QVERIFY(registerEmbeddedFonts());
}

void tst_Dialogs::init()
{
    // Style is a single shared instance, so its settings would carry over from one row to the
    // next. Reduced motion is set because the tests read visibility, geometry and pixels right
    // after a change.
    Style::instance().setReducedMotion(true);
    Style::instance().setFamily(Family::Light);
}

// Dialog and closed are two separate outcomes. A clean tab closes without asking, an unsaved one
// asks and stays, and a tab that does not exist gives neither.
void tst_Dialogs::requestCloseTab_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("closed");
    QTest::newRow("clean") << u"clean"_s << false << true;
    QTest::newRow("unsaved") << u"dirty"_s << true << false;
    QTest::newRow("pending in-place edit") << u"draft"_s << true << false;
    QTest::newRow("missing") << u"missing"_s << false << false;
}

void tst_Dialogs::requestCloseTab()
{
    QFETCH(QString, tab);
    QFETCH(bool, dialog);
    QFETCH(bool, closed);

    Fixture f;
    f.showWindow();
    const QString clean = f.addPlot(u"清書"_s, false);
    const QString dirty = f.addPlot(u"草稿"_s, true);
    // The "draft" row also starts with the missing key here and gets its own key in the branch
    // below.
    QString key = tab == u"clean"_s ? clean : tab == u"dirty"_s ? dirty : u"tab-missing"_s;
    if (tab == u"draft"_s) {
        // A clean plot whose card title is being typed on the board.
        const QString draftKey = f.addPlot(u"下書き"_s, false);
        // Cards are added to the active tab, so the new plot has to be activated first.
        f.store.store.activate(draftKey);
        const QString cardId = f.store.store.addCard(100, 100);
        // Adding the card made the plot unsaved. Declaring the present document the saved one
        // leaves the uncommitted draft as the only thing that can call for the dialog.
        f.store.store.patchTab(
            draftKey, [](Tab &t) { t.savedDoc = t.doc; }, SessionSave::Skip);
        QVERIFY(!f.dirty(draftKey));
        const DraftHandle draft = f.store.store.beginDraft(cardId, CardTextField::Title);
        f.store.store.updateDraft(draft, u"港町の朝"_s);
        key = draftKey;
    }
    const qsizetype tabsBefore = f.store.state().tabs.size();

    // Written with its namespace because the test slot of the same name would hide the function
    // otherwise.
    Kasumiba::requestCloseTab(f.store.store, f.ui, key);

    QCOMPARE(f.ui.get().dialog.has_value(), dialog);
    QCOMPARE(f.closeTab->isVisible(), dialog);
    if (dialog) {
        QCOMPARE(*f.ui.get().dialog, closeTabRequest(key));
        QCOMPARE(f.closeTab->tabKey(), key);
    }
    // The tab is there afterwards unless it was closed or did not exist to begin with.
    QCOMPARE(bool(f.tab(key)), !closed && tab != u"missing"_s);
    QCOMPARE(f.store.state().tabs.size(), tabsBefore - (closed ? 1 : 0));
    // In the draft row this shows that the request ended the draft. That is what turns the typed
    // text into an unsaved change and brings up the dialog.
    QVERIFY(!f.store.store.currentDraft());
    QVERIFY(!f.quit->isVisible());
}

void tst_Dialogs::closeTabDialogContent()
{
    Fixture f;
    f.showWindow();
    const QString key = f.addPlot(u"第二幕・港町"_s, true);
    Kasumiba::requestCloseTab(f.store.store, f.ui, key);

    QVERIFY(f.closeTab->isVisible());
    QCOMPARE(f.closeTab->objectName(), u"modal-scrim"_s);
    QCOMPARE(f.closeTab->panel()->objectName(), u"modal"_s);
    QCOMPARE(f.closeTab->heading(), u"「第二幕・港町」に未保存の変更があります"_s);
    QCOMPARE(CloseTabDialog::TEXT, u"閉じる前に保存しますか？"_s);
    // Collected into a list because the panel offers no accessor for the question under the
    // heading.
    QList<QString> texts;
    for (const TextLabel *label : f.closeTab->panel()->findChildren<TextLabel *>())
        texts << label->text();
    QVERIFY(texts.contains(CloseTabDialog::TEXT));

    QCOMPARE(actionTexts(*f.closeTab),
             (QStringList{u"キャンセル"_s, u"保存せずに閉じる"_s, u"保存して閉じる"_s}));
    QCOMPARE(f.closeTab->cancelButton()->look(), Button::Look::Ghost);
    QCOMPARE(f.closeTab->discardButton()->look(), Button::Look::Danger);
    QCOMPARE(f.closeTab->saveButton()->look(), Button::Look::Primary);
    // The saving button has the focus from the start, so Enter alone saves and closes.
    QCOMPARE(QApplication::focusWidget(), f.closeTab->saveButton());

    // A screen reader has to announce the panel as a modal alert and read the heading as its name.
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(f.closeTab->panel());
    QVERIFY(access);
    QCOMPARE(access->role(), QAccessible::AlertMessage);
    QVERIFY(access->state().modal);
    QCOMPARE(access->text(QAccessible::Name), f.closeTab->heading());

    // An untitled plot is named as on its tab.
    f.ui.closeDialog();
    // An empty title is replaced by a fixed name, since the heading would otherwise quote nothing.
    const QString untitled = f.addPlot(QString(), true);
    Kasumiba::requestCloseTab(f.store.store, f.ui, untitled);
    QCOMPARE(f.closeTab->heading(), u"「無題のプロット」に未保存の変更があります"_s);
}

// The columns hasFile and pickPath decide how a save gets its path: from the tab, from the queued
// answer, or not at all. In the last case the choice counts as cancelled, and the tab stays open
// with its changes.
void tst_Dialogs::closeTabButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<bool>("pickPath");
    QTest::addColumn<bool>("tabOpen");
    QTest::addColumn<bool>("tabDirty");
    QTest::newRow("cancel") << u"cancel"_s << true << false << true << true;
    QTest::newRow("close without saving") << u"discard"_s << true << false << false << false;
    QTest::newRow("save and close, with file") << u"save"_s << true << false << false << false;
    QTest::newRow("save and close, place chosen") << u"save"_s << false << true << false << false;
    QTest::newRow("save and close, choice cancelled")
        << u"save"_s << false << false << true << true;
}

void tst_Dialogs::closeTabButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, hasFile);
    QFETCH(bool, pickPath);
    QFETCH(bool, tabOpen);
    QFETCH(bool, tabDirty);

    Fixture f;
    f.showWindow();
    const QString path = u"C:\\Users\\a\\Documents\\港町.kasumiba"_s;
    const QString key
        = f.addPlot(u"港町"_s, true, hasFile ? std::optional<QString>(path) : std::nullopt);
    if (pickPath)
        f.platform.savePicks.push_back(path);
    Kasumiba::requestCloseTab(f.store.store, f.ui, key);
    QVERIFY(f.closeTab->isVisible());

    Button *target = button == u"cancel"_s    ? f.closeTab->cancelButton()
                     : button == u"discard"_s ? f.closeTab->discardButton()
                                              : f.closeTab->saveButton();
    QTest::mouseClick(target, Qt::LeftButton);

    // Whichever button was pressed, the dialog goes, even when the choice of a place is then
    // cancelled; the question is not put a second time.
    QVERIFY(!f.ui.get().dialog);
    QVERIFY(!f.closeTab->isVisible());
    QCOMPARE(bool(f.tab(key)), tabOpen);
    // Checked only for an open tab, because dirty() needs one.
    if (tabOpen)
        QCOMPARE(f.dirty(key), tabDirty);
    // A name is suggested only when the save has no file yet; cancel and close without saving must
    // not ask for a place.
    const bool asked = button == u"save"_s && !hasFile;
    QCOMPARE(f.platform.suggestedNames, asked ? QStringList{u"港町.kasumiba"_s} : QStringList{});
    // A write needs the save button and a path, whether the tab's own or a chosen one. Closing
    // without saving must leave the disk alone.
    QCOMPARE(f.platform.writes,
             (button == u"save"_s && (hasFile || pickPath)) ? QStringList{path} : QStringList{});
    if (button == u"save"_s && tabOpen)
        QCOMPARE(f.store.state().activeKey, key); // left active, with its changes
}

void tst_Dialogs::saveAndCloseActivatesFirst()
{
    Fixture f;
    f.showWindow();
    const QString key = f.addPlot(u"港町"_s, true);
    // The plot starts behind the first one, so finding it active later can only come from the
    // save.
    QCOMPARE(f.store.state().activeKey, f.firstKey());
    // Keeps the file choice pending, so the state during the choice can be examined before it is
    // answered.
    f.platform.holdDialogs = true;
    f.platform.savePicks.push_back(u"C:\\p\\港町.kasumiba"_s);
    Kasumiba::requestCloseTab(f.store.store, f.ui, key);
    QTest::mouseClick(f.closeTab->saveButton(), Qt::LeftButton);

    // The dialog is gone while the place is chosen, with the plot shown behind the choice.
    QVERIFY(!f.closeTab->isVisible());
    QCOMPARE(f.store.state().activeKey, key);
    QCOMPARE(f.platform.held.size(), size_t(1));
    f.platform.releaseAll();
    // The tab closes only after the place was chosen and the file written.
    QVERIFY(!f.tab(key));
}

void tst_Dialogs::saveAndCloseAfterLaterEdit()
{
    // Edited again while the file was being written: saved, but the newer changes keep it open.
    Fixture f;
    f.showWindow();
    const QString key = f.addPlot(u"港町"_s, true, u"C:\\p\\港町.kasumiba"_s);
    // Leaves the write unfinished after the click, which opens the gap for the later edit.
    f.platform.holdWrites = true;
    Kasumiba::requestCloseTab(f.store.store, f.ui, key);
    QTest::mouseClick(f.closeTab->saveButton(), Qt::LeftButton);
    // The document in the tab is now another than the one being written. Closing when the write
    // ends would throw this newer one away.
    f.makeDirty(key);
    f.platform.releaseAll();
    QVERIFY(f.tab(key));
    QVERIFY(f.dirty(key));
}

// The column "saved" also tells whether the tab is gone afterwards, since a successful save closes
// it.
void tst_Dialogs::closeTabKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Escape closes") << int(Qt::Key_Escape) << false;
    QTest::newRow("Enter saves and closes") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter saves and closes") << int(Qt::Key_Enter) << true;
}

void tst_Dialogs::closeTabKeys()
{
    QFETCH(int, key);
    QFETCH(bool, saved);
    Fixture f;
    f.showWindow();
    const QString tab = f.addPlot(u"港町"_s, true, u"C:\\p\\港町.kasumiba"_s);
    Kasumiba::requestCloseTab(f.store.store, f.ui, tab);
    QCOMPARE(QApplication::focusWidget(), f.closeTab->saveButton());
    pressKey(key);
    QVERIFY(!f.ui.get().dialog);
    QVERIFY(!f.closeTab->isVisible());
    QCOMPARE(bool(f.tab(tab)), !saved);

    // Escape with the focus on the panel itself (after a click on its empty part) closes too.
    if (!saved) {
        // Escape left the tab open and unsaved, so the same request brings the dialog up again.
        Kasumiba::requestCloseTab(f.store.store, f.ui, tab);
        // A point 4 pixels in from the corner lies in the panel's padding, so the click hits the
        // panel and none of its buttons.
        QTest::mouseClick(f.closeTab->panel(), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(QApplication::focusWidget(), f.closeTab->panel());
        pressKey(Qt::Key_Escape);
        QVERIFY(!f.ui.get().dialog);
    }
}

void tst_Dialogs::closeTabFollowsItsTab()
{
    Fixture f;
    f.showWindow();
    const QString key = f.addPlot(u"港町"_s, true);
    Kasumiba::requestCloseTab(f.store.store, f.ui, key);
    QVERIFY(f.closeTab->isVisible());

    // A rename shows at once.
    f.store.store.activate(key);
    // Renaming works on the active tab, hence the activation just before it.
    f.store.store.renamePlot(u"港町の朝"_s);
    QCOMPARE(f.closeTab->heading(), u"「港町の朝」に未保存の変更があります"_s);

    // Focus moved away and the dialog asked again: the save button has it back.
    f.beneath->setFocus();
    f.ui.closeDialog();
    f.ui.openDialog(closeTabRequest(key));
    QCOMPARE(QApplication::focusWidget(), f.closeTab->saveButton());

    // The tab goes (closed by other means): nothing is shown any more.
    f.store.store.closeTabNow(key);
    QVERIFY(!f.closeTab->isVisible());
    // The dialog forgets the key along with the tab, so it can't act on a plot that is gone.
    QVERIFY(f.closeTab->tabKey().isEmpty());

    // A request for a tab that does not exist shows nothing either, nor does the quit kind.
    f.ui.openDialog(closeTabRequest(u"tab-gone"_s));
    QVERIFY(!f.closeTab->isVisible());
    f.ui.openDialog(quitRequest());
    QVERIFY(!f.closeTab->isVisible());
    // There is room for one request at a time: opening the quit dialog replaces the pending one,
    // and each dialog shows itself only for its own kind.
    QVERIFY(f.quit->isVisible());
}

// Closing the only tab is a case of its own, as no other tab is there to take over.
void tst_Dialogs::closeTabGoesWithItsTab_data()
{
    QTest::addColumn<bool>("otherTabs");
    QTest::newRow("one of several tabs") << true;
    QTest::newRow("the only tab") << false;
}

void tst_Dialogs::closeTabGoesWithItsTab()
{
    // The tab goes right after the dialog opened, with no other change of the store between.
    QFETCH(bool, otherTabs);
    Fixture f;
    f.showWindow();
    // The first plot is loaded clean, so as the only tab it has to be given changes below, or the
    // request would close it without a dialog.
    const QString key = otherTabs ? f.addPlot(u"港町"_s, true) : f.firstKey();
    if (!otherTabs)
        f.makeDirty(key);
    Kasumiba::requestCloseTab(f.store.store, f.ui, key);
    QVERIFY(f.closeTab->isVisible());

    f.store.store.closeTabNow(key);
    QVERIFY(!f.closeTab->isVisible());
    QVERIFY(f.closeTab->tabKey().isEmpty());
    // The request went with it, so the frame's keys work again.
    QVERIFY(!f.ui.get().dialog);
}

void tst_Dialogs::quitDialogContent()
{
    Fixture f;
    f.showWindow();
    // A saved plot among the others, which must not appear in the list.
    f.addPlot(u"清書"_s, false);
    f.addPlot(u"第二幕"_s, true);
    f.addPlot(QString(), true);
    f.addPlot(u"第三幕"_s, true);
    // Changed last but listed first below: the list follows the order of the tabs and not the
    // order of the changes.
    f.makeDirty(f.firstKey());
    QVERIFY(!f.quit->isVisible());
    f.ui.openDialog(quitRequest());

    QVERIFY(f.quit->isVisible());
    QVERIFY(!f.closeTab->isVisible());
    QCOMPARE(f.quit->heading(), u"未保存の変更があるプロットがあります"_s);
    QCOMPARE(f.quit->list()->objectName(), u"quit-list"_s);
    QCOMPARE(f.quit->list()->items(),
             (QStringList{u"第一幕"_s, u"第二幕"_s, u"無題のプロット"_s, u"第三幕"_s}));
    auto *hint = f.quit->panel()->findChild<Hint *>();
    QVERIFY(hint);
    QCOMPARE(hint->objectName(), u"hint"_s);
    QCOMPARE(
        hint->text(),
        u"保存せずに終了しても、変更は次回起動時に「未保存の変更あり」の状態で復元されます。"_s);
    QCOMPARE(actionTexts(*f.quit),
             (QStringList{u"キャンセル"_s, u"保存せずに終了"_s, u"すべて保存して終了"_s}));
    QCOMPARE(f.quit->cancelButton()->look(), Button::Look::Ghost);
    QCOMPARE(f.quit->quitButton()->look(), Button::Look::Ghost);
    QCOMPARE(f.quit->saveAllButton()->look(), Button::Look::Primary);
    // Saving everything is what Enter does from the start, so the key pressed without thinking
    // loses nothing.
    QCOMPARE(QApplication::focusWidget(), f.quit->saveAllButton());

    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(f.quit->panel());
    QCOMPARE(access->role(), QAccessible::AlertMessage);
    QCOMPARE(access->text(QAccessible::Name), QuitDialog::HEADING);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.quit->list());
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), 4);
    // Children count from zero, so this is the third entry, the untitled plot.
    QCOMPARE(list->child(2)->role(), QAccessible::ListItem);
    QCOMPARE(list->child(2)->text(QAccessible::Name), u"無題のプロット"_s);

    // The list sits 4 pixels below the heading's 6, indented 20, with 10 pixels to the hint.
    const QRect heading = f.quit->panel()->headingLabel()->geometry();
    const QRect listBox = f.quit->list()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so the gap between two boxes is the
    // difference less one. The same correction is made in the other distances below.
    QCOMPARE(listBox.top() - heading.bottom() - 1, 6);
    QCOMPARE(hint->geometry().top() - listBox.bottom() - 1, 10);
    QCOMPARE(f.quit->list()->findChildren<TextLabel *>().first()->x(), 20);
    // Each entry is 21 pixels high, so four entries take 84.
    QCOMPARE(listBox.height(), 4 * 21);

    // The list follows the store while the dialog is up.
    f.store.store.patchTab(f.firstKey(), [](Tab &t) { t.savedDoc = t.doc; });
    // The first plot now counts as saved and drops out, which leaves three entries and a height of
    // 63 pixels.
    QCOMPARE(f.quit->list()->items(), (QStringList{u"第二幕"_s, u"無題のプロット"_s, u"第三幕"_s}));
    QCOMPARE(f.quit->list()->height(), 3 * 21);
}

void tst_Dialogs::quitDialogNeedsQuitAction()
{
    // Built without a quit action. The dialog would have nothing to carry out, so it must not show
    // even with unsaved changes.
    Fixture f(false);
    f.showWindow();
    f.makeDirty(f.firstKey());
    f.ui.openDialog(quitRequest());
    QVERIFY(!f.quit->isVisible());
}

// The three ways out that save nothing. Only the last one calls the quit action.
void tst_Dialogs::quitDialogButtons_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("quits");
    QTest::newRow("cancel") << u"cancel"_s << 0;
    QTest::newRow("Escape") << u"escape"_s << 0;
    QTest::newRow("quit without saving") << u"quit"_s << 1;
}

void tst_Dialogs::quitDialogButtons()
{
    QFETCH(QString, action);
    QFETCH(int, quits);
    Fixture f;
    f.showWindow();
    const QString second = f.addPlot(u"第二幕"_s, true);
    f.ui.openDialog(quitRequest());
    if (action == u"cancel"_s)
        QTest::mouseClick(f.quit->cancelButton(), Qt::LeftButton);
    else if (action == u"escape"_s)
        pressKey(Qt::Key_Escape);
    else
        QTest::mouseClick(f.quit->quitButton(), Qt::LeftButton);
    QVERIFY(!f.ui.get().dialog);
    QVERIFY(!f.quit->isVisible());
    QCOMPARE(f.quits, quits);
    // Nothing was saved either way.
    QVERIFY(f.platform.writes.isEmpty());
    // Quitting without saving leaves the tab and its changes in the store, from where they can be
    // restored at the next start.
    QVERIFY(f.dirty(second));
}

void tst_Dialogs::saveAllSucceeds()
{
    Fixture f;
    f.showWindow();
    // Has a path but no changes, so its absence from the writes shows that only unsaved plots are
    // saved.
    f.addPlot(u"清書"_s, false, u"C:\\p\\清書.kasumiba"_s);
    const QString first = f.addPlot(u"第二幕"_s, true, u"C:\\p\\第二幕.kasumiba"_s);
    const QString second = f.addPlot(QString(), true);
    // A single answer is queued: the untitled plot needs it, while the one with a path must not
    // use it up.
    f.platform.savePicks.push_back(u"C:\\p\\新しい.kasumiba"_s);
    f.ui.openDialog(quitRequest());
    pressKey(Qt::Key_Return); // the focused "すべて保存して終了"

    QCOMPARE(f.quits, 1);
    QVERIFY(!f.ui.get().dialog);
    QVERIFY(!f.quit->isVisible());
    QVERIFY(!f.quit->isBusy());
    QVERIFY(!f.dirty(first));
    QVERIFY(!f.dirty(second));
    // Written in the order of the tabs, the second one at the place that was chosen for it.
    QCOMPARE(f.platform.writes,
             (QStringList{u"C:\\p\\第二幕.kasumiba"_s, u"C:\\p\\新しい.kasumiba"_s}));
    QCOMPARE(f.platform.suggestedNames, QStringList{u"無題のプロット.kasumiba"_s});
    // A plot is activated before it is saved, so the last one saved remains the active one.
    QCOMPARE(f.store.state().activeKey, second);
}

void tst_Dialogs::saveAllStopsAtCancelledChoice()
{
    Fixture f;
    f.showWindow();
    const QString first = f.addPlot(u"第二幕"_s, true, u"C:\\p\\第二幕.kasumiba"_s);
    const QString second = f.addPlot(u"第三幕"_s, true);
    const QString third = f.addPlot(u"第四幕"_s, true, u"C:\\p\\第四幕.kasumiba"_s);
    // Holds file choices but not writes: the first plot is saved at once, and the run stops to
    // wait at the second, which has no path.
    f.platform.holdDialogs = true;
    f.ui.openDialog(quitRequest());
    QTest::mouseClick(f.quit->saveAllButton(), Qt::LeftButton);

    // The first is written, the second asks for a place; the dialog waits, busy.
    QVERIFY(!f.dirty(first));
    QCOMPARE(f.store.state().activeKey, second);
    QVERIFY(f.quit->isVisible());
    QVERIFY(f.quit->isBusy());
    f.platform.releaseNext(); // no answer queued: the choice is cancelled

    QCOMPARE(f.quits, 0);
    QVERIFY(!f.ui.get().dialog);
    QVERIFY(!f.quit->isVisible());
    QVERIFY(!f.quit->isBusy());
    // The label has to return from its busy wording, since the same dialog object is used for the
    // next request.
    QCOMPARE(f.quit->saveAllButton()->text(), QuitDialog::SAVE_ALL);
    // The plot whose choice was cancelled stays in front, showing where the run ended.
    QCOMPARE(f.store.state().activeKey, second);
    QVERIFY(!f.dirty(first));
    QVERIFY(f.dirty(second));
    QVERIFY(f.dirty(third)); // never reached
    QCOMPARE(f.platform.writes, QStringList{u"C:\\p\\第二幕.kasumiba"_s});

    // Asked again, it is ready to go.
    f.ui.openDialog(quitRequest());
    // The buttons were disabled during the run and must be usable again. The list has shrunk to
    // the two plots still unsaved.
    QVERIFY(f.quit->saveAllButton()->isEnabled());
    QCOMPARE(f.quit->list()->items(), (QStringList{u"第三幕"_s, u"第四幕"_s}));
}

void tst_Dialogs::saveAllStopsAtFailedWrite()
{
    Fixture f;
    f.showWindow();
    const QString first = f.addPlot(u"第二幕"_s, true, u"C:\\p\\第二幕.kasumiba"_s);
    // Writes now end with this error instead of success, which must stop the run just as a
    // cancelled choice does.
    f.platform.writeFailure = u"ディスクがいっぱいです"_s;
    f.ui.openDialog(quitRequest());
    QTest::mouseClick(f.quit->saveAllButton(), Qt::LeftButton);
    QCOMPARE(f.quits, 0);
    QVERIFY(!f.quit->isVisible());
    QVERIFY(f.dirty(first));
    // The plot that could not be saved is brought to the front.
    QCOMPARE(f.store.state().activeKey, first);
}

void tst_Dialogs::saveAllGivesUpOnAHungSave()
{
    // The host's worker stuck on a file: the dialog must not wait for ever.
    Fixture f;
    f.showWindow();
    const QString first = f.addPlot(u"第二幕"_s, true, u"C:\\p\\第二幕.kasumiba"_s);
    // The write is neither finished nor failed, so nothing but the time limit can end the wait.
    f.platform.holdWrites = true;
    f.ui.openDialog(quitRequest());
    QTest::mouseClick(f.quit->saveAllButton(), Qt::LeftButton);
    // One millisecond short of the limit the dialog still waits and says nothing; the next step of
    // 1 reaches it. Testing both sides fixes the exact moment.
    f.store.time.advance(LAST_WRITE_BOUND_MS - 1);
    QVERIFY(f.quit->isBusy());
    QVERIFY(f.store.state().notices.isEmpty());
    f.store.time.advance(1);

    // The writer is told, and chooses again in the dialog.
    QVERIFY(!f.quit->isBusy());
    QVERIFY(f.quit->isVisible());
    // Unlike a failed write or a cancelled choice, a run that timed out keeps the dialog open so
    // that another way out can be picked.
    QCOMPARE(*f.ui.get().dialog, quitRequest());
    QCOMPARE(f.quit->saveAllButton()->text(), QuitDialog::SAVE_ALL);
    for (Button *button : {f.quit->cancelButton(), f.quit->quitButton(), f.quit->saveAllButton()})
        QVERIFY(button->isEnabled());
    const QList<Notice> notices = f.store.state().notices;
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).tone, NoticeTone::Danger);
    QCOMPARE(notices.at(0).text, u"未保存の変更を次回の起動用に保存できませんでした："
                                 "3秒待っても書き込みが終わりませんでした。"_s);
    // A minute on, the notice is still there: it doesn't expire by itself.
    f.store.time.advance(60 * 1000);
    QCOMPARE(f.store.state().notices.size(), 1); // until closed

    // A save that ends late does not quit behind the writer's back.
    f.platform.releaseAll();
    // The late write still counts as a save of the plot, but the run it belonged to was given up,
    // so it must not go on to quit.
    QVERIFY(!f.dirty(first));
    QCOMPARE(f.quits, 0);
    QVERIFY(f.quit->isVisible());
    // After the time-out the dialog works as before, and quitting without saving goes through.
    QTest::mouseClick(f.quit->quitButton(), Qt::LeftButton);
    QCOMPARE(f.quits, 1);
}

void tst_Dialogs::busyIgnoresButtonsAndEscape()
{
    Fixture f;
    f.showWindow();
    const QString first = f.addPlot(u"第二幕"_s, true, u"C:\\p\\第二幕.kasumiba"_s);
    const QString second = f.addPlot(u"第三幕"_s, true, u"C:\\p\\第三幕.kasumiba"_s);
    // Each write waits for its release, so the run can be stepped through one plot at a time.
    f.platform.holdWrites = true;
    f.ui.openDialog(quitRequest());
    QTest::mouseClick(f.quit->saveAllButton(), Qt::LeftButton);

    QVERIFY(f.quit->isBusy());
    QCOMPARE(f.quit->saveAllButton()->text(), u"保存中…"_s);
    // Noted before the posted events run. The new label asks for another layout, which is carried
    // out on the next line.
    const QRect saveAll = f.quit->saveAllButton()->geometry();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(f.quit->saveAllButton()->geometry(), saveAll); // the row does not shift
    for (Button *button : {f.quit->cancelButton(), f.quit->quitButton(), f.quit->saveAllButton()})
        QVERIFY(!button->isEnabled());
    // The focus stays inside the dialog, where Escape does nothing now.
    QVERIFY(f.quit->isAncestorOf(QApplication::focusWidget()));
    // These keys would normally cancel, start another save and move the focus; while busy they
    // must do none of it.
    pressKey(Qt::Key_Escape);
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Tab);
    QVERIFY(f.quit->isAncestorOf(QApplication::focusWidget()));
    // Clicks on the two disabled buttons must have no effect: the request stays and the quit count
    // remains zero.
    QTest::mouseClick(f.quit->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(f.quit->quitButton(), Qt::LeftButton);
    QVERIFY(f.quit->isVisible());
    QCOMPARE(*f.ui.get().dialog, quitRequest());
    QCOMPARE(f.quits, 0);
    QCOMPARE(f.platform.writes, QStringList{u"C:\\p\\第二幕.kasumiba"_s}); // one at a time

    // Finishes the first write. The run then activates the second plot and starts its write, which
    // is held in turn, so the dialog is still busy.
    f.platform.releaseNext();
    QVERIFY(!f.dirty(first));
    QCOMPARE(f.store.state().activeKey, second);
    QCOMPARE(f.platform.writes.size(), 2);
    QVERIFY(f.quit->isBusy());
    // The last write is done, and only now is the quit action called, once.
    f.platform.releaseNext();
    QCOMPARE(f.quits, 1);
    QVERIFY(!f.quit->isVisible());
}

void tst_Dialogs::dialogDestroyedMidFlow()
{
    Fixture f;
    f.showWindow();
    const QString first = f.addPlot(u"第二幕"_s, true, u"C:\\p\\第二幕.kasumiba"_s);
    f.addPlot(u"第三幕"_s, true, u"C:\\p\\第三幕.kasumiba"_s);
    f.platform.holdWrites = true;
    f.ui.openDialog(quitRequest());
    QTest::mouseClick(f.quit->saveAllButton(), Qt::LeftButton);
    QPointer<QuitDialog> dialog(f.quit);
    delete f.quit;
    // The window no longer has this child after the deletion, so only the pointer kept here has to
    // be cleared.
    f.quit = nullptr;
    f.platform.releaseAll();
    // The save that was under way ends; nothing more is saved and nobody quits.
    QVERIFY(!f.dirty(first));
    // The second plot was still waiting for its turn; with the dialog gone nobody starts its
    // write.
    QCOMPARE(f.platform.writes.size(), 1);
    QCOMPARE(f.quits, 0);
    // Its bound on the run goes with it: no hung-save notice comes later, only the saved one.
    f.store.time.advance(LAST_WRITE_BOUND_MS);
    const QList<Notice> notices = f.store.state().notices;
    QVERIFY(std::none_of(notices.cbegin(), notices.cend(),
                         [](const Notice &n) { return n.tone == NoticeTone::Danger; }));
}

void tst_Dialogs::tabCyclesThroughButtons_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("forward");
    // The buttons reached one press after another, from the one focused at the start.
    QTest::addColumn<QStringList>("reached");
    // The focus starts on the saving button, the last of the row, so the first Tab wraps round to
    // cancel. Going backwards the first stop is the middle button.
    const QStringList closeTab{CloseTabDialog::CANCEL, CloseTabDialog::DISCARD,
                               CloseTabDialog::SAVE};
    // The quit dialog has the same arrangement: cancel, the way out without saving, and the saving
    // button that is focused at the start.
    const QStringList quit{QuitDialog::CANCEL, QuitDialog::QUIT_WITHOUT_SAVING,
                           QuitDialog::SAVE_ALL};
    QTest::newRow("close tab, Tab") << u"closeTab"_s << true << closeTab;
    QTest::newRow("close tab, Shift+Tab")
        << u"closeTab"_s << false
        << QStringList{CloseTabDialog::DISCARD, CloseTabDialog::CANCEL, CloseTabDialog::SAVE};
    QTest::newRow("quit, Tab") << u"quit"_s << true << quit;
    QTest::newRow("quit, Shift+Tab")
        << u"quit"_s << false
        << QStringList{QuitDialog::QUIT_WITHOUT_SAVING, QuitDialog::CANCEL, QuitDialog::SAVE_ALL};
}

void tst_Dialogs::tabCyclesThroughButtons()
{
    QFETCH(QString, dialog);
    QFETCH(bool, forward);
    QFETCH(QStringList, reached);
    Fixture f;
    f.showWindow();
    const QString key = f.addPlot(u"港町"_s, true);
    Modal *modal = nullptr;
    if (dialog == u"closeTab"_s) {
        Kasumiba::requestCloseTab(f.store.store, f.ui, key);
        modal = f.closeTab;
    } else {
        f.ui.openDialog(quitRequest());
        modal = f.quit;
    }
    // Twice round: no press may land outside the buttons, on the board beneath included.
    for (const QStringList &round : {reached, reached}) {
        for (const QString &text : round) {
            // The key goes to wherever the focus is now, so a press that loses the focus makes the
            // next step fail too.
            QWidget *from = QApplication::focusWidget();
            QVERIFY(from);
            if (forward)
                QTest::keyClick(from, Qt::Key_Tab);
            else
                QTest::keyClick(from, Qt::Key_Backtab, Qt::ShiftModifier);
            // The cast gives null when the focus is on something other than a Button, which the
            // next check reports along with the text that was expected.
            auto *button = qobject_cast<Button *>(QApplication::focusWidget());
            QVERIFY2(button && modal->isAncestorOf(button),
                     qPrintable(u"focus left the buttons before "_s + text));
            QCOMPARE(button->text(), text);
            // Someone using the keyboard has to see which button they are on.
            QVERIFY(button->showsFocusOutline());
        }
    }
    // Escape still closes from where the cycle ended.
    pressKey(Qt::Key_Escape);
    QVERIFY(!f.ui.get().dialog);
}

void tst_Dialogs::buttonsNamedByTheirText_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("busy");
    QTest::newRow("close tab") << u"closeTab"_s << false;
    QTest::newRow("quit") << u"quit"_s << false;
    QTest::newRow("quit, busy") << u"quit"_s << true;
}

void tst_Dialogs::buttonsNamedByTheirText()
{
    // Assistive technology and the automation endpoint's find know a button by its name.
    QFETCH(QString, dialog);
    QFETCH(bool, busy);
    Fixture f;
    f.showWindow();
    // Has a path, so in the busy row the run goes straight to a held write and no file choice
    // comes in between.
    const QString key = f.addPlot(u"港町"_s, true, u"C:\\p\\港町.kasumiba"_s);
    Modal *modal = nullptr;
    if (dialog == u"closeTab"_s) {
        Kasumiba::requestCloseTab(f.store.store, f.ui, key);
        modal = f.closeTab;
    } else {
        f.ui.openDialog(quitRequest());
        modal = f.quit;
    }
    if (busy) {
        f.platform.holdWrites = true;
        QTest::mouseClick(f.quit->saveAllButton(), Qt::LeftButton);
        QVERIFY(f.quit->isBusy());
    }
    // Fetched after the run has started, so in the busy row the names are compared with the labels
    // as they read then.
    const QList<Button *> buttons = modal->panel()->actionRow()->findChildren<Button *>();
    QCOMPARE(buttons.size(), 3);
    for (Button *button : buttons) {
        QCOMPARE(button->accessibleName(), button->text());
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(access->role(), QAccessible::Button);
        QCOMPARE(access->text(QAccessible::Name), button->text());
    }
    if (busy) {
        // The name has to follow when the label changes; one set once at creation would still
        // announce the old action.
        QCOMPARE(f.quit->saveAllButton()->accessibleName(), QuitDialog::SAVING);
        // Lets the held write finish, so the run ends before the Fixture is taken down.
        f.platform.releaseAll();
    }
}

void tst_Dialogs::modalLook()
{
    Fixture f;
    f.showWindow();
    const QString key = f.addPlot(u"港町"_s, true);
    Kasumiba::requestCloseTab(f.store.store, f.ui, key);
    ModalPanel *panel = f.closeTab->panel();

    QCOMPARE(f.closeTab->geometry(), f.window.rect());
    // With the window at 1000 by 700 the panel starts at x = 270. Its height depends on its
    // content, so y is worked out from the measured height.
    QCOMPARE(panel->width(), 460);
    QCOMPARE(panel->x(), (1000 - 460) / 2);
    QCOMPARE(panel->y(), (700 - panel->height()) / 2);

    // Padding 20 above, 22 at the sides, 16 below; 6 under the heading, 14 around the text.
    const QRect heading = panel->headingLabel()->geometry();
    QCOMPARE(heading.topLeft(), QPoint(22, 20));
    // Two side paddings of 22 come off the width of 460, which leaves 416.
    QCOMPARE(heading.width(), 460 - 44);
    QCOMPARE(heading.height(), 24); // 16 pixels at line height 1.5
    TextLabel *text = nullptr;
    // The label is looked up by its text, since the heading is a part of the same panel and other
    // labels may be too.
    for (TextLabel *label : panel->findChildren<TextLabel *>()) {
        if (label->text() == CloseTabDialog::TEXT)
            text = label;
    }
    QVERIFY(text);
    QCOMPARE(text->colorToken(), ColorToken::TextSub);
    QCOMPARE(text->y() - heading.bottom() - 1, 6);
    // A button's own geometry is relative to the action row, so the corner is mapped to the panel
    // before distances are measured.
    const QRect save
        = QRect(f.closeTab->saveButton()->mapTo(panel, QPoint()), f.closeTab->saveButton()->size());
    const QRect discard = QRect(f.closeTab->discardButton()->mapTo(panel, QPoint()),
                                f.closeTab->discardButton()->size());
    const QRect cancel = QRect(f.closeTab->cancelButton()->mapTo(panel, QPoint()),
                               f.closeTab->cancelButton()->size());
    QCOMPARE(save.top() - text->geometry().bottom() - 1, 14);
    // The last button ends at 438, which is the width of 460 less the side padding of 22.
    QCOMPARE(save.right() + 1, 460 - 22);
    QCOMPARE(panel->height() - save.bottom() - 1, 16);
    QCOMPARE(save.height(), 34);
    QCOMPARE(save.left() - discard.right() - 1, 6);
    QCOMPARE(discard.left() - cancel.right() - 1, 6);
    QCOMPARE(panel->actionRow()->objectName(), u"modal-actions"_s);

    // Scrim #0a101e at 32% over what lies beneath; the panel in color-bg-overlay.
    const QImage shot = f.window.grab().toImage();
    const QColor app = Style::color(ColorToken::BgApp);
    // Ordinary blending, channel by channel: 68% of what lies beneath plus 32% of the scrim. A red
    // of 240, for example, would become 163.2 + 3.2, rounded to 166.
    const QColor expected(qRound(app.red() * 0.68 + 0x0a * 0.32),
                          qRound(app.green() * 0.68 + 0x10 * 0.32),
                          qRound(app.blue() * 0.68 + 0x1e * 0.32));
    // A point in the bare corner of the window, away from the painted cards and the panel.
    const QColor scrim = shot.pixelColor(5, 5);
    // Allows 2 steps per channel, because the painter may round differently from the formula
    // above.
    QVERIFY2(std::abs(scrim.red() - expected.red()) <= 2
                 && std::abs(scrim.green() - expected.green()) <= 2
                 && std::abs(scrim.blue() - expected.blue()) <= 2,
             qPrintable(scrim.name()));
    // The image covers the window, so the panel's box has to be in window coordinates too.
    const QRect box = f.inWindow(panel);
    // 8 pixels in from the left edge is inside the side padding, so no text or button can colour
    // this pixel.
    QCOMPARE(shot.pixelColor(box.left() + 8, box.center().y()),
             Style::color(ColorToken::BgOverlay));
    // Corners of 14 pixels: the very corner shows the scrim, not the panel.
    QVERIFY(shot.pixelColor(box.topLeft()) != Style::color(ColorToken::BgOverlay));
    // The shadow darkens the scrim just below the panel.
    QVERIFY(shot.pixelColor(box.center().x(), box.bottom() + 12).lightness() < scrim.lightness());
}

void tst_Dialogs::modalWidth()
{
    Fixture f;
    f.showWindow();
    f.ui.openDialog(quitRequest());
    // Changed after the dialog was opened, so the panel has to take in the new entry and still
    // keep its width.
    f.makeDirty(f.firstKey());
    ModalPanel *panel = f.quit->panel();
    QCOMPARE(panel->width(), 460);

    // A narrow window leaves 16 pixels on either side; the scrim follows the window.
    f.window.resize(420, 640);
    QCOMPARE(f.quit->geometry(), QRect(0, 0, 420, 640));
    QCOMPARE(panel->geometry().left(), 16);
    // 420 less 16 on either side is 388, narrower than the usual 460, so here the window decides.
    QCOMPARE(panel->width(), 420 - 32);
    QCOMPARE(panel->y(), (640 - panel->height()) / 2);

    // With enough room again the panel returns to its usual width and doesn't stay at the narrow
    // one.
    f.window.resize(1200, 800);
    QCOMPARE(panel->width(), 460);
    f.quit->setPanelWidth(560);
    // A new width takes effect on the open dialog at once and the panel is centred anew, at (1200
    // - 560) / 2 = 320.
    QCOMPARE(panel->width(), 560);
    QCOMPARE(panel->x(), (1200 - 560) / 2);
}

void tst_Dialogs::scrimSwallowsPointer()
{
    Fixture f;
    f.showWindow();
    const QString key = f.addPlot(u"港町"_s, true);
    // Beneath the closed dialog the board takes presses.
    QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    // Proves that the clicks sent below would reach the board if no dialog were in the way. This
    // one press stays in the count.
    QCOMPARE(f.beneath->presses, 1);

    Kasumiba::requestCloseTab(f.store.store, f.ui, key);
    const QRect box = f.inWindow(f.closeTab->panel());
    // Two points on the scrim in opposite corners, one in the panel's padding and one in its
    // middle, so both the bare and the filled parts are tried.
    const QList<QPoint> points{QPoint(10, 10), QPoint(990, 690), box.topLeft() + QPoint(6, 6),
                               box.center()};
    for (const QPoint &point : points) {
        QWidget *hit = f.window.childAt(point);
        QVERIFY(hit == f.closeTab || f.closeTab->isAncestorOf(hit));
        // Sent to the native window and not to a widget, so that Qt itself decides which widget
        // gets the press, as it does for a real mouse.
        QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(f.window.windowHandle(), Qt::LeftButton, {}, point);
        QTest::mouseClick(f.window.windowHandle(), Qt::RightButton, {}, point);
        // Sent to the widget found at the point. Qt offers an ignored wheel event to the parents,
        // so a dialog that didn't accept it would pass it on to the window.
        QWheelEvent wheel(QPointF(point), f.window.mapToGlobal(QPointF(point)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(hit, &wheel);
    }
    // Still the one press from before the dialog opened.
    QCOMPARE(f.beneath->presses, 1);
    QCOMPARE(f.beneath->wheels, 0);
    QCOMPARE(f.window.presses, 0);
    // Pressing the scrim changes nothing: the dialog stays.
    QVERIFY(f.closeTab->isVisible());
    QCOMPARE(*f.ui.get().dialog, closeTabRequest(key));
}

void tst_Dialogs::laterSiblingsStayAbove()
{
    // The frame creates the notice stack after the dialogs; opening a dialog must not cover it.
    Fixture f;
    auto *notices = new QWidget(&f.window);
    // The box spans x from 24 to 323 and y from 600 to 645, so the point (100, 620) tested below
    // lies inside it.
    notices->setGeometry(24, 600, 300, 46);
    f.showWindow();
    f.makeDirty(f.firstKey());
    f.ui.openDialog(quitRequest());
    QVERIFY(f.quit->isVisible());
    // The scrim covers the whole window, so it would be found here if the dialog raised itself on
    // opening.
    QCOMPARE(f.window.childAt(QPoint(100, 620)), notices);
}

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
