/*
 * Drives the card, connection and lane editors with real mouse and key events and checks what
 * reaches the document, the undo history and the notices. Each test builds its own Fixture, which
 * loads editorPlot() into a workspace store, and opens an editor on one record through open().
 * Input then goes to the editor's widgets, and the results are read back from the store rather
 * than from the editor, except where the display itself is under test. The UI store holds the open
 * popover, so a test can tell whether an action closed it or pointed it elsewhere.
 */
#include "app/chrome/editors/cardeditor.h"
#include "app/chrome/editors/connectioneditor.h"
#include "app/chrome/editors/laneeditor.h"
#include "app/chrome/notices/deletenotices.h"
#include "app/style/button.h"
#include "app/style/segmented.h"
#include "app/style/swatch.h"
#include "app/style/switch.h"
#include "app/style/textfield.h"
#include "app/ui/uistore.h"
#include "tests/support/storefixture.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

DocRef editorPlot()
{
    // The arrays are cards, connections, lanes and tags, in that order. c2 has no title, body or
    // tags, so tests that need empty fields start from it. e2 runs opposite to e1 and is
    // undirected, and both cards start inside the lane's 800 by 300 area.
    return Test::plotFrom(
        R"([{"id":"c1","eventNo":"#01","title":"差出人","body":"港町","color":"teal","tagIds":["t1","t2"],"x":0,"y":0},
            {"id":"c2","eventNo":"#02","title":"","color":"gray","x":400,"y":0}])",
        R"([{"id":"e1","from":"c1","to":"c2","type":"main"},
            {"id":"e2","from":"c2","to":"c1","type":"reference","directed":false}])",
        R"([{"id":"l1","title":"第1章","x":0,"y":0,"w":800,"h":300}])",
        R"([{"id":"t1","name":"澪","color":"blue"},{"id":"t2","name":"港町","color":"yellow"}])");
}

struct Fixture
{
    Fixture() { fixture.load(editorPlot()); }

    // Opens the popover in the UI store before building the editor, so that a later check that the
    // popover is closed has something to prove. Calling it twice leaves the first editor alive
    // beside the second.
    template<typename Editor>
    Editor *open(const PopoverRequest &request)
    {
        ui.openPopover(request);
        auto *editor = new Editor(fixture.store, ui, request, &window);
        // The window has no layout, so the editor must be given its size here. Where the height
        // depends on the width it is asked for at 360; otherwise the size hint decides. Clicks aim
        // at widget centres and need this geometry.
        editor->resize(360, editor->hasHeightForWidth() ? editor->heightForWidth(360)
                                                        : editor->sizeHint().height());
        // Shown after the editor is made, because showing a window brings its existing children
        // with it. On a second open() the window is already visible, so this call does nothing for
        // the new editor; tests with two editors just read values from the second.
        window.show();
        return editor;
    }
    WorkspaceStore &store() { return fixture.store; }
    DocRef doc() const { return fixture.doc(); }
    CardRef card(const QString &id) const { return doc()->cards.find(id); }
    ConnectionRef conn(const QString &id) const { return doc()->connections.find(id); }
    qsizetype steps() const { return fixture.pastSize(); }
    // Puts the tone in front of the text, so one comparison covers both: a notice of another tone
    // would come out as "other: …" and fail against an expected "info: …".
    QStringList notices() const
    {
        QStringList texts;
        for (const Notice &n : fixture.state().notices)
            texts << (n.tone == NoticeTone::Info ? u"info: "_s : u"other: "_s) + n.text;
        return texts;
    }

    // The order matters on destruction, which runs upwards: the window goes first and takes the
    // editors built on it along, while the UI store and the workspace store they were given still
    // exist.
    Test::StoreFixture fixture;
    UiStore ui;
    QWidget window;
};

// Clicks the middle of the widget, so the widget must exist and be laid out. A result of named()
// is passed straight in by several tests.
void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Searches the descendants at any depth, but not the root itself, and returns the first whose
// accessible name is exactly equal, or null when there is none.
template<typename T>
T *named(QWidget *root, const QString &accessibleName)
{
    for (T *child : root->findChildren<T *>()) {
        if (child->accessibleName() == accessibleName)
            return child;
    }
    return nullptr;
}

} // namespace

