/*
 * Searches a plot's tags for one card, attaches or detaches them, and creates new ones from the
 * typed text. An edit in the search field runs through queryEdited and setQuery to recompute,
 * which rebuilds the options from the active document and hands them to the list; rows and arrow
 * keys report back through highlight and choose. A store change also leads to recompute unless the
 * tags and the card are still the same records. The list is visible only while it is marked shown,
 * no tag is pending and there are options, so a change to any of these has to be followed by
 * syncList.
 */
#include "app/chrome/tags/tagpicker.h"

#include "app/chrome/popover/popoverpanel.h"
#include "app/model/plottext.h"
#include "app/store/workspacestore.h"
#include "app/style/accessibility.h"
#include "app/style/button.h"
#include "app/style/chipselect.h"
#include "app/style/fonts.h"
#include "app/style/labels.h"
#include "app/style/lineicon.h"
#include "app/style/palette.h"
#include "app/style/swatch.h"
#include "app/style/tagchip.h"
#include "app/style/textfield.h"
#include "app/ui/uistore.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int LIST_GAP = 4;
constexpr int LIST_PADDING = 4;
constexpr qreal LIST_RADIUS = 9;
constexpr int OPTION_PAD_Y = 5;
constexpr int OPTION_PAD_X = 7;
constexpr int OPTION_GAP = 8;
constexpr qreal OPTION_RADIUS = 7;
constexpr int OPTION_ICON = 15;
// Rows have this one height, 2 * 5 + 23 = 33 pixels, which lets fitHeight size the list by
// multiplication. Inside a row the chip gets the 23 pixels left between the paddings.
constexpr int OPTION_HEIGHT = 2 * OPTION_PAD_Y + 23;

constexpr int FORM_PADDING = 10;
constexpr int FORM_GAP = 7;
constexpr qreal FORM_RADIUS = 9;

// The leading space is the gap between the plus icon and the text, because paintEvent starts the
// text right at the icon's edge. The accessible name trims it off.
const QString CREATE_PREFIX = u" 「"_s;
const QString CREATE_SUFFIX = u"」のタグを作成"_s;
const QString CUSTOM_CATEGORY = u"custom"_s;

// An unknown key gives an empty string, for which paintEvent reserves no width and draws no label.
QString categoryLabel(QStringView key)
{
    for (const TagCategory &category : TAG_CATEGORIES) {
        if (category.key == key)
            return category.label.toString();
    }
    return {};
}

// One row of the option list. It never takes the focus, so that choosing with the pointer
// leaves the keyboard in the search field.
class TagOptionRow : public QWidget
{
public:
    TagOptionRow(TagPicker &picker, QWidget *parent)
        : QWidget(parent)
        , m_picker(picker)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // With tracking on, moves arrive without a pressed button, so the pointer can take the
        // highlight back after the arrow keys have moved it within the list.
        setMouseTracking(true);
        setFixedHeight(OPTION_HEIGHT);
        // The width hint is ignored, so a long tag name is cut short in painting rather than
        // widening the list.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setOption(int index, const TagPickerOption &option, bool checked, bool highlighted)
    {
        m_index = index;
        // createText reads m_option, so the option has to be stored before the accessible name is
        // built from it below.
        m_option = option;
        m_checked = checked;
        m_highlighted = highlighted;
        setObjectName(option.isCreate() ? u"tag-option create"_s : u"tag-option"_s);
        setAccessibleName(option.isCreate() ? createText().trimmed() : option.tag->name);
        update();
    }
    void setHighlighted(bool highlighted)
    {
        if (highlighted == m_highlighted)
            return;
        m_highlighted = highlighted;
        update();
    }

