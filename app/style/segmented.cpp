/*
 * Draws and runs a row of mutually exclusive buttons in a rounded trough. The control creates one
 * SegmentItem per Segment as its child and shares the painting with them: the trough, the checked
 * segment's plate and its shadows come from the control, while an item draws its picture and label
 * on top. A toggle in an item therefore has to repaint the control as well. User clicks leave
 * through activated(), whereas setCurrentKey() changes the checks without emitting it, so an owner
 * can write its value back without a loop.
 */
#include "app/style/segmented.h"

#include "app/style/fonts.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Kasumiba {

namespace {

constexpr int TROUGH_PADDING = 3;
constexpr int SEGMENT_GAP = 2;
// The segment's radius of 7 plus the padding of 3, which keeps the two curves concentric; change
// them together. focusRadius() in the header repeats the 7.
constexpr qreal TROUGH_RADIUS = 10;
constexpr qreal SEGMENT_RADIUS = 7;
constexpr int ICON_GAP = 6;
constexpr int STACK_GAP = 2;

} // namespace

SegmentItem::SegmentItem(const QString &key, const QString &label, std::optional<Icon> icon,
                         bool stacked, QWidget *parent)
    : StyledControl(parent)
    , m_key(key)
    , m_icon(icon)
    , m_stacked(stacked)
{
    setText(label);
    setObjectName(QStringLiteral("seg-item"));
    setFocusPolicy(Qt::StrongFocus);
}

void SegmentItem::setDrawing(const SegmentDrawing &drawing)
{
    m_drawing = drawing;
    updateGeometry();
    update();
}

// A drawing that can paint wins over the icon, here and in paintPicture(), so the measured box
// matches what gets drawn. Without either, the result is an empty size, which callers test with
// isEmpty().
QSizeF SegmentItem::pictureSize() const
{
    if (m_drawing.paint)
        return m_drawing.size;
    return m_icon ? QSizeF(LineIcon::DEFAULT_SIZE, LineIcon::DEFAULT_SIZE) : QSizeF();
}

void SegmentItem::paintPicture(QPainter &p, const QRectF &box, const QColor &color) const
{
    if (m_drawing.paint) {
        // The callback may change the pen, clip or transform; save and restore keep that from
        // reaching the label drawn afterwards.
        p.save();
        m_drawing.paint(p, box);
        p.restore();
    } else if (m_icon) {
        LineIcon::paint(p, box, *m_icon, color);
    }
}

QWidget *SegmentItem::focusHost() const
{
    // The trough is only 3 pixels wider than its segments.
    QWidget *trough = parentWidget();
    return trough && trough->parentWidget() ? trough->parentWidget() : trough;
}

