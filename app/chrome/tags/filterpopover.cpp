/*
 * Lets the user narrow the active tab by tags. FilterPopover builds a chip for each unarchived tag
 * of the WorkspaceStore's active tab and reads the chosen ids and the any/all mode from the
 * UiStore, where they are filed under that tab's key. The click handlers copy the current filter,
 * change one part and write it back through setFilter(); the UiStore subscription then runs
 * showFilter() to bring the chips, the mode and the clear button in line. A change in the
 * WorkspaceStore runs rebuildTags() first, because new chips start unchecked and need showFilter()
 * after them.
 */
#include "app/chrome/tags/filterpopover.h"

#include "app/chrome/popover/popoverparts.h"
#include "app/store/workspacestore.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/style/lineicon.h"
#include "app/style/palette.h"
#include "app/style/segmented.h"
#include "app/style/tagchip.h"
#include "app/ui/uistore.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int CHECK_SPACE = 16;
constexpr int CHIP_GAP = 6;
constexpr qreal CHIP_RADIUS = 7;

} // namespace

FilterTagButton::FilterTagButton(const TagRef &tag, QWidget *parent)
    : StyledControl(parent)
    , m_tag(tag)
{
    setObjectName(u"filter-tag"_s);
    setAccessibleName(tag->name);
    setText(tag->name);
    // QAbstractButton ignores setChecked() unless the button is checkable, so showFilter() depends
    // on this. The empty nextCheckState() keeps a click from flipping the mark by itself.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FilterTagButton::sizeHint() const
{
    // Room for the check mark is counted in whether or not the tag is chosen, so choosing it does
    // not change the width and make the chips wrap anew.
    return {tagChipWidth(m_tag->name, tagChipFont()) + CHECK_SPACE, TagChip::HEIGHT};
}

qreal FilterTagButton::focusRadius() const
{
    return CHIP_RADIUS;
}

void FilterTagButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const TagColors colors = tagColors(m_tag->color, Style::instance().family());
    // Unchosen tags are faint, as the cards they leave out are.
    if (!isChecked())
        p.setOpacity(isHovered() ? 0.8 : 0.6);
    p.fillPath(roundedRect(box, CHIP_RADIUS), colors.background);
    if (isChecked())
        LineIcon::paint(p, QRectF(4, (box.height() - 14) / 2, 14, 14), Icon::Check, colors.text);
    p.setPen(colors.text);
    p.setFont(tagChipFont());
    // The name starts 14 pixels past the side padding, chosen or not. The mark spans x 4 to 18, so
    // the two stay apart as long as SIDE_PADDING is at least 4.
    p.drawText(box.adjusted(TagChip::SIDE_PADDING + CHECK_SPACE - 2, 0, -TagChip::SIDE_PADDING, 0),
               Qt::AlignLeft | Qt::AlignVCenter, m_tag->name);
}

const QString FilterPopover::MODE_ANY = u"いずれかを含む"_s;
const QString FilterPopover::MODE_ALL = u"すべてを含む"_s;
const QString FilterPopover::CLEAR_TEXT = u"絞り込みを解除"_s;

// The request goes unused: the content depends on the active tab alone.
FilterPopover::FilterPopover(WorkspaceStore &store, UiStore &ui, const PopoverRequest &,
                             QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_ui(ui)
{
    setObjectName(u"filter-popover"_s);
    setFixedWidth(WIDTH);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *sheet = new PopoverSheet(this);
    outer->addWidget(sheet);

    PopSection *tags = sheet->addSection();
    m_tagArea = new QWidget(tags);
    auto *tagColumn = new QVBoxLayout(m_tagArea);
    tagColumn->setContentsMargins(0, 0, 0, 0);
    tagColumn->setSpacing(7);
    tags->column()->addWidget(m_tagArea);

    PopSection *mode = sheet->addSection();
    m_mode = new SegmentedControl(
        SegmentedControl::Variant::Two,
        {{u"any"_s, MODE_ANY, {}, {}, MODE_ANY}, {u"all"_s, MODE_ALL, {}, {}, MODE_ALL}}, mode);
    m_mode->setObjectName(u"filter-mode"_s);
    // Starting from the current filter keeps the chosen tags when the mode changes. A key other
    // than "all" means Any.
    connect(m_mode, &SegmentedControl::activated, this, [this](const QString &key) {
        TagFilter filter = currentFilter();
        filter.mode = key == u"all"_s ? TagFilter::Mode::All : TagFilter::Mode::Any;
        setFilter(filter);
    });
    mode->column()->addWidget(m_mode);

    PopActions *actions = sheet->addActions();
    m_clear = new Button(CLEAR_TEXT, Button::Look::Ghost, actions);
    m_clear->setLineIcon(Icon::Close);
    m_clear->setIconPixelSize(16);
    // Only the tag ids go; the any/all mode stays as it was.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        TagFilter filter = currentFilter();
        filter.tagIds.clear();
        setFilter(filter);
    });
    actions->addStart(m_clear);

    m_storeSub = store.subscribe([this] {
        rebuildTags();
        showFilter();
    });
    m_uiSub = ui.subscribe([this] { showFilter(); });
    rebuildTags();
    showFilter();
}