// Qt Test calls the private slots in turn. One ending in _data fills a table first, and the slot
// of the same name without the ending then runs once per row, with a new Fixture each time.
class tst_Editors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingRunIsOneStep_data();
    void typingRunIsOneStep();
    void colourSwatches();
    void tagChips();
    void duplicateMovesTheEditor();
    void deleteCard();
    void bodyGrowsUpToItsLimit();
    void fieldUndoCanBeRedone_data();
    void fieldUndoCanBeRedone();
    void compositionRecordsOnlyItsCommit_data();
    void compositionRecordsOnlyItsCommit();
    void connectionEnds();
    void connectionSettings();
    void deleteConnection();
    void laneEditor();
};

void tst_Editors::typingRunIsOneStep_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("event number") << u"eventNo"_s << u"#01ab"_s;
    QTest::newRow("title") << u"title"_s << u"差出人ab"_s;
    QTest::newRow("body") << u"body"_s << u"港町ab"_s;
}

void tst_Editors::typingRunIsOneStep()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);

    Fixture f;
    auto *editor = f.open<CardEditor>(PopoverRequest::card(u"c1"_s));
    // Looks the card up on each call, so it reads the current document and not the card as it was
    // before the typing.
    const auto value = [&] {
        const CardRef c = f.card(u"c1"_s);
        return field == u"eventNo"_s ? c->eventNo : field == u"title"_s ? c->title : c->body;
    };
    QWidget *input = editor->eventField();
    if (field == u"title"_s)
        input = editor->titleField();
    if (field == u"body"_s) {
        // Typed text goes in at the caret, which has to stand at the end for 港町 to become 港町ab. A
        // line edit already has its caret there once its text is set.
        editor->bodyField()->moveCursor(QTextCursor::End);
        input = editor->bodyField();
    }
    const QString before = value();
    QTest::keyClicks(input, u"ab"_s);
    QCOMPARE(value(), expected);
    // Two letters make one step because they merge: the fixture's time is never advanced here, so
    // both fall within the merge window.
    QCOMPARE(f.steps(), 1);

    // A colour afterwards is a step of its own.
    click(named<Swatch>(editor, u"赤"_s));
    QCOMPARE(f.card(u"c1"_s)->color, u"red"_s);
    QCOMPARE(f.steps(), 2);

    // The fields show what undo brings back.
    f.store().undo();
    // With two steps recorded, the first undo takes back the colour and the second takes back both
    // letters together.
    f.store().undo();
    QCOMPARE(value(), before);
    const QString shown = field == u"body"_s ? editor->bodyField()->toPlainText()
                                             : static_cast<QLineEdit *>(input)->text();
    QCOMPARE(shown, before);
}

void tst_Editors::colourSwatches()
{
    Fixture f;
    auto *editor = f.open<CardEditor>(PopoverRequest::card(u"c1"_s));
    SwatchRow *row = editor->colorSwatches();
    QCOMPARE(row->accessibleName(), u"カードの色"_s);
    QCOMPARE(row->swatches().size(), 10);
    QCOMPARE(row->checkedKey(), u"teal"_s);
    click(named<Swatch>(editor, u"黄"_s));
    click(named<Swatch>(editor, u"紫"_s));
    // Two colours picked with no time passing stay two steps, unlike letters typed in a row.
    QCOMPARE(f.steps(), 2);
    QCOMPARE(row->checkedKey(), u"violet"_s);

    // A tag colour on a card checks no swatch.
    auto *other = f.open<CardEditor>(PopoverRequest::card(u"c2"_s));
    // c2 is gray, which is no swatch's key, so the checked key is the empty string and not a
    // default colour.
    QCOMPARE(other->colorSwatches()->checkedKey(), QString());
}

void tst_Editors::tagChips()
{
    Fixture f;
    auto *editor = f.open<CardEditor>(PopoverRequest::card(u"c1"_s));
    const auto chips = [&] {
        QStringList names;
        for (QWidget *chip : editor->tagRow()->findChildren<QWidget *>(u"tag-chip"_s)) {
            // isHidden() looks at the chip's own flag and not at whether its parents are on
            // screen, so a chip that was taken away but still exists as a child is left out.
            if (!chip->isHidden())
                names << chip->accessibleName();
        }
        return names;
    };
    // In the card's order.
    QCOMPARE(chips(), QStringList({u"澪"_s, u"港町"_s}));
    // The button's accessible name contains the tag's name, which is how one chip's cross is told
    // from another's.
    auto *remove = named<QAbstractButton>(editor, u"タグ「澪」を外す"_s);
    QVERIFY(remove);
    QCOMPARE(remove->objectName(), u"chip-x"_s);
    click(remove);
    QCOMPARE(f.card(u"c1"_s)->tagIds, QList<QString>({u"t2"_s}));
    QCOMPARE(chips(), QStringList({u"港町"_s}));
    click(named<QAbstractButton>(editor, u"タグ「港町」を外す"_s));
    // Taking off the last tag hides the whole row, not just its chip.
    QVERIFY(editor->tagRow()->isHidden());
}

