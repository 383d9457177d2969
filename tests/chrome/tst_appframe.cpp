/*
 * Drives a whole application frame with synthetic key, mouse, focus and input-method events and
 * checks what they leave behind in the workspace store, the UI store, the fake platform and the
 * widget tree. The usual start is a Fixture, which holds one selected card; the input goes to the
 * board, a control or the frame, and the outcome is read back from the stores, often as a one-line
 * snapshot compared with a base line in which just the expected fields are replaced. Delays of the
 * store are stepped with a fake clock, while the painting test watches a running event loop in
 * real time. Tests about focus need an active window and check for it first.
 */
#include "app/board/canvas/viewport.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/inlineeditor.h"
#include "app/board/sky/ambientbackground.h"
#include "app/board/view/boardview.h"
#include "app/chrome/dialogs/closetabdialog.h"
#include "app/chrome/editors/cardeditor.h"
#include "app/chrome/frame/appframe.h"
#include "app/chrome/notices/noticeitem.h"
#include "app/chrome/notices/noticestack.h"
#include "app/chrome/popover/popovers.h"
#include "app/model/sample.h"
#include "app/style/button.h"
#include "app/style/style.h"
#include "app/style/textfield.h"
#include "app/ui/uistore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsTextItem>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QtTest>

#include <map>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

// Lets a popover request travel in a QVariant, which the data column and the fetch in
// escapeClosesPopoverFirst rely on. The macro specialises a Qt template, so it has to stand
// outside every namespace and name the type in full.
Q_DECLARE_METATYPE(Kasumiba::PopoverRequest)

namespace {

// A restored workspace with one card selected, shown in a frame of the window's size.
struct Fixture
{
    Fixture()
    {
        // Adding the card also selects it and records one undo step, which is where sel=card,
        // cards=1 and past=1 in the base line come from.
        fixture.store.addCard(100, 100);
        frame.resize(1440, 900);
        frame.show();
        frame.activateWindow();
        // The focus widget decides what a key means, and only an active window has one.
        active = QTest::qWaitForWindowActive(&frame);
        // Gives the keys a defined starting point: the frame itself, until a test moves the focus
        // to the board or a control.
        frame.setFocus();
    }

    WorkspaceStore &store() { return fixture.store; }
    // Looks the active tab up anew at each call. Call it again after a change of the store instead
    // of holding on to the reference, since the change may have put another tab or another
    // document in its place.
    const Tab &tab() { return *store().active(); }

    // What the keys can change, in one line, so that a table row names its whole outcome.
    QString snapshot()
    {
        // Reads the active tab, so after a key that opens a new plot the card count, zoom and undo
        // depth are those of the new plot.
        const Tab &t = tab();
        const UiState &u = ui.get();
        // Indexed by the numeric value of the popover kind, so the order here must match the
        // enumeration; a kind added there needs its name at the same position here.
        const QStringList kinds{u"none"_s, u"card"_s, u"tag"_s,  u"conn"_s,
                                u"lane"_s, u"help"_s, u"file"_s, u"light"_s};
        // The field names before the equals signs are what with() matches on, and the fields are
        // parted by single spaces, so no value may contain a space. Zoom is cut to two decimals to
        // keep floating-point noise out of the comparison.
        return u"tool=%1 space=%2 pop=%3 sel=%4 cards=%5 lanes=%6 zoom=%7 past=%8 tabs=%9"_s
            .arg(toolName(u.tool))
            .arg(int(u.spaceHeld))
            .arg(kinds.at(int(u.popover.kind)))
            .arg(store().getState()->selection.kindName())
            .arg(t.doc->cards.size())
            .arg(t.doc->lanes.size())
            .arg(QString::number(t.doc->view.zoom, 'f', 2))
            .arg(t.past.size())
            .arg(store().getState()->tabs.size());
    }

