/*
 * Edits one tag, named by the ids in the request, from a popover opened on a card's chip. Category
 * and colour picks go straight to WorkspaceStore::updateTag(), while a typed name waits in the
 * field until commitName() runs on Return, on loss of focus or in the destructor. The store
 * subscription calls sync(), which looks the tag up again through shownTag() and refreshes only
 * the widgets whose data changed. When shownTag() finds nothing the body is hidden, and
 * commitName() does nothing. The filter button writes to the UiStore instead, under the active
 * tab's key.
 */
#include "app/chrome/tags/tageditor.h"

#include "app/model/plottext.h"
#include "app/store/workspacestore.h"
#include "app/style/button.h"
#include "app/style/chipselect.h"
#include "app/style/labels.h"
#include "app/style/swatch.h"
#include "app/style/textfield.h"
#include "app/ui/uistore.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int ACTION_ICON = 16;

// A part of a popover (pop-section) with the line under it that parts it from what follows.
class PopSection : public QWidget
{
public:
    explicit PopSection(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"pop-section"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(15, 13, 15, 13);
        column->setSpacing(7);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Fills the bottom row of pixels, so a section 100 high has its line at y 99, inside the
        // layout's 13 pixel bottom margin and clear of the content.
        p.fillRect(QRect(0, height() - 1, width(), 1),
                   Style::color(this, ColorToken::BorderDefault));
    }
};

} // namespace

const QString TagEditor::NAME_FIELD_NAME = u"タグ名"_s;
const QString TagEditor::USAGE_SUFFIX = u"枚のカードで使用中（変更は全カードに反映）"_s;
const QString TagEditor::DETACH_TEXT = u"このカードから外す"_s;
const QString TagEditor::FILTER_TEXT = u"このタグで絞り込む"_s;

QString TagEditor::usageText(qsizetype cardCount)
{
    // A count of 3 puts "3" directly before the suffix, without a space.
    return QString::number(cardCount) + USAGE_SUFFIX;
}

TagEditor::TagEditor(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
                     QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_ui(ui)
    , m_request(request)
{
    setObjectName(u"tag-editor"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_body = new QWidget(this);
    outer->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *section = new PopSection(m_body);
    auto *parts = static_cast<QVBoxLayout *>(section->layout());
    m_name = new TextField(TextField::Variant::TagName, section);
    m_name->setObjectName(u"input-tagname"_s);
    m_name->setAccessibleName(NAME_FIELD_NAME);
    m_name->installEventFilter(this);
    // clearFocus() sends a FocusOut, so eventFilter() calls commitName() a second time; by then
    // the field holds the stored name. Giving up the focus also lets sync() write later name
    // changes into the field.
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        commitName();
        m_name->clearFocus();
    });
    parts->addWidget(m_name);
    m_usage = new Hint({}, section);
    parts->addWidget(m_usage);
    parts->addWidget(new FieldLabel(u"種類"_s, section));
    m_categories = ChipSelect::tagCategories(section);
    // Only the category is filled in, so a name still being typed is not sent along with it.
    connect(m_categories, &ChipSelect::activated, this, [this](const QString &key) {
        TagChanges changes;
        changes.category = key;
        m_store.updateTag(m_request.tagId, changes);
    });
    parts->addWidget(m_categories);
    parts->addWidget(new FieldLabel(u"色を変更"_s, section));
    m_colors = new TagColorSwatches(section);
    connect(m_colors, &SwatchRow::picked, this, [this](const QString &key) {
        TagChanges changes;
        changes.color = key;
        m_store.updateTag(m_request.tagId, changes);
    });
    parts->addWidget(m_colors);
    column->addWidget(section);

    auto *actions = new QWidget(m_body);
    actions->setObjectName(u"pop-actions"_s);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(10, 8, 10, 8);
    actionRow->setSpacing(8);
    m_detach = new Button(DETACH_TEXT, Button::Look::Ghost, actions);
    m_detach->setLineIcon(Icon::Close);
    m_detach->setIconPixelSize(ACTION_ICON);
    // Takes the tag off this one card; the tag itself and the other cards that carry it are left
    // alone.
    connect(m_detach, &QAbstractButton::clicked, this, [this] {
        m_store.detachTag(m_request.cardId, m_request.tagId);
        m_ui.closePopover();
    });
    actionRow->addWidget(m_detach);
    actionRow->addStretch();
    column->addWidget(actions);

    // On a row of its own: beside the other the two would not fit the popover's width.
    auto *filterActions = new QWidget(m_body);
    filterActions->setObjectName(u"pop-actions"_s);
    auto *filterRow = new QHBoxLayout(filterActions);
    filterRow->setContentsMargins(10, 0, 10, 8);
    m_filterBy = new Button(FILTER_TEXT, Button::Look::Ghost, filterActions);
    m_filterBy->setLineIcon(Icon::Filter);
    m_filterBy->setIconPixelSize(ACTION_ICON);
    connect(m_filterBy, &QAbstractButton::clicked, this, [this] {
        const TabRef tab = m_store.active();
        if (!tab)
            return;
        TagFilter filter = m_ui.get().filterOf(tab->key);
        // Replaces the chosen tags and keeps the any/all mode: with a and b chosen, using this on
        // c leaves only c.
        filter.tagIds = {m_request.tagId};
        m_ui.setFilter(tab->key, filter);
        m_ui.closePopover();
    });
    filterRow->addWidget(m_filterBy);
    filterRow->addStretch();
    column->addWidget(filterActions);

    // The first sync() does not fill in the name, since it compares with an earlier m_tag and
    // there is none yet. The field is therefore filled here.
    if (const TagRef tag = shownTag())
        m_name->setText(tag->name);
    m_subscription = m_store.subscribe([this] { sync(); });
    sync();
}