FilterPopover::~FilterPopover() = default;

// Without an active tab this gives a default filter, so showFilter() needs no case of its own for
// that.
TagFilter FilterPopover::currentFilter() const
{
    const TabRef tab = m_store.active();
    return tab ? m_ui.get().filterOf(tab->key) : TagFilter();
}

void FilterPopover::setFilter(const TagFilter &filter)
{
    if (const TabRef tab = m_store.active())
        m_ui.setFilter(tab->key, filter);
}

void FilterPopover::rebuildTags()
{
    const TabRef tab = m_store.active();
    const RecordList<Tag> tags = tab && tab->doc ? tab->doc->tags : RecordList<Tag>();
    // An unchanged list keeps its chips. While there are no chips the lists are not compared, so
    // the first call gets as far as setVisible() at the end even for a plot without tags.
    if (!m_tags.isEmpty() && tags.isSameAs(m_shownTags))
        return;
    m_shownTags = tags;
    auto *column = static_cast<QVBoxLayout *>(m_tagArea->layout());
    // Deleting a layout item does not delete its widget, so both are deleted here. The chips go
    // with their parent widget, which leaves the pointers in m_tags dangling until the list is
    // cleared below.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_tags.clear();
    // In the order of the categories table; a category it does not know comes last.
    QList<QStringView> order;
    for (const TagCategory &category : TAG_CATEGORIES)
        order.append(category.key);
    // Categories the table lacks are added once each, in the order their first tag appears. With a
    // table of a, b and tags in x, a, x the order becomes a, b, x, and b is then skipped for
    // having no tags.
    for (const TagRef &tag : tags) {
        if (!tag->isArchived() && !order.contains(tag->category))
            order.append(tag->category);
    }
    for (const QStringView key : std::as_const(order)) {
        QList<TagRef> inCategory;
        for (const TagRef &tag : tags) {
            if (!tag->isArchived() && tag->category == key)
                inCategory.append(tag);
        }
        if (inCategory.isEmpty())
            continue;
        // A category the table lacks is headed by its bare key.
        QString label = key.toString();
        for (const TagCategory &category : TAG_CATEGORIES) {
            if (category.key == key)
                label = category.label.toString();
        }
        column->addWidget(new FieldLabel(label, m_tagArea));
        auto *chips = new QWidget(m_tagArea);
        auto *wrap = new WrapLayout(chips, CHIP_GAP, CHIP_GAP);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (const TagRef &tag : std::as_const(inCategory)) {
            auto *button = new FilterTagButton(tag, chips);
            const QString id = tag->id;
            // removeOne() tells whether the id was there, which makes the click a toggle: with a
            // and b chosen, a click on a leaves b, and another click gives b, a.
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                TagFilter filter = currentFilter();
                if (!filter.tagIds.removeOne(id))
                    filter.tagIds.append(id);
                setFilter(filter);
            });
            wrap->addWidget(button);
            m_tags.append(button);
        }
        column->addWidget(chips);
    }
    m_tagArea->setVisible(!m_tags.isEmpty());
}

void FilterPopover::showFilter()
{
    const TagFilter filter = currentFilter();
    // setChecked() does not emit clicked(), so showing the filter does not write it back.
    for (FilterTagButton *button : std::as_const(m_tags))
        button->setChecked(filter.tagIds.contains(button->tagId()));
    m_mode->setCurrentKey(filter.mode == TagFilter::Mode::All ? u"all"_s : u"any"_s);
    m_clear->setEnabled(filter.isActive());
}

} // namespace Kasumiba
