/*
 * Stands for one lane in the scene: it holds the lane's place, layout and hover state, while the
 * compositor's tiles hold its pixels. New inputs come through setInputs, which compares them with
 * the old ones and redoes only what differs. Hover events are turned into a lane part by the
 * layout and end in setHover. Both paths report a changed look through markArea, since the item
 * has no contents the scene would repaint.
 */
#include "app/board/scene/laneitem.h"

#include "app/board/canvas/viewport.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/compositor.h"
#include "app/store/workspacestore.h"
#include "app/ui/tooltable.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>

namespace Kasumiba {

// The layout is computed from m_inputs, as the parameter has been moved from by then; m_inputs
// must therefore stay declared before m_layout.
LaneItem::LaneItem(BoardScene &scene, LaneInputs inputs)
    : m_scene(scene)
    , m_inputs(std::move(inputs))
    , m_layout(layoutLane(*m_inputs.lane))
{
    // The card layer draws the lane into its tiles, under the connections.
    setFlag(ItemHasNoContents);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    placeAt(m_inputs.lane->x, m_inputs.lane->y);
    markArea();
}

void LaneItem::placeAt(double x, double y)
{
    // A lane whose corner lies beyond the reach is kept but neither drawn nor hit.
    setVisible(withinReach(QRectF(x, y, LANE_MIN_WIDTH, LANE_MIN_HEIGHT)));
    setPos(x, y);
}

void LaneItem::setInputs(const LaneInputs &next)
{
    // This refers to the lane m_inputs still holds, so every comparison with it comes before
    // m_inputs is replaced.
    const Lane &a = *m_inputs.lane;
    const Lane &b = *next.lane;
    const bool resized = a.w != b.w || a.h != b.h;
    // The scene must hear of a new size while boundingRect still gives the old one, so before the
    // layout is replaced.
    if (resized)
        prepareGeometryChange();
    const bool relayout = resized || a.title != b.title;
    const bool redrawn = relayout || next.selected != m_inputs.selected
                         || next.menuOpen != m_inputs.menuOpen || next.family != m_inputs.family;
    const bool toolChanged = next.tool != m_inputs.tool;
    const bool moved = a.x != b.x || a.y != b.y;
    // Marks the old rectangle; the call at the end marks the new one. A lane moved from x = 0 to x
    // = 300 would otherwise leave its image at 0.
    if (moved || redrawn)
        markArea();
    m_inputs = next;
    // The layout is in the item's own coordinates, so a mere move keeps it.
    if (relayout) {
        m_layout = layoutLane(b);
    }
    if (moved)
        placeAt(b.x, b.y);
    if (toolChanged)
        updateCursorAndTip();
    if (moved || redrawn)
        markArea();
}

void LaneItem::markArea(const QRectF &local)
{
    m_scene.compositor().invalidate(mapRectToScene(local.isNull() ? boundingRect() : local));
}

QRectF LaneItem::partSceneRect(LanePart part) const
{
    switch (part) {
    case LanePart::Head:
        return mapRectToScene(m_layout.head);
    case LanePart::More:
        return mapRectToScene(m_layout.more);
    case LanePart::Resize:
        return mapRectToScene(m_layout.resize);
    case LanePart::None:
        break;
    }
    return mapRectToScene(m_layout.tray);
}

QRectF LaneItem::boundingRect() const
{
    // The selected look's ring lies one unit outside the tray.
    return m_layout.tray.adjusted(-LANE_PAINT_MARGIN, -LANE_PAINT_MARGIN, LANE_PAINT_MARGIN,
                                  LANE_PAINT_MARGIN);
}

QPainterPath LaneItem::shape() const
{
    // Only the head and the resize handle answer the pointer; the body is empty board.
    QPainterPath path;
    path.addRect(m_layout.head);
    path.addRect(m_layout.resize);
    return path;
}

void LaneItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Whatever is passed here shapes the lane's pixels, so a change to it has to reach markArea.
    paintLane(*painter, m_layout, {m_inputs.family, m_inputs.selected, m_inputs.menuOpen, m_hover});
}

void LaneItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    setHover(m_layout.partAt(event->pos()));
}

void LaneItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setHover(m_layout.partAt(event->pos()));
}

void LaneItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setHover(LanePart::None);
}

void LaneItem::setHover(LanePart part)
{
    if (part == m_hover)
        return;
    // Head and More count alike for the head's look. Going from Head to More changes only
    // moreLook; going from None to Resize changes neither, so only cursor and tip follow.
    const bool headLook = (part == LanePart::Head || part == LanePart::More)
                          != (m_hover == LanePart::Head || m_hover == LanePart::More);
    const bool moreLook = (part == LanePart::More) != (m_hover == LanePart::More);
    m_hover = part;
    updateCursorAndTip();
    if (headLook || moreLook)
        markArea(m_layout.head.united(m_layout.more));
}

void LaneItem::updateCursorAndTip()
{
    // A tool that pans over the lane leaves the board's cursor showing.
    const bool pans = toolInfo(m_inputs.tool).pans;
    QString tip;
    switch (m_hover) {
    case LanePart::Head:
        tip = LANE_HEAD_TIP.toString();
        if (pans)
            unsetCursor();
        else
            setCursor(Qt::OpenHandCursor);
        break;
    case LanePart::More:
        // The button has an accessible name and no tooltip.
        setCursor(Qt::ArrowCursor);
        break;
    case LanePart::Resize:
        tip = LANE_RESIZE_TIP.toString();
        if (pans)
            unsetCursor();
        else
            setCursor(Qt::SizeFDiagCursor);
        break;
    case LanePart::None:
        unsetCursor();
        break;
    }
    // An empty tip clears the one left by the part before.
    if (tip != toolTip())
        setToolTip(tip);
}

} // namespace Kasumiba