    // The order of these members matters: the frame is declared after the platform, the store and
    // the UI store, so it is destroyed before them and can still commit a draft and write the
    // session while it goes. The platform is not handed to anything; its lists simply fill as the
    // program saves and asks for files.
    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    AppFrame frame{fixture.store, ui, [this] {
                       ++quits;
                   }};
    // Counts the calls of the quit action given to the frame.
    int quits = 0;
    // Whether the window became active in time. Tests that depend on a real focus widget verify
    // this first, so that a desktop which refuses activation shows up as such and not as a
    // puzzling key failure.
    bool active = false;
};

// The snapshot right after the Fixture is built. keyMap compares against it before sending its
// key, so a changed starting state is reported apart from a wrong key.
const QString BASE
    = u"tool=select space=0 pop=none sel=card cards=1 lanes=0 zoom=1.00 past=1 tabs=1"_s;

// Builds an expected snapshot from the differences alone. For example "sel=none cards=0" turns
// sel=card into sel=none and cards=1 into cards=0 and leaves the other seven fields. The order of
// the changes does not matter, but a misspelt field name matches nothing and is dropped without a
// word.
QString with(const QString &changes)
{
    // Each change replaces the field of the same name in the base line.
    QStringList fields = BASE.split(u' ');
    // Skipping empty parts makes an empty string a valid argument that yields the base line
    // itself.
    for (const QString &change : changes.split(u' ', Qt::SkipEmptyParts)) {
        const QString name = change.section(u'=', 0, 0);
        for (QString &field : fields) {
            // Compares the whole name before the equals sign, so a change can't hit a field whose
            // name merely begins alike.
            if (field.section(u'=', 0, 0) == name)
                field = change;
        }
    }
    return fields.join(u' ');
}

// Remembers, for every widget of the program, when it was last painted.
class PaintRecorder : public QObject
{
public:
    // An event filter on the application object sees the events of the objects in the main thread
    // before they do, so no widget has to be registered, including those created later.
    PaintRecorder()
    {
        m_clock.start();
        qApp->installEventFilter(this);
    }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    // The widgets painted within the last milliseconds, by class and object name.
    QStringList paintedWithin(qint64 ms) const
    {
        // Older entries stay in the map and are merely passed over, so the same recorder can be
        // asked again after a further wait.
        QStringList names;
        for (const auto &[widget, at] : m_last) {
            if (m_clock.elapsed() - at.when <= ms)
                names << at.name;
        }
        return names;
    }

protected:
    // Returns false for every event: the recorder only listens, and the widgets must go on
    // painting as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Only the latest painting of an object is kept. The name is copied as text at that
            // moment and the pointer serves as a mere key, so a widget that has been deleted since
            // can still be reported.
            m_last[watched]
                = {m_clock.elapsed(), QString::fromLatin1(watched->metaObject()->className()) + u' '
                                          + watched->objectName()};
        }
        return false;
    }

private:
    struct Paint
    {
        qint64 when = 0;
        QString name;
    };
    // Monotonic, and the one time base for both the stamps and the question how long ago they were
    // made.
    QElapsedTimer m_clock;
    std::map<QObject *, Paint> m_last;
};

} // namespace

// Qt Test runs the private slots in order and calls a slot ending in _data first to fill the rows
// of its partner. Each test builds its own stores and frame, so no document or selection carries
// over, but the application and the Style instance are shared.
class tst_AppFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyMap_data();
    void keyMap();
    void focusedControlsKeepTheirKeys_data();
    void focusedControlsKeepTheirKeys();
    void saveWorksWhileTyping();
    void keysWaitForTheComposition_data();
    void keysWaitForTheComposition();
    void compositionEndsWithTheFocus();
    void escapeClosesPopoverFirst_data();
    void escapeClosesPopoverFirst();
    void spaceEndsOnReleaseAndFocusLoss();
    void deleteNotices_data();
    void deleteNotices();
    void keysDoNothingUnderDialog();
    void keysReachTheFrameWithNothingFocused();
    void focusComesBackAfterDialogsAndNotices_data();
    void focusComesBackAfterDialogsAndNotices();
    void addEventAtCenterOfScrolledBoard();
    void samplePlotIsFittedAndUndoable();
    void themeSetsFamily();
    void bootSurfaceUntilRestored();
    void teardownCommitsDraftAndWritesSession();
    void stillFramePaintsNothing_data();
    void stillFramePaintsNothing();
};

