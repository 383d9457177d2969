/*
 * Drives the tag popover's editor with key, mouse and focus events, then compares the document,
 * the number of undo steps and the widgets with what is expected. Each test builds its own
 * Fixture, which joins a loaded store, an open popover and a TagEditor in an active window. Edits
 * go from the widgets into the store, and the editor is expected to show what the store then
 * holds, also after an undo. A rename waits in the field until Enter, a loss of focus or the end
 * of the editor, while category, colour and detaching take effect on the click.
 */
#include "app/chrome/popover/popovers.h"
#include "app/chrome/tags/tageditor.h"
#include "app/style/button.h"
#include "app/style/chipselect.h"
#include "app/style/labels.h"
#include "app/style/swatch.h"
#include "app/style/textfield.h"
#include "app/ui/uistore.h"
#include "tests/support/storefixture.h"
#include "tests/support/typing.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// Card c1 carries both tags, c2 only t1 and c3 none, so t1 starts with a usage count of 2.
const char *const CARDS = R"([{"id":"c1","tagIds":["t1","t2"]},{"id":"c2","tagIds":["t1"]},)"
                          R"({"id":"c3","tagIds":[]}])";
const char *const TAGS = R"([{"id":"t1","name":"澪","category":"character","color":"violet"},)"
                         R"({"id":"t2","name":"港町","category":"location","color":"teal"}])";

// The tag popover's content for one request, in a shown, active window beside a field that can
// take the focus away.
struct Fixture
{
    explicit Fixture(const PopoverRequest &request = PopoverRequest::tag(u"c1"_s, u"t1"_s))
    {
        store.load(Test::plotFrom(CARDS, "[]", "[]", TAGS));
        ui.openPopover(request);
        // The editor starts at (10, 10) and is 340 high, so it ends at 350 and leaves the other
        // field at 360 uncovered.
        window.resize(TagEditor::WIDTH + 20, 400);
        other = new QLineEdit(&window);
        other->setGeometry(0, 360, 100, 30);
        editor = new TagEditor(store.store, ui, request, &window);
        editor->setGeometry(10, 10, TagEditor::WIDTH, 340);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Deleting null does nothing, so a test may destroy the editor earlier as long as it also
    // resets the pointer.
    ~Fixture() { delete editor; }

    TagRef tag(const char *id = "t1") const
    {
        // Looks in the document the store holds at the time of the call, so tests call it again
        // after each change instead of keeping the result.
        return store.doc()->tags.find(QString::fromUtf8(id));
    }
    TextField *name() const { return editor->nameField(); }

    // Members are destroyed in reverse order, so both stores outlive the window and the editor
    // that was built on them.
    Test::StoreFixture store;
    UiStore ui;
    QWidget window;
    QLineEdit *other = nullptr;
    TagEditor *editor = nullptr;
};

} // namespace

class tst_TagEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shownFor_data();
    void shownFor();
    void content();
    void rename_data();
    void rename();
    void renameOnClose();
    void renameReachesEveryCard();
    void fieldFollowsUndoUnlessTyping();
    void categoryAndColor();
    void detach();
};

void tst_TagEditor::shownFor_data()
{
    QTest::addColumn<QString>("cardId");
    QTest::addColumn<QString>("tagId");
    QTest::addColumn<bool>("shown");
    QTest::newRow("card carries the tag") << u"c1"_s << u"t2"_s << true;
    QTest::newRow("card does not carry it") << u"c3"_s << u"t1"_s << false;
    QTest::newRow("no such tag") << u"c1"_s << u"tX"_s << false;
    QTest::newRow("no such card") << u"cX"_s << u"t1"_s << false;
}

void tst_TagEditor::shownFor()
{
    QFETCH(QString, cardId);
    QFETCH(QString, tagId);
    QFETCH(bool, shown);
    // The editor must cope with a request that matches nothing: it is still created, but reports
    // no tag and keeps its name field hidden.
    Fixture f(PopoverRequest::tag(cardId, tagId));
    QCOMPARE(f.editor->isShowingTag(), shown);
    QCOMPARE(f.editor->nameField()->isVisible(), shown);
}

void tst_TagEditor::content()
{
    Fixture f;
    QCOMPARE(f.name()->text(), u"澪"_s);
    QCOMPARE(f.name()->objectName(), u"input-tagname"_s);
    QCOMPARE(f.name()->accessibleName(), u"タグ名"_s);
    QCOMPARE(f.name()->height(), 36);
    QCOMPARE(f.editor->usageHint()->text(), u"2枚のカードで使用中（変更は全カードに反映）"_s);
    QCOMPARE(f.editor->categories()->currentKey(), u"character"_s);
    QCOMPARE(f.editor->colors()->checkedKey(), u"violet"_s);
    QCOMPARE(f.editor->detachButton()->text(), u"このカードから外す"_s);
    QCOMPARE(Popovers::tagPanelName(u"澪"_s), u"タグ「澪」"_s);
    // The count follows the cards.
    f.store.store.attachTag(u"c3"_s, u"t1"_s);
    // Cards c1, c2 and now c3 carry t1, hence 3.
    QCOMPARE(f.editor->usageHint()->text(), TagEditor::usageText(3));
    // Shown only while the card carries the tag, and again when it comes back.
    f.store.store.detachTag(u"c1"_s, u"t1"_s);
    QVERIFY(!f.editor->isShowingTag());
    f.store.store.undo();
    QVERIFY(f.editor->isShowingTag());
}

