/*
 * Keeps the state of a dashed button and turns a change of family or hover into an invalidation of
 * its area. The item is flagged as having no contents, so the view does not paint it by itself; a
 * change made without markArea() would leave the old look in the tiles.
 */
#include "app/board/scene/placeholderitem.h"

#include "app/board/lanes/lanerules.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/compositor.h"
#include "app/store/workspacestore.h"

#include <QCursor>

using namespace Qt::StringLiterals;

namespace Kasumiba {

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
    // The compositor is told in scene coordinates, so the item's position is already part of the
    // rectangle.
    m_scene.compositor().invalidate(sceneBoundingRect());
}

QRectF PlaceholderItem::boundingRect() const
{
    return QRectF(0, 0, PLACEHOLDER_WIDTH, PLACEHOLDER_HEIGHT);
}

void PlaceholderItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintPlaceholder(*painter, boundingRect(), m_family, m_hovered);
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
