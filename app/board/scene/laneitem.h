#pragma once

#include "app/board/canvas/boarditemtypes.h"
#include "app/model/records.h"
#include "app/style/tokens.h"
#include "app/ui/uistate.h"

#include <QFont>
#include <QGraphicsObject>
#include <QPainterPath>
#include <QStaticText>
#include <QString>

namespace Kasumiba {

class BoardScene;

inline constexpr QStringView LANE_UNTITLED = u"無題のレーン";
inline constexpr QStringView LANE_HEAD_TIP
    = u"ドラッグでレーンを移動（中のカードも一緒に動きます）";
inline constexpr QStringView LANE_EDIT_LABEL = u"レーンを編集";
inline constexpr QStringView LANE_RESIZE_TIP = u"レーンの大きさを変更";

// The parts of a lane that answer the pointer; a press on the tray's body is on empty board.
enum class LanePart { None, Head, More, Resize };

// The lane's edit button: a press on it clicks it; the head and the handle start gestures.
inline bool isLaneControl(LanePart part)
{
    return part == LanePart::More;
}

// Where a lane's parts lie, in lane units from the tray's top-left corner.
struct LaneLayout
{
    QRectF tray;
    QRectF head;
    QRectF title;
    QString shownTitle; // cut with an ellipsis when it does not fit
    bool untitled = false;
    QRectF more;
    QRectF resize;

    LanePart partAt(QPointF p) const;
};

QFont laneTitleFont();
LaneLayout layoutLane(const Lane &lane);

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
    // The shapes and the title drawn at every frame, made once per layout.
    void prepareDrawing();
    void placeAt(double x, double y);

    BoardScene &m_scene;
    LaneInputs m_inputs;
    LaneLayout m_layout;
    QPainterPath m_trayPath;
    QPainterPath m_highlight;
    QStaticText m_title;
    LanePart m_hover = LanePart::None;
};

} // namespace Kasumiba
