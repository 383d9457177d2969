/*
 * Drives the editor that opens in place of a card's title or body, using key, mouse, wheel and
 * input method events, and checks what reaches the plot. Typed text goes into a draft first; a
 * commit writes it to the plot as one entry in the past, and Escape drops it. Editing is asked for
 * through the interface state and the board creates or removes the editor to match, which is why
 * the helpers that open an editor or press a key call settle() before the checks. Typing and
 * composing do not settle, as the draft follows at once.
 */
#include "app/store/docedit.h"
#include "tests/board/boardfixture.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGraphicsTextItem>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using Kasumiba::Test::BoardFixture;

Q_DECLARE_METATYPE(Kasumiba::CardTextField)
Q_DECLARE_METATYPE(std::optional<Kasumiba::CardTextField>)

namespace {

// A board with the editor already open on card c1. The card is selected first, so tests can also
// check that the selection survives the editing.
struct Editing : BoardFixture
{
    explicit Editing(CardTextField field = CardTextField::Title)
    {
        fixture.store.select(Selection::card(u"c1"_s));
        edit(u"c1"_s, field);
    }

    void edit(const QString &cardId, CardTextField field)
    {
        ui.setInlineEdit(InlineEdit{fixture.tab()->key, cardId, field});
        settle();
    }
    // Falls back to the viewport when no widget has the focus, so there is a receiver for the
    // events even then.
    QWidget *keys() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget() : view.viewport();
    }
    // Typed characters; QTest's own helpers take ASCII only.
    void type(const QString &text)
    {
        for (const QChar ch : text) {
            // The key code is 0 and the text alone carries the character. Each UTF-16 unit is sent
            // as its own key press, so a character outside the basic plane would arrive in two
            // halves.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(keys(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(keys(), &release);
        }
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(keys(), key, modifiers);
        settle();
    }
    // Sends one input method event. A null commit leaves the preedit text pending, as in
    // compose("かん"); compose({}, "漢") ends the composition with 漢 as the text that counts. The
    // test is for null, not for empty.
    void compose(const QString &preedit, const QString &commit = {})
    {
        QInputMethodEvent event(preedit, {});
        if (!commit.isNull())
            event.setCommitString(commit);
        QCoreApplication::sendEvent(keys(), &event);
    }
    // Looks the card up anew in the current document, so call it again after a change instead of
    // keeping the reference. The card has to exist.
    const Card &c1() const { return *fixture.doc()->cards.find(u"c1"); }
};

// Where the board's items differ from the plot and the interface state, or nothing.
QString mismatch(const Editing &e)
{
    const std::optional<InlineEdit> &edit = e.ui.get().inlineEdit;
    // The editor has to be there exactly when the interface state asks for one. This is checked
    // first, before the single cards.
    if (bool(e.editor()) != bool(edit))
        return u"editor shown: %1, asked for: %2"_s.arg(bool(e.editor())).arg(bool(edit));
    for (const CardRef &card : e.fixture.doc()->cards) {
        const CardItem *item = e.card(card->id);
        if (!item || item->card() != card)
            return card->id + u" holds another record"_s;
        const bool editing = edit && edit->cardId == card->id;
        // At most the one card named by the request may be drawn as edited. On a mismatch the item
        // shows the opposite of what was expected, hence the negated value in the message.
        if (item->inputs().editing.has_value() != editing)
            return card->id + u" drawn as edited: "_s + QString::number(!editing);
    }
    return {};
}

// These two have to equal the title and body of c1 in the fixture's plot; the expected texts below
// are built by appending to them.
const QString TITLE = u"差出人のない手紙"_s;
const QString BODY = u"港町の郵便局で働く澪"_s;

} // namespace