void tst_Editors::duplicateMovesTheEditor()
{
    Fixture f;
    auto *editor = f.open<CardEditor>(PopoverRequest::card(u"c1"_s));
    click(editor->duplicateButton());
    const PopoverRequest &open = f.ui.get().popover;
    QCOMPARE(open.kind, PopoverRequest::Kind::Card);
    const CardRef copy = f.card(open.cardId);
    // The popover must now point to a card that exists and is not c1; the checks below read the
    // copy through that id.
    QVERIFY(copy && copy->id != u"c1"_s);
    // The plot holds #01 and #02, so the copy gets the next number, #03. It lies 28 to the right
    // of and below c1, which is at 0, 0.
    QCOMPARE(copy->eventNo, u"#03"_s);
    QCOMPARE(QPointF(copy->x, copy->y), QPointF(28, 28));
    QCOMPARE(f.fixture.state().selection.id, copy->id);
}

void tst_Editors::deleteCard()
{
    Fixture f;
    auto *editor = f.open<CardEditor>(PopoverRequest::card(u"c1"_s));
    click(editor->deleteButton());
    QVERIFY(!f.card(u"c1"_s));
    // e1 and e2 both have c1 at one end, so deleting the card takes both lines with it and leaves
    // none.
    QVERIFY(f.doc()->connections.isEmpty());
    QVERIFY(!f.ui.get().popover.isOpen());
    QCOMPARE(f.notices(), QStringList(u"info: カードを削除しました（Ctrl+Z で元に戻せます）"_s));
}

void tst_Editors::bodyGrowsUpToItsLimit()
{
    Fixture f;
    auto *editor = f.open<CardEditor>(PopoverRequest::card(u"c2"_s));
    TextArea *body = editor->bodyField();
    QCOMPARE(body->height(), 80);
    QCOMPARE(body->placeholderText(), u"出来事の説明やメモ"_s);
    QTest::keyClicks(body, u"line"_s);
    // Every Enter in a row makes a line (Qt's own would lose each second one).
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(body, Qt::Key_Return);
    QCOMPARE(f.card(u"c2"_s)->body, u"line\n\n\n"_s);
    const int grown = body->height();
    // Four lines of text are more than the starting height of 80 holds, yet stay under the limit,
    // so the field must have grown by now.
    QVERIFY(grown > 80 && grown < 260);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(body, Qt::Key_Return);
    // Three and twenty Enters make 24 lines. The height stops at the limit, and from there the
    // text scrolls instead.
    QCOMPARE(body->height(), CARD_EDITOR_BODY_MAX_HEIGHT);
    QVERIFY(body->verticalScrollBar()->maximum() > 0);
    // The four letters and the 23 line breaks are still a single run of typing.
    QCOMPARE(f.steps(), 1);
}

// Pairs both redo shortcuts with both kinds of field, because a line edit and a text area handle
// undo and redo with code of their own.
void tst_Editors::fieldUndoCanBeRedone_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QKeySequence>("redo");

    const QKeySequence shiftZ(u"Ctrl+Shift+Z"_s);
    const QKeySequence ctrlY(u"Ctrl+Y"_s);
    QTest::newRow("title, Ctrl+Shift+Z") << u"title"_s << shiftZ;
    QTest::newRow("title, Ctrl+Y") << u"title"_s << ctrlY;
    QTest::newRow("body, Ctrl+Shift+Z") << u"body"_s << shiftZ;
    QTest::newRow("body, Ctrl+Y") << u"body"_s << ctrlY;
}

