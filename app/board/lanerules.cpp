/*
 * Works out from a plot's lanes and cards where a dropped card has to go, which cards a lane holds
 * and where placeholders for new cards stand. The functions only read the document.
 */
#include "app/board/lanerules.h"

#include <algorithm>

namespace Kasumiba {

std::optional<double> laneHeadDropY(const PlotDocument &doc, const QRectF &card)
{
    const QPointF centre = card.center();
    // The first lane in document order that holds the card's centre decides alone, even where
    // lanes overlap. No value means that the card keeps its height.
    for (const LaneRef &lane : doc.lanes) {
        if (!laneHolds(*lane, centre))
            continue;
        if (card.y() < lane->y + LANE_HEAD_BAND)
            return lane->y + LANE_CARD_TOP;
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<CardPlace> cardsInLane(const PlotDocument &doc, const Lane &lane,
                                   const CardHeights &heights)
{
    std::vector<CardPlace> inside;
    for (const CardRef &card : doc.cards) {
        if (laneHolds(lane, cardRect(*card, heights).center()))
            inside.push_back({card->id, card->x, card->y});
    }
    return inside;
}

std::vector<QPointF> placeholderPositions(const PlotDocument &doc)
{
    std::vector<QPointF> places;
    if (doc.lanes.isEmpty()) {
        // Without lanes only a plot with no cards gets a placeholder, at the origin.
        if (doc.cards.isEmpty())
            places.emplace_back(0, 0);
        return places;
    }
    // One pass over the cards for all the lanes: a card counts for every lane that holds it.
    std::vector<double> reach;
    reach.reserve(size_t(doc.lanes.size()));
    // An empty lane keeps this starting value, so its placeholder stands near the left edge.
    for (const LaneRef &lane : doc.lanes)
        reach.push_back(lane->x + PLACEHOLDER_LANE_INSET);
    for (const CardRef &card : doc.cards) {
        const QPointF probe(card->x + card->w / 2, card->y + PLACEHOLDER_CARD_PROBE);
        for (size_t i = 0; i < reach.size(); ++i) {
            if (laneHolds(*doc.lanes.at(qsizetype(i)), probe))
                reach[i] = std::max(reach[i], card->x + card->w);
        }
    }
    for (size_t i = 0; i < reach.size(); ++i) {
        const Lane &lane = *doc.lanes.at(qsizetype(i));
        const double right = reach[i] + PLACEHOLDER_GAP;
        // A lane too full for another card at its right end gets no placeholder.
        if (right + PLACEHOLDER_ROOM < lane.x + lane.w)
            places.emplace_back(right, lane.y + LANE_CARD_TOP);
    }
    return places;
}

} // namespace Kasumiba
