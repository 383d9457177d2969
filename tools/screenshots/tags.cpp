/*
 * Takes the pictures of the tag picker and the tag editor from real widgets over a small built-in
 * plot. Each block parses the plot into a Workspace of its own, builds the widgets on that store
 * and brings them into the wanted state with key and input-method events sent straight to them.
 * Within the query block the pictures build on each other, so their order matters.
 */
#include "tools/screenshots/shots.h"

#include "app/chrome/tags/tageditor.h"
#include "app/chrome/tags/tagpicker.h"
#include "app/model/plot.h"
#include "app/model/plotreader.h"
#include "app/style/labels.h"
#include "app/style/painting.h"
#include "app/style/tagchip.h"
#include "app/style/textfield.h"
#include "app/ui/uistore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Kasumiba::Screenshots {

namespace {

// The scenes rely on the ids here: c1 is the card on show and t2 the tag being edited. The tags
// cover the different cases: three attached to c1, three free ones, of which t6 has no colour, and
// t7, which is archived.
const char16_t PLOT[] = uR"({"format":"kasumiba-plot","title":"潮騒","cards":[
  {"id":"c1","title":"手紙が届く","tagIds":["t1","t3","t2"]},{"id":"c2","tagIds":["t2"]}],
  "connections":[],"tags":[
  {"id":"t1","name":"主人公","category":"role","color":"blue"},
  {"id":"t2","name":"澪","category":"character","color":"violet"},
  {"id":"t3","name":"港町","category":"location","color":"teal"},
  {"id":"t4","name":"不穏","category":"emotion","color":"red"},
  {"id":"t5","name":"IFルート","category":"branch","color":"yellow"},
  {"id":"t6","name":"伏線","category":"custom"},
  {"id":"t7","name":"旧案","archivedAt":"2026-01-01T00:00:00.000Z"}]})";

// The window background with one popover panel on it, drawn around the content it holds.
class PanelStandIn : public QWidget
{
public:
    PanelStandIn(int panelWidth, QSize size)
    {
        resize(size);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(30, 24, 30, 24);
        panel = new QWidget(this);
        // Only the width is fixed; the height follows from the layout that the scene puts on the
        // panel.
        panel->setFixedWidth(panelWidth);
        outer->addWidget(panel, 0, Qt::AlignLeft | Qt::AlignTop);
        outer->addStretch();
    }

    QWidget *panel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Style::color(ColorToken::BgApp));
        // Painted one pixel beyond the content on each side, so the edge doesn't cover it: a panel
        // 360 wide at x 30 is drawn from 29 to 391.
        paintPanel(p, QRectF(panel->geometry()).adjusted(-1, -1, 1, 1), R_POP);
    }
};

// The card editor's tag section: the label, the attached chips and the picker under them.
struct PickerScene
{
    explicit PickerScene(Workspace &w)
        : window(360, QSize(420, 600))
    {
        auto *section = new QVBoxLayout(window.panel);
        section->setContentsMargins(15, 13, 15, 13);
        section->setSpacing(7);
        title = new TextField(TextField::Variant::Title, window.panel);
        title->setText(u"手紙が届く"_s);
        section->addWidget(title);
        section->addWidget(new FieldLabel(u"タグ"_s, window.panel));
        auto *chips = new QHBoxLayout;
        chips->setSpacing(5);
        const DocRef doc = w.store.active()->doc;
        // Follows the card's own order, t1, t3, t2, not that of the tag list. Each id on c1 needs
        // its entry in the plot's tags, as the found tag is used straight away. The row is built
        // once and doesn't follow later changes in the store.
        for (const QString &id : doc->cards.find(u"c1")->tagIds) {
            const TagRef tag = doc->tags.find(id);
            auto *chip = new TagChip(tag->name, tag->color, window.panel);
            chip->setRemovable(true);
            chips->addWidget(chip);
        }
        chips->addStretch();
        section->addLayout(chips);
        picker = new TagPicker(w.store, w.ui, u"c1"_s, window.panel);
        section->addWidget(picker);
        showActive(window);
        // Leaves the focus on the title, so a scene that wants to type into the picker has to call
        // focusSearch() first.
        title->setFocus();
    }

    void type(const QString &text)
    {
        // Commits one UTF-16 unit at a time to whichever widget has the focus, as an input method
        // would, so some widget must have it and the text must not need surrogate pairs.
        for (const QChar c : text) {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(QApplication::focusWidget(), &commit);
        }
    }
    QImage shot()
    {
        // Each layer of layouts settles in a pass of its own.
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        return window.grab().toImage();
    }

    PanelStandIn window;
    TextField *title;
    TagPicker *picker;
};

// Delivers both events directly and before it returns, so the widget needs no focus for it.
void press(QWidget *widget, Qt::Key key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
}

void loadPlot(Workspace &w)
{
    // The result's document is used without a look at errors, so an edit to the plot text must
    // keep it readable for parsePlot.
    const PlotResult read = parsePlot(QString::fromUtf16(PLOT));
    w.store.replaceActiveDoc(read.doc);
}

} // namespace

void shootTags(Shots &shots)
{
    {
        Workspace w;
        loadPlot(w);
        PickerScene scene(w);
        scene.picker->focusSearch();
        press(scene.picker->searchField(), Qt::Key_Down);
        shots.save(u"tag-picker-list"_s, scene.shot());
    }
    {
        Workspace w;
        loadPlot(w);
        PickerScene scene(w);
        scene.picker->focusSearch();
        scene.type(u"港"_s);
        shots.save(u"tag-picker-query"_s, scene.shot());
        // With the old query selected, the next commit replaces it: the field then holds 夜, not
        // 港夜. No tag name in the plot contains 夜, which leaves creating a tag as the thing to
        // offer.
        scene.picker->searchField()->selectAll();
        scene.type(u"夜"_s);
        shots.save(u"tag-picker-create-option"_s, scene.shot());
        press(scene.picker->searchField(), Qt::Key_Return);
        shots.save(u"tag-create"_s, scene.shot());
        // The query was a single character, so a name taken over from it is gone after one
        // Backspace.
        press(scene.picker->createForm()->nameField(), Qt::Key_Backspace);
        shots.save(u"tag-create-empty"_s, scene.shot());
    }
    {
        Workspace w;
        loadPlot(w);
        const PopoverRequest request = PopoverRequest::tag(u"c1"_s, u"t2"_s);
        // The same request is opened in the UI store and given to the editor, so the two agree on
        // which popover is showing.
        w.ui.openPopover(request);
        PanelStandIn window(TagEditor::WIDTH, QSize(360, 360));
        auto *column = new QVBoxLayout(window.panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new TagEditor(w.store, w.ui, request, window.panel));
        showActive(window);
        // Takes the focus off the first text field in the panel, so the editor is pictured without
        // a field being edited.
        window.panel->findChild<TextField *>()->clearFocus();
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        shots.save(u"tag-editor"_s, window.grab().toImage());
    }
}

} // namespace Kasumiba::Screenshots