class tst_InlineEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheFieldWithTheCaretAtTheEnd();
    void keys_data();
    void keys();
    void enterKeepsEveryLineBreak();
    void escapeCancels();
    void compositionNeverFinishes();
    void compositionPendingAtTheEndIsKept();
    void pastedLineBreaksInATitle();
    void unchangedCommitRecordsNothing();
    void finishesOnFocusLoss();
    void tabSwitchCommitsOnItsTab();
    void cardLeavingTheBoardCommits();
    void draftCommittedWhileTheBoardFollowsIsShown_data();
    void draftCommittedWhileTheBoardFollowsIsShown();
    void doubleClickStaysInTheEditor();
    void doubleClickStartsEditing_data();
    void doubleClickStartsEditing();
    void bodyGrowsThenScrolls();
    void longBodyOpensAtTheCaret();
};

void tst_InlineEditor::showsTheFieldWithTheCaretAtTheEnd()
{
    Editing e;
    InlineEditor *editor = e.editor();
    QVERIFY(editor);
    QCOMPARE(editor->text(), TITLE);
    QCOMPARE(editor->accessibleName(), u"タイトル"_s);
    QVERIFY(editor->textItem()->hasFocus());
    QCOMPARE(editor->textItem()->textCursor().position(), TITLE.size());
    QVERIFY(e.fixture.store.isDraft(editor->draft()));
    // The card draws the editor in its title's place, one row high.
    QCOMPARE(e.card(u"c1"_s)->inputs().editing, std::optional(CardTextField::Title));
    QCOMPARE(editor->box(), e.card(u"c1"_s)->layout().editor);
    // The 4 units come on top of the title's line height at full detail.
    QCOMPARE(editor->box().height(), cardTitleLineHeight(CardDetail::Full) + 4);

    // Every change goes to the draft, nothing to the plot.
    e.type(u"です"_s);
    // Read without settling: the draft has to follow the typing at once, while the plot keeps the
    // old title.
    QCOMPARE(editor->draft()->value, TITLE + u"です"_s);
    QCOMPARE(e.c1().title, TITLE);
}

void tst_InlineEditor::keys_data()
{
    QTest::addColumn<CardTextField>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("committed");
    // The field being edited after the key, or empty when the editor has closed. It is separate
    // from committed because Tab in the title commits and still leaves an editor open, the one for
    // the body.
    QTest::addColumn<std::optional<CardTextField>>("next");

    const auto none = Qt::KeyboardModifiers();
    const auto title = CardTextField::Title;
    const auto body = CardTextField::Body;
    const std::optional<CardTextField> closed;
    QTest::newRow("title Enter") << title << int(Qt::Key_Return) << none << true << closed;
    QTest::newRow("title Shift+Enter")
        << title << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true
        << closed;
    QTest::newRow("title keypad Enter") << title << int(Qt::Key_Enter) << none << true << closed;
    QTest::newRow("title Tab goes to the body")
        << title << int(Qt::Key_Tab) << none << true << std::optional(body);
    // Qt reports Shift+Tab as Key_Backtab, so the row uses that key together with the modifier.
    // Unlike Tab it closes the editor instead of moving to the body.
    QTest::newRow("title Shift+Tab") << title << int(Qt::Key_Backtab)
                                     << Qt::KeyboardModifiers(Qt::ShiftModifier) << true << closed;
    QTest::newRow("body Enter is a line break")
        << body << int(Qt::Key_Return) << none << false << std::optional(body);
    QTest::newRow("body Ctrl+Enter")
        << body << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << true
        << closed;
    QTest::newRow("body Meta+Enter")
        << body << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::MetaModifier) << true << closed;
    QTest::newRow("body Tab moves on") << body << int(Qt::Key_Tab) << none << true << closed;
}

