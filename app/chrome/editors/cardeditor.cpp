/*
 * Edits one card in a popover: title, event number, text, colour and tags, with actions to
 * duplicate it, show its route or delete it. Data goes round in a circle: a field writes its
 * change to the WorkspaceStore under m_cardId, and selectors report the new state to showCard()
 * and showTags(), which bring the widgets in line. So undo and changes made elsewhere appear here
 * as well. m_showing keeps the text area from taking such a refresh for an edit. A third selector
 * follows the popover's focus request, which applyFocus() turns into keyboard focus.
 */
#include "app/chrome/editors/cardeditor.h"

#include "app/chrome/notices/deletenotices.h"
#include "app/chrome/tags/tagpicker.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/style/swatch.h"
#include "app/style/tagchip.h"
#include "app/style/textfield.h"
#include "app/ui/uistore.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int CHIP_ROW_GAP = 5;

TagRef findTag(const RecordList<Tag> &tags, const QString &id)
{
    return tags.find(id);
}

} // namespace

CardEditor::CardEditor(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
                       QWidget *parent)
    : PopoverSheet(parent)
    , m_store(store)
    , m_ui(ui)
    , m_cardId(request.cardId)
{
    setObjectName(u"card-editor"_s);

    // Text.
    PopSection *text = addSection();
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(new FieldLabel(u"タイトル"_s, text), 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_eventNo = new TextField(TextField::Variant::Mini, text);
    m_eventNo->setObjectName(u"event-edit"_s);
    m_eventNo->setToolTip(u"イベントID（表示用の番号）"_s);
    m_eventNo->setAccessibleName(u"イベントID"_s);
    titleRow->addWidget(m_eventNo, 0, Qt::AlignRight | Qt::AlignVCenter);
    text->column()->addLayout(titleRow);
    m_title = new TextField(TextField::Variant::Title, text);
    m_title->setObjectName(u"input-title"_s);
    m_title->setAccessibleName(u"タイトル"_s);
    m_title->setPlaceholderText(u"何が起こるか"_s);
    text->column()->addWidget(m_title);
    text->column()->addWidget(new FieldLabel(u"内容"_s, text));
    m_body = new TextArea(text);
    m_body->setAccessibleName(u"内容"_s);
    m_body->setPlaceholderText(u"出来事の説明やメモ"_s);
    m_body->setMaximumAutoHeight(CARD_EDITOR_BODY_MAX_HEIGHT);
    text->column()->addWidget(m_body);

    // Colour.
    PopSection *colour = addSection();
    colour->column()->addWidget(new FieldLabel(u"カードの色"_s, colour));
    m_colors = new SwatchRow(u"カードの色"_s, colour);
    for (const PaletteEntry &entry : CARD_COLORS)
        m_colors->addSwatch(Swatch::forCard(entry));
    colour->column()->addWidget(m_colors);

    // Tags.
    PopSection *tags = addSection();
    tags->column()->addWidget(new FieldLabel(u"タグ"_s, tags));
    m_tagRow = new QWidget(tags);
    m_tagRow->setObjectName(u"tag-edit-row"_s);
    new WrapLayout(m_tagRow, CHIP_ROW_GAP, CHIP_ROW_GAP);
    tags->column()->addWidget(m_tagRow);
    m_tagPicker = makeTagPicker(tags);
    if (m_tagPicker)
        tags->column()->addWidget(m_tagPicker);

    // Actions.
    PopActions *actions = addActions();
    m_duplicate = new Button(u"複製"_s, Button::Look::Ghost, actions);
    m_duplicate->setLineIcon(Icon::Duplicate);
    m_duplicate->setIconPixelSize(16);
    m_duplicate->setAccessibleName(u"複製"_s);
    actions->addStart(m_duplicate);
    m_route = new Button(ROUTE_FROM_HERE_TEXT.toString(), Button::Look::Ghost, actions);
    m_route->setObjectName(u"route-from-here"_s);
    m_route->setAccessibleName(ROUTE_FROM_HERE_TEXT.toString());
    actions->addStart(m_route);
    m_delete = new Button(u"削除"_s, Button::Look::Danger, actions);
    m_delete->setLineIcon(Icon::Trash);
    m_delete->setIconPixelSize(16);
    m_delete->setAccessibleName(u"削除"_s);
    actions->addEnd(m_delete);

    // textEdited is emitted for the user's typing but not for setText(), so the refresh in
    // showCard() does not come back here as an edit.
    connect(m_eventNo, &QLineEdit::textEdited, this, [this](const QString &value) {
        CardChanges changes;
        changes.eventNo = value;
        // Field and card are both part of the key: for a card c1 the number uses eventNo-c1 and
        // the title title-c1, so edits of different fields or cards never share one.
        m_store.updateCard(m_cardId, changes, fieldMergeKey(u"eventNo-"_s + m_cardId, *m_eventNo));
    });
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &value) {
        CardChanges changes;
        changes.title = value;
        m_store.updateCard(m_cardId, changes, fieldMergeKey(u"title-"_s + m_cardId, *m_title));
    });
    connect(m_body, &QTextEdit::textChanged, this, [this] {
        // Unlike the line edits' signal, textChanged is also emitted when showCard() sets the
        // text.
        if (m_showing)
            return;
        // The text changes with every step of a composition and with formatting too; only
        // committed text that differs from the card's is an edit.
        const QString text = m_body->toPlainText();
        const CardRef c = card();
        if (!c || c->body == text)
            return;
        CardChanges changes;
        changes.body = text;
        // The field's own undo and redo are steps of their own (see fieldMergeKey).
        const bool stepped = m_body->document()->isRedoAvailable();
        // After an undo in the field the document has a redo step, so the key is empty; typing on
        // drops that step and the body key is used again.
        m_store.updateCard(m_cardId, changes, stepped ? QString() : u"body-"_s + m_cardId);
    });
    connect(m_colors, &SwatchRow::picked, this, [this](const QString &key) {
        CardChanges changes;
        changes.color = key;
        // No merge key: every colour is its own step.
        m_store.updateCard(m_cardId, changes);
    });
    connect(m_duplicate, &QAbstractButton::clicked, this, [this] {
        // Without a copy the editor stays on this card. With one, the popover is asked to go over
        // to it, and nothing here runs after that.
        if (const std::optional<QString> copy = m_store.duplicateCard(m_cardId))
            m_ui.openPopover(PopoverRequest::card(*copy));
    });
    connect(m_route, &QAbstractButton::clicked, this, [this] {
        // The route takes the board's side; the editor would only hide part of it.
        const QString tabKey = m_store.getState()->activeKey;
        // Taken into locals before the popover closes, so that opening the panel needs nothing
        // from the editor any more.
        UiStore &ui = m_ui;
        const QString cardId = m_cardId;
        ui.closePopover();
        ui.openPanel(BoardPanel::route(tabKey, cardId));
    });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        m_store.deleteCard(m_cardId);
        m_ui.closePopover();
        m_store.notify(NoticeTone::Info, CARD_DELETED_NOTICE);
    });

    const QString id = m_cardId;
    // Looks the card up in the active tab only. When the card is deleted or another tab without it
    // comes to the front, the value becomes null and the show methods leave the widgets as they
    // are.
    m_cardSel = std::make_unique<Selector<CardRef, WorkspaceStore>>(
        m_store,
        [id](const WorkspaceState &s) {
            const TabRef tab = s.active();
            return tab && tab->doc ? tab->doc->cards.find(id) : CardRef();
        },
        [this](const CardRef &) { showCard(); });
    m_tagsSel = std::make_unique<Selector<RecordList<Tag>, WorkspaceStore>>(
        m_store,
        [](const WorkspaceState &s) {
            const TabRef tab = s.active();
            return tab && tab->doc ? tab->doc->tags : RecordList<Tag>();
        },
        [this](const RecordList<Tag> &) { showTags(); });
    // Gives None unless the open popover is this very card's, so a focus request meant for another
    // card is not carried out here.
    m_focusSel = std::make_unique<Selector<PopoverRequest::Focus, UiStore>>(
        m_ui,
        [id](const UiState &s) {
            return s.popover.kind == PopoverRequest::Kind::Card && s.popover.cardId == id
                       ? s.popover.focus
                       : PopoverRequest::Focus::None;
        },
        [this](PopoverRequest::Focus) { applyFocus(); });
    // Fills the widgets for the first time. It has to follow the selectors, because card() and
    // showTags() read their values.
    showCard();
}

