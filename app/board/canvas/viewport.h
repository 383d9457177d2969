#pragma once

#include "app/model/records.h"
#include "app/render/drawlimits.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace Kasumiba {

// The board's grid: one dot per this many board units.
inline constexpr double GRID_SPACING = 24;
// The view of an empty plot and of a new one.
inline constexpr ViewState HOME_VIEW{80, 80, 1};

double clampZoom(double zoom);

// The part of a rectangle that lies within the reach; empty when none does.
QRectF clampedToReach(const QRectF &rect);
// The view the board is drawn through: the view itself while what it shows reaches into the
// reach (so every ordinary view), else one that shows the same emptiness just outside it, so
// that no transform has to carry a translation that no pixel can hold.
ViewState drawnView(const ViewState &view);

// The canvas pixel that shows a board point, and the board point under a canvas pixel.
QPointF boardToScreen(const ViewState &view, QPointF board);
QPointF screenToBoard(const ViewState &view, QPointF canvas);

// The view zoomed to `zoom` (already clamped) about the canvas centre.
ViewState zoomAt(const ViewState &view, QSizeF canvas, double zoom);
// The same about any canvas pixel, which keeps showing the same board point.
ViewState zoomAbout(const ViewState &view, QPointF canvasPoint, double zoom);
ViewState zoomedIn(const ViewState &view, QSizeF canvas);
ViewState zoomedOut(const ViewState &view, QSizeF canvas);

// The board point under the canvas centre.
QPointF viewCentre(const ViewState &view, QSizeF canvas);
// The view at the same zoom that shows a board point at the canvas centre.
ViewState centredOn(const ViewState &view, QSizeF canvas, QPointF board);

// A view that shows every card and lane of the plot, at most at zoom 1.2.
ViewState fitAll(const PlotDocument &doc, QSizeF canvas);

// A mouse wheel turn as the board reads it.
struct WheelTurn
{
    enum class Unit { Pixels, Lines, Pages };
    QPointF delta; // horizontal and vertical, in `unit`
    Unit unit = Unit::Pixels;
    bool ctrl = false;
    bool meta = false;
    bool shift = false;
    QPointF pointer; // in canvas pixels
};

// The view after a wheel turn: it scrolls, sideways with Shift, and zooms about the pointer
// with Ctrl or Meta.
ViewState viewAfterWheel(const ViewState &view, const WheelTurn &turn, double canvasHeight);

// The view during a pan that has moved the pointer by `delta` from where it started.
ViewState pannedView(const ViewState &start, QPointF delta);
// A pan counts as moved once the pointer went further than this (in |dx| + |dy|).
inline constexpr double PAN_CLICK_SLOP = 3;

// The drawn heights of the cards, in board units, as their views report them. Copies are cheap
// (the map is shared until one of them changes), and each change gets a new generation, so that
// views can tell by comparing generations whether anything changed.
class CardHeights
{
public:
    // False when the height was already known to be this; nothing changes then.
    bool report(const QString &cardId, double height);
    std::optional<double> height(const QString &cardId) const;
    bool isSameAs(const CardHeights &other) const { return m_generation == other.m_generation; }

private:
    QHash<QString, double> m_heights;
    quint64 m_generation = 0;
};

// The card as drawn: its measured height, else its stored one, else the minimum.
QRectF cardRect(const Card &card, const CardHeights &heights);
// The card as fit-all and the minimap count it: the stored height, at least the minimum.
QRectF storedCardRect(const Card &card);

} // namespace Kasumiba
