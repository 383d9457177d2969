/*
 * Lays out and paints small exclusive choices in a row that breaks onto further lines when the
 * width runs out. place() both measures and positions the options, so the height reported for a
 * width matches the geometry set on resize. A click on an option leaves the group as activated()
 * with that option's key, while setCurrentKey() changes only the checked states. The options hold
 * those states themselves, and currentKey() reads them back.
 */
#include "app/style/chipselect.h"

#include "app/style/fonts.h"
#include "app/style/palette.h"

#include <QPainter>

namespace Kasumiba {

namespace {

constexpr int GAP = 4;
constexpr int SIDE_PADDING = 9;
constexpr qreal RADIUS = 7;

} // namespace

ChipOption::ChipOption(const QString &key, const QString &label, QWidget *parent)
    : StyledControl(parent)
    , m_key(key)
{
    setText(label);
    setObjectName(QStringLiteral("chip-opt"));
    setFocusPolicy(Qt::StrongFocus);
    setFont(uiFont(12, 500));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

QWidget *ChipOption::focusHost() const
{
    // The group hugs its choices; the outline needs the room around it.
    QWidget *group = parentWidget();
    // Without a grandparent the group itself is the host; without a group the result is null and
    // syncFocusHalo() makes no halo.
    return group && group->parentWidget() ? group->parentWidget() : group;
}

QSize ChipOption::sizeHint() const
{
    // The ink of a last glyph may reach past its advance; one pixel keeps it inside.
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
    // An advance of 35.2 gives 36 + 1 = 37, plus 9 on each side: 55 wide.
    return {textWidth + 2 * SIDE_PADDING, HEIGHT};
}

QColor ChipOption::textColor() const
{
    return Style::color(this, isChecked() ? ColorToken::StateSelected : ColorToken::TextSub);
}

QColor ChipOption::borderColor() const
{
    return Style::color(this, isChecked() ? ColorToken::StateSelected : ColorToken::BorderDefault);
}

QColor ChipOption::backgroundColor() const
{
    // Checked is tested before hover, so pointing at the chosen chip does not change its
    // background.
    if (isChecked())
        return Style::color(this, ColorToken::BgSelected);
    return isHovered() ? Style::color(this, ColorToken::BgHover) : QColor(Qt::transparent);
}

void ChipOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    // A 1-pixel pen is centred on its path; moving the path in by half a pixel keeps the border
    // sharp and inside the widget. The radius shrinks by the same half.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(backgroundColor());
    p.drawPath(roundedRect(box, RADIUS - 0.5));
    p.setPen(textColor());
    p.setFont(font());
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

ChipSelect::ChipSelect(const QString &groupName, const QList<Choice> &choices, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chips-select"));
    setAccessibleName(groupName);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const Choice &choice : choices) {
        auto *option = new ChipOption(choice.key, choice.label, this);
        // clicked, unlike toggled, is not emitted by setChecked(), so setCurrentKey() does not
        // echo back to the owner.
        connect(option, &QAbstractButton::clicked, this,
                [this, option] { Q_EMIT activated(option->key()); });
        m_options.append(option);
    }
    place(width(), true);
}

ChipSelect *ChipSelect::tagCategories(QWidget *parent)
{
    QList<Choice> choices;
    for (const TagCategory &category : TAG_CATEGORIES)
        choices.append({category.key.toString(), category.label.toString()});
    return new ChipSelect(QStringLiteral("タグの種類"), choices, parent);
}

ChipOption *ChipSelect::option(const QString &key) const
{
    for (ChipOption *option : m_options) {
        if (option->key() == key)
            return option;
    }
    return nullptr;
}

QString ChipSelect::currentKey() const
{
    for (ChipOption *option : m_options) {
        if (option->isChecked())
            return option->key();
    }
    return {};
}

void ChipSelect::setCurrentKey(const QString &key)
{
    // Exclusive radio buttons refuse to leave the group with none checked.
    for (ChipOption *option : m_options)
        option->setAutoExclusive(false);
    // Exclusivity must be off for the whole group before this pass and back on after it, so that
    // the next click unchecks the others again. Choices sharing a key would all be checked.
    for (ChipOption *option : m_options)
        option->setChecked(option->key() == key);
    for (ChipOption *option : m_options)
        option->setAutoExclusive(true);
}

int ChipSelect::place(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    bool any = false;
    for (ChipOption *option : m_options) {
        const QSize size = option->sizeHint();
        // The test x > 0 leaves an option wider than the row on its own line instead of putting an
        // empty line above it. At width 100, chips of 55, 40 and 30 start at 0, 59 and, since 103
        // + 30 is too much, 0 on the line at y = 30; the height is 56.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += ChipOption::HEIGHT + GAP;
        }
        if (apply)
            option->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + GAP;
        any = true;
    }
    return any ? y + ChipOption::HEIGHT : 0;
}

QSize ChipSelect::sizeHint() const
{
    int width = 0;
    for (ChipOption *option : m_options)
        width += option->sizeHint().width() + GAP;
    // Takes off the gap after the last option; an empty group would otherwise come to -4.
    width = std::max(0, width - GAP);
    return {width, heightForWidth(width)};
}

QSize ChipSelect::minimumSizeHint() const
{
    int width = 0;
    for (ChipOption *option : m_options)
        width = std::max(width, option->sizeHint().width());
    return {width, m_options.isEmpty() ? 0 : ChipOption::HEIGHT};
}

int ChipSelect::heightForWidth(int width) const
{
    return place(width, false);
}

void ChipSelect::resizeEvent(QResizeEvent *)
{
    place(width(), true);
}

} // namespace Kasumiba