void tst_Editors::fieldUndoCanBeRedone()
{
    QFETCH(QString, field);
    QFETCH(QKeySequence, redo);

    Fixture f;
    auto *editor = f.open<CardEditor>(PopoverRequest::card(u"c2"_s));
    const bool body = field == u"body"_s;
    QWidget *input = body ? static_cast<QWidget *>(editor->bodyField()) : editor->titleField();
    // stored() reads the document and shown() the widget. They are compared separately because a
    // field's own undo could change the text on screen without the store following.
    const auto stored = [&] {
        const CardRef c = f.card(u"c2"_s);
        return body ? c->body : c->title;
    };
    const auto shown = [&] {
        return body ? editor->bodyField()->toPlainText() : editor->titleField()->text();
    };
    const auto undoInField = [&] {
        // However the field splits its own history, a few presses take the typing back.
        for (int i = 0; i < 3 && !shown().isEmpty(); ++i)
            QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
    };
    input->setFocus();
    QTest::keyClicks(input, u"port town"_s);
    QCOMPARE(stored(), u"port town"_s);

    undoInField();
    QCOMPARE(shown(), QString());
    QCOMPARE(stored(), QString());
    QTest::keySequence(input, redo);
    QCOMPARE(shown(), u"port town"_s);
    QCOMPARE(stored(), u"port town"_s);

    // The board's history keeps a way back to the text typed.
    undoInField();
    QCOMPARE(stored(), QString());
    // Emptying the field with its own undo was itself recorded as an edit, so undoing on the board
    // brings the typed text back and redoing empties it again.
    f.store().undo();
    QCOMPARE(stored(), u"port town"_s);
    QCOMPARE(shown(), u"port town"_s);
    f.store().redo();
    QCOMPARE(stored(), QString());
}

// An empty commit string stands for a cancelled composition, which must leave no step behind.
void tst_Editors::compositionRecordsOnlyItsCommit_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("steps");

    QTest::newRow("body, committed") << u"body"_s << u"今日"_s << 1;
    QTest::newRow("body, cancelled") << u"body"_s << QString() << 0;
    QTest::newRow("title, committed") << u"title"_s << u"今日"_s << 1;
    QTest::newRow("title, cancelled") << u"title"_s << QString() << 0;
}

void tst_Editors::compositionRecordsOnlyItsCommit()
{
    QFETCH(QString, field);
    QFETCH(QString, commit);
    QFETCH(int, steps);

    Fixture f;
    auto *editor = f.open<CardEditor>(PopoverRequest::card(u"c2"_s));
    const bool body = field == u"body"_s;
    QWidget *input = body ? static_cast<QWidget *>(editor->bodyField()) : editor->titleField();
    input->setFocus();
    // At a writer's pace: each change of the phrase further apart than the merge window.
    for (const QString &preedit : {u"k"_s, u"きょ"_s, u"きょう"_s, u"今日"_s}) {
        QInputMethodEvent event(preedit, {});
        QApplication::sendEvent(input, &event);
        // Without this advance, preedit texts wrongly recorded as edits could merge into one step
        // and go unnoticed. With it, the four changes would show up as separate steps.
        f.fixture.time.advance(MERGE_WINDOW_MS + 100);
    }
    // An event with an empty preedit ends the composition, and its commit string is what gets
    // inserted.
    QInputMethodEvent end;
    end.setCommitString(commit);
    QApplication::sendEvent(input, &end);

    const CardRef c = f.card(u"c2"_s);
    QCOMPARE(body ? c->body : c->title, commit);
    QCOMPARE(f.steps(), steps);
    // A cancelled composition must not leave the tab marked as changed either.
    QCOMPARE(isDirty(*f.fixture.tab()), steps > 0);
}

void tst_Editors::connectionEnds()
{
    Fixture f;
    auto *editor = f.open<ConnectionEditor>(PopoverRequest::conn(u"e1"_s));
    QCOMPARE(editor->fromEnd()->text(), u"#01 差出人"_s);
    // c2 has an empty title, so the end shows its number followed by a fixed text for a card
    // without one.
    QCOMPARE(editor->toEnd()->text(), u"#02 タイトル未入力"_s);
    QCOMPARE(editor->arrow()->text(), u"→"_s);
    QCOMPARE(editor->typeControl()->currentKey(), u"main"_s);
    QVERIFY(editor->reverseButton()->isEnabled());

    auto *undirected = f.open<ConnectionEditor>(PopoverRequest::conn(u"e2"_s));
    QCOMPARE(undirected->arrow()->text(), u"—"_s);
    QCOMPARE(undirected->directionControl()->currentKey(), u"undirected"_s);
    // Reversing needs a direction, so the button is off for an undirected line;
    // connectionSettings() shows it coming on again.
    QVERIFY(!undirected->reverseButton()->isEnabled());

    // A renamed card shows at once.
    CardChanges title;
    title.title = u"手紙"_s;
    f.store().updateCard(u"c1"_s, title);
    // The first editor is read here, after a second one was opened, so it must still be following
    // the store.
    QCOMPARE(editor->fromEnd()->text(), u"#01 手紙"_s);
}