// Each row is one key press on the board and the complete state expected after it. A row that
// expects the plain base line states that the key must change nothing at all.
void tst_AppFrame::keyMap_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");

    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("H hand") << int(Qt::Key_H) << none << u"h"_s << with(u"tool=hand"_s);
    QTest::newRow("Shift+A arrow") << int(Qt::Key_A) << shift << u"A"_s << with(u"tool=arrow"_s);
    QTest::newRow("R line") << int(Qt::Key_R) << none << u"r"_s << with(u"tool=line"_s);
    QTest::newRow("Escape clears selection")
        << int(Qt::Key_Escape) << none << QString() << with(u"sel=none"_s);
    // Past rises from 1 to 2, since the deletion is an undo step of its own on top of the one from
    // adding the card.
    QTest::newRow("Delete card") << int(Qt::Key_Delete) << none << QString()
                                 << with(u"sel=none cards=0 past=2"_s);
    QTest::newRow("Enter opens editor")
        << int(Qt::Key_Return) << none << u"\r"_s << with(u"pop=card"_s);
    // The selection still reads "card", but it is the new card that is selected and opened in the
    // editor.
    QTest::newRow("N adds event") << int(Qt::Key_N) << none << u"n"_s
                                  << with(u"pop=card cards=2 past=2"_s);
    QTest::newRow("L adds lane") << int(Qt::Key_L) << none << u"l"_s
                                 << with(u"pop=lane lanes=1 past=2 sel=lane"_s);
    QTest::newRow("? help") << int(Qt::Key_Question) << shift << u"?"_s << with(u"pop=help"_s);
    QTest::newRow("Space holds hand") << int(Qt::Key_Space) << none << u" "_s << with(u"space=1"_s);
    // Undoes the Fixture's own addCard: the card goes, the undo depth falls from 1 to 0, and the
    // selection goes with the card it named.
    QTest::newRow("Ctrl+Z undo") << int(Qt::Key_Z) << ctrl << QString()
                                 << with(u"sel=none cards=0 past=0"_s);
    QTest::newRow("Ctrl+Shift+Z redo, nothing to redo")
        << int(Qt::Key_Z) << ctrl + shift << QString() << BASE;
    QTest::newRow("Ctrl+D duplicates")
        << int(Qt::Key_D) << ctrl << QString() << with(u"cards=2 past=2"_s);
    QTest::newRow("Ctrl+= zooms in")
        << int(Qt::Key_Equal) << ctrl << QString() << with(u"zoom=1.20"_s);
    // Plus is reached with Shift on many keyboards, so this row carries both modifiers and must
    // zoom just as Ctrl+= does.
    QTest::newRow("Ctrl++ zooms in")
        << int(Qt::Key_Plus) << ctrl + shift << QString() << with(u"zoom=1.20"_s);
    // One step out is the inverse of one step in: 1 / 1.2 is 0.8333, which the snapshot shows as
    // 0.83.
    QTest::newRow("Ctrl+- zooms out")
        << int(Qt::Key_Minus) << ctrl << QString() << with(u"zoom=0.83"_s);
    // The first plot keeps its card; the zeros belong to the new, empty plot, which has become the
    // active one.
    QTest::newRow("Ctrl+T new plot")
        << int(Qt::Key_T) << ctrl << QString() << with(u"tabs=2 cards=0 past=0 sel=none"_s);
    QTest::newRow("Meta counts as Ctrl")
        << int(Qt::Key_D) << int(Qt::MetaModifier) << QString() << with(u"cards=2 past=2"_s);
    QTest::newRow("other Ctrl key") << int(Qt::Key_K) << ctrl << QString() << BASE;
    QTest::newRow("other key") << int(Qt::Key_X) << none << u"x"_s << BASE;
}

void tst_AppFrame::keyMap()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, after);

    Fixture f;
    QCOMPARE(f.snapshot(), BASE);
    QWidget *target = f.frame.board();
    target->setFocus();
    // Built by hand so that the row decides the text the event carries, and sent as a press
    // without a release. A release would end the hold and the Space row would read space=0.
    // Sending is synchronous, so the snapshot can be taken at once.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(target, &press);
    QCOMPARE(f.snapshot(), after);
}

// Names the control that has the focus, the key, and how many clicks the control should make of
// it. The stores must stay at the base line in all rows.
void tst_AppFrame::focusedControlsKeepTheirKeys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("clicks");

    QTest::newRow("Delete in a text field") << u"field"_s << int(Qt::Key_Delete) << 0 << 0;
    QTest::newRow("N in a text field") << u"field"_s << int(Qt::Key_N) << 0 << 0;
    QTest::newRow("Ctrl+Z in a text field")
        << u"field"_s << int(Qt::Key_Z) << int(Qt::ControlModifier) << 0;
    QTest::newRow("Space on a button") << u"button"_s << int(Qt::Key_Space) << 0 << 1;
    QTest::newRow("Enter on a button") << u"button"_s << int(Qt::Key_Return) << 0 << 1;
    // A button has no use for Delete, yet the key must not fall through to the selected card while
    // the focus is in the top bar.
    QTest::newRow("Delete on a top-bar button") << u"topbar"_s << int(Qt::Key_Delete) << 0 << 0;
}

void tst_AppFrame::focusedControlsKeepTheirKeys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, clicks);

    Fixture f;
    QVERIFY(f.active);
    QWidget *topbar = f.frame.findChild<QWidget *>(u"topbar"_s);
    QVERIFY(topbar);
    // The field and the plain button are put on the board, inside the area whose keys the frame
    // handles, so it is the control's own focus that has to hold the shortcuts back.
    QWidget *host = focus == u"topbar"_s ? topbar : static_cast<QWidget *>(f.frame.board());
    QWidget *control = nullptr;
    int clicked = 0;
    if (focus == u"field"_s) {
        control = new QLineEdit(host);
    } else {
        auto *button = new Button(u"ボタン"_s, Button::Look::Ghost, host);
        connect(button, &Button::clicked, [&] { ++clicked; });
        control = button;
    }
    control->show();
    control->setFocus();
    // Without the focus on the control the rest could pass or fail for the wrong reason, so this
    // is settled before the key is sent.
    QVERIFY(control->hasFocus());

    // Sends press and release, because a button makes its click from Space when the key is let go.
    QTest::keyClick(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clicked, clicks);
    QCOMPARE(f.snapshot(), BASE);
}