TagEditor::~TagEditor()
{
    // Unsubscribing comes first, because the commit may update the store, which would call sync()
    // on an editor that is being destroyed. The child widgets still exist at this point, so the
    // field can be read.
    m_subscription = {};
    commitName();
}

// Looks everything up afresh on each call, so the answer follows tab switches, undo and detaching.
// The card must still carry the tag; a tag that merely exists in the plot is not enough.
TagRef TagEditor::shownTag() const
{
    const TabRef tab = m_store.active();
    if (m_request.kind != PopoverRequest::Kind::Tag || !tab)
        return {};
    const DocRef doc = tab->doc;
    const CardRef card = doc->cards.find(m_request.cardId);
    if (!card || !card->tagIds.contains(m_request.tagId))
        return {};
    return doc->tags.find(m_request.tagId);
}

bool TagEditor::isShowingTag() const
{
    // isHidden() reads the body's own flag, so this is right even before the popover is on screen,
    // when isVisible() would be false.
    return !m_body->isHidden();
}

void TagEditor::sync()
{
    const TagRef tag = shownTag();
    m_body->setVisible(bool(tag));
    if (!tag) {
        // Forgetting the tag makes the next sync() that finds one count the cards and set the
        // category and colour again.
        m_tag.reset();
        return;
    }
    const DocRef doc = m_store.active()->doc; // shownTag() found a tab
    // Counting walks the whole card list, so it is skipped while the list and the tag are the
    // same. For cards tagged a, then a and b, then b, the count for a is 2.
    if (!m_tag || !doc->cards.isSameAs(m_cards) || m_tag->id != tag->id) {
        m_cards = doc->cards;
        qsizetype count = 0;
        for (const CardRef &card : m_cards) {
            if (card->tagIds.contains(tag->id))
                ++count;
        }
        m_usage->setText(usageText(count));
    }
    if (tag == m_tag)
        return;
    // The field keeps what is being typed; a name changed elsewhere (undo) shows otherwise.
    if (m_tag && m_tag->name != tag->name && !m_name->hasFocus())
        m_name->setText(tag->name);
    m_categories->setCurrentKey(tag->category);
    m_colors->setCheckedKey(tag->color);
    // Set last, since the name check above needs the record shown before.
    m_tag = tag;
}

void TagEditor::commitName()
{
    const TagRef tag = shownTag();
    if (!tag)
        return;
    // A name left empty by trimText() is not stored, and the last step puts the old name back. For
    // a tag named A, a field holding only spaces shows A again.
    const QString name = trimText(m_name->text());
    if (!name.isEmpty() && name != tag->name) {
        TagChanges changes;
        changes.name = name;
        m_store.updateTag(tag->id, changes);
    }
    // The tag fetched above predates the update, so it is looked up again. This also rewrites the
    // field while it has the focus, which sync() does not do.
    if (const TagRef now = shownTag())
        m_name->setText(now->name);
}

bool TagEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Commits when the focus leaves the field, which includes the window losing activation. The
    // event is passed on, so the field still handles it.
    if (watched == m_name && event->type() == QEvent::FocusOut)
        commitName();
    return QWidget::eventFilter(watched, event);
}

} // namespace Kasumiba