void tst_TagEditor::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("nameAfter");
    QTest::addColumn<int>("steps");

    QTest::newRow("enter commits") << u"澪（幼少期）"_s << true << u"澪（幼少期）"_s << 1;
    QTest::newRow("focus loss commits") << u"みお"_s << false << u"みお"_s << 1;
    QTest::newRow("commits trimmed") << u"\u3000みお "_s << true << u"みお"_s << 1;
    // Trimming gives back the present name, so no undo step may be added.
    QTest::newRow("only spaces around: nothing") << u" 澪\u3000"_s << true << u"澪"_s << 0;
    QTest::newRow("empty: nothing") << QString() << true << u"澪"_s << 0;
    QTest::newRow("white space: nothing") << u"\u3000 "_s << false << u"澪"_s << 0;
    QTest::newRow("another tag's name is allowed") << u"港町"_s << true << u"港町"_s << 1;
}

void tst_TagEditor::rename()
{
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(QString, nameAfter);
    QFETCH(int, steps);

    Fixture f;
    f.name()->setFocus(Qt::MouseFocusReason);
    f.name()->selectAll();
    // Empties the field even when the row types nothing; with the old name merely selected, the
    // empty row would test an unchanged name instead.
    QTest::keyClick(f.name(), Qt::Key_Backspace);
    Test::typeText(f.name(), typed);
    // Typing alone changes nothing.
    QCOMPARE(f.tag()->name, u"澪"_s);
    QCOMPARE(f.store.pastSize(), 0);
    if (byEnter) {
        QTest::keyClick(f.name(), Qt::Key_Return);
        // Enter also gives up the focus, which is itself a reason to commit; the step count of 1
        // below shows that the rename is still stored once.
        QVERIFY(!f.name()->hasFocus());
    } else {
        f.other->setFocus(Qt::MouseFocusReason);
    }
    QCOMPARE(f.tag()->name, nameAfter);
    QCOMPARE(f.store.pastSize(), steps);
    // The field shows the name the tag has now.
    QCOMPARE(f.name()->text(), nameAfter);
}

void tst_TagEditor::renameOnClose()
{
    Fixture f;
    f.name()->setFocus(Qt::MouseFocusReason);
    f.name()->selectAll();
    Test::typeText(f.name(), u"みお"_s);
    delete f.editor;
    // Keeps the Fixture destructor from deleting the editor a second time.
    f.editor = nullptr;
    QCOMPARE(f.tag()->name, u"みお"_s);
    QCOMPARE(f.store.pastSize(), 1);
}

void tst_TagEditor::renameReachesEveryCard()
{
    Fixture f;
    f.name()->setFocus(Qt::MouseFocusReason);
    f.name()->selectAll();
    Test::typeText(f.name(), u"みお"_s);
    QTest::keyClick(f.name(), Qt::Key_Return);
    // Cards refer to the tag by id: both carry the renamed tag, no card was touched.
    const DocRef doc = f.store.doc();
    // The first tag id of c2 is t1, the tag renamed through c1.
    QCOMPARE(doc->tags.find(doc->cards.find(u"c2")->tagIds.at(0))->name, u"みお"_s);
    QCOMPARE(doc->tags.size(), 2);
}

void tst_TagEditor::fieldFollowsUndoUnlessTyping()
{
    Fixture f;
    f.name()->setFocus(Qt::MouseFocusReason);
    f.name()->selectAll();
    Test::typeText(f.name(), u"みお"_s);
    QTest::keyClick(f.name(), Qt::Key_Return);
    f.store.store.undo();
    QCOMPARE(f.name()->text(), u"澪"_s);
    // While the user types, a change elsewhere leaves the field alone.
    f.name()->setFocus(Qt::MouseFocusReason);
    // The cursor is behind the restored name, so the typed letter is appended. The redo then
    // renames the tag to みお, but the field must keep 澪ち.
    Test::typeText(f.name(), u"ち"_s);
    f.store.store.redo();
    QCOMPARE(f.name()->text(), u"澪ち"_s);
}

void tst_TagEditor::categoryAndColor()
{
    Fixture f;
    QTest::mouseClick(f.editor->categories()->option(u"emotion"_s), Qt::LeftButton);
    QCOMPARE(f.tag()->category, u"emotion"_s);
    QCOMPARE(f.editor->categories()->currentKey(), u"emotion"_s);
    Swatch *orange = f.editor->colors()->swatches().at(5);
    QCOMPARE(orange->key(), u"orange"_s);
    // The click is aimed at the centre of the swatch's own box, not at the centre of the widget,
    // which is where mouseClick would aim by default.
    QTest::mouseClick(orange, Qt::LeftButton, {}, orange->box().center().toPoint());
    QCOMPARE(f.tag()->color, u"orange"_s);
    QCOMPARE(f.editor->colors()->checkedKey(), u"orange"_s);
    // Each click is its own step; the name and the other tag stay.
    QCOMPARE(f.store.pastSize(), 2);
    QCOMPARE(f.tag()->name, u"澪"_s);
    QCOMPARE(f.tag("t2")->color, u"teal"_s);
    // Takes back the later of the two steps, the colour, so the check returns to violet.
    f.store.store.undo();
    QCOMPARE(f.editor->colors()->checkedKey(), u"violet"_s);
}

void tst_TagEditor::detach()
{
    Fixture f;
    QTest::mouseClick(f.editor->detachButton(), Qt::LeftButton);
    QVERIFY(!f.ui.get().popover.isOpen());
    const DocRef doc = f.store.doc();
    // Only the link between c1 and t1 goes: c1 keeps t2, c2 keeps t1, and the tag itself stays in
    // the plot.
    QCOMPARE(doc->cards.find(u"c1")->tagIds, QStringList{u"t2"_s});
    QCOMPARE(doc->cards.find(u"c2")->tagIds, QStringList{u"t1"_s});
    QCOMPARE(doc->tags.size(), 2);
    QCOMPARE(f.store.pastSize(), 1);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(tst_TagEditor)
#include "tst_tageditor.moc"