void tst_AppFrame::saveWorksWhileTyping()
{
    Fixture f;
    auto *field = new QLineEdit(f.frame.board());
    field->show();
    field->setFocus();
    // Queues the answer to the next save dialog. When the queue is empty, the dialog counts as
    // cancelled.
    f.platform.savePicks.push_back(u"C:\\plots\\a.kasumiba"_s);

    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    // The file is written although the focus is in a text field: saving and opening a tab are
    // among the shortcuts that typing does not hold back.
    QCOMPARE(f.platform.writes, QStringList{u"C:\\plots\\a.kasumiba"_s});
    QCOMPARE(f.tab().filePath, std::optional<QString>(u"C:\\plots\\a.kasumiba"_s));

    // Shift asks for a new place even though the plot has a file now.
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // One name is suggested for each save dialog, so two entries mean that the second save asked
    // again. No pick is queued for it, so that choice is cancelled.
    QCOMPARE(f.platform.suggestedNames.size(), 2);
    QTest::keyClick(field, Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(f.store().getState()->tabs.size(), 2);
}

namespace {

// Plays the part of an input method. A preedit text starts or continues a composition, while an
// empty preedit with a commit string ends it and inserts the text. The event goes to the focus
// widget, so a field must have the focus before this is called.
void sendComposition(const QString &preedit, const QString &commit = {})
{
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
}

} // namespace

// The same keys are tried while typing on the board itself and in the card editor of the popover,
// because the two fields take their keys by different routes: a graphics item in the board's scene
// and a widget in the popover panel.
void tst_AppFrame::keysWaitForTheComposition_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    const int ctrl = Qt::ControlModifier;
    QTest::newRow("in place: Ctrl+S") << u"inline"_s << int(Qt::Key_S) << ctrl;
    QTest::newRow("in place: Ctrl+Shift+S")
        << u"inline"_s << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("in place: Ctrl+O") << u"inline"_s << int(Qt::Key_O) << ctrl;
    QTest::newRow("in place: Ctrl+T") << u"inline"_s << int(Qt::Key_T) << ctrl;
    QTest::newRow("in place: Enter") << u"inline"_s << int(Qt::Key_Return) << 0;
    QTest::newRow("in place: Escape") << u"inline"_s << int(Qt::Key_Escape) << 0;
    QTest::newRow("in place: Tab") << u"inline"_s << int(Qt::Key_Tab) << 0;
    QTest::newRow("card editor: Ctrl+S") << u"editor"_s << int(Qt::Key_S) << ctrl;
    QTest::newRow("card editor: Ctrl+T") << u"editor"_s << int(Qt::Key_T) << ctrl;
    QTest::newRow("card editor: Escape") << u"editor"_s << int(Qt::Key_Escape) << 0;
}

