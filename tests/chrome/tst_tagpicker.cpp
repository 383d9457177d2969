/*
 * Checks the picker that searches, attaches, detaches and creates tags for one card. Two table
 * tests call the option list and colour proposal functions directly; the others drive a TagPicker
 * in an active window through its search field, rows and creation form. A query yields options,
 * the highlight selects one, and choosing it either toggles a tag on card c1 or opens the form
 * with a pending tag. That pending tag stays out of the store until the form is finished. Tests
 * focus the search field before they type, since key events, the list and the highlight all depend
 * on it.
 */
#include "app/chrome/tags/tagpicker.h"
#include "app/style/button.h"
#include "app/style/chipselect.h"
#include "app/style/palette.h"
#include "app/style/swatch.h"
#include "app/style/tagchip.h"
#include "app/style/textfield.h"
#include "app/ui/uistore.h"
#include "tests/support/storefixture.h"
#include "tests/support/typing.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// "tag:<name>" or "create:<name>" for each option, as the tables write them.
QStringList describe(const QList<TagPickerOption> &options)
{
    // A creation option is described by its own name, an option for an existing tag by the name of
    // that tag.
    QStringList out;
    for (const TagPickerOption &option : options)
        out << (option.isCreate() ? u"create:"_s + option.name : u"tag:"_s + option.tag->name);
    return out;
}

// A card editor's tag section on its own: the picker for card c1 in a shown, active window,
// with the card popover open so that closing it can be seen.
struct Fixture
{
    explicit Fixture(const char *tags = "[]", const char *c1Tags = "[]")
    {
        // The caller's JSON array becomes the tag ids of c1. Card c2 has no tagIds key and reads
        // as an empty list, which makes it the card that must stay untouched.
        const QByteArray cards
            = QByteArray(R"([{"id":"c1","tagIds":)") + c1Tags + R"(},{"id":"c2"}])";
        store.load(Test::plotFrom(cards.constData(), "[]", "[]", tags));
        ui.openPopover(PopoverRequest::card(u"c1"_s));
        window.resize(360, 640);
        // Stands for the card editor's title field, which has the focus first.
        title = new QLineEdit(&window);
        title->setGeometry(15, 5, 330, 30);
        picker = new TagPicker(store.store, ui, u"c1"_s, &window);
        picker->setGeometry(15, 45, 330, 580);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    TextField *field() const { return picker->searchField(); }
    // Reads the store's present document on each call, so the result reflects the latest change or
    // undo.
    QStringList c1Tags() const { return store.doc()->cards.find(u"c1")->tagIds; }
    QStringList tagNames() const
    {
        QStringList names;
        for (const TagRef &tag : store.doc()->tags)
            names << tag->name;
        return names;
    }
    QList<QWidget *> rows() const { return picker->optionList()->rows(); }
    bool popoverOpen() const { return ui.get().popover.isOpen(); }

    // The stores are declared before the window and so are destroyed after it, which keeps them
    // alive for as long as the picker, a child of the window.
    Test::StoreFixture store;
    UiStore ui;
    QWidget window;
    QLineEdit *title = nullptr;
    TagPicker *picker = nullptr;
};

// Lets the layouts place what changed, as the event loop does before the next input.
void settle()
{
    QApplication::processEvents();
}

// The order matters, as tests address rows by index: Hero is 0, 澪 is 1 and 港町 is 2. Hero has the
// only name in Latin letters, which the tests of case and partial matches need.
const char *const THREE_TAGS
    = R"([{"id":"t1","name":"Hero","category":"role"},{"id":"t2","name":"澪","category":"character"},)"
      R"({"id":"t3","name":"港町","category":"location","color":"teal"}])";

} // namespace

// Qt Test runs each private slot as a test, and a slot with a _data companion once for each row.
// No state passes between tests, since each one builds its own fixture or document.
class tst_TagPicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options_data();
    void options();
    void proposedColor_data();
    void proposedColor();

    void focusShowsList();
    void typingShowsAndHighlightsFirst();
    void keys_data();
    void keys();
    void escapeIsThePickersOnlyWithText();
    void choosingTogglesAndKeepsHighlight();
    void pointerChoosesWithoutTakingFocus();
    void optionsFollowTheStore();
    void optionReportsSelected();
    void listScrollsBeyondItsHeight();

    void createFormStartsFromQuery();
    void createFormEdits();
    void createAttachesAndRefocuses();
    void createWithExistingNameAttaches();
    void cancelKeepsQueryAndHidesList();
};

