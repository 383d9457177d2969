/*
 * Draws tags as rounded chips, either as a widget or painted straight into a larger row; both ways
 * go through paintTagChip(). Colours are looked up from the colour key and the current family at
 * each paint, so a family change needs no more than a repaint. The remove button is a child
 * widget, and whether its pointer is set is the sole record of the chip being removable. Size
 * hint, button position and text clip use the same gap constants and must be changed together.
 */
#include "app/style/tagchip.h"

#include "app/style/fonts.h"
#include "app/style/lineicon.h"
#include "app/style/palette.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int REMOVE_GAP = 3;
constexpr int REMOVE_RIGHT = 3;
constexpr int REMOVE_ICON = 12;
constexpr qreal REMOVE_RADIUS = 4;
constexpr qreal REMOVE_IDLE_OPACITY = 0.65;

} // namespace

QFont tagChipFont()
{
    return uiFont(12, 500);
}

// An advance of 40.2 pixels gives 41 + 1 + 2 * 8 = 58. The font must be the one the chip is
// painted with, or the name is cut off or leaves a gap.
int tagChipWidth(const QString &name, const QFont &font)
{
    // One pixel more than the advance keeps the ink of a last glyph inside.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(name))) + 1
           + 2 * TagChip::SIDE_PADDING;
}

void paintTagChip(QPainter &p, const QRectF &box, const QString &name, const QString &colorKey,
                  const QFont &font, qreal textEndInset)
{
    const TagColors colors = tagColors(colorKey, Style::instance().family());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedRect(box, R_CHIP), colors.background);
    // Intersecting keeps a clip the caller has already set, such as that of a scrolled row;
    // restore() brings it back afterwards.
    p.setClipRect(box.adjusted(TagChip::SIDE_PADDING, 0, -textEndInset, 0), Qt::IntersectClip);
    p.setPen(colors.text);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    // Centres ascent plus descent in the box: with a height of 23, an ascent of 11 and a descent
    // of 3, the baseline is at 4.5 + 11 = 15.5 below the top.
    const qreal baseline
        = box.y() + (box.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
    p.drawText(QPointF(box.x() + TagChip::SIDE_PADDING, baseline), name);
    p.restore();
}

ChipRemoveButton::ChipRemoveButton(const QString &accessibleName, QWidget *parent)
    : StyledControl(parent)
{
    setObjectName(u"chip-x"_s);
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(SIZE, SIZE);
}

QWidget *ChipRemoveButton::focusHost() const
{
    // The chip hugs the button; its own parent has the room for the outline.
    QWidget *chip = parentWidget();
    // Falls back to the chip when that has no parent yet, and to null when the button itself has
    // none.
    return chip && chip->parentWidget() ? chip->parentWidget() : chip;
}

qreal ChipRemoveButton::iconOpacity() const
{
    return isHovered() ? 1.0 : REMOVE_IDLE_OPACITY;
}

void ChipRemoveButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered())
        p.fillPath(roundedRect(QRectF(rect()), REMOVE_RADIUS), QColor(0, 0, 0, 15));
    // The icon takes the chip's text colour.
    const auto *chip = qobject_cast<const TagChip *>(parentWidget());
    // Outside a TagChip there is no tag colour to take, so the secondary text colour stands in.
    const QColor color = chip ? chip->textColor() : Style::color(this, ColorToken::TextSub);
    // Set after the hover background is filled, so that it fades the icon alone.
    p.setOpacity(iconOpacity());
    LineIcon::paint(p, QRectF(rect()), Icon::Close, color, REMOVE_ICON);
}

TagChip::TagChip(const QString &name, const QString &colorKey, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_colorKey(colorKey)
{
    setObjectName(u"tag-chip"_s);
    setAccessibleName(name);
    setFont(tagChipFont());
    // Narrower than the name when the container is: the name is cut off then.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(HEIGHT);
    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
}

void TagChip::setTag(const QString &name, const QString &colorKey)
{
    // An unchanged tag costs neither a new layout nor a repaint.
    if (name == m_name && colorKey == m_colorKey)
        return;
    m_name = name;
    m_colorKey = colorKey;
    setAccessibleName(name);
    // The button's accessible name contains the tag's name, so it has to follow it.
    if (m_remove)
        m_remove->setAccessibleName(removeName(name));
    updateGeometry();
    update();
}

QString TagChip::removeName(const QString &tagName)
{
    return u"タグ「"_s + tagName + u"」を外す"_s;
}

void TagChip::setRemovable(bool removable)
{
    // A repeated call with the same value keeps the existing button.
    if (removable == (m_remove != nullptr))
        return;
    if (removable) {
        m_remove = new ChipRemoveButton(removeName(m_name), this);
        connect(m_remove, &QAbstractButton::clicked, this, &TagChip::removeClicked);
        // Qt does not show a child that is added to an already visible parent by itself.
        m_remove->show();
        // The chip may keep its size, and then no resize event would come to place the button.
        placeRemoveButton();
    } else {
        delete m_remove;
        // The null pointer is what tells the size hints and paintEvent() that the name has the
        // full width again.
        m_remove = nullptr;
    }
    updateGeometry();
    update();
}

QColor TagChip::backgroundColor() const
{
    return tagColors(m_colorKey, Style::instance().family()).background;
}

QColor TagChip::textColor() const
{
    return tagColors(m_colorKey, Style::instance().family()).text;
}

QSize TagChip::sizeHint() const
{
    // The button with its gaps takes the place of the right padding, adding 3 + 17 + 3 - 8 = 15
    // pixels: a chip of 58 becomes 73. paintEvent() then cuts off 23 at the right and 8 at the
    // left, which leaves the name the same 42 pixels as before.
    int width = tagChipWidth(m_name, font());
    if (m_remove)
        width += REMOVE_GAP + ChipRemoveButton::SIZE + REMOVE_RIGHT - SIDE_PADDING;
    return {width, HEIGHT};
}

QSize TagChip::minimumSizeHint() const
{
    // 16 pixels, or 33 with the button: the name may shrink away, but the button stays whole.
    const int least = m_remove ? 2 * SIDE_PADDING + ChipRemoveButton::SIZE : 2 * SIDE_PADDING;
    return {least, HEIGHT};
}

void TagChip::placeRemoveButton()
{
    // Also reached from resizeEvent() on chips without a button, hence the check.
    if (m_remove)
        m_remove->move(width() - REMOVE_RIGHT - ChipRemoveButton::SIZE,
                       (height() - ChipRemoveButton::SIZE) / 2);
}

void TagChip::resizeEvent(QResizeEvent *)
{
    placeRemoveButton();
}

void TagChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The name stops short of the remove button.
    const qreal endInset = m_remove ? width() - m_remove->x() + REMOVE_GAP : SIDE_PADDING;
    paintTagChip(p, QRectF(rect()), m_name, m_colorKey, font(), endInset);
}

} // namespace Kasumiba