CardEditor::~CardEditor() = default;

QWidget *CardEditor::makeTagPicker(QWidget *parent)
{
    // Under the row of the card's tags; it hands its focus to its search field, which the
    // "tags" focus rule focuses.
    return new TagPicker(m_store, m_ui, m_cardId, parent);
}

CardRef CardEditor::card() const
{
    return m_cardSel->value();
}

// Writes only what differs. While the user types, the change comes back from the store with the
// text the field already has; setting it again would move the cursor and clear the field's undo
// history.
void CardEditor::showCard()
{
    const CardRef c = card();
    if (!c)
        return;
    // Has to be set around every write to the text area, and reset before returning, or later
    // typing would be ignored.
    m_showing = true;
    if (m_eventNo->text() != c->eventNo)
        m_eventNo->setText(c->eventNo);
    if (m_title->text() != c->title)
        m_title->setText(c->title);
    if (m_body->toPlainText() != c->body)
        m_body->setPlainText(c->body);
    m_colors->setCheckedKey(c->color);
    m_showing = false;
    // The card's tag ids may have changed with it; showTags() finds out itself whether the chips
    // need rebuilding.
    showTags();
}

void CardEditor::showTags()
{
    const CardRef c = card();
    if (!c)
        return;
    // Typing in a field changes the card but not its chips; they stay as they are.
    const RecordList<Tag> tags = m_tagsSel->value();
    // m_chipsBuilt matters for the first call: a card without tags would otherwise match the empty
    // starting values, and the empty row would never be hidden. The list of tags is compared as
    // well, so that a renamed or recoloured tag gets a new chip.
    if (m_chipsBuilt && c->tagIds == m_chipTagIds && tags.isSameAs(m_chipTags))
        return;
    m_chipsBuilt = true;
    m_chipTagIds = c->tagIds;
    m_chipTags = tags;
    auto *row = static_cast<WrapLayout *>(m_tagRow->layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *chip = item->widget()) {
            // The chip may be the one whose remove button led here, still in the middle of its
            // signal, so it is deleted later. Hiding it keeps it from showing until then.
            chip->hide();
            chip->deleteLater();
        }
        // takeAt() hands the item over to the caller; deleting it does not delete the chip.
        delete item;
    }
    // The chips keep the order of the card's tag ids. An id with no tag behind it is passed over:
    // for ids a, b and c with b missing, two chips appear.
    for (const QString &tagId : c->tagIds) {
        const TagRef tag = findTag(tags, tagId);
        if (!tag)
            continue;
        auto *chip = new TagChip(tag->name, tag->color, m_tagRow);
        chip->setRemovable(true);
        connect(chip, &TagChip::removeClicked, this,
                [this, tagId] { m_store.detachTag(m_cardId, tagId); });
        row->addWidget(chip);
        chip->show();
    }
    // Without chips the row is hidden, so that it takes no space above the tag picker.
    m_tagRow->setVisible(row->count() > 0);
    m_tagRow->updateGeometry();
}

void CardEditor::showEvent(QShowEvent *event)
{
    PopoverSheet::showEvent(event);
    // Only the first showing applies the focus; when the sheet is hidden and shown again the focus
    // is left alone. Later requests arrive through m_focusSel.
    if (!m_focusApplied) {
        m_focusApplied = true;
        applyFocus();
    }
}

// A request for the tags goes to the picker, whatever the title holds. Otherwise the title takes
// the focus if it was asked for or is still empty, as on a card not yet named. With no request and
// a title present, the focus does not move.
void CardEditor::applyFocus()
{
    const CardRef c = card();
    if (!c)
        return;
    const PopoverRequest::Focus focus = m_focusSel->value();
    if (focus == PopoverRequest::Focus::Tags) {
        if (m_tagPicker)
            m_tagPicker->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (focus == PopoverRequest::Focus::Title || c->title.isEmpty())
        m_title->setFocus(Qt::OtherFocusReason);
}

} // namespace Kasumiba