void tst_TagPicker::options_data()
{
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    const QString three = QString::fromUtf8(THREE_TAGS);
    QTest::newRow("no tags, no query") << u"[]"_s << QString() << QStringList();
    // With no tag to match, any query that is not blank still yields the option to create it.
    QTest::newRow("no tags, a letter") << u"[]"_s << u"a"_s << QStringList{u"create:a"_s};
    QTest::newRow("all active tags in plot order")
        << three << QString() << QStringList{u"tag:Hero"_s, u"tag:澪"_s, u"tag:港町"_s};
    QTest::newRow("white space only is no query")
        << three << u" \u3000 "_s << QStringList{u"tag:Hero"_s, u"tag:澪"_s, u"tag:港町"_s};
    QTest::newRow("exact name offers no creation") << three << u"澪"_s << QStringList{u"tag:澪"_s};
    QTest::newRow("query trimmed, ideographic space too")
        << three << u"\u3000澪 "_s << QStringList{u"tag:澪"_s};
    // Matching ignores case, so hero finds Hero. The two are not the same name, though, so
    // creating hero is offered as well, after the match.
    QTest::newRow("contains, case ignored; exact test keeps case")
        << three << u"hero"_s << QStringList{u"tag:Hero"_s, u"create:hero"_s};
    QTest::newRow("part of a name")
        << three << u"町"_s << QStringList{u"tag:港町"_s, u"create:町"_s};
    QTest::newRow("no match") << three << u"夜"_s << QStringList{u"create:夜"_s};
    QTest::newRow("archived tag not offered")
        << uR"([{"id":"a","name":"old","archivedAt":"2026-01-01T00:00:00.000Z"},{"id":"b","name":"older"}])"_s
        << u"old"_s << QStringList{u"tag:older"_s};
    // An archived tag is not listed, yet its exact name still rules out creation, so the result is
    // empty.
    QTest::newRow("archived exact name offers nothing")
        << uR"([{"id":"a","name":"澪","archivedAt":true}])"_s << u"澪"_s << QStringList();
    // The value decides, not the presence of the key: 0 and an empty string leave a tag active,
    // while the true and the timestamp in the rows above archive it.
    QTest::newRow("falsy archivedAt is active")
        << uR"([{"id":"a","name":"澪","archivedAt":0},{"id":"b","name":"x","archivedAt":""}])"_s
        << QString() << QStringList{u"tag:澪"_s, u"tag:x"_s};
}

void tst_TagPicker::options()
{
    QFETCH(QString, tags);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // The temporary UTF-8 bytes live until the end of this full expression, so the pointer is
    // valid while plotFrom reads it.
    const DocRef doc = Test::plotFrom("[]", "[]", "[]", tags.toUtf8().constData());
    QCOMPARE(describe(tagPickerOptions(doc->tags, query)), expected);
}

void tst_TagPicker::proposedColor_data()
{
    QTest::addColumn<int>("tagCount");
    QTest::addColumn<QString>("color");
    // The proposal is the palette entry at (count + 1) mod 8, so an empty plot starts at entry 1,
    // blue, and not at entry 0, gray.
    QTest::newRow("first tag") << 0 << u"blue"_s;
    QTest::newRow("second tag") << 1 << u"teal"_s;
    QTest::newRow("seven tags") << 7 << u"gray"_s;
    // (15 + 1) mod 8 is 0, the same entry as for seven tags, which shows the wrap on the second
    // round.
    QTest::newRow("fifteen tags") << 15 << u"gray"_s;
    QTest::newRow("eight tags") << 8 << u"blue"_s;
}

void tst_TagPicker::proposedColor()
{
    QFETCH(int, tagCount);
    QFETCH(QString, color);
    QCOMPARE(proposedTagColor(tagCount), color);
}

