/*
 * Draws and lays out the rows of the side panels. PanelRow leaves its parts to a column layout and
 * paints the background, rail and head itself, so syncMargins() has to reserve the very space that
 * paintEvent() draws into; both work from the same constants and must change together. ElidedText
 * is a one-line part that shortens its text when painted.
 */
#include "app/chrome/panels/panelrow.h"

#include "app/style/fonts.h"
#include "app/style/painting.h"
#include "app/style/style.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int PAD_V = 7;
constexpr int PAD_H = 10;
constexpr int RAIL_WIDTH = 3;
constexpr int HEAD_HEIGHT = 18;
constexpr qreal ROW_RADIUS = 8;

QFont headFont()
{
    return uiFont(11, 700);
}

} // namespace

PanelRow::PanelRow(QWidget *parent)
    : StyledControl<QAbstractButton>(parent)
    , m_column(new QVBoxLayout(this))
{
    // Tab reaches the rows; a click leaves the focus where it was, so the board's keys go on
    // acting on the card the click selected.
    setFocusPolicy(Qt::TabFocus);
    // The row keeps the height its column asks for and is not stretched when the panel has room to
    // spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_column->setSpacing(3);
    syncMargins();
}

void PanelRow::setIndent(int depth, std::optional<ColorToken> rail)
{
    m_depth = depth;
    m_rail = rail;
    syncMargins();
    update();
}

void PanelRow::setHead(const QString &label, ColorToken color)
{
    m_head = label;
    m_headColor = color;
    syncMargins();
    update();
}

void PanelRow::addPart(QWidget *part)
{
    // Mouse events pass through the part to the row; otherwise a part could take the press and the
    // row would miss its click.
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_column->addWidget(part);
}

void PanelRow::syncMargins()
{
    // At depth 2 with a rail the parts start at 10 + 2 * 16 + 7 = 49, without one at 42. A head
    // moves them down from 7 to 25.
    const int left = PAD_H + m_depth * INDENT + (m_rail ? RAIL_WIDTH + 4 : 0);
    const int top = PAD_V + (m_head.isEmpty() ? 0 : HEAD_HEIGHT);
    m_column->setContentsMargins(left, top, PAD_H, PAD_V);
    updateGeometry();
}

void PanelRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box starts at the indent, so the highlight of a nested row leaves the space to its left
    // free.
    const QRectF box = QRectF(rect()).adjusted(m_depth * INDENT, 0, 0, 0);
    if (isDown())
        p.fillPath(roundedRect(box, ROW_RADIUS), Style::color(ColorToken::BgPressed));
    else if (isHovered())
        p.fillPath(roundedRect(box, ROW_RADIUS), Style::color(ColorToken::BgHover));
    if (m_rail) {
        // The rail covers 6 to 9 from the box's left edge, while head and parts start at 17.
        const QRectF rail(box.left() + PAD_H - 4, box.top() + 5, RAIL_WIDTH, box.height() - 10);
        p.fillPath(roundedRect(rail, RAIL_WIDTH / 2.0), Style::color(*m_rail));
    }
    if (!m_head.isEmpty()) {
        p.setFont(headFont());
        p.setPen(Style::color(m_headColor));
        // Starts at the same x as the parts. It ends at 7 + 16 = 23, two pixels above the first
        // part at 25.
        const QRectF head(box.left() + PAD_H + (m_rail ? RAIL_WIDTH + 4 : 0), box.top() + PAD_V,
                          box.width() - 2 * PAD_H, HEAD_HEIGHT - 2);
        p.drawText(head, Qt::AlignLeft | Qt::AlignVCenter, m_head);
    }
}

ElidedText::ElidedText(const QString &text, double pixelSize, int weight, ColorToken color,
                       QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(uiFont(pixelSize, weight))
    , m_color(color)
{
    // With an ignored width policy the layout may make the text narrower than its size hint, which
    // is when the ellipsis appears.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
}

QSize ElidedText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    return {int(std::ceil(metrics.horizontalAdvance(m_text))),
            int(std::ceil(metrics.height() * 1.25))};
}

QSize ElidedText::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void ElidedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(Style::color(this, m_color));
    const QFontMetricsF metrics(m_font);
    // Shortened for the present width at each paint, so a wider panel brings the words back;
    // m_text itself stays whole.
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(m_text, Qt::ElideRight, width()));
}

} // namespace Kasumiba
