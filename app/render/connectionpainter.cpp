/*
 * Draws one routed connection in layers: a casing, the line over it, then arrowhead, branch dot,
 * disabled mark and end handles. It first finds which of these reach the area and answers false
 * when none does. One lambda holds all the drawing: at full opacity, or on a paint engine that is
 * not raster, it draws straight to the painter. Otherwise it fills a transparent layer in device
 * pixels, which is then blended once at the wanted opacity.
 */
#include "app/render/connectionpainter.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace Kasumiba {

namespace {

QPen roundPen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

bool paintConnection(QPainter &p, const RoutedCurve &curve, const EdgeLook &look, Family family,
                     const QRectF *area)
{
    const double f = look.factor;
    const QColor color = tokenColor(look.color, family);
    const QColor casing = tokenColor(ColorToken::EdgeCasing, family);
    const QColor card = tokenColor(ColorToken::BgCard, family);
    // Tests the square of half-side `reach` around a point; without an area every point counts as
    // within.
    const auto within = [&](QPointF at, double reach) {
        return !area || area->intersects(QRectF(at - QPointF(reach, reach), QSizeF(2, 2) * reach));
    };

    // The line itself: the whole curve, or the pieces of it that pass through the area.
    std::vector<std::pair<double, double>> pieces;
    if (area) {
        // Half the casing plus one unit, so that a stretch running just outside the area is still
        // drawn where its stroke spills in.
        const double reach = look.casingWidth / 2 + 1;
        pieces = curve.rangesWithin(area->adjusted(-reach, -reach, reach, reach));
    } else {
        pieces.emplace_back(0.0, 1.0);
    }
    const std::optional<ArrowHead> arrow
        = look.arrowLength > 0 && within(curve.end, look.arrowLength + look.casingWidth)
              ? std::optional(arrowHead(curve, look.arrowLength))
              : std::nullopt;
    const bool dot = look.branchDot && within(curve.start, BRANCH_DOT_RADIUS * f);
    const bool mark = look.disabledMark && within(curve.mid, (DISABLED_MARK_RADIUS + 1) * f);
    const bool handles = look.handles
                         && (within(curve.start, EDGE_HANDLE_RADIUS + EDGE_HANDLE_WIDTH)
                             || within(curve.end, EDGE_HANDLE_RADIUS + EDGE_HANDLE_WIDTH));
    if (pieces.empty() && !arrow && !dot && !mark && !handles)
        return false;

    // The opacity is the whole connection's: its parts are drawn solid on their own and then
    // shown together, so that the casing does not show through the line.
    const auto draw = [&](QPainter &q) {
        q.save();
        q.setBrush(Qt::NoBrush);
        const QPen casingPen = roundPen(casing, look.casingWidth);
        QPen line = roundPen(color, look.width);
        QList<qreal> pattern;
        double period = 0;
        // The pattern goes to the pen in line widths while the period stays in board units, the
        // measure lengthTo is compared with: dashes of 6 and 4 at width 2 become 3 and 2, with a
        // period of 10.
        for (const qreal d : look.dash) {
            // Qt counts dashes in line widths.
            pattern.append(d / look.width);
            period += d;
        }
        if (!pattern.isEmpty())
            line.setDashPattern(pattern);
        const auto pathOf = [&](const std::pair<double, double> &range) {
            return range.first == 0 && range.second == 1 ? curve.path()
                                                         : curve.piece(range.first, range.second);
        };
        // Every casing goes down before any line. Otherwise the round cap of one piece's casing,
        // or the arrowhead's, would cover the end of a line already drawn.
        for (const auto &range : pieces)
            q.strokePath(pathOf(range), casingPen);
        if (arrow)
            q.strokePath(arrow->path(), casingPen);
        for (const auto &range : pieces) {
            // With a period of 10 and width 2, a piece that begins 23 units along is 3 units into
            // the pattern, so its offset is 1.5 line widths. Without it the dashes would jump
            // between neighbouring tiles.
            if (!pattern.isEmpty() && range.first > 0) {
                // A piece starts where the dashes of the whole curve stand at that point.
                const double along = std::fmod(curve.lengthTo(range.first), period);
                line.setDashOffset(along / look.width);
            } else {
                line.setDashOffset(0);
            }
            q.strokePath(pathOf(range), line);
        }
        // A fresh pen, because `line` may carry dashes and the chevron is drawn solid.
        if (arrow)
            q.strokePath(arrow->path(), roundPen(color, look.width));

        if (dot) {
            q.setPen(Qt::NoPen);
            q.setBrush(color);
            const double r = BRANCH_DOT_RADIUS * f;
            q.drawEllipse(curve.start, r, r);
        }
        if (mark) {
            const double r = DISABLED_MARK_RADIUS * f;
            q.setPen(roundPen(color, DISABLED_MARK_WIDTH * f));
            q.setBrush(card);
            q.drawEllipse(curve.mid, r, r);
            const double s = DISABLED_MARK_SLASH * f;
            q.drawLine(QPointF(curve.mid.x() - s, curve.mid.y() + s),
                       QPointF(curve.mid.x() + s, curve.mid.y() - s));
        }
        // Both handles are drawn even when only one lies in the area. Their size does not follow
        // the stroke factor, unlike the dot and the mark.
        if (handles) {
            q.setPen(QPen(tokenColor(ColorToken::StateSelected, family), EDGE_HANDLE_WIDTH));
            q.setBrush(card);
            q.drawEllipse(curve.start, EDGE_HANDLE_RADIUS, EDGE_HANDLE_RADIUS);
            q.drawEllipse(curve.end, EDGE_HANDLE_RADIUS, EDGE_HANDLE_RADIUS);
        }
        q.restore();
    };
    if (look.opacity >= 1) {
        draw(p);
        return true;
    }
    if (p.paintEngine() && p.paintEngine()->type() != QPaintEngine::Raster) {
        // A vector file keeps its lines as lines: the parts take the opacity each.
        p.save();
        p.setOpacity(p.opacity() * look.opacity);
        draw(p);
        p.restore();
        return true;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const QTransform toDevice = p.deviceTransform();
    // The sum of all the parts' sizes, not the largest, so the margin is enough for whichever of
    // them are shown.
    const double reach = look.casingWidth + look.arrowLength + EDGE_HANDLE_RADIUS
                         + EDGE_HANDLE_WIDTH + (DISABLED_MARK_RADIUS + BRANCH_DOT_RADIUS) * f;
    QRectF box;
    if (area) {
        // Only what falls into the area is drawn: the layer covers that, not the whole curve,
        // which for a long curve through a band of a picture is a small part of it.
        for (const auto &range : pieces)
            box |= curve.piece(range.first, range.second).controlPointRect();
        // Each shown part adds a small square around its centre, since a rectangle of no size
        // would be ignored by the union; `reach` then makes room for the part itself.
        for (const auto &[shown, at] :
             {std::pair{bool(arrow), curve.end}, std::pair{dot, curve.start},
              std::pair{mark, curve.mid}, std::pair{handles, curve.start},
              std::pair{handles, curve.end}}) {
            if (shown)
                box |= QRectF(at - QPointF(1, 1), QSizeF(2, 2));
        }
        box = box.adjusted(-reach, -reach, reach, reach) & *area;
    } else {
        box = curve.controlBounds().adjusted(-reach, -reach, reach, reach);
    }
    // Rounded outwards and grown by a pixel to keep antialiased edges.
    QRect device = toDevice.mapRect(box).toAlignedRect().adjusted(-1, -1, 1, 1);
    // Without this cut, a long curve drawn with no area at a high zoom would ask for a layer far
    // larger than the device.
    if (p.device())
        device &= QRect(0, 0, int(p.device()->width() * dpr), int(p.device()->height() * dpr));
    if (device.isEmpty())
        return true;
    QImage part(device.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    {
        QPainter q(&part);
        q.setRenderHints(p.renderHints());
        // The painter's own mapping followed by a whole-pixel shift: with `device` starting at
        // (100, 40), that pixel becomes (0, 0) of the layer.
        q.setTransform(toDevice * QTransform::fromTranslate(-device.x(), -device.y()));
        draw(q);
    }
    // Set only after drawing, because `toDevice` already includes the ratio. At a ratio of 2,
    // device pixel 100 is drawn at 50, which the painter scales back to 100, so layer and device
    // pixels match one to one.
    part.setDevicePixelRatio(dpr);
    p.save();
    p.resetTransform();
    p.setOpacity(p.opacity() * look.opacity);
    p.drawImage(QPointF(device.topLeft()) / dpr, part);
    p.restore();
    return true;
}

} // namespace Kasumiba