void tst_TagPicker::focusShowsList()
{
    {
        // With no tags the list is marked as shown but has no rows, so its widget stays hidden.
        // The mark and the visibility are separate states, and this part checks both.
        Fixture f;
        f.picker->focusSearch();
        QVERIFY(f.field()->hasFocus());
        QVERIFY(f.picker->isListMarkedShown());
        // Without tags there is nothing to list.
        QVERIFY(!f.picker->optionList()->isVisible());
        // Enter with nothing listed does nothing.
        QTest::keyClick(f.field(), Qt::Key_Down);
        QTest::keyClick(f.field(), Qt::Key_Return);
        QCOMPARE(f.store.pastSize(), 0);
        QVERIFY(!f.picker->pendingTag());
        Test::typeText(f.field(), u"a"_s);
        // The creation option is the first row, and it brings up the list without another change
        // of focus because the list was already marked as shown.
        QVERIFY(f.picker->optionList()->isVisible());
        QCOMPARE(describe(f.picker->options()), QStringList{u"create:a"_s});
    }
    {
        Fixture f(THREE_TAGS);
        // Having tags is not enough: the list stays hidden until the picker gets the focus.
        QVERIFY(!f.picker->optionList()->isVisible());
        // The card editor focuses the picker; the field takes it.
        f.picker->setFocus(Qt::OtherFocusReason);
        QVERIFY(f.field()->hasFocus());
        QVERIFY(f.picker->optionList()->isVisible());
        QCOMPARE(f.rows().size(), 3);
        // Losing the focus leaves the list shown.
        f.field()->clearFocus();
        QVERIFY(f.picker->optionList()->isVisible());
    }
}

void tst_TagPicker::typingShowsAndHighlightsFirst()
{
    Fixture f(THREE_TAGS);
    f.picker->focusSearch();
    QTest::keyClick(f.field(), Qt::Key_Down);
    QTest::keyClick(f.field(), Qt::Key_Down);
    // The highlight starts at 0, so two presses of Down reach the last of three rows.
    QCOMPARE(f.picker->highlighted(), 2);
    Test::typeText(f.field(), u"e"_s);
    QCOMPARE(f.picker->query(), u"e"_s);
    // Only two options match the new query, so the old highlight of 2 would point past the end;
    // typing puts it back on the first.
    QCOMPARE(f.picker->highlighted(), 0);
    QCOMPARE(describe(f.picker->options()), (QStringList{u"tag:Hero"_s, u"create:e"_s}));
    QVERIFY(f.rows().at(0)->objectName() == u"tag-option"_s);
    // The creation row differs from the tag rows in its object name.
    QVERIFY(f.rows().at(1)->objectName() == u"tag-option create"_s);
}

void tst_TagPicker::keys_data()
{
    QTest::addColumn<QString>("c1Tags");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("highlighted");
    QTest::addColumn<QStringList>("tagsAfter");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<bool>("open");

    const QString none = u"[]"_s;
    const int down = Qt::Key_Down, up = Qt::Key_Up, enter = Qt::Key_Return, esc = Qt::Key_Escape;
    QTest::newRow("down") << none << QString() << QList<int>{down} << 1 << QStringList()
                          << QString() << true;
    // Four presses on three rows: the highlight stops at 2 and does not wrap to the first.
    QTest::newRow("down stays on the last")
        << none << QString() << QList<int>{down, down, down, down} << 2 << QStringList()
        << QString() << true;
    QTest::newRow("up stops at the first")
        << none << QString() << QList<int>{down, up, up} << 0 << QStringList() << QString() << true;
    // Down moves from t1 to t2, and Enter acts on that row. The highlight stays at 1 afterwards.
    QTest::newRow("enter attaches the highlighted tag")
        << none << QString() << QList<int>{down, enter} << 1 << QStringList{u"t2"_s} << QString()
        << true;
    QTest::newRow("keypad enter too") << none << QString() << QList<int>{int(Qt::Key_Enter)} << 0
                                      << QStringList{u"t1"_s} << QString() << true;
    // The highlight is on t1, which c1 carries, so Enter removes it and leaves t3 in place.
    QTest::newRow("enter detaches a carried tag")
        << uR"(["t1","t3"])"_s << QString() << QList<int>{enter} << 0 << QStringList{u"t3"_s}
        << QString() << true;
    // The query 港 lists 港町 first and the creation option second, so Enter at index 0 attaches t3
    // and does not open the form.
    QTest::newRow("enter on a match clears the query")
        << none << u"港"_s << QList<int>{enter} << 0 << QStringList{u"t3"_s} << QString() << true;
    QTest::newRow("escape with text clears it")
        << none << u"zz"_s << QList<int>{esc} << 0 << QStringList() << QString() << true;
    // The first Escape is used up by clearing the text; only the second, on an empty field, closes
    // the popover.
    QTest::newRow("second escape closes the editor")
        << none << u"zz"_s << QList<int>{esc, esc} << 0 << QStringList() << QString() << false;
    QTest::newRow("escape without text closes the editor")
        << none << QString() << QList<int>{esc} << 0 << QStringList() << QString() << false;
}