    bool isChecked() const { return m_checked; }
    bool isHighlighted() const { return m_highlighted; }
    const TagPickerOption &option() const { return m_option; }

protected:
    void enterEvent(QEnterEvent *) override { m_picker.highlight(m_index); }
    void mouseMoveEvent(QMouseEvent *) override { m_picker.highlight(m_index); }
    // The row only reports its index. Choosing can make the picker refill or drop this very row,
    // so nothing of the row is used after the call.
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton)
            m_picker.choose(m_index);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_highlighted)
            p.fillPath(roundedRect(QRectF(rect()), OPTION_RADIUS),
                       Style::color(this, ColorToken::BgHover));
        const QRectF inner
            = QRectF(rect()).adjusted(OPTION_PAD_X, OPTION_PAD_Y, -OPTION_PAD_X, -OPTION_PAD_Y);
        if (m_option.isCreate()) {
            const QColor brand = Style::color(this, ColorToken::BrandPrimary);
            LineIcon::paint(p,
                            QRectF(inner.left(), inner.center().y() - OPTION_ICON / 2.0,
                                   OPTION_ICON, OPTION_ICON),
                            Icon::Plus, brand, OPTION_ICON);
            p.setPen(brand);
            p.setFont(uiFont(13, 500));
            const QRectF text = inner.adjusted(OPTION_ICON, 0, 0, 0);
            p.drawText(
                text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetricsF(p.font()).elidedText(createText(), Qt::ElideRight, text.width()));
            return;
        }
        // Chip, category label, and the check mark pushed to the right end.
        const QFont chipFont = tagChipFont();
        const QFont catFont = uiFont(11.5, 400);
        const QString category = categoryLabel(m_option.tag->category);
        const qreal catWidth
            = category.isEmpty()
                  ? 0
                  : std::ceil(QFontMetricsF(catFont).horizontalAdvance(category)) + 1;
        // The chip gets what the other parts leave. In a row 200 wide the inner width is 186; a
        // check mark takes 15 + 8, leaving 163, and a label 40 wide takes another 48, leaving 115.
        // A shorter name keeps its natural width, and in a very narrow row the chip still keeps
        // its two side paddings.
        qreal room = inner.width();
        if (m_checked)
            room -= OPTION_ICON + OPTION_GAP;
        if (catWidth > 0)
            room -= catWidth + OPTION_GAP;
        const qreal chipWidth
            = std::max<qreal>(2 * TagChip::SIDE_PADDING,
                              std::min<qreal>(tagChipWidth(m_option.tag->name, chipFont), room));
        const QRectF chip(inner.left(), inner.top(), chipWidth, inner.height());
        paintTagChip(p, chip, m_option.tag->name, m_option.tag->color, chipFont);
        if (catWidth > 0) {
            p.setPen(Style::color(this, ColorToken::TextMuted));
            p.setFont(catFont);
            p.drawText(QRectF(chip.right() + OPTION_GAP, inner.top(), catWidth, inner.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, category);
        }
        if (m_checked) {
            LineIcon::paint(
                p,
                QRectF(inner.right() - OPTION_ICON, inner.center().y() - OPTION_ICON / 2.0,
                       OPTION_ICON, OPTION_ICON),
                Icon::Check, Style::color(this, ColorToken::StateSelected), OPTION_ICON);
        }
    }

private:
    QString createText() const { return CREATE_PREFIX + m_option.name + CREATE_SUFFIX; }

    TagPicker &m_picker;
    int m_index = 0;
    TagPickerOption m_option;
    bool m_checked = false;
    bool m_highlighted = false;
};

// A list item to assistive technology, selected when the card carries its tag.
class TagOptionAccessible : public QAccessibleWidget
{
public:
    explicit TagOptionAccessible(TagOptionRow *row)
        : QAccessibleWidget(row, QAccessible::ListItem)
    {}

    // The checked flag is read from the row at each query, so a row refilled with another option
    // reports the right selection without a new interface.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<const TagOptionRow *>(widget())->isChecked();
        return s;
    }
};

// The rows have no Q_OBJECT macro and so no class name of their own to compare; the cast tells
// them apart by type. Returning null leaves other objects to the remaining factories.
QAccessibleInterface *readTagOption(const QString &, QObject *object)
{
    if (auto *row = dynamic_cast<TagOptionRow *>(object))
        return new TagOptionAccessible(row);
    return nullptr;
}

// Each picker calls this on construction, but the static initializer runs once per process, so the
// factory is not installed again.
void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(readTagOption);
        readWidgetsAs("Kasumiba::TagOptionList", QAccessible::List);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// Letter case is ignored for matching but not for the exact test: with a tag "Foo", the query
