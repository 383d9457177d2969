/*
 * Holds the building blocks of a popover's content and the merge key its one-line fields write
 * with. PopoverSheet stacks sections and action rows in the order they are added and paints the
 * separators itself, from the parts' current geometry and visibility. WrapLayout does not depend
 * on them: its arrange() breaks the rows both for measuring a height and for placing the items, so
 * the two agree.
 */
#include "app/chrome/popover/popoverparts.h"

#include "app/style/style.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace Kasumiba {

QString fieldMergeKey(const QString &key, const QLineEdit &field)
{
    // Typing empties the field's redo list; its undo always leaves something to redo.
    return field.isRedoAvailable() ? QString() : key;
}

PopSection::PopSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"pop-section"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(15, 13, 15, 13);
    column->setSpacing(7);
}

QVBoxLayout *PopSection::column() const
{
    // The constructor installs a QVBoxLayout as this widget's layout; the unchecked cast relies on
    // that.
    return static_cast<QVBoxLayout *>(layout());
}

PopActions::PopActions(QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    setObjectName(u"pop-actions"_s);
    m_row->setContentsMargins(10, 8, 10, 8);
    m_row->setSpacing(8);
    m_row->addStretch(1);
}

void PopActions::addStart(QWidget *widget)
{
    // Start items go in ahead of the constructor's stretch: the first lands at index 0, the second
    // at 1, which moves the stretch to 2. addEnd() appends behind the stretch.
    m_row->insertWidget(m_starts++, widget);
}

void PopActions::addEnd(QWidget *widget)
{
    m_row->addWidget(widget);
}

PopoverSheet::PopoverSheet(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
}

PopSection *PopoverSheet::addSection()
{
    auto *section = new PopSection(this);
    m_column->addWidget(section);
    return section;
}

PopActions *PopoverSheet::addActions()
{
    auto *actions = new PopActions(this);
    m_column->addWidget(actions);
    return actions;
}

void PopoverSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor line = Style::color(ColorToken::BorderDefault);
    QWidget *previous = nullptr;
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget *part = m_column->itemAt(i)->widget();
        // A hidden part neither gets a line above it nor becomes the previous one, so a section
        // followed by hidden parts alone has no line.
        if (!part || part->isHidden())
            continue;
        // bottom() is the section's last pixel row, so the line takes no room of its own in the
        // column.
        if (qobject_cast<PopSection *>(previous))
            p.fillRect(QRect(0, previous->geometry().bottom(), width(), 1), line);
        previous = part;
    }
}

WrapLayout::WrapLayout(QWidget *parent, int horizontalGap, int verticalGap)
    : QLayout(parent)
    , m_hGap(horizontalGap)
    , m_vGap(verticalGap)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    // QLayout leaves its items to the subclass that stores them. Deleting a widget's item does not
    // delete the widget.
    qDeleteAll(m_items);
}

void WrapLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *WrapLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize WrapLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

QSize WrapLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? m_hGap : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

void WrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect &rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the row is cut to it.
        const QSize hint = item->sizeHint().boundedTo(QSize(std::max(1, rect.width()), 1 << 20));
        // The first test keeps an item that starts a row where it is, so no empty row arises. With
        // width 100, gap 8 and items 40, 50 and 30 wide, the second ends at 98 and stays; the
        // third would start at 106 and wraps.
        if (x > rect.x() && x + hint.width() > rect.x() + rect.width()) {
            x = rect.x();
            y += rowHeight + m_vGap;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_hGap;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y();
}

} // namespace Kasumiba