void tst_TagPicker::keys()
{
    QFETCH(QString, c1Tags);
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(int, highlighted);
    QFETCH(QStringList, tagsAfter);
    QFETCH(QString, textAfter);
    QFETCH(bool, open);

    Fixture f(THREE_TAGS, c1Tags.toUtf8().constData());
    f.picker->focusSearch();
    Test::typeText(f.field(), typed);
    // The table stores the keys as plain integers, so each one is cast back to Qt::Key before it
    // is sent.
    for (const int key : keys)
        QTest::keyClick(f.field(), Qt::Key(key));
    QCOMPARE(f.picker->highlighted(), highlighted);
    QCOMPARE(f.c1Tags(), tagsAfter);
    QCOMPARE(f.field()->text(), textAfter);
    QCOMPARE(f.popoverOpen(), open);
}

void tst_TagPicker::escapeIsThePickersOnlyWithText()
{
    Fixture f(THREE_TAGS);
    f.picker->focusSearch();
    // The picker claims Escape only while there is text to clear. Without text the key is left to
    // whatever encloses the picker.
    QVERIFY(!f.picker->takesEscape());
    Test::typeText(f.field(), u"x"_s);
    QVERIFY(f.picker->takesEscape());
    QVERIFY(f.field()->property("escapeFirst").toBool());
    // A panel that listens for Escape first asks the focused field whether it wants the key.
    QKeyEvent probe(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f.field(), &probe);
    QVERIFY(probe.isAccepted());
    QTest::keyClick(f.field(), Qt::Key_Escape);
    // Clearing the text also withdraws the claim, both in the picker and in the property on the
    // field.
    QVERIFY(!f.picker->takesEscape());
    QVERIFY(!f.field()->property("escapeFirst").toBool());
    QKeyEvent again(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    // The event starts out ignored, so if it were accepted afterwards, a handler must have claimed
    // it.
    again.ignore();
    QApplication::sendEvent(f.field(), &again);
    QVERIFY(!again.isAccepted());
}

void tst_TagPicker::choosingTogglesAndKeepsHighlight()
{
    Fixture f(THREE_TAGS, R"(["t2"])");
    f.picker->focusSearch();
    // Moves the highlight off its default of 0, so that the later check can tell a kept highlight
    // from a reset one.
    QTest::keyClick(f.field(), Qt::Key_Down);
    QCOMPARE(f.picker->highlighted(), 1);
    QVERIFY(f.picker->optionList()->rows().at(1)->accessibleName() == u"澪"_s);
    // The count is taken before the choice so that exactly one undo step can be checked for the
    // toggle.
    const qsizetype past = f.store.pastSize();
    // The carried tag goes, its check mark with it; the list and the highlight stay.
    f.picker->choose(1);
    QCOMPARE(f.c1Tags(), QStringList());
    QCOMPARE(f.store.pastSize(), past + 1);
    QVERIFY(f.picker->optionList()->isVisible());
    QCOMPARE(f.picker->highlighted(), 1);
    // The selected state of the accessible row tells whether the card carries the tag. It is not
    // the highlight, which is still on this row.
    QVERIFY(!QAccessible::queryAccessibleInterface(f.rows().at(1))->state().selected);
    // The same index now attaches the tag again, because choosing toggles by what the card carries
    // at that moment.
    f.picker->choose(1);
    QCOMPARE(f.c1Tags(), QStringList{u"t2"_s});
    // Only the card of the picker changes.
    QCOMPARE(f.store.doc()->cards.find(u"c2")->tagIds, QStringList());
}

void tst_TagPicker::pointerChoosesWithoutTakingFocus()
{
    Fixture f(THREE_TAGS);
    f.picker->focusSearch();
    Test::typeText(f.field(), u"港"_s);
    // The query 港 gives the tag 港町 and the option to create 港.
    QCOMPARE(f.rows().size(), 2);
    // The rows were just rebuilt by typing, and the pointer positions below are relative to them,
    // so they need their geometry first.
    settle();
    QWidget *row = f.rows().at(1);
    QTest::mouseMove(row, QPoint(20, 10));
    // Hovering moves the same highlight that the arrow keys move.
    QCOMPARE(f.picker->highlighted(), 1);
    QTest::mouseMove(f.rows().at(0), QPoint(20, 10));
    QCOMPARE(f.picker->highlighted(), 0);
    // Press and release are sent one after the other, and the result is checked only after both,
    // so the test does not depend on which of them chooses.
    QTest::mousePress(f.rows().at(0), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseRelease(f.rows().at(0), Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(f.c1Tags(), QStringList{u"t3"_s});
    QVERIFY(f.field()->hasFocus());
    QCOMPARE(f.field()->text(), QString());
    // Choosing cleared the query, so all three tags are listed again.
    QCOMPARE(f.rows().size(), 3);
}

void tst_TagPicker::optionsFollowTheStore()
{
    Fixture f(THREE_TAGS);
    f.picker->focusSearch();
    QCOMPARE(f.rows().size(), 3);
    // A tag attached elsewhere (the card's own chip, an undo) shows its check mark at once.
    f.store.store.attachTag(u"c1"_s, u"t3"_s);
    QVERIFY(QAccessible::queryAccessibleInterface(f.rows().at(2))->state().selected);
    // The new tag goes on c2, not on the picker's card, yet it must appear as the last option
    // because the list covers the whole plot.
    f.store.store.createTagOnCard(u"c2"_s, u"夜"_s, u"red"_s, u"custom"_s);
    QCOMPARE(describe(f.picker->options()).last(), u"tag:夜"_s);
    // Undo goes back in reverse order: the first takes away 夜 and its row, the second detaches t3
    // and clears its selected state.
    f.store.store.undo();
    QCOMPARE(f.rows().size(), 3);
    f.store.store.undo();
    QVERIFY(!QAccessible::queryAccessibleInterface(f.rows().at(2))->state().selected);
}

void tst_TagPicker::optionReportsSelected()
{
    Fixture f(THREE_TAGS, R"(["t3"])");
    f.picker->focusSearch();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.picker->optionList());
    QCOMPARE(list->role(), QAccessible::List);
    // Row 2 is 港町, the one tag that c1 carries here.
    QAccessibleInterface *carried = QAccessible::queryAccessibleInterface(f.rows().at(2));
    QCOMPARE(carried->role(), QAccessible::ListItem);
    QVERIFY(carried->state().selected);
    QCOMPARE(carried->text(QAccessible::Name), u"港町"_s);
    QVERIFY(!QAccessible::queryAccessibleInterface(f.rows().at(0))->state().selected);
    QCOMPARE(f.field()->accessibleName(), TagPicker::SEARCH_NAME);
    QCOMPARE(f.field()->placeholderText(), u"タグを検索・追加"_s);
    Test::typeText(f.field(), u"夜"_s);
    // No tag contains 夜, so the creation option is row 0, and its accessible name is a full phrase
    // rather than the bare query.
    QCOMPARE(QAccessible::queryAccessibleInterface(f.rows().at(0))->text(QAccessible::Name),
             u"「夜」のタグを作成"_s);
}

void tst_TagPicker::listScrollsBeyondItsHeight()
{
    QString tags = u"["_s;
    // Builds tag0 to tag11; arg replaces both uses of %1 in an entry, so id and name get the same
    // number.
    for (int i = 0; i < 12; ++i)
        tags += (i ? u","_s : QString()) + u"{\"id\":\"t%1\",\"name\":\"tag%1\"}"_s.arg(i);
    tags += u"]"_s;
    Fixture f(tags.toUtf8().constData());
    f.picker->focusSearch();
    settle();
    // Twelve rows need more room than the list may take, so its height stops at the maximum and
    // the rest is reached by scrolling.
    QCOMPARE(f.picker->optionList()->height(), TagOptionList::MAX_HEIGHT);
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(f.field(), Qt::Key_Down);
    QCOMPARE(f.picker->highlighted(), 11);
    // The highlighted row is scrolled into view.
    QScrollArea *scroll = f.picker->optionList()->scrollArea();
    const QWidget *last = f.rows().at(11);
    // Translates the row's rectangle into viewport coordinates; contains then demands that the
    // whole row is visible, not just a part of it.
    const QRect inView(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    QVERIFY(scroll->viewport()->rect().contains(inView));
}

void tst_TagPicker::createFormStartsFromQuery()
{
    Fixture f(THREE_TAGS);
    f.picker->focusSearch();
    Test::typeText(f.field(), u" 潮騒 "_s);
    QCOMPARE(describe(f.picker->options()), QStringList{u"create:潮騒"_s});
    QTest::keyClick(f.field(), Qt::Key_Return);
    // Enter on a creation option only opens the form with a pending tag. The name is the trimmed
    // query, without the spaces that were typed around it.
    QVERIFY(f.picker->pendingTag());
    QCOMPARE(f.picker->pendingTag()->name, u"潮騒"_s);
    QCOMPARE(f.picker->pendingTag()->category, u"custom"_s);
    // Three tags: the proposal is the palette's entry at (3 + 1) mod 8.
    QCOMPARE(f.picker->pendingTag()->color, u"yellow"_s);

    TagCreateForm *form = f.picker->createForm();
    QVERIFY(form && form->isVisible());
    QVERIFY(!f.field()->isVisible());
    QVERIFY(!f.picker->optionList()->isVisible());
    // The form takes over the focus, so typing goes on in its name field while the search field
    // and the list are hidden.
    QVERIFY(form->nameField()->hasFocus());
    QCOMPARE(form->nameField()->text(), u"潮騒"_s);
    QCOMPARE(form->nameField()->accessibleName(), u"タグ名"_s);
    QCOMPARE(form->previewChip()->name(), u"潮騒"_s);
    QCOMPARE(form->previewChip()->colorKey(), u"yellow"_s);
    QCOMPARE(form->categories()->currentKey(), u"custom"_s);
    QCOMPARE(form->colors()->checkedKey(), u"yellow"_s);
    QCOMPARE(form->cancelButton()->text(), u"やめる"_s);
    QCOMPARE(form->createButton()->text(), u"タグを作成"_s);
    QVERIFY(form->createButton()->isEnabled());
}

void tst_TagPicker::createFormEdits()
{
    Fixture f;
    f.picker->focusSearch();
    Test::typeText(f.field(), u"a"_s);
    QTest::keyClick(f.field(), Qt::Key_Return);
    TagCreateForm *form = f.picker->createForm();
    QVERIFY(form);
    // The plot has no tags, so the proposed entry is (0 + 1) mod 8, blue.
    QCOMPARE(form->colors()->checkedKey(), u"blue"_s);

    // Removes the only letter, which leaves the name empty: the preview falls back to its
    // placeholder text and the button is disabled.
    QTest::keyClick(form->nameField(), Qt::Key_Backspace);
    QCOMPARE(form->previewChip()->name(), TagCreateForm::EMPTY_NAME_TEXT);
    QVERIFY(!form->createButton()->isEnabled());
    Test::typeText(form->nameField(), u"\u3000 "_s);
    // The preview shows the spaces as typed, although a name made of white space counts as empty
    // for the button.
    QCOMPARE(form->previewChip()->name(), u"\u3000 "_s);
    QVERIFY(!form->createButton()->isEnabled());
    // Enter does not create while the name is empty.
    QTest::keyClick(form->nameField(), Qt::Key_Return);
    QVERIFY(f.picker->pendingTag());
    QCOMPARE(f.store.pastSize(), 0);

    Test::typeText(form->nameField(), u"澪"_s);
    QVERIFY(form->createButton()->isEnabled());
    // The pending tag keeps the raw text with its leading spaces while the form is being edited.
    QCOMPARE(f.picker->pendingTag()->name, u"\u3000 澪"_s);
    QTest::mouseClick(form->categories()->option(u"character"_s), Qt::LeftButton);
    QCOMPARE(f.picker->pendingTag()->category, u"character"_s);
    QCOMPARE(form->categories()->currentKey(), u"character"_s);
    Swatch *red = form->colors()->swatches().at(6);
    QCOMPARE(red->key(), u"red"_s);
    QTest::mouseClick(red, Qt::LeftButton, {}, red->box().center().toPoint());
    QCOMPARE(f.picker->pendingTag()->color, u"red"_s);
    QCOMPARE(form->previewChip()->colorKey(), u"red"_s);
    QCOMPARE(form->colors()->checkedKey(), u"red"_s);
    // Nothing reaches the store before the form is finished.
    QCOMPARE(f.store.pastSize(), 0);
}

void tst_TagPicker::createAttachesAndRefocuses()
{
    Fixture f(THREE_TAGS);
    f.picker->focusSearch();
    Test::typeText(f.field(), u"夜"_s);
    QTest::keyClick(f.field(), Qt::Key_Return);
    TagCreateForm *form = f.picker->createForm();
    QTest::mouseClick(form->categories()->option(u"emotion"_s), Qt::LeftButton);
    QTest::mouseClick(form->createButton(), Qt::LeftButton);

    QCOMPARE(f.tagNames(), (QStringList{u"Hero"_s, u"澪"_s, u"港町"_s, u"夜"_s}));
    // The new tag is appended, so it is at index 3 after the three loaded ones. Its id is read
    // from the document because the test cannot know it beforehand.
    const TagRef made = f.store.doc()->tags.at(3);
    QCOMPARE(made->color, u"yellow"_s);
    QCOMPARE(made->category, u"emotion"_s);
    QCOMPARE(f.c1Tags(), QStringList{made->id});
    // Creating the tag and attaching it form a single undo step.
    QCOMPARE(f.store.pastSize(), 1);

    QVERIFY(!f.picker->pendingTag());
    // The first form is finished here, so the second creation below asks the picker for its form
    // again instead of using the old pointer.
    QVERIFY(!f.picker->createForm());
    QVERIFY(f.field()->isVisible());
    QVERIFY(f.field()->hasFocus());
    QCOMPARE(f.field()->text(), QString());
    QVERIFY(f.picker->optionList()->isVisible());
    QCOMPARE(f.rows().size(), 4);
    // The new tag is already on c1, so its row is shown as selected.
    QVERIFY(QAccessible::queryAccessibleInterface(f.rows().at(3))->state().selected);

    // Enter in the name field creates as the button does.
    Test::typeText(f.field(), u"朝"_s);
    QTest::keyClick(f.field(), Qt::Key_Return);
    QTest::keyClick(f.picker->createForm()->nameField(), Qt::Key_Return);
    QCOMPARE(f.tagNames().last(), u"朝"_s);
    QCOMPARE(f.store.doc()->tags.at(4)->color, u"orange"_s); // four tags before: (4 + 1) mod 8
}

void tst_TagPicker::createWithExistingNameAttaches()
{
    Fixture f(THREE_TAGS);
    f.picker->focusSearch();
    Test::typeText(f.field(), u"Her"_s);
    // The query Her lists Hero first and the creation option second, so Down is needed to reach
    // the latter.
    QTest::keyClick(f.field(), Qt::Key_Down);
    QTest::keyClick(f.field(), Qt::Key_Return);
    TagCreateForm *form = f.picker->createForm();
    QVERIFY(form);
    // Completes the name to Hero with a trailing space. Trimmed, it equals the name of t1, so that
    // tag is attached and the plot keeps its three tags.
    Test::typeText(form->nameField(), u"o "_s);
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    QCOMPARE(f.tagNames().size(), 3);
    QCOMPARE(f.c1Tags(), QStringList{u"t1"_s});
}

void tst_TagPicker::cancelKeepsQueryAndHidesList()
{
    Fixture f(THREE_TAGS);
    f.picker->focusSearch();
    Test::typeText(f.field(), u"町は"_s);
    QTest::keyClick(f.field(), Qt::Key_Return);
    TagCreateForm *form = f.picker->createForm();
    QVERIFY(form);
    // This edit belongs to the pending tag alone; cancelling drops it, and the search field still
    // holds the original query 町は.
    Test::typeText(form->nameField(), u"ずれ"_s);
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);

    QVERIFY(!f.picker->pendingTag());
    QVERIFY(!f.picker->createForm());
    QVERIFY(f.field()->isVisible());
    QCOMPARE(f.field()->text(), u"町は"_s);
    QVERIFY(!f.field()->hasFocus());
    // The focus must leave the picker altogether, since focus in the search field would show the
    // list again.
    QVERIFY(!f.picker->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(!f.picker->optionList()->isVisible());
    QCOMPARE(f.store.pastSize(), 0);
    // The field taking the focus again shows the list, with the query as it was.
    f.picker->focusSearch();
    QVERIFY(f.picker->optionList()->isVisible());
    // The edit made in the cancelled form leaves no trace in the options either.
    QCOMPARE(describe(f.picker->options()), QStringList{u"create:町は"_s});
}

// The macro supplies main with a QApplication, which the widgets in these tests need.
QTEST_MAIN(tst_TagPicker)
#include "tst_tagpicker.moc"