void tst_InlineEditor::keys()
{
    QFETCH(CardTextField, field);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, committed);
    QFETCH(std::optional<CardTextField>, next);

    Editing e(field);
    const QString before = field == CardTextField::Title ? TITLE : BODY;
    e.type(u"追記"_s);
    e.key(Qt::Key(key), modifiers);

    const QString stored = field == CardTextField::Title ? e.c1().title : e.c1().body;
    // A row that does not commit must leave the plot at the old text, even though 追記 is already in
    // the editor.
    QCOMPARE(stored, committed ? before + u"追記"_s : before);
    // Text and commit key together make one entry in the past, not one per character.
    QCOMPARE(e.fixture.pastSize(), committed ? 1 : 0);
    const std::optional<InlineEdit> now = e.ui.get().inlineEdit;
    QCOMPARE(now.has_value(), next.has_value());
    if (!next) {
        QVERIFY(!e.editor());
        return;
    }
    QCOMPARE(now->field, *next);
    QCOMPARE(now->cardId, u"c1"_s);
    QVERIFY(e.editor());
    QCOMPARE(e.editor()->field(), *next);
    if (!committed) {
        // The uncommitted row is Enter in the body: the break joins the typed text in the same
        // editor.
        QCOMPARE(e.editor()->text(), before + u"追記\n"_s);
        return;
    }
    // Tab from the title: the body's editor, its caret at the end of the body.
    QCOMPARE(e.editor()->text(), BODY);
    QCOMPARE(e.editor()->textItem()->textCursor().position(), BODY.size());
    QVERIFY(e.editor()->textItem()->hasFocus());
}

void tst_InlineEditor::enterKeepsEveryLineBreak()
{
    // Line breaks typed one after another in the body, each of them kept.
    Editing e(CardTextField::Body);
    // key() settles after each press, so the board gets to refresh between the breaks. A refresh
    // that dropped a trailing empty line would lose one of the three.
    e.key(Qt::Key_Return);
    e.key(Qt::Key_Return);
    e.key(Qt::Key_Return);
    e.type(u"末"_s);
    QCOMPARE(e.editor()->text(), BODY + u"\n\n\n末"_s);
}

void tst_InlineEditor::escapeCancels()
{
    Editing e;
    e.ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::Help));
    // Asked for again after the popover opens, so that both are present when Escape arrives.
    // Escape must end the editing alone and leave the popover and the selection as they were.
    e.edit(u"c1"_s, CardTextField::Title);
    e.type(u"消える"_s);
    e.key(Qt::Key_Escape);
    QCOMPARE(e.c1().title, TITLE);
    QCOMPARE(e.fixture.pastSize(), 0);
    QVERIFY(!e.ui.get().inlineEdit);
    QVERIFY(!e.editor());
    QVERIFY(!e.fixture.store.currentDraft());
    // The key went no further.
    QCOMPARE(e.fixture.state().selection, Selection::card(u"c1"_s));
    QVERIFY(e.ui.get().popover.isOpen());
}

void tst_InlineEditor::compositionNeverFinishes()
{
    Editing e;
    e.compose(u"かん"_s);
    QVERIFY(e.editor()->isComposing());
    // The Enter that confirms the conversion belongs to the input method.
    e.key(Qt::Key_Return);
    QVERIFY(e.editor());
    QCOMPARE(e.fixture.pastSize(), 0);
    e.compose({}, u"漢"_s);
    QVERIFY(!e.editor()->isComposing());
    // The preedit かん has been replaced by the committed 漢, so the draft is the title plus that one
    // character.
    QCOMPARE(e.editor()->draft()->value, TITLE + u"漢"_s);
    QCOMPARE(e.c1().title, TITLE);
    // The next Enter commits, with the character once.
    e.key(Qt::Key_Return);
    QCOMPARE(e.c1().title, TITLE + u"漢"_s);
    QCOMPARE(e.fixture.pastSize(), 1);
}

void tst_InlineEditor::compositionPendingAtTheEndIsKept()
{
    Editing e;
    e.compose(u"き"_s);
    // Finished while composing (another commit, here a save-like commit from elsewhere).
    e.fixture.store.commitPendingEdits();
    e.settle();
    QVERIFY(!e.editor());
    // A commit coming from the store closes the editor without the composed き. Losing the focus,
    // in the second half, adds it to the title.
    QCOMPARE(e.c1().title, TITLE);

    // Focus lost mid-composition: the composed text counts as typed, once.
    e.edit(u"c1"_s, CardTextField::Title);
    e.compose(u"き"_s);
    e.click(e.canvasPoint({150, 300}));
    QCOMPARE(e.c1().title, TITLE + u"き"_s);
}

