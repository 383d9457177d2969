#include "app/board/scene/placeholderitem.h"

#include "app/board/lanes/lanerules.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/compositor.h"
#include "app/store/workspacestore.h"
#include "app/style/fonts.h"
#include "app/style/lineicon.h"
#include "app/style/painting.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr double BORDER_WIDTH = 1.5;
constexpr double ICON_SIZE = 22;
constexpr double CONTENT_GAP = 6;
constexpr double TEXT_PX = 13;
// Below this text height on screen, in pixels, only the sheet is drawn.
constexpr double LEGIBLE_PX = 3;

QColor withAlpha(QColor color, double factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

} // namespace

PlaceholderItem::PlaceholderItem(BoardScene &scene, QPointF at)
    : m_scene(scene)
{
    setObjectName(u"add-card"_s);
    // The card layer draws the placeholder into its tiles, between the connections and cards.
    setFlag(ItemHasNoContents);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setCursor(Qt::PointingHandCursor);
    setPos(at);
}

void PlaceholderItem::setFamily(Family family)
{
    if (family == m_family)
        return;
    m_family = family;
    markArea();
}

void PlaceholderItem::markArea()
{
    m_scene.compositor().invalidate(sceneBoundingRect());
}

QRectF PlaceholderItem::boundingRect() const
{
    return QRectF(0, 0, PLACEHOLDER_WIDTH, PLACEHOLDER_HEIGHT);
}

void PlaceholderItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QPainter &p = *painter;
    const Family f = m_family;
    const QRectF box = boundingRect();
    const double scale = p.worldTransform().m11();
    const QColor card = tokenColor(ColorToken::BgCard, f);
    if (TEXT_PX * scale < LEGIBLE_PX) {
        // Zoomed far out the dashes and the text are too small to see: a flat sheet shows the
        // same for far less, with every lane's placeholder in view.
        p.fillRect(box, withAlpha(card, m_hovered ? 0.7 : 0.35));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = BORDER_WIDTH / 2;
    const QColor brand = tokenColor(ColorToken::BrandPrimary, f);
    QPen border(m_hovered ? withAlpha(brand, 0.55) : tokenColor(ColorToken::BorderStrong, f),
                BORDER_WIDTH);
    border.setStyle(Qt::DashLine);
    p.setPen(border);
    p.setBrush(withAlpha(card, m_hovered ? 0.7 : 0.35));
    p.drawPath(roundedRect(box.adjusted(inset, inset, -inset, -inset), R_CARD - inset));

    const QColor text = m_hovered ? brand : tokenColor(ColorToken::TextMuted, f);
    const QFont font = uiFont(TEXT_PX, 500);
    const QFontMetricsF metrics(font);
    const double textHeight = metrics.height();
    const double top = (box.height() - ICON_SIZE - CONTENT_GAP - textHeight) / 2;
    LineIcon::paint(p, QRectF((box.width() - ICON_SIZE) / 2, top, ICON_SIZE, ICON_SIZE), Icon::Plus,
                    text, int(ICON_SIZE));
    static const QStaticText label = [&] {
        QStaticText t(PLACEHOLDER_TEXT.toString());
        t.setTextFormat(Qt::PlainText);
        t.prepare(QTransform(), font);
        return t;
    }();
    p.setFont(font);
    p.setPen(text);
    p.drawStaticText(
        QPointF((box.width() - label.size().width()) / 2,
                top + ICON_SIZE + CONTENT_GAP + (textHeight - label.size().height()) / 2),
        label);
}

void PlaceholderItem::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    m_hovered = true;
    markArea();
}

void PlaceholderItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_hovered = false;
    markArea();
}

} // namespace Kasumiba
