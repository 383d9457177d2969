#include "app/board/scene/laneitem.h"

#include "app/board/canvas/viewport.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/compositor.h"
#include "app/store/workspacestore.h"
#include "app/style/fonts.h"
#include "app/style/lineicon.h"
#include "app/style/painting.h"
#include "app/ui/tooltable.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>

#include <algorithm>

namespace Kasumiba {

namespace {

constexpr double HEAD_LEFT = 10;
constexpr double HEAD_TOP = 8;
constexpr double HEAD_HEIGHT = 30;
constexpr double HEAD_PAD_LEFT = 12;
constexpr double HEAD_PAD_RIGHT = 2;
constexpr double HEAD_GAP = 2;
constexpr double HEAD_RADIUS = 9;
constexpr double HEAD_TEXT_PX = 13;
constexpr double MORE_SIZE = 26;
constexpr double MORE_ICON = 16;
constexpr double MORE_RADIUS = 8;
constexpr double RESIZE_SIZE = 22;
constexpr double RESIZE_MARK = 8;
constexpr double RESIZE_MARK_INSET = 6;
constexpr double RESIZE_MARK_RADIUS = 3;
// Below this height on screen, in pixels, the head's text and the marks are not drawn.
constexpr double LEGIBLE_PX = 3;
// Below this corner radius on screen, in pixels, a lane is drawn as flat rectangles.
constexpr double TINY_RADIUS_PX = 1;

QColor withAlpha(QColor color, double factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

} // namespace

LanePart LaneLayout::partAt(QPointF p) const
{
    if (more.contains(p))
        return LanePart::More;
    if (head.contains(p))
        return LanePart::Head;
    if (resize.contains(p))
        return LanePart::Resize;
    return LanePart::None;
}

QFont laneTitleFont()
{
    QFont font = uiFont(HEAD_TEXT_PX, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, HEAD_TEXT_PX * 0.02);
    return font;
}

LaneLayout layoutLane(const Lane &stored)
{
    // A lane is drawn no larger than the reach, whatever size it was given.
    Lane lane = stored;
    lane.w = std::min(lane.w, 2 * BOARD_REACH);
    lane.h = std::min(lane.h, 2 * BOARD_REACH);
    LaneLayout l;
    l.tray = QRectF(0, 0, lane.w, lane.h);
    l.untitled = lane.title.isEmpty();
    const QString title = l.untitled ? LANE_UNTITLED.toString() : lane.title;
    const QFontMetricsF metrics(laneTitleFont());
    const double chrome = HEAD_PAD_LEFT + HEAD_GAP + MORE_SIZE + HEAD_PAD_RIGHT;
    const double maxHead = std::max(0.0, lane.w - 2 * HEAD_LEFT);
    const double natural = metrics.horizontalAdvance(title);
    const double titleWidth = std::max(0.0, std::min(natural, maxHead - chrome));
    l.shownTitle
        = natural <= titleWidth ? title : metrics.elidedText(title, Qt::ElideRight, titleWidth);
    l.head = QRectF(HEAD_LEFT, HEAD_TOP, std::min(maxHead, chrome + titleWidth), HEAD_HEIGHT);
    l.title = QRectF(HEAD_LEFT + HEAD_PAD_LEFT, HEAD_TOP, titleWidth, HEAD_HEIGHT);
    l.more = QRectF(l.title.right() + HEAD_GAP, HEAD_TOP + (HEAD_HEIGHT - MORE_SIZE) / 2, MORE_SIZE,
                    MORE_SIZE);
    l.resize = QRectF(lane.w - RESIZE_SIZE, lane.h - RESIZE_SIZE, RESIZE_SIZE, RESIZE_SIZE);
    return l;
}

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
    prepareDrawing();
    markArea();
}

void LaneItem::placeAt(double x, double y)
{
    // A lane whose corner lies beyond the reach is kept but neither drawn nor hit.
    setVisible(withinReach(QRectF(x, y, LANE_MIN_WIDTH, LANE_MIN_HEIGHT)));
    setPos(x, y);
}

void LaneItem::prepareDrawing()
{
    const QRectF tray = m_layout.tray;
    m_trayPath = roundedRect(tray, R_TRAY);
    QPainterPath band;
    band.addRect(QRectF(tray.left(), tray.top() + 1, tray.width(), 1));
    m_highlight = roundedRect(tray.adjusted(1, 1, -1, -1), R_TRAY - 1).intersected(band);
    m_title = QStaticText(m_layout.shownTitle);
    m_title.setTextFormat(Qt::PlainText);
    m_title.setPerformanceHint(QStaticText::AggressiveCaching);
    m_title.prepare(QTransform(), laneTitleFont());
}

void LaneItem::setInputs(const LaneInputs &next)
{
    const Lane &a = *m_inputs.lane;
    const Lane &b = *next.lane;
    const bool resized = a.w != b.w || a.h != b.h;
    if (resized)
        prepareGeometryChange();
    const bool relayout = resized || a.title != b.title;
    const bool redrawn = relayout || next.selected != m_inputs.selected
                         || next.menuOpen != m_inputs.menuOpen || next.family != m_inputs.family;
    const bool toolChanged = next.tool != m_inputs.tool;
    const bool moved = a.x != b.x || a.y != b.y;
    if (moved || redrawn)
        markArea();
    m_inputs = next;
    if (relayout) {
        m_layout = layoutLane(b);
        prepareDrawing();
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
    return m_layout.tray.adjusted(-1.5, -1.5, 1.5, 1.5);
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
    QPainter &p = *painter;
    const Family f = m_inputs.family;
    const QRectF tray = m_layout.tray;
    const double scale = p.worldTransform().m11();
    if (R_TRAY * scale < TINY_RADIUS_PX) {
        // So far out the corners, lines and head are a pixel or less: flat shapes show the
        // same and cost far less, which keeps frames with every lane in view cheap.
        p.fillRect(tray, tokenColor(ColorToken::BgTray, f));
        p.fillRect(m_layout.head, tokenColor(ColorToken::BgLaneHead, f));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);

    p.fillPath(m_trayPath, tokenColor(ColorToken::BgTray, f));
    const QColor selectedColor = tokenColor(ColorToken::StateSelected, f);
    p.setBrush(Qt::NoBrush);
    if (m_inputs.selected) {
        p.setPen(QPen(withAlpha(selectedColor, 0.6), 1));
        p.drawPath(roundedRect(tray.adjusted(0.5, 0.5, -0.5, -0.5), R_TRAY - 0.5));
        p.setPen(QPen(withAlpha(selectedColor, 0.4), 1));
        p.drawPath(roundedRect(tray.adjusted(-0.5, -0.5, 0.5, 0.5), R_TRAY + 0.5));
    } else {
        // Inside the transparent border: an outline all round, and over it a highlight along
        // the top.
        p.setPen(QPen(tokenColor(ColorToken::BorderLane, f), 1));
        p.drawRoundedRect(tray.adjusted(1.5, 1.5, -1.5, -1.5), R_TRAY - 1.5, R_TRAY - 1.5);
        p.fillPath(m_highlight, tokenColor(ColorToken::TrayEdge, f));
    }

    // The head.
    p.setPen(QPen(tokenColor(ColorToken::BorderDefault, f), 1));
    p.setBrush(tokenColor(ColorToken::BgLaneHead, f));
    p.drawRoundedRect(m_layout.head.adjusted(0.5, 0.5, -0.5, -0.5), HEAD_RADIUS - 0.5,
                      HEAD_RADIUS - 0.5);
    // Text and marks a few pixels high or less show nothing readable: zoomed far out they are
    // left out, which keeps frames with many lanes cheap.
    if (HEAD_TEXT_PX * scale < LEGIBLE_PX)
        return;
    const bool headHovered = m_hover == LanePart::Head || m_hover == LanePart::More;
    p.setFont(laneTitleFont());
    p.setPen(tokenColor(headHovered ? ColorToken::TextMain : ColorToken::TextSub, f));
    const QSizeF titleSize = m_title.size();
    p.save();
    p.setClipRect(m_layout.title, Qt::IntersectClip);
    p.drawStaticText(
        QPointF(m_layout.title.left(), m_layout.title.center().y() - titleSize.height() / 2),
        m_title);
    p.restore();

    // The edit button, an icon button.
    const bool moreHovered = m_hover == LanePart::More;
    if (m_inputs.menuOpen || moreHovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(m_inputs.menuOpen ? ColorToken::BgPressed : ColorToken::BgHover, f));
        p.drawRoundedRect(m_layout.more, MORE_RADIUS, MORE_RADIUS);
    }
    const QColor iconColor = tokenColor(
        m_inputs.menuOpen || moreHovered ? ColorToken::TextMain : ColorToken::TextSub, f);
    const QPointF c = m_layout.more.center();
    LineIcon::paint(p, QRectF(c.x() - MORE_ICON / 2, c.y() - MORE_ICON / 2, MORE_ICON, MORE_ICON),
                    Icon::More, iconColor, int(MORE_ICON));

    // The resize handle's corner mark.
    const double right = tray.right() - RESIZE_MARK_INSET;
    const double bottom = tray.bottom() - RESIZE_MARK_INSET;
    QPainterPath mark;
    mark.moveTo(right, bottom - RESIZE_MARK);
    mark.lineTo(right, bottom - RESIZE_MARK_RADIUS);
    mark.quadTo(right, bottom, right - RESIZE_MARK_RADIUS, bottom);
    mark.lineTo(right - RESIZE_MARK, bottom);
    QPen markPen(tokenColor(ColorToken::BorderStrong, f), 2);
    markPen.setCapStyle(Qt::RoundCap);
    markPen.setJoinStyle(Qt::RoundJoin);
    p.setPen(markPen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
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
    if (tip != toolTip())
        setToolTip(tip);
}

} // namespace Kasumiba