void tst_InlineEditor::pastedLineBreaksInATitle()
{
    Editing e;
    QGuiApplication::clipboard()->setText(u"一行目\n二行目"_s);
    e.key(Qt::Key_V, Qt::ControlModifier);
    // The editor keeps the pasted break as it is; it becomes a space in the stored title only with
    // the commit.
    QCOMPARE(e.editor()->text(), TITLE + u"一行目\n二行目"_s);
    e.key(Qt::Key_Return);
    QCOMPARE(e.c1().title, TITLE + u"一行目 二行目"_s);
}

void tst_InlineEditor::unchangedCommitRecordsNothing()
{
    Editing e;
    // The draft changes and changes back. The commit has to compare the text itself, since an edit
    // did take place but the result equals the stored title.
    e.type(u"x"_s);
    e.key(Qt::Key_Backspace);
    e.key(Qt::Key_Return);
    QCOMPARE(e.fixture.pastSize(), 0);
    QVERIFY(!isDirty(*e.fixture.tab()));
    QVERIFY(!e.editor());

    // Characters the editor shows as they are, such as a no-break space, come back unchanged.
    const QString title = u"港\u00a0町"_s;
    CardChanges changes;
    changes.title = title;
    e.fixture.store.updateCard(u"c1"_s, changes);
    e.edit(u"c1"_s, CardTextField::Title);
    QVERIFY(e.editor());
    e.key(Qt::Key_Return);
    // The one entry comes from updateCard() above; a second would mean that the editor had
    // committed an altered title.
    QCOMPARE(e.fixture.pastSize(), 1);
    QCOMPARE(e.fixture.store.active()->doc->cards.at(0)->title, title);
}

void tst_InlineEditor::finishesOnFocusLoss()
{
    Editing e;
    e.type(u"!"_s);
    // A press on empty board takes the focus away.
    e.click(e.canvasPoint({150, 300}));
    QCOMPARE(e.c1().title, TITLE + u"!"_s);
    QVERIFY(!e.editor());
    QVERIFY(!e.ui.get().inlineEdit);
}

void tst_InlineEditor::tabSwitchCommitsOnItsTab()
{
    Editing e;
    // Kept before the switch, because fixture.tab() returns the new tab afterwards.
    const QString first = e.fixture.tab()->key;
    e.type(u"続き"_s);
    e.fixture.store.newPlot();
    e.settle();
    QVERIFY(!e.editor());
    const TabRef tab = e.fixture.state().findTab(first);
    QCOMPARE(tab->doc->cards.find(u"c1")->title, TITLE + u"続き"_s);
    // The entry belongs to the tab where the typing was done, and the new plot starts with an
    // empty past.
    QCOMPARE(tab->past.size(), 1);
    QVERIFY(e.fixture.tab()->past.isEmpty());
}

void tst_InlineEditor::cardLeavingTheBoardCommits()
{
    Editing e;
    e.type(u"x"_s);
    // Takes c1 out of the document under the open editor. The editor, its draft and the request in
    // the interface state must all go, as none may refer to a card that is no longer there. c1()
    // has nothing to find after this.
    e.fixture.store.transient([](const DocRef &doc) {
        return withDocument(doc, [](PlotDocument &d) {
            d.cards = d.cards.removedIf([](const CardRef &c) { return c->id == u"c1"; });
        });
    });
    e.settle();
    QVERIFY(!e.editor());
    QVERIFY(!e.fixture.store.currentDraft());
    QVERIFY(!e.ui.get().inlineEdit);
}

void tst_InlineEditor::draftCommittedWhileTheBoardFollowsIsShown_data()
{
    QTest::addColumn<CardTextField>("field");
    QTest::addColumn<QString>("change");
    QTest::newRow("another card's title asked for") << CardTextField::Title << u"other"_s;
    QTest::newRow("cards turn compact under the body") << CardTextField::Body << u"compact"_s;
}