// "foo" lists that tag and still offers to create "foo". An empty query lists the active tags
// without an offer.
QList<TagPickerOption> tagPickerOptions(const RecordList<Tag> &tags, const QString &query)
{
    const QString q = trimText(query);
    const QString lowered = q.toLower();
    QList<TagPickerOption> options;
    bool exact = false;
    for (const TagRef &tag : tags) {
        // This test comes before the archived ones are skipped, so that an archived tag of the
        // same name also withholds the offer. The list can then be empty although there is a
        // query.
        if (tag->name == q)
            exact = true;
        if (tag->isArchived())
            continue;
        if (q.isEmpty() || tag->name.toLower().contains(lowered))
            options.append({TagPickerOption::Kind::Tag, tag, {}});
    }
    if (!q.isEmpty() && !exact)
        options.append({TagPickerOption::Kind::Create, {}, q});
    return options;
}

// The count plus one wraps around the palette: an empty plot gets the entry at index 1, and index
// 0 comes up when the count is one less than the palette's size.
QString proposedTagColor(qsizetype tagCount)
{
    return TAG_COLORS[size_t((tagCount + 1) % qsizetype(TAG_COLORS.size()))].key.toString();
}

const QString TagPicker::SEARCH_NAME = u"タグを検索・追加"_s;

TagPicker::TagPicker(WorkspaceStore &store, UiStore &ui, const QString &cardId, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_ui(ui)
    , m_cardId(cardId)
{
    installAccessibility();
    setObjectName(u"tag-picker"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(LIST_GAP);

    m_search = new TextField(TextField::Variant::Normal, this);
    m_search->setPlaceholderText(SEARCH_NAME);
    m_search->setAccessibleName(SEARCH_NAME);
    m_search->installEventFilter(this);
    // Only the user's edits count as changes; the picker clears the text itself at times.
    connect(m_search, &QLineEdit::textEdited, this, &TagPicker::queryEdited);
    layout->addWidget(m_search);

    m_list = new TagOptionList(*this, this);
    m_list->hide();
    layout->addWidget(m_list);
    // Given more height than it needs, the picker keeps its parts at the top.
    layout->addStretch();
    // Focusing the picker, as the card editor's "tags" focus does, focuses the field.
    setFocusProxy(m_search);

    // The list and the field must exist by now, since storeChanged and recompute reach into both.
    // The recompute that follows fills the list for the first time, while m_listShown still keeps
    // it hidden.
    m_subscription = m_store.subscribe([this] { storeChanged(); });
    recompute();
}

TagPicker::~TagPicker() = default;

// While a tag is pending the field is hidden behind the form, so the request is dropped.
void TagPicker::focusSearch()
{
    if (!m_pending)
        m_search->setFocus(Qt::OtherFocusReason);
}

bool TagPicker::isListVisible() const
{
    return m_listShown && !m_pending && !m_options.isEmpty();
}

// The field's raw text decides, not the trimmed query or the number of options, so text made of
// spaces or text that matches nothing can still be cleared with Escape.
bool TagPicker::takesEscape() const
{
    return !m_pending && m_listShown && !m_search->text().isEmpty();
}

// False as well when the card is not in the active document, because recompute then leaves m_card
// null.
bool TagPicker::cardCarries(const QString &tagId) const
{
    return m_card && m_card->tagIds.contains(tagId);
}

DocRef TagPicker::activeDoc() const
{
    const TabRef tab = m_store.active();
    return tab ? tab->doc : DocRef();
}

// Many store changes concern neither the tags nor this card, and comparing the records by identity
// skips those cheaply. Without an active document the check fails and recompute empties the
// options.
void TagPicker::storeChanged()
{
    const DocRef doc = activeDoc();
    if (doc && doc->tags.isSameAs(m_tags) && doc->cards.find(m_cardId) == m_card)
        return;
    recompute();
}

// Order matters here: cardCarries reads m_card, the check flags run parallel to m_options, and
// syncList needs the new options to decide on visibility. The highlight is not adjusted; if it
// lies past the end, no row is highlighted and choose ignores it.
void TagPicker::recompute()
{
    const DocRef doc = activeDoc();
    m_tags = doc ? doc->tags : RecordList<Tag>();
    m_card = doc ? doc->cards.find(m_cardId) : CardRef();
    m_options = tagPickerOptions(m_tags, m_query);
    QList<bool> checked;
    checked.reserve(m_options.size());
    for (const TagPickerOption &option : m_options)
        checked.append(!option.isCreate() && cardCarries(option.tag->id));
    m_list->setOptions(m_options, checked, m_highlighted);
    syncList();
}

// Walks up the parents to the nearest popover panel and does nothing when the picker is not inside
// one.
void TagPicker::revealInPanel(QWidget *part)
{
    // Inside a scrolling editor what just appeared may lie below what the panel shows.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *panel = qobject_cast<PopoverPanel *>(w)) {
            panel->reveal(part);
            return;
        }
    }
}