void tst_AppFrame::keysWaitForTheComposition()
{
    QFETCH(QString, where);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    Fixture f;
    QVERIFY(f.active);
    // The draft belongs to the workspace store and the in-place editor to the UI store. This link
    // takes the editor down as soon as the draft ends, so a key that wrongly ended the draft would
    // show below as a vanished editor.
    f.store().onDraftEnded([&f] { f.ui.setInlineEdit(std::nullopt); });
    const QString card = f.tab().doc->cards.at(0)->id;
    InlineEditor *editor = nullptr;
    if (where == u"inline"_s) {
        f.ui.setInlineEdit(InlineEdit{f.tab().key, card, CardTextField::Title});
        editor = f.frame.board()->boardScene()->inlineEditor();
        QVERIFY(editor);
        QVERIFY(editor->textItem()->hasFocus());
    } else {
        f.ui.openPopover(PopoverRequest::card(card, PopoverRequest::Focus::Title));
        auto *cardEditor = f.frame.popovers()->panel()->findChild<CardEditor *>();
        QVERIFY(cardEditor);
        // The editor must have put the focus in the title field by itself, as the composition goes
        // to whichever widget has it.
        QCOMPARE(QApplication::focusWidget(), cardEditor->titleField());
    }
    // Queued before the blocked key on purpose: a save that slipped through would find a place and
    // leave a written file to notice, and otherwise the pick is left for the save at the end.
    f.platform.savePicks.push_back(u"C:\\plots\\a.kasumiba"_s);
    // A copy from before the key: no popover in the in-place rows, the card's editor in the
    // others. Escape must not have closed it.
    const PopoverRequest popover = f.ui.get().popover;

    sendComposition(u"きょうははれです"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Also lets work run that was queued for the event loop, so that a late reaction to the key
    // can't be missed.
    QApplication::processEvents();
    // Nothing happened: no dialog, no file, no tab, and the field still composes.
    QVERIFY(f.platform.pickKinds.isEmpty());
    QVERIFY(f.platform.writes.isEmpty());
    QCOMPARE(f.store().getState()->tabs.size(), 1);
    QCOMPARE(f.ui.get().popover, popover);
    if (editor) {
        // The same pointer as before means the editor was neither closed nor replaced by a new
        // one.
        QCOMPARE(f.frame.board()->boardScene()->inlineEditor(), editor);
        QVERIFY(!editor->isFinished());
        QVERIFY(editor->isComposing());
    }

    // Once the phrase is committed the keys work again, and it is what gets saved.
    sendComposition({}, u"今日は晴れです"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    // Exactly one entry, so the key sent during the composition did not lead to a delayed write
    // either.
    QCOMPARE(f.platform.writes, QStringList{u"C:\\plots\\a.kasumiba"_s});
    // The text was still a draft when Ctrl+S arrived; the save has to commit it first for it to
    // reach the document and the file.
    QCOMPARE(f.tab().doc->cards.at(0)->title, u"今日は晴れです"_s);
    QVERIFY(f.platform.files.value(u"C:\\plots\\a.kasumiba"_s).contains(u"今日は晴れです"_s));
}

void tst_AppFrame::compositionEndsWithTheFocus()
{
    // A field that loses the focus while composing hears no more of it; the keys must not
    // stay blocked.
    Fixture f;
    QVERIFY(f.active);
    auto *field = new QLineEdit(f.frame.board());
    field->show();
    field->setFocus();
    sendComposition(u"きょう"_s);
    // The field gets no closing input-method event here, so the end of the composition has to be
    // noticed from the change of focus.
    f.frame.board()->setFocus();
    QTest::keyClick(f.frame.board(), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(f.store().getState()->tabs.size(), 2);

    // Nor does a field that goes away.
    field = new QLineEdit(f.frame.board());
    field->show();
    field->setFocus();
    sendComposition(u"きょう"_s);
    // Deleted while it has the focus and is composing, so nothing can be asked of the field
    // afterwards.
    delete field;
    // Deleting the focused field may leave no focus widget, and then the key goes to the frame
    // instead.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f.frame, Qt::Key_T,
                    Qt::ControlModifier);
    // One tab from the start and one for each of the two Ctrl+T presses.
    QCOMPARE(f.store().getState()->tabs.size(), 3);
}

void tst_AppFrame::escapeClosesPopoverFirst_data()
{
    QTest::addColumn<PopoverRequest>("popover");
    // The panel's own filter takes the key while it shows.
    QTest::newRow("panel shown") << PopoverRequest::simple(PopoverRequest::Kind::Help);
    // An editor whose card went (undone, say) stays asked for without a panel until the card
    // comes back: the frame itself gets the key.
    QTest::newRow("asked for, no panel") << PopoverRequest::card(u"gone"_s);
}

void tst_AppFrame::escapeClosesPopoverFirst()
{
    QFETCH(PopoverRequest, popover);
    Fixture f;
    // Gives the second Escape something visible to undo. The first must close the popover and
    // leave the tool and selection alone; the second returns to the select tool and clears the
    // selection.
    f.ui.setTool(Tool::Hand);
    f.ui.openPopover(popover);
    QTest::keyClick(f.frame.board(), Qt::Key_Escape);
    QCOMPARE(f.snapshot(), with(u"tool=hand"_s));
    QTest::keyClick(f.frame.board(), Qt::Key_Escape);
    QCOMPARE(f.snapshot(), with(u"sel=none"_s));
}

void tst_AppFrame::spaceEndsOnReleaseAndFocusLoss()
{
    Fixture f;
    QWidget *board = f.frame.board();
    // A press without a release, so Space stays held.
    QTest::keyPress(board, Qt::Key_Space);
    // Auto-repeats change nothing while the key is held.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s, true);
    QApplication::sendEvent(board, &repeat);
    QVERIFY(f.ui.get().spaceHeld);

    // Released over a text field, which the frame does not otherwise listen to.
    auto *field = new QLineEdit(board);
    field->show();
    // The hold has to end wherever the key is let go, or the hand tool would stick after the focus
    // moved during the hold.
    QTest::keyRelease(field, Qt::Key_Space);
    QVERIFY(!f.ui.get().spaceHeld);

    QTest::keyPress(board, Qt::Key_Space);
    QVERIFY(f.ui.get().spaceHeld);
    // Once another window is active the release goes there, so the loss of activation must itself
    // end the hold. The event is sent by hand so that the test does not depend on the window
    // manager.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&f.frame, &deactivate);
    QVERIFY(!f.ui.get().spaceHeld);
}

// An empty notice text stands for "no notice and no undo step", which is what Delete without a
// selection must give.
void tst_AppFrame::deleteNotices_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("notice");

    QTest::newRow("card") << u"card"_s << u"カードを削除しました（Ctrl+Z で元に戻せます）"_s;
    QTest::newRow("connection") << u"conn"_s << u"接続線を削除しました（Ctrl+Z で元に戻せます）"_s;
    QTest::newRow("lane") << u"lane"_s << u"レーンを削除しました（カードは残っています）"_s;
    QTest::newRow("nothing") << u"none"_s << QString();
}

void tst_AppFrame::deleteNotices()
{
    QFETCH(QString, kind);
    QFETCH(QString, notice);

    Fixture f;
    const QString card = f.tab().doc->cards.at(0)->id;
    // The connection needs a second card as its other end. The other rows get it too, which keeps
    // the set-up alike.
    const QString other = f.store().addCard(600, 100);
    if (kind == u"conn"_s)
        f.store().select(
            Selection::conn(*f.store().addConnection(card, other, ConnectionType::Main, true)));
    else if (kind == u"lane"_s)
        f.store().addLane(); // selects it
    else if (kind == u"card"_s)
        f.store().select(Selection::card(card));
    else
        f.store().select(Selection::none());
    // Taken after the set-up, whose number of undo steps differs from row to row: the two cards
    // give two, and a connection or a lane adds to that. Only the step from Delete itself is
    // counted below.
    const qsizetype before = f.tab().past.size();
    f.ui.openPopover(PopoverRequest::card(card));
    // The popover does not exist yet, so the key reaches the frame from the board.
    f.ui.closePopover();

    QTest::keyClick(f.frame.board(), Qt::Key_Delete);
    const QList<Notice> notices = f.store().getState()->notices;
    if (notice.isEmpty()) {
        QVERIFY(notices.isEmpty());
        QCOMPARE(f.tab().past.size(), before);
        return;
    }
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).text, notice);
    QCOMPARE(notices.at(0).tone, NoticeTone::Info);
    QCOMPARE(f.tab().past.size(), before + 1);
    QCOMPARE(f.store().getState()->selection.kind, Selection::Kind::None);
}

