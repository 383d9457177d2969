#pragma once

#include "app/board/canvas/viewport.h"
#include "app/model/records.h"
#include "app/store/docedit.h"

#include <QHash>
#include <QPointF>
#include <QSet>

#include <optional>
#include <vector>

namespace Kasumiba {

// The top band of a lane that a dropped card leaves for the lane's head, and where it goes.
inline constexpr double LANE_HEAD_BAND = 44;
inline constexpr double LANE_CARD_TOP = 48;

// The add-event placeholder: its size and its distances from a lane's cards and edges.
inline constexpr double PLACEHOLDER_WIDTH = 220;
inline constexpr double PLACEHOLDER_HEIGHT = 118;
inline constexpr double PLACEHOLDER_LANE_INSET = 12;
inline constexpr double PLACEHOLDER_GAP = 36;
inline constexpr double PLACEHOLDER_ROOM = 200;
// How far below a card's top the point lies that places it in a lane for the placeholders.
inline constexpr double PLACEHOLDER_CARD_PROBE = 40;

inline QRectF laneRect(const Lane &lane)
{
    return {lane.x, lane.y, lane.w, lane.h};
}

// Edges included, unlike QRectF::contains on its right and bottom edges.
inline bool laneHolds(const Lane &lane, QPointF point)
{
    return point.x() >= lane.x && point.x() <= lane.x + lane.w && point.y() >= lane.y
           && point.y() <= lane.y + lane.h;
}

// The top a card dropped with this rectangle takes: 48 below the top of the first lane (in
// plot order) that holds its centre, when the card's top lies less than 44 below the lane's
// top; nothing when it stays.
std::optional<double> laneHeadDropY(const PlotDocument &doc, const QRectF &card);

// The cards whose centres (with the measured heights) lie in the lane, where they stand.
std::vector<CardPlace> cardsInLane(const PlotDocument &doc, const Lane &lane,
                                   const CardHeights &heights);

// Where the add-event placeholders stand: one to the right of each lane's cards when there is
// room, and one at the origin of a plot with neither lanes nor cards.
std::vector<QPointF> placeholderPositions(const PlotDocument &doc);

// The same placement kept up to date as cards change, so that a drag step that moves one card
// costs next to nothing: each lane's reach only grows with a changed card, and a lane whose
// rightmost card moved is measured again from the kept card points alone.
class PlaceholderPlacer
{
public:
    // Everything read anew from the plot.
    void reset(const PlotDocument &doc);
    // The lanes changed; the cards are those already known.
    void setLanes(const PlotDocument &doc);
    // These cards moved, changed width, came or went.
    void cardsChanged(const PlotDocument &doc, const QSet<QString> &cardIds);
    std::vector<QPointF> positions() const;

private:
    struct Probe
    {
        double x = 0; // the card's centre
        double y = 0; // 40 below its top
        double right = 0;
    };
    struct Box
    {
        double left = 0;
        double right = 0;
        double top = 0;
        double bottom = 0;
        double reach = 0;
        bool holds(const Probe &p) const
        {
            return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
        }
    };
    static Probe probeOf(const Card &card);
    void measure(Box &box) const;

    QHash<QString, Probe> m_probes;
    std::vector<Box> m_boxes;
    bool m_empty = true; // no lanes and no cards
};

} // namespace Kasumiba