void TagPicker::syncList()
{
    // This has to be read before setVisible changes it. isHidden tells only whether the list
    // itself was hidden, so a parent that is not yet on screen does not count as an appearance.
    const bool appears = isListVisible() && m_list->isHidden();
    m_list->setVisible(isListVisible());
    if (appears)
        revealInPanel(m_list);
    // The popover panel leaves Escape to a focused widget that holds this property.
    m_search->setProperty(POPOVER_ESCAPE_FIRST, takesEscape());
}

void TagPicker::queryEdited(const QString &text)
{
    // Both are set before setQuery, whose recompute passes them on to the list. Typing brings the
    // list back and starts again at the first option.
    m_listShown = true;
    m_highlighted = 0;
    setQuery(text);
}

// When the user typed, the field already holds the text and is left alone, which keeps the cursor
// in place. Setting it from here emits no textEdited, so queryEdited is not called in turn.
void TagPicker::setQuery(const QString &query)
{
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    recompute();
}

void TagPicker::highlight(int index, bool reveal)
{
    // Pointer moves call this over and over with the same row, and the early return spares the
    // list that work.
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    m_list->setHighlighted(index, reveal);
}

void TagPicker::choose(int index)
{
    // The highlight can point at nothing, as when Enter is pressed with an empty list, so the
    // index is checked here for all callers.
    if (index < 0 || index >= m_options.size() || m_pending)
        return;
    // A copy is needed, because attaching or detaching can notify the store's subscribers, and
    // recompute then replaces m_options.
    const TagPickerOption option = m_options.at(index);
    if (option.isCreate()) {
        // Setting m_pending first keeps the list hidden from here on, whatever recompute runs in
        // between. The query is left alone, so cancelling brings back the field with the typed
        // text.
        m_pending = PendingTag{option.name, proposedTagColor(m_tags.size()), CUSTOM_CATEGORY};
        m_listShown = false;
        m_create = new TagCreateForm(*m_pending, this);
        // The picker's copy follows each edit in the form, and finishCreation relies on it because
        // created carries no data.
        connect(m_create, &TagCreateForm::changed, this,
                [this](const PendingTag &pending) { m_pending = pending; });
        connect(m_create, &TagCreateForm::cancelled, this, &TagPicker::cancelCreation);
        connect(m_create, &TagCreateForm::created, this, &TagPicker::finishCreation);
        // Position 2 is after the field at 0 and the list at 1, and before the stretch.
        static_cast<QVBoxLayout *>(layout())->insertWidget(2, m_create);
        // The form takes the keyboard before the field goes, so that the focus does not wander.
        m_create->show();
        m_create->nameField()->setFocus(Qt::OtherFocusReason);
        m_search->hide();
        syncList();
        revealInPanel(m_create);
        return;
    }
    if (cardCarries(option.tag->id))
        m_store.detachTag(m_cardId, option.tag->id);
    else
        m_store.attachTag(m_cardId, option.tag->id);
    // The list stays as it is and so does the highlight; only the text goes.
    setQuery(QString());
}

void TagPicker::cancelCreation()
{
    m_pending.reset();
    // Nothing keeps the focus: the field taking it would show the list, and the form's own
    // widgets passing it on as they hide could hand it to the field.
    if (QWidget *focused = QApplication::focusWidget(); focused && m_create->isAncestorOf(focused))
        focused->clearFocus();
    m_search->show();
    m_create->hide();
    // The cancel button's click is still being handled inside the form, so the form may only be
    // deleted once control is back in the event loop.
    m_create->deleteLater();
    m_create = nullptr;
    syncList();
}