void tst_AppFrame::keysDoNothingUnderDialog()
{
    Fixture f;
    f.ui.openDialog(DialogRequest{DialogRequest::Kind::Quit, {}});
    // Sent straight to the frame and not to the dialog's focused button, so it is the frame's own
    // check for an open dialog that is tested.
    QTest::keyClick(&f.frame, Qt::Key_Delete);
    QTest::keyClick(&f.frame, Qt::Key_N);
    QCOMPARE(f.tab().doc->cards.size(), 1);
}

void tst_AppFrame::keysReachTheFrameWithNothingFocused()
{
    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    QWidget window;
    // The frame is a child of the window, which deletes it. The window is declared after the
    // stores and so goes before them, taking the frame along.
    auto *frame = new AppFrame(fixture.store, ui, {}, &window);
    frame->resize(900, 600);
    window.show();
    // The key goes to the window itself, which lies outside the frame.
    QTest::keyClick(&window, Qt::Key_H);
    QCOMPARE(ui.get().tool, Tool::Hand);
}

void tst_AppFrame::focusComesBackAfterDialogsAndNotices_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("boardHadFocus");
    QTest::addColumn<QString>("focusAfter"); // the object name of the widget with the focus
    QTest::newRow("Escape in the quit dialog") << u"quit escape"_s << true << u"canvas"_s;
    QTest::newRow("Escape in the close-tab dialog") << u"close-tab escape"_s << true << u"canvas"_s;
    QTest::newRow("save all ends on a failed save") << u"quit save all"_s << true << u"canvas"_s;
    QTest::newRow("dialog opened with the focus on a field that went")
        << u"quit escape"_s << false << u"canvas"_s;
    // A click takes the focus to the frame under it, whose keys are the board's.
    QTest::newRow("a notice's close button clicked") << u"notice click"_s << true << u"app"_s;
    QTest::newRow("a notice's close button reached by Tab, then Space")
        << u"notice key"_s << true << u"canvas"_s;
}

