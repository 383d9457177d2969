/*
 * Paints palette colours as checkable squares and lays them out in wrapping rows. A row takes over
 * the swatches given to addSwatch(), positions them itself through place() without a QLayout, and
 * passes their clicks on as picked() with the swatch's key. place() serves both measuring and
 * moving, so the height reported for a width matches the arrangement at that width. Colours are
 * resolved from the palette entries for the current family at paint time.
 */
#include "app/style/swatch.h"

#include "app/style/fonts.h"
#include "app/style/lineicon.h"

#include <QPainter>

namespace Kasumiba {

namespace {

constexpr int GAP = 6;
constexpr qreal RADIUS = 7;
constexpr int CHECK_SIZE = 14;

} // namespace

Swatch::Swatch(const QString &key, const QString &label, QWidget *parent)
    : StyledControl(parent)
    , m_key(key)
{
    setObjectName(QStringLiteral("swatch"));
    setAccessibleName(label);
    setToolTip(label);
    setFocusPolicy(Qt::StrongFocus);
    setFont(uiFont(12, 700));
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

Swatch *Swatch::forCard(const PaletteEntry &entry, QWidget *parent)
{
    auto *swatch = new Swatch(entry.key.toString(), entry.label.toString(), parent);
    swatch->setColors(entry);
    return swatch;
}

Swatch *Swatch::forTag(const PaletteEntry &background, const PaletteEntry &text, QWidget *parent)
{
    auto *swatch = new Swatch(background.key.toString(), background.label.toString(), parent);
    swatch->setObjectName(QStringLiteral("tag-swatch"));
    swatch->setColors(background, text);
    swatch->setSampleText(QStringLiteral("あ"));
    return swatch;
}

void Swatch::setColors(const PaletteEntry &fill, std::optional<PaletteEntry> content)
{
    // Leaving out content clears an earlier one, and contentColor() then gives white.
    m_fill = fill;
    m_content = content;
    update();
}

void Swatch::setSampleText(const QString &text)
{
    m_sample = text;
    update();
}

QColor Swatch::fillColor() const
{
    return m_fill.color(Style::instance().family());
}

QColor Swatch::contentColor() const
{
    return m_content ? m_content->color(Style::instance().family()) : QColor(Qt::white);
}

QRectF Swatch::box() const
{
    // Under the pointer the square rises by a pixel.
    return QRectF(MARGIN, MARGIN - (isHovered() ? 1 : 0), SIZE, SIZE);
}

void Swatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const QRectF square = box();
    if (isChecked()) {
        // Two larger squares under the fill make the ring. With the square at 4 to 30, the outer
        // spans 0 to 34 and the inner 2 to 32, leaving 2 pixels of TextSub outside 2 pixels of
        // BgOverlay.
        p.fillPath(roundedRect(square.adjusted(-4, -4, 4, 4), RADIUS + 4),
                   Style::color(this, ColorToken::TextSub));
        p.fillPath(roundedRect(square.adjusted(-2, -2, 2, 2), RADIUS + 2),
                   Style::color(this, ColorToken::BgOverlay));
    }
    p.fillPath(roundedRect(square, RADIUS), fillColor());
    p.setPen(QPen(QColor(0, 0, 0, 20), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), RADIUS - 0.5));
    if (isChecked()) {
        LineIcon::paint(p, square, Icon::Check, contentColor(), CHECK_SIZE);
    } else if (!m_sample.isEmpty()) {
        p.setPen(contentColor());
        p.setFont(font());
        p.drawText(square, Qt::AlignCenter, m_sample);
    }
}

SwatchRow::SwatchRow(const QString &groupName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("swatches"));
    setAccessibleName(groupName);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SwatchRow::addSwatch(Swatch *swatch)
{
    // The row becomes the owner. setParent() also hides a widget, so the show() below is needed
    // for it to appear.
    swatch->setParent(this);
    m_swatches.append(swatch);
    connect(swatch, &QAbstractButton::clicked, this,
            [this, swatch] { Q_EMIT picked(swatch->key()); });
    swatch->show();
    place(width(), true);
    updateGeometry();
}

void SwatchRow::setCheckedKey(const QString &key)
{
    // Exclusive siblings would refuse to uncheck the last checked one, so exclusivity is off for
    // all swatches while the checks change. picked() isn't emitted, as setChecked() is no click.
    for (Swatch *swatch : m_swatches)
        swatch->setAutoExclusive(false);
    for (Swatch *swatch : m_swatches)
        swatch->setChecked(swatch->key() == key);
    for (Swatch *swatch : m_swatches)
        swatch->setAutoExclusive(true);
}

QString SwatchRow::checkedKey() const
{
    for (Swatch *swatch : m_swatches) {
        if (swatch->isChecked())
            return swatch->key();
    }
    return {};
}

// Squares are GAP apart; the widgets' margins overlap, so the row is offset by one margin
// and the ring of the first and last swatch stays inside it.
int SwatchRow::place(int width, bool apply) const
{
    const int step = Swatch::SIZE + GAP;
    // A row of n swatches needs n * 32 - 6 + 8 pixels, hence the GAP added before dividing. At
    // width 100 that is 98 / 32 = 3 per row, so five swatches take two rows and 2 * 32 - 6 + 8 =
    // 66 pixels of height. The minimum of 1 keeps the divisions below from dividing by zero at a
    // width such as 0.
    const int perRow = std::max(1, (width - 2 * Swatch::MARGIN + GAP) / step);
    int rows = 0;
    for (int i = 0; i < m_swatches.size(); ++i) {
        const int row = i / perRow;
        const int col = i % perRow;
        rows = row + 1;
        if (apply)
            m_swatches[i]->move(col * step, row * step);
    }
    return rows == 0 ? 0 : rows * step - GAP + 2 * Swatch::MARGIN;
}

QSize SwatchRow::sizeHint() const
{
    const int n = int(m_swatches.size());
    // The width for all swatches in one row: five give 5 * 32 - 6 + 8 = 162, for which place()
    // finds one row, 34 high.
    const int width = n == 0 ? 0 : n * (Swatch::SIZE + GAP) - GAP + 2 * Swatch::MARGIN;
    return {width, heightForWidth(width)};
}

QSize SwatchRow::minimumSizeHint() const
{
    const int width = Swatch::SIZE + 2 * Swatch::MARGIN;
    return {width, Swatch::SIZE + 2 * Swatch::MARGIN};
}

int SwatchRow::heightForWidth(int width) const
{
    return place(width, false);
}

void SwatchRow::resizeEvent(QResizeEvent *)
{
    place(width(), true);
}

TagColorSwatches::TagColorSwatches(QWidget *parent)
    : SwatchRow(QStringLiteral("タグの色"), parent)
{
    // The tables are paired by index, so TAG_TEXT_COLORS needs an entry for each of TAG_COLORS.
    for (size_t i = 0; i < TAG_COLORS.size(); ++i)
        addSwatch(Swatch::forTag(TAG_COLORS[i], TAG_TEXT_COLORS[i]));
}

} // namespace Kasumiba