void SegmentItem::setFixedSegmentWidth(int width)
{
    // m_fixedWidth feeds sizeHint() while the widget's limits bind the layout, so both are set.
    // Zero or less lifts the limits again: setFixedWidth() sets minimum and maximum alike, hence
    // both are reset.
    m_fixedWidth = width;
    if (width > 0) {
        setFixedWidth(width);
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

QSize SegmentItem::sizeHint() const
{
    const QFontMetrics fm(font());
    const QSizeF picture = pictureSize();
    const int iconSize = int(std::ceil(picture.width()));
    const bool hasPicture = !picture.isEmpty();
    if (m_stacked)
        return {std::max(iconSize, fm.horizontalAdvance(text())) + 20, 48};
    // A drawing 20 wide beside a text of 30 gives 20 + 30 + 6 = 56, and 76 with the 20 for side
    // padding. A fixed width replaces the whole sum, padding included.
    int width = fm.horizontalAdvance(text()) + iconSize
                + (hasPicture && !text().isEmpty() ? ICON_GAP : 0);
    width = m_fixedWidth > 0 ? m_fixedWidth : width + 20;
    return {width, 28};
}

QColor SegmentItem::textColor() const
{
    return Style::color(this,
                        isChecked() || isHovered() ? ColorToken::TextMain : ColorToken::TextSub);
}

void SegmentItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const QColor fg = textColor();
    const QFontMetricsF fm(font());
    const QRectF box(rect());
    const QSizeF picture = pictureSize();
    const bool hasPicture = !picture.isEmpty();
    p.setPen(fg);
    p.setFont(font());
    if (m_stacked) {
        // Picture and label are centred as one block. With a picture 20 high and a line height of
        // 16 the block is 38, so in a 48-pixel segment it starts at 5 and the label at 27.
        const qreal total = picture.height() + (hasPicture ? STACK_GAP : 0) + fm.height();
        qreal y = box.center().y() - total / 2;
        if (hasPicture) {
            paintPicture(p, QRectF(QPointF(box.center().x() - picture.width() / 2, y), picture),
                         fg);
            y += picture.height() + STACK_GAP;
        }
        p.setPen(fg);
        p.drawText(QRectF(box.left(), y, box.width(), fm.height()), Qt::AlignCenter, text());
        return;
    }
    const qreal textWidth = fm.horizontalAdvance(text());
    const qreal gap = (hasPicture && !text().isEmpty()) ? ICON_GAP : 0;
    qreal x = box.center().x() - (picture.width() + gap + textWidth) / 2;
    if (hasPicture) {
        paintPicture(p, QRectF(QPointF(x, box.center().y() - picture.height() / 2), picture), fg);
        x += picture.width() + gap;
        p.setPen(fg);
    }
    p.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
}

SegmentedControl::SegmentedControl(Variant variant, const QList<Segment> &segments, QWidget *parent)
    : QWidget(parent)
    , m_variant(variant)
{
    setObjectName(QStringLiteral("seg"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(TROUGH_PADDING, TROUGH_PADDING, TROUGH_PADDING, TROUGH_PADDING);
    layout->setSpacing(SEGMENT_GAP);
    const bool stacked = variant == Variant::Four;
    const double textSize = (variant == Variant::Four || variant == Variant::Two) ? 12.5 : 14;
    for (const Segment &segment : segments) {
        auto *item = new SegmentItem(segment.key, segment.label, segment.icon, stacked, this);
        item->setFont(uiFont(textSize, 500));
        if (!segment.toolTip.isEmpty())
            item->setToolTip(segment.toolTip);
        if (!segment.accessibleName.isEmpty())
            item->setAccessibleName(segment.accessibleName);
        if (segment.drawing.paint)
            item->setDrawing(segment.drawing);
        if (variant == Variant::Theme)
            item->setFixedSegmentWidth(34);
        // Ignored keeps the label's width out of the layout's reckoning; with the equal stretch
        // below, the columns come out equally wide whatever their texts.
        if (variant == Variant::Four)
            item->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(item, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
        // clicked() also fires on the segment already chosen, so activated() may repeat the
        // current key.
        connect(item, &QAbstractButton::clicked, this,
                [this, item] { Q_EMIT activated(item->key()); });
        layout->addWidget(item, variant == Variant::Four ? 1 : 0);
        m_items.append(item);
    }
    setSizePolicy(variant == Variant::Four ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  QSizePolicy::Fixed);
    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
}

QString SegmentedControl::currentKey() const
{
    for (SegmentItem *item : m_items) {
        if (item->isChecked())
            return item->key();
    }
    return {};
}

void SegmentedControl::setCurrentKey(const QString &key)
{
    // Exclusive radio buttons refuse to leave the group with none checked.
    for (SegmentItem *item : m_items)
        item->setAutoExclusive(false);
    // All items must have left exclusivity before the first check changes, hence three passes.
    // Segments sharing a key would all be checked, and currentKey() then returns the first.
    for (SegmentItem *item : m_items)
        item->setChecked(item->key() == key);
    for (SegmentItem *item : m_items)
        item->setAutoExclusive(true);
    update();
}

SegmentItem *SegmentedControl::segment(const QString &key) const
{
    for (SegmentItem *item : m_items) {
        if (item->key() == key)
            return item;
    }
    return nullptr;
}

void SegmentedControl::setNarrow(bool narrow)
{
    if (m_variant != Variant::Theme)
        return;
    for (SegmentItem *item : m_items)
        item->setFixedSegmentWidth(narrow ? 28 : 34);
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF trough(rect());
    const QPainterPath troughPath = roundedRect(trough, TROUGH_RADIUS);
    p.fillPath(troughPath, Style::color(this, ColorToken::BgHover));
    // A faint inner shadow along the top (0 1 2, black at 6%).
    {
        p.save();
        p.setClipPath(troughPath);
        QLinearGradient shade(trough.topLeft(), trough.topLeft() + QPointF(0, 3));
        shade.setColorAt(0, QColor(0, 0, 0, 15));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(trough.left(), trough.top(), trough.width(), 3), shade);
        p.restore();
    }
    // The chosen segment's plate lies in the trough, so its shadow may reach past the segment.
    for (SegmentItem *item : m_items) {
        if (!item->isChecked())
            continue;
        // Items are direct children, so geometry() is already in this widget's coordinates, and
        // children paint after their parent, which puts the label above the plate.
        const QRectF plate(item->geometry());
        paintShadow(p, plate, SEGMENT_RADIUS, Style::shadow(ShadowToken::Ctl));
        p.fillPath(roundedRect(plate, SEGMENT_RADIUS),
                   Style::color(this, ColorToken::BgPanelSolid));
        paintInsetShadow(p, plate, SEGMENT_RADIUS, Style::shadow(ShadowToken::Ctl));
        p.setPen(QPen(Style::color(this, ColorToken::BorderDefault), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel outward puts the 1-pixel line just outside the plate instead of across its
        // edge; the radius grows by the same half.
        p.drawPath(roundedRect(plate.adjusted(-0.5, -0.5, 0.5, 0.5), SEGMENT_RADIUS + 0.5));
    }
}

} // namespace Kasumiba