void tst_AppFrame::focusComesBackAfterDialogsAndNotices()
{
    // Afterwards the keys are the board's: Space holds the hand tool and dismisses nothing.
    QFETCH(QString, action);
    QFETCH(bool, boardHadFocus);
    QFETCH(QString, focusAfter);
    Fixture f;
    QVERIFY(f.active);
    const QString key = f.tab().key;
    // With a path the plot is saved without asking for a place, so in the save-all row it is the
    // failing write that ends the run.
    f.store().patchTab(key, [](Tab &t) { t.filePath = u"C:\\p\\港の話.kasumiba"_s; });
    f.store().notify(NoticeTone::Danger, u"保存できませんでした：ディスクがいっぱいです"_s, 0);
    f.store().notify(NoticeTone::Info, u"カードを削除しました（Ctrl+Z で元に戻せます）"_s, 0);
    QWidget *board = f.frame.board();
    QLineEdit *field = nullptr;
    if (boardHadFocus) {
        board->setFocus(Qt::MouseFocusReason);
    } else {
        // This field takes the focus before the dialog opens and is deleted under it, so the
        // dialog has no widget left to give the focus back to.
        field = new QLineEdit(&f.frame);
        field->show();
        field->setFocus(Qt::MouseFocusReason);
    }

    IconButton *lastClose = f.frame.notices()->items().last()->closeButton();
    if (action == u"notice click"_s) {
        QTest::mouseClick(lastClose, Qt::LeftButton);
    } else if (action == u"notice key"_s) {
        // The reason matters: focus that arrives by Tab shows the outline, as the next line
        // verifies.
        lastClose->setFocus(Qt::TabFocusReason);
        QVERIFY(lastClose->showsFocusOutline());
        QTest::keyClick(lastClose, Qt::Key_Space);
        QCOMPARE(f.store().getState()->notices.size(), 1);
    } else {
        if (action == u"close-tab escape"_s)
            f.ui.openDialog(DialogRequest{DialogRequest::Kind::CloseTab, key});
        else
            f.ui.openDialog(DialogRequest{DialogRequest::Kind::Quit, {}});
        // The pointer is null in the rows where the board had the focus, and deleting null does
        // nothing.
        delete field;
        // The dialog has moved the focus to one of its own buttons on opening; the key must go
        // there, as it would from a keyboard.
        QWidget *button = QApplication::focusWidget();
        QVERIFY(qobject_cast<Button *>(button));
        if (action == u"quit save all"_s) {
            // Makes the next writes fail with this message, which ends the save-all run and closes
            // the dialog.
            f.platform.writeFailure = u"権限がありません"_s;
            QTest::keyClick(button, Qt::Key_Return);
        } else {
            QTest::keyClick(button, Qt::Key_Escape);
        }
        QVERIFY(!f.ui.get().dialog);
    }

    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    for (NoticeItem *item : f.frame.notices()->items())
        QVERIFY(!item->closeButton()->showsFocusOutline());
    const qsizetype notices = f.store().getState()->notices.size();
    // At least one notice must be left, or the check that Space and Enter dismiss nothing would
    // prove nothing.
    QVERIFY(notices >= 1);
    // Press and release are sent apart so that the hold can be seen between them.
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(f.ui.get().spaceHeld);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(f.store().getState()->notices.size(), notices);
}

void tst_AppFrame::addEventAtCenterOfScrolledBoard()
{
    Fixture f;
    // Far from the origin and at half size, so that a centre computed without the offset or
    // without the zoom lands somewhere else.
    f.store().setView(ViewState{-5000, -3000, 0.5});
    QTest::keyClick(f.frame.board(), Qt::Key_N);

    const QPointF centre = viewCentre(f.tab().doc->view, f.frame.board()->canvasSize());
    // Index 1 is the new card, behind the one from the Fixture.
    const CardRef card = f.tab().doc->cards.at(1);
    // A card's position is its top left corner, so half its size is added to get its middle. The
    // centre of the view is rounded first, since the card is placed around whole coordinates.
    QCOMPARE(QPointF(card->x + CARD_DEFAULT_WIDTH / 2.0, card->y + CARD_MIN_HEIGHT / 2.0),
             QPointF(std::round(centre.x()), std::round(centre.y())));
    QCOMPARE(f.store().getState()->selection, Selection::card(card->id));
    QCOMPARE(f.ui.get().popover, PopoverRequest::card(card->id, PopoverRequest::Focus::Title));
}

void tst_AppFrame::samplePlotIsFittedAndUndoable()
{
    Fixture f;
    f.frame.openSamplePlot();
    QCOMPARE(f.store().getState()->tabs.size(), 2);
    QCOMPARE(f.tab().doc->title, buildSamplePlot()->title);
    const ViewState before = f.tab().doc->view;

    // The fit runs off a timer of the store's fake clock. Until the clock is moved the view is the
    // one the tab opened with, which is why it was noted before.
    f.fixture.time.advance(SAMPLE_FIT_DELAY_MS);
    const ViewState fitted = f.tab().doc->view;
    QCOMPARE(fitted, fitAll(*f.tab().doc, f.frame.board()->canvasSize()));
    // Guards against a fit that happens to equal the opening view, in which case the comparison
    // above would pass without any fitting.
    QVERIFY(!(fitted == before));

    // A single undo empties the board, so the sample went in as one step and the fit added none of
    // its own.
    f.store().undo();
    QVERIFY(f.tab().doc->cards.isEmpty());
}