// The tag is created while m_pending is still set, so a recompute caused by the store leaves the
// list hidden. Then m_pending is cleared and the field shown before it takes the focus; its
// FocusIn event marks the list shown again, ready for the next tag.
void TagPicker::finishCreation()
{
    const PendingTag pending = *m_pending;
    m_store.createTagOnCard(m_cardId, pending.name, pending.color, pending.category);
    m_pending.reset();
    m_highlighted = 0;
    setQuery(QString());
    m_search->show();
    m_search->setFocus(Qt::OtherFocusReason);
    m_create->hide();
    m_create->deleteLater();
    m_create = nullptr;
    syncList();
}

// Returning true keeps the key from the field. Focus events and other keys fall through, so the
// field still handles them itself.
bool TagPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_search)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        m_listShown = true;
        syncList();
        break;
    // Qt asks with this event before it tries shortcuts. Accepting it makes Escape arrive as a
    // normal key press, which the branch below uses to clear the text.
    case QEvent::ShortcutOverride: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && takesEscape()) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const int count = int(m_options.size());
        switch (key->key()) {
        case Qt::Key_Down:
            // The highlight stops at the ends instead of wrapping: with 3 options and index 2,
            // Down gives min(2, 3) = 2.
            highlight(std::min(count - 1, m_highlighted + 1), true);
            return true;
        case Qt::Key_Up:
            highlight(std::max(0, m_highlighted - 1), true);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            choose(m_highlighted);
            return true;
        case Qt::Key_Escape:
            // The first Escape clears the text; with nothing left to clear, the next one closes
            // the popover.
            if (takesEscape()) {
                m_highlighted = 0;
                setQuery(QString());
            } else {
                m_ui.closePopover();
            }
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

TagOptionList::TagOptionList(TagPicker &picker, QWidget *parent)
    : QWidget(parent)
    , m_picker(picker)
{
    setObjectName(u"tag-options"_s);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    const int inset = 1 + LIST_PADDING;
    layout->setContentsMargins(inset, inset, inset, inset);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it
    // and the rows in it.
    m_content = new QWidget;
    // The list's own box shows through the scroll area.
    for (QWidget *clear : {static_cast<QWidget *>(m_scroll), m_scroll->viewport(), m_content}) {
        QPalette palette = clear->palette();
        palette.setColor(QPalette::Window, Qt::transparent);
        palette.setColor(QPalette::Base, Qt::transparent);
        clear->setPalette(palette);
        clear->setAutoFillBackground(false);
    }
    m_rowsLayout = new QVBoxLayout(m_content);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The stretch stays last and holds the rows at the top. setOptions inserts each new row at
    // index m_rows.size(), which is just before it.
    m_rowsLayout->addStretch();
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
}

// checked must be as long as options, since both are read with the same index. Surplus rows go
// from the end, so the remaining ones keep their places, and deleteLater lets a row finish the
// press it is handling.
void TagOptionList::setOptions(const QList<TagPickerOption> &options, const QList<bool> &checked,
                               int highlighted)
{
    // Rows are kept and refilled: the one under the pointer may be the one whose press is
    // being handled.
    while (m_rows.size() > options.size()) {
        QWidget *row = m_rows.takeLast();
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    while (m_rows.size() < options.size()) {
        auto *row = new TagOptionRow(m_picker, m_content);
        m_rowsLayout->insertWidget(int(m_rows.size()), row);
        m_rows.append(row);
    }
    for (int i = 0; i < options.size(); ++i)
        static_cast<TagOptionRow *>(m_rows.at(i))
            ->setOption(i, options.at(i), checked.at(i), i == highlighted);
    fitHeight();
}

void TagOptionList::setHighlighted(int index, bool reveal)
{
    for (int i = 0; i < m_rows.size(); ++i)
        static_cast<TagOptionRow *>(m_rows.at(i))->setHighlighted(i == index);
    if (reveal && index >= 0 && index < m_rows.size()) {
        // Rows may have just been added or removed, so the content is sized to them before the
        // scroll position is worked out. The zero margins scroll no further than needed.
        m_content->adjustSize();
        m_scroll->ensureWidgetVisible(m_rows.at(index), 0, 0);
    }
}

// Border and padding add 10 pixels: 3 rows give 3 * 33 + 10 = 109, 6 give 208, and 7 would need
// 241, so from the seventh row on the height stays at 220 and the rows scroll.
void TagOptionList::fitHeight()
{
    const int inset = 2 * (1 + LIST_PADDING);
    setFixedHeight(std::min<int>(MAX_HEIGHT, int(m_rows.size()) * OPTION_HEIGHT + inset));
}

void TagOptionList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the 1 pixel border on whole pixels, and the radius shrinks by the
    // same half to stay concentric.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Style::color(this, ColorToken::BorderDefault), 1));
    p.setBrush(Style::color(this, ColorToken::BgOverlay));
    p.drawPath(roundedRect(box, LIST_RADIUS - 0.5));
}

const QString TagCreateForm::HEAD_TEXT = u"新しいタグ"_s;
const QString TagCreateForm::EMPTY_NAME_TEXT = u"（名前）"_s;
const QString TagCreateForm::NAME_FIELD_NAME = u"タグ名"_s;

TagCreateForm::TagCreateForm(const PendingTag &pending, QWidget *parent)
    : QWidget(parent)
    , m_pending(pending)
{
    setObjectName(u"tag-create"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(FORM_PADDING, FORM_PADDING, FORM_PADDING, FORM_PADDING);
    column->setSpacing(FORM_GAP);

    auto *head = new QWidget(this);
    head->setObjectName(u"tag-create-head"_s);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(8);
    headRow->addWidget(new TextLabel(HEAD_TEXT, 12, 500, ColorToken::TextMuted, 1.5, head));
    headRow->addStretch();
    m_preview = new TagChip({}, {}, head);
    headRow->addWidget(m_preview);
    column->addWidget(head);

    m_name = new TextField(TextField::Variant::Normal, this);
    m_name->setAccessibleName(NAME_FIELD_NAME);
    m_name->setText(pending.name);
    // The three editors follow one pattern: store the value in m_pending, sync the form, then emit
    // changed so that the picker's copy matches before created can follow.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_pending.name = text;
        sync();
        Q_EMIT changed(m_pending);
    });
    // Enter in the name field does what the create button does, when it can.
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (m_createButton->isEnabled())
            m_createButton->click();
    });
    column->addWidget(m_name);

    column->addWidget(new FieldLabel(u"種類"_s, this));
    m_categories = ChipSelect::tagCategories(this);
    connect(m_categories, &ChipSelect::activated, this, [this](const QString &key) {
        m_pending.category = key;
        sync();
        Q_EMIT changed(m_pending);
    });
    column->addWidget(m_categories);

    column->addWidget(new FieldLabel(u"色"_s, this));
    m_colors = new TagColorSwatches(this);
    connect(m_colors, &SwatchRow::picked, this, [this](const QString &key) {
        m_pending.color = key;
        sync();
        Q_EMIT changed(m_pending);
    });
    column->addWidget(m_colors);

    auto *actions = new QWidget(this);
    actions->setObjectName(u"pop-actions tight"_s);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 4, 0, 0);
    actionRow->setSpacing(8);
    actionRow->addStretch();
    m_cancel = new Button(u"やめる"_s, Button::Look::Ghost, actions);
    m_createButton = new Button(u"タグを作成"_s, Button::Look::Primary, actions);
    connect(m_cancel, &QAbstractButton::clicked, this, &TagCreateForm::cancelled);
    connect(m_createButton, &QAbstractButton::clicked, this, [this] {
        if (!trimText(m_pending.name).isEmpty())
            Q_EMIT created();
    });
    actionRow->addWidget(m_cancel);
    actionRow->addWidget(m_createButton);
    column->addWidget(actions);

    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
    // Comes last because sync touches the preview, the category and colour choices and the create
    // button, which must all exist.
    sync();
}

// Brings the widgets in line with m_pending, except the name field, which is the source of the
// name and keeps its cursor. A name of spaces only is previewed as typed, yet the button stays
// disabled because the trimmed name is empty.
void TagCreateForm::sync()
{
    m_preview->setTag(m_pending.name.isEmpty() ? EMPTY_NAME_TEXT : m_pending.name, m_pending.color);
    m_categories->setCurrentKey(m_pending.category);
    m_colors->setCheckedKey(m_pending.color);
    m_createButton->setEnabled(!trimText(m_pending.name).isEmpty());
}

void TagCreateForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedRect(QRectF(rect()), FORM_RADIUS), Style::color(this, ColorToken::BgHover));
}

} // namespace Kasumiba
