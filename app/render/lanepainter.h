#pragma once

#include "app/model/records.h"
#include "app/style/tokens.h"

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QStaticText>
#include <QString>

class QPainter;

namespace Kasumiba {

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

// Where a lane's parts lie, in lane units from the tray's top-left corner, with the shapes and
// the title that every drawing of it uses, made once.
struct LaneLayout
{
    QRectF tray;
    QRectF head;
    QRectF title;
    QString shownTitle; // cut with an ellipsis when it does not fit
    bool untitled = false;
    QRectF more;
    QRectF resize;

    QPainterPath trayPath;
    QPainterPath highlight;
    QStaticText titleText;

    LanePart partAt(QPointF p) const;
};

QFont laneTitleFont();
LaneLayout layoutLane(const Lane &lane);

// The state of a lane's drawing beyond its layout.
struct LaneLook
{
    Family family = Family::Light;
    bool selected = false;
    bool menuOpen = false; // its lane popover is open
    LanePart hover = LanePart::None;
};

// What a lane's drawing covers beyond its tray: the selected look's ring.
inline constexpr double LANE_PAINT_MARGIN = 1.5;

// Draws a lane in its own units, the tray's top-left corner at (0, 0).
void paintLane(QPainter &painter, const LaneLayout &layout, const LaneLook &look);

} // namespace Kasumiba