void tst_AppFrame::themeSetsFamily()
{
    Fixture f;
    f.store().setTheme(u"day"_s);
    // The family is published as a property of the frame as well as in the shared Style, and the
    // two have to change together.
    QCOMPARE(f.frame.property("family").toString(), u"light"_s);
    f.store().setTheme(u"evening"_s);
    QCOMPARE(Style::instance().family(), Family::Dark);
    QCOMPARE(f.frame.property("family").toString(), u"dark"_s);
    QCOMPARE(QApplication::palette().color(QPalette::Window),
             Style::nativePalette(Family::Dark).color(QPalette::Window));
    // Also leaves the shared Style in the light family for the tests that follow.
    f.store().setTheme(u"morning"_s);
    QCOMPARE(Style::instance().family(), Family::Light);
}

void tst_AppFrame::bootSurfaceUntilRestored()
{
    Test::FakePlatform platform;
    // False gives a store that is not yet restored, the state at the start of the program.
    Test::StoreFixture fixture(false);
    UiStore ui;
    AppFrame frame(fixture.store, ui);
    frame.resize(900, 600);
    QCOMPARE(frame.objectName(), u"boot"_s);
    QVERIFY(!frame.board());
    QVERIFY(frame.findChildren<QWidget *>().isEmpty());

    // The frame answers the change within this call, so its widgets can be checked on the next
    // line without an event loop.
    fixture.store.set([](WorkspaceState &state) { state.restored = true; });
    QCOMPARE(frame.objectName(), u"app"_s);
    QVERIFY(frame.board());
    QVERIFY(frame.notices());
    // The notices lie above everything else of the frame.
    QCOMPARE(frame.children().last(), frame.notices());
    // This frame was given no quit action, and without one it makes no quit dialog.
    QVERIFY(!frame.findChild<QWidget *>(u"quit-dialog"_s));
}

void tst_AppFrame::teardownCommitsDraftAndWritesSession()
{
    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    const QString card = fixture.store.addCard(0, 0);
    // Held by pointer so that the frame can be destroyed while the stores and the platform live on
    // to be examined.
    auto frame = std::make_unique<AppFrame>(fixture.store, ui);
    const DraftHandle draft = fixture.store.beginDraft(card, CardTextField::Title);
    fixture.store.updateDraft(draft, u"港の話"_s);

    frame.reset();
    QCOMPARE(fixture.store.active()->doc->cards.at(0)->title, u"港の話"_s);
    // One write in all, and it holds the draft's text, so the draft has to be committed before the
    // session is written.
    QCOMPARE(platform.sessionWrites.size(), 1);
    QVERIFY(platform.sessionWrites.at(0).contains(u"港の話"_s));
}

void tst_AppFrame::stillFramePaintsNothing_data()
{
    QTest::addColumn<bool>("dialog");
    // The tool buttons, the popover and the cards are on show in both; the dialog adds its
    // primary button and a notice.
    QTest::newRow("board with the file menu open") << false;
    QTest::newRow("dialog and notice over the board") << true;
}

void tst_AppFrame::stillFramePaintsNothing()
{
    QFETCH(bool, dialog);
    // A repaint that asks for another repaint only shows on a running event loop, so this
    // guard waits on real time: one second to settle, one to watch.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0); // a blinking caret is no loop
    // The flash time belongs to the whole application. The guard puts it back even when a failing
    // check returns early.
    const auto restoreFlash = qScopeGuard([&] { QApplication::setCursorFlashTime(flashTime); });

    Fixture f;
    QVERIFY(f.active);
    // Holds the animated background, which would otherwise repaint by design.
    f.frame.ambient()->clock().setHold(AmbientClock::Hold::Saver, true);
    f.frame.openSamplePlot();
    // Gets the delayed fit of the sample over with before the watch begins.
    f.fixture.time.advance(SAMPLE_FIT_DELAY_MS);
    f.store().select(Selection::card(f.tab().doc->cards.at(0)->id));
    if (dialog) {
        // Renaming leaves the plot with unsaved changes. On a clean plot the request would close
        // the tab at once and no dialog would appear.
        f.store().renamePlot(u"変更"_s);
        requestCloseTab(f.store(), f.ui, f.tab().key);
        f.store().notify(NoticeTone::Success, u"保存しました：a.kasumiba"_s, 0);
        QVERIFY(f.ui.get().dialog);
    } else {
        f.ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::File));
    }
    QCOMPARE(f.ui.get().tool, Tool::Select);

    PaintRecorder paints;
    QTest::qWait(1000);
    QVERIFY(!paints.paintedWithin(1000).isEmpty()); // the recorder sees the frame at all
    // The second question covers only the last second, so paintings from the time of settling are
    // left out.
    QTest::qWait(1000);
    const QStringList painted = paints.paintedWithin(1000);
    // Names the widgets that painted, which points straight to the source of a loop.
    QVERIFY2(painted.isEmpty(), qPrintable(u"painted while still: "_s + painted.join(u", "_s)));
}

QTEST_MAIN(tst_AppFrame)
#include "tst_appframe.moc"