void tst_Editors::connectionSettings()
{
    Fixture f;
    auto *editor = f.open<ConnectionEditor>(PopoverRequest::conn(u"e2"_s));
    // Puts ends, type, direction and switch into one string, so a click that changes more than its
    // own setting fails too. The three-argument arg() fills %1 to %3 at once, and the later calls
    // take %4 and %5.
    const auto state = [&] {
        const ConnectionRef c = f.conn(u"e2"_s);
        return u"%1→%2 %3 %4 %5"_s.arg(c->from, c->to, connectionTypeName(c->type))
            .arg(c->directed ? u"directed"_s : u"undirected"_s)
            .arg(c->disabled ? u"disabled"_s : u"on"_s);
    };
    QCOMPARE(editor->typeControl()->accessibleName(), u"線の意味"_s);
    click(editor->typeControl()->segment(u"if"_s));
    QCOMPARE(state(), u"c2→c1 if undirected on"_s);
    click(editor->directionControl()->segment(u"directed"_s));
    QCOMPARE(state(), u"c2→c1 if directed on"_s);
    QVERIFY(editor->reverseButton()->isEnabled());
    QCOMPARE(editor->arrow()->text(), u"→"_s);
    click(editor->typeControl()->segment(u"reference"_s));
    QCOMPARE(state(), u"c2→c1 reference directed on"_s);
    click(editor->disabledSwitch());
    QCOMPARE(state(), u"c2→c1 reference directed disabled"_s);
    QVERIFY(editor->disabledSwitch()->isChecked());
    click(editor->reverseButton());
    QCOMPARE(state(), u"c1→c2 reference directed disabled"_s);
    QCOMPARE(editor->fromEnd()->text(), u"#01 差出人"_s);
    // Five clicks make five steps, although the type was changed twice and no time passed.
    QCOMPARE(f.steps(), 5);
}

void tst_Editors::deleteConnection()
{
    Fixture f;
    auto *editor = f.open<ConnectionEditor>(PopoverRequest::conn(u"e1"_s));
    click(editor->deleteButton());
    QVERIFY(!f.conn(u"e1"_s));
    QVERIFY(!f.ui.get().popover.isOpen());
    QCOMPARE(f.notices(), QStringList(u"info: 接続線を削除しました（Ctrl+Z で元に戻せます）"_s));
}

void tst_Editors::laneEditor()
{
    Fixture f;
    auto *editor = f.open<LaneEditor>(PopoverRequest::lane(u"l1"_s));
    TextField *name = editor->nameField();
    QCOMPARE(name->text(), u"第1章"_s);
    QCOMPARE(name->placeholderText(), u"例：第1章／序盤"_s);
    // The whole name is selected, so that typing replaces it.
    QCOMPARE(name->selectedText(), u"第1章"_s);
    QTest::keyClicks(name, u"ab"_s);
    QCOMPARE(f.doc()->lanes.find(u"l1"_s)->title, u"ab"_s);
    QCOMPARE(f.steps(), 1);

    // Enter closes the editor and goes no further.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
    QApplication::sendEvent(name, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(!f.ui.get().popover.isOpen());

    // Enter closed the popover in the UI store, but the editor widget still exists here. The
    // request is opened again so that deleting starts from an open popover.
    f.ui.openPopover(PopoverRequest::lane(u"l1"_s));
    click(editor->deleteButton());
    QVERIFY(f.doc()->lanes.isEmpty());
    // The cards lying in the lane's area outlive it.
    QCOMPARE(f.doc()->cards.size(), 2);
    QCOMPARE(f.notices(), QStringList(u"info: " + LANE_DELETED_FROM_EDITOR_NOTICE));
    // Compares the shared constant with the literal text, so the wording itself is held fast and
    // not just the use of the constant.
    QCOMPARE(LANE_DELETED_FROM_EDITOR_NOTICE, u"レーンを削除しました（Ctrl+Z で元に戻せます）"_s);
}

QTEST_MAIN(tst_Editors)
#include "tst_editors.moc"
