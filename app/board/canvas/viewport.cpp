/*
 * Maps between board units and canvas pixels and computes the views the board moves through. One
 * formula carries it all: pixel = offset + board point * zoom, with the offset in pixels. The
 * zoom, centring, wheel and pan functions take a view and return a new one, so the caller has to
 * store the result. Card rectangles come in a stored form, which fitting uses, and a measured form
 * fed by the reported heights.
 */
#include "app/board/canvas/viewport.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Kasumiba {

namespace {
constexpr double ZOOM_STEP = 1.2;
constexpr double FIT_MAX_ZOOM = 1.2;
constexpr double FIT_PADDING = 80;
constexpr double LINE_PIXELS = 16;
} // namespace

double clampZoom(double zoom)
{
    // With the arguments in this order a NaN zoom comes out as ZOOM_MIN.
    return std::min(ZOOM_MAX, std::max(ZOOM_MIN, zoom));
}

QRectF clampedToReach(const QRectF &rect)
{
    // Taken edge by edge: a width near the largest double would overflow `right()` of a
    // rectangle far out.
    const double left = std::max(rect.left(), -BOARD_REACH);
    const double top = std::max(rect.top(), -BOARD_REACH);
    const double right
        = std::min(rect.left() + std::min(rect.width(), 4 * BOARD_REACH), BOARD_REACH);
    const double bottom
        = std::min(rect.top() + std::min(rect.height(), 4 * BOARD_REACH), BOARD_REACH);
    // Negated comparisons also turn a rectangle with a NaN edge into the empty one.
    if (!(left < right) || !(top < bottom))
        return {};
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

ViewState drawnView(const ViewState &view)
{
    // The board point at the canvas corner stays within twice the reach: beyond that the view
    // shows nothing but the grid, which is drawn from the view itself.
    const double zoom = std::isfinite(view.zoom) && view.zoom > 0 ? view.zoom : 1.0;
    // Offsets are pixels and the reach is board units, so the limit grows with the zoom.
    const double limit = 2 * BOARD_REACH * zoom;
    const auto clamp = [limit](double v) {
        return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0;
    };
    return {clamp(view.x), clamp(view.y), zoom};
}

QPointF boardToScreen(const ViewState &view, QPointF board)
{
    return {view.x + board.x() * view.zoom, view.y + board.y() * view.zoom};
}

QPointF screenToBoard(const ViewState &view, QPointF canvas)
{
    // Inverse of boardToScreen; the view's zoom must not be zero.
    return {(canvas.x() - view.x) / view.zoom, (canvas.y() - view.y) / view.zoom};
}

ViewState zoomAbout(const ViewState &view, QPointF p, double zoom)
{
    // Finds the board point under p at the old zoom, then moves the offset so it stays there. From
    // offset 80 at zoom 1, p.x = 200 shows board x 120; at zoom 2 the offset becomes 200 - 240 =
    // -40.
    return {p.x() - (p.x() - view.x) / view.zoom * zoom,
            p.y() - (p.y() - view.y) / view.zoom * zoom, zoom};
}

ViewState zoomAt(const ViewState &view, QSizeF canvas, double zoom)
{
    return zoomAbout(view, {canvas.width() / 2, canvas.height() / 2}, zoom);
}

ViewState zoomedIn(const ViewState &view, QSizeF canvas)
{
    return zoomAt(view, canvas, clampZoom(view.zoom * ZOOM_STEP));
}

ViewState zoomedOut(const ViewState &view, QSizeF canvas)
{
    return zoomAt(view, canvas, clampZoom(view.zoom / ZOOM_STEP));
}

QPointF viewCentre(const ViewState &view, QSizeF canvas)
{
    return screenToBoard(view, {canvas.width() / 2, canvas.height() / 2});
}

ViewState centredOn(const ViewState &view, QSizeF canvas, QPointF board)
{
    ViewState centred = view;
    centred.x = canvas.width() / 2 - board.x() * view.zoom;
    centred.y = canvas.height() / 2 - board.y() * view.zoom;
    return centred;
}

QRectF storedCardRect(const Card &card)
{
    return {card.x, card.y, card.w, std::max(CARD_MIN_HEIGHT, card.h.value_or(0))};
}

ViewState fitAll(const PlotDocument &doc, QSizeF canvas)
{
    QRectF box;
    bool any = false;
    const auto add = [&](const QRectF &r) {
        box = any ? box.united(r) : r;
        any = true;
    };
    // Only what the board can show counts, cut to the reach.
    const auto addShown = [&](const QRectF &r) {
        const QRectF shown = clampedToReach(r);
        // Zero-sized lanes and anything wholly beyond the reach are skipped, so they cannot
        // stretch the box.
        if (!shown.isEmpty())
            add(shown);
    };
    for (const CardRef &card : doc.cards)
        addShown(storedCardRect(*card));
    for (const LaneRef &lane : doc.lanes)
        addShown(QRectF(lane->x, lane->y, lane->w, lane->h));
    if (!any)
        return HOME_VIEW;
    const double w = canvas.width();
    const double h = canvas.height();
    // Height gives up three paddings, width two. A 1160 x 840 canvas and a 1000 x 300 box give
    // min(1, 2) = 1. A canvas smaller than its padding gives a negative quotient, which ZOOM_MIN
    // replaces.
    const double zoom = std::min(
        FIT_MAX_ZOOM,
        std::max(ZOOM_MIN, std::min((w - 2 * FIT_PADDING) / box.width(),
                                    (h - 2 * FIT_PADDING - FIT_PADDING) / box.height())));
    return {(w - box.width() * zoom) / 2 - box.x() * zoom,
            (h - FIT_PADDING - box.height() * zoom) / 2 - box.y() * zoom + 10, zoom};
}

ViewState viewAfterWheel(const ViewState &view, const WheelTurn &turn, double canvasHeight)
{
    double scale = 1;
    if (turn.unit == WheelTurn::Unit::Lines)
        scale = LINE_PIXELS;
    else if (turn.unit == WheelTurn::Unit::Pages)
        scale = canvasHeight;
    const double dx = turn.delta.x() * scale;
    const double dy = turn.delta.y() * scale;
    // Tested before Shift, so zooming wins when both are held. The exponential makes equal turns
    // up and down cancel out, until the clamp cuts in.
    if (turn.ctrl || turn.meta)
        return zoomAbout(view, turn.pointer, clampZoom(view.zoom * std::exp(-0.01 * dy)));
    // A turn with no vertical part keeps its horizontal one.
    if (turn.shift)
        return {view.x - (dy != 0 ? dy : dx), view.y, view.zoom};
    return {view.x - dx, view.y - dy, view.zoom};
}

ViewState pannedView(const ViewState &start, QPointF delta)
{
    return {start.x + delta.x(), start.y + delta.y(), start.zoom};
}

bool CardHeights::report(const QString &cardId, double height)
{
    // Shared by all instances: with a counter each, two copies changed differently could reach the
    // same number and pass for equal in isSameAs.
    static std::atomic<quint64> generations{0};
    const auto it = m_heights.constFind(cardId);
    if (it != m_heights.cend() && *it == height)
        return false;
    m_heights.insert(cardId, height);
    m_generation = ++generations;
    return true;
}

std::optional<double> CardHeights::height(const QString &cardId) const
{
    const auto it = m_heights.constFind(cardId);
    if (it == m_heights.cend())
        return std::nullopt;
    return *it;
}

QRectF cardRect(const Card &card, const CardHeights &heights)
{
    // Unlike storedCardRect, a stored height below the minimum is used as it is.
    const double h = heights.height(card.id).value_or(card.h.value_or(CARD_MIN_HEIGHT));
    return {card.x, card.y, card.w, h};
}

} // namespace Kasumiba