void tst_InlineEditor::draftCommittedWhileTheBoardFollowsIsShown()
{
    // The board lets the editor go while it follows a change; the draft it commits then, and
    // the end of the editing that follows, are changes of their own that the board shows too.
    QFETCH(CardTextField, field);
    QFETCH(QString, change);
    Editing e(field);
    e.type(u"追記"_s);
    // Neither change is followed by settle(), so the next checks see the board as it stands right
    // after the call. For compact cards the zoom of 0.4 ends the editing; in the other case it
    // moves on to c2.
    if (change == u"other"_s)
        e.ui.setInlineEdit(InlineEdit{e.fixture.tab()->key, u"c2"_s, CardTextField::Title});
    else
        e.fixture.store.setView({80, 80, 0.4});
    const QString stored = field == CardTextField::Title ? e.c1().title : e.c1().body;
    QCOMPARE(stored, (field == CardTextField::Title ? TITLE : BODY) + u"追記"_s);
    // Checked twice: once directly, so that a change made while the board was still following
    // another is not left undrawn, and once after settling, so that nothing late undoes it.
    QCOMPARE(mismatch(e), QString());
    e.settle();
    QCOMPARE(mismatch(e), QString());
}

void tst_InlineEditor::doubleClickStaysInTheEditor()
{
    Editing e(CardTextField::Body);
    // A point 20 across and 10 down from the corner of the box, so the double click lands on text.
    // It must select there, as the selection check shows, and not restart the editing or open a
    // popover.
    const QPointF inText = e.editor()->mapToScene(e.editor()->box().topLeft() + QPointF(20, 10));
    QTest::mouseDClick(e.view.viewport(), Qt::LeftButton, {}, e.canvasPoint(inText));
    e.settle();
    QVERIFY(e.editor());
    QVERIFY(e.editor()->textItem()->textCursor().hasSelection());
    QCOMPARE(e.ui.get().inlineEdit->field, CardTextField::Body);
    QVERIFY(!e.ui.get().popover.isOpen());
}

void tst_InlineEditor::doubleClickStartsEditing_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<CardPart>("part");
    // An empty field means that the double click opens the card's popover instead of an editor. At
    // zoom 0.6 editing still starts, at 0.4 it does not.
    QTest::addColumn<std::optional<CardTextField>>("field");
    QTest::newRow("title at zoom 1")
        << 1.0 << CardPart::Title << std::optional(CardTextField::Title);
    QTest::newRow("body at zoom 0.6")
        << 0.6 << CardPart::Body << std::optional(CardTextField::Body);
    QTest::newRow("title at zoom 0.4: the popover instead")
        << 0.4 << CardPart::Title << std::optional<CardTextField>();
    QTest::newRow("the head: the popover")
        << 1.0 << CardPart::Sheet << std::optional<CardTextField>();
}

void tst_InlineEditor::doubleClickStartsEditing()
{
    QFETCH(double, zoom);
    QFETCH(CardPart, part);
    QFETCH(std::optional<CardTextField>, field);
    BoardFixture b;
    b.fixture.store.setView({80, 80, zoom});
    // Settled before the position is taken, since where a part of the card lies in the view
    // depends on the zoom.
    b.settle();
    // Open beforehand so that both outcomes are visible: starting to edit has to close it, and the
    // other rows have to replace it with the popover of the card.
    b.ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::Help));
    const QPoint at
        = part == CardPart::Sheet ? b.canvasPoint({60, 20}) : b.partPoint(u"c2"_s, part);
    QTest::mouseDClick(b.view.viewport(), Qt::LeftButton, {}, at);
    b.settle();
    if (field) {
        QCOMPARE(b.ui.get().inlineEdit, (InlineEdit{b.fixture.tab()->key, u"c2"_s, *field}));
        QCOMPARE(b.fixture.state().selection, Selection::card(u"c2"_s));
        QVERIFY(!b.ui.get().popover.isOpen());
        QVERIFY(b.editor());
    } else {
        QVERIFY(!b.ui.get().inlineEdit);
        // The head is hit at (60, 20), which lies on c1, while the other parts are looked up on
        // c2.
        const QString id = part == CardPart::Sheet ? u"c1"_s : u"c2"_s;
        QCOMPARE(b.ui.get().popover, PopoverRequest::card(id, PopoverRequest::Focus::Title));
    }
}

