#include "app/render/lanepainter.h"

#include "app/render/drawlimits.h"
#include "app/style/fonts.h"
#include "app/style/lineicon.h"
#include "app/style/painting.h"

#include <QFontMetricsF>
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
    const QFont font = laneTitleFont();
    const QFontMetricsF metrics(font);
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

    l.trayPath = roundedRect(l.tray, R_TRAY);
    QPainterPath band;
    band.addRect(QRectF(l.tray.left(), l.tray.top() + 1, l.tray.width(), 1));
    l.highlight = roundedRect(l.tray.adjusted(1, 1, -1, -1), R_TRAY - 1).intersected(band);
    l.titleText = QStaticText(l.shownTitle);
    l.titleText.setTextFormat(Qt::PlainText);
    l.titleText.setPerformanceHint(QStaticText::AggressiveCaching);
    l.titleText.prepare(QTransform(), font);
    return l;
}

void paintLane(QPainter &p, const LaneLayout &l, const LaneLook &look)
{
    const Family f = look.family;
    const QRectF tray = l.tray;
    const double scale = p.worldTransform().m11();
    if (R_TRAY * scale < TINY_RADIUS_PX) {
        // So far out the corners, lines and head are a pixel or less: flat shapes show the
        // same and cost far less, which keeps frames with every lane in view cheap.
        p.fillRect(tray, tokenColor(ColorToken::BgTray, f));
        p.fillRect(l.head, tokenColor(ColorToken::BgLaneHead, f));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);

    p.fillPath(l.trayPath, tokenColor(ColorToken::BgTray, f));
    const QColor selectedColor = tokenColor(ColorToken::StateSelected, f);
    p.setBrush(Qt::NoBrush);
    if (look.selected) {
        p.setPen(QPen(withAlpha(selectedColor, 0.6), 1));
        p.drawPath(roundedRect(tray.adjusted(0.5, 0.5, -0.5, -0.5), R_TRAY - 0.5));
        p.setPen(QPen(withAlpha(selectedColor, 0.4), 1));
        p.drawPath(roundedRect(tray.adjusted(-0.5, -0.5, 0.5, 0.5), R_TRAY + 0.5));
    } else {
        // Inside the transparent border: an outline all round, and over it a highlight along
        // the top.
        p.setPen(QPen(tokenColor(ColorToken::BorderLane, f), 1));
        p.drawRoundedRect(tray.adjusted(1.5, 1.5, -1.5, -1.5), R_TRAY - 1.5, R_TRAY - 1.5);
        p.fillPath(l.highlight, tokenColor(ColorToken::TrayEdge, f));
    }

    // The head.
    p.setPen(QPen(tokenColor(ColorToken::BorderDefault, f), 1));
    p.setBrush(tokenColor(ColorToken::BgLaneHead, f));
    p.drawRoundedRect(l.head.adjusted(0.5, 0.5, -0.5, -0.5), HEAD_RADIUS - 0.5, HEAD_RADIUS - 0.5);
    // Text and marks a few pixels high or less show nothing readable: zoomed far out they are
    // left out, which keeps frames with many lanes cheap.
    if (HEAD_TEXT_PX * scale < LEGIBLE_PX)
        return;
    const bool headHovered = look.hover == LanePart::Head || look.hover == LanePart::More;
    p.setFont(laneTitleFont());
    p.setPen(tokenColor(headHovered ? ColorToken::TextMain : ColorToken::TextSub, f));
    const QSizeF titleSize = l.titleText.size();
    p.save();
    p.setClipRect(l.title, Qt::IntersectClip);
    p.drawStaticText(QPointF(l.title.left(), l.title.center().y() - titleSize.height() / 2),
                     l.titleText);
    p.restore();

    // The edit button, an icon button.
    const bool moreHovered = look.hover == LanePart::More;
    if (look.menuOpen || moreHovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(look.menuOpen ? ColorToken::BgPressed : ColorToken::BgHover, f));
        p.drawRoundedRect(l.more, MORE_RADIUS, MORE_RADIUS);
    }
    const QColor iconColor
        = tokenColor(look.menuOpen || moreHovered ? ColorToken::TextMain : ColorToken::TextSub, f);
    const QPointF c = l.more.center();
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

} // namespace Kasumiba
