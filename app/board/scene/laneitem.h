#pragma once

#include "app/board/canvas/boarditemtypes.h"
#include "app/model/records.h"
#include "app/render/lanepainter.h"
#include "app/style/tokens.h"
#include "app/ui/uistate.h"

#include <QGraphicsObject>
#include <QPainterPath>

namespace Kasumiba {

class BoardScene;

// What a lane's drawing depends on.
struct LaneInputs
{
    LaneRef lane;
    bool selected = false;
    bool menuOpen = false; // its lane popover is open
    Tool tool = Tool::Select;
    Family family = Family::Light;
};

// One lane of the active plot: the translucent tray with its head, title, edit button and
// resize handle, behind the connections and the cards.
class LaneItem : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = int(BoardItemType::Lane) };

    LaneItem(BoardScene &scene, LaneInputs inputs);

    int type() const override { return Type; }
    const LaneRef &lane() const { return m_inputs.lane; }
    const LaneInputs &inputs() const { return m_inputs; }
    void setInputs(const LaneInputs &inputs);
    const LaneLayout &layout() const { return m_layout; }
    // Which part lies at a scene point, for the board's press rules.
    LanePart partAt(QPointF scenePoint) const { return m_layout.partAt(mapFromScene(scenePoint)); }
    // A part's rectangle in scene units.
    QRectF partSceneRect(LanePart part) const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // For plot order among the lanes.
    qsizetype plotIndex = -1;
    quint64 syncStamp = 0;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void setHover(LanePart part);
    // Part of the lane (all of it when none is given) must be drawn again.
    void markArea(const QRectF &local = {});
    void updateCursorAndTip();
    void placeAt(double x, double y);

    BoardScene &m_scene;
    LaneInputs m_inputs;
    LaneLayout m_layout;
    LanePart m_hover = LanePart::None;
};

} // namespace Kasumiba