void tst_InlineEditor::bodyGrowsThenScrolls()
{
    Editing e(CardTextField::Body);
    const double oneRow = e.editor()->box().height();
    const double cardHeight = e.card(u"c1"_s)->layout().height;
    e.key(Qt::Key_Return);
    e.type(u"二行目"_s);
    QVERIFY(e.editor()->box().height() > oneRow);
    QVERIFY(e.card(u"c1"_s)->layout().height > cardHeight);
    for (int i = 0; i < 20; ++i)
        e.key(Qt::Key_Return);
    // With 20 more breaks the text needs more than the limit, so the box stays at the maximum and
    // the rest is reached by scrolling.
    QCOMPARE(e.editor()->box().height(), INLINE_BODY_MAX_HEIGHT);
    QVERIFY(e.editor()->scrollsText());
    // Typing at the end keeps the caret in view.
    QVERIFY(e.editor()->scrollOffset() > 0);

    // The wheel over it scrolls the text, not the board; with Ctrl it zooms the board.
    const QPoint over = e.canvasPoint(e.editor()->mapToScene(e.editor()->box().center()));
    const double offset = e.editor()->scrollOffset();
    const ViewState view = e.fixture.doc()->view;
    // One wheel notch upwards, 120 eighths of a degree. It can lower the offset only because that
    // was above 0, as checked before.
    QWheelEvent up(over, e.view.viewport()->mapToGlobal(over), {}, {0, 120}, Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(e.view.viewport(), &up);
    QVERIFY(e.editor()->scrollOffset() < offset);
    QCOMPARE(e.fixture.doc()->view, view);
    // The same notch with Ctrl held goes to the board, and the zoom rises above the value stored
    // before both events.
    QWheelEvent zoom(over, e.view.viewport()->mapToGlobal(over), {}, {0, 120}, Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(e.view.viewport(), &zoom);
    QVERIFY(e.fixture.doc()->view.zoom > view.zoom);
}

void tst_InlineEditor::longBodyOpensAtTheCaret()
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << u"%1 行目の出来事"_s.arg(i);
    // The doubled backslash puts the two characters \n into the JSON, where they are the escape
    // for a line break; a real line break is not allowed inside a JSON string. The raw strings end
    // and start again around the body's quotes.
    const QByteArray cards = R"([{"id":"c1","eventNo":"#01","title":"長い話","body":")"
                             + lines.join(u"\\n"_s).toUtf8() + R"(","x":0,"y":0}])";
    BoardFixture b(Test::plotFrom(cards.constData()));
    b.ui.setInlineEdit(InlineEdit{b.fixture.tab()->key, u"c1"_s, CardTextField::Body});
    b.settle();
    InlineEditor *editor = b.editor();
    QVERIFY(editor);
    QVERIFY(editor->scrollsText());
    QCOMPARE(editor->textItem()->textCursor().position(), editor->text().size());

    // The caret's line lies inside the box, so the first key changes nothing of the view.
    const QRectF caret = editor->textItem()->document()->documentLayout()->blockBoundingRect(
        editor->textItem()->textCursor().block());
    const QRectF shown = editor->mapRectFromItem(editor->textItem(), caret);
    // The half unit added at the bottom allows for fractional line heights.
    QVERIFY2(editor->box().adjusted(0, 0, 0, 0.5).contains(shown),
             qPrintable(u"caret line at %1..%2, box %3..%4"_s.arg(shown.top())
                            .arg(shown.bottom())
                            .arg(editor->box().top())
                            .arg(editor->box().bottom())));
    // Nor does the board move under it to show the caret: its view is the plot's alone.
    QCOMPARE(b.view.mapFromScene(QPointF(0, 0)), b.canvasPoint(QPointF(0, 0)));

    // The character goes to the end of the last line, which is already in view, so the offset has
    // to stay exactly as it was. A change would mean that the text had opened at another position
    // and jumped on the first key.
    const double offset = editor->scrollOffset();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, u"。"_s);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
    b.settle();
    QCOMPARE(editor->scrollOffset(), offset);
}

// Needs the full QApplication, unlike a test of plain values, because it uses widgets, focus and
// the clipboard.
QTEST_MAIN(tst_InlineEditor)
#include "tst_inlineeditor.moc"
