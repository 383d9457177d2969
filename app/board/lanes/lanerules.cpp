/*
 * Places dropped cards and placeholders by the lanes of a plot, either straight from the document
 * or through PlaceholderPlacer, which keeps a probe for each card id and a measured box for each
 * lane. The placer is filled by reset(); after that setLanes() rebuilds the boxes from the stored
 * probes, cardsChanged() updates only what the given cards touch, and positions() reads the boxes
 * without looking at the document.
 */
#include "app/board/lanes/lanerules.h"

#include <algorithm>

namespace Kasumiba {

std::optional<double> laneHeadDropY(const PlotDocument &doc, const QRectF &card)
{
    const QPointF centre = card.center();
    for (const LaneRef &lane : doc.lanes) {
        if (!laneHolds(*lane, centre))
            continue;
        // The lane is chosen by the card's centre, but the band is tested against its top edge. A
        // top exactly on the band's lower edge is already clear of it and stays.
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
        if (doc.cards.isEmpty())
            places.emplace_back(0, 0);
        return places;
    }
    // One pass over the cards for all the lanes, with the lanes' edges in a flat array: this
    // runs at every step of a drag.
    struct Box
    {
        double left, right, top, bottom, reach;
    };
    std::vector<Box> boxes;
    boxes.reserve(size_t(doc.lanes.size()));
    for (const LaneRef &lane : doc.lanes)
        boxes.push_back({lane->x, lane->x + lane->w, lane->y, lane->y + lane->h,
                         lane->x + PLACEHOLDER_LANE_INSET});
    for (const CardRef &card : doc.cards) {
        const double px = card->x + card->w / 2;
        const double py = card->y + PLACEHOLDER_CARD_PROBE;
        const double right = card->x + card->w;
        for (Box &box : boxes) {
            // All four edges count as inside, so a probe on the border shared by two lanes counts
            // for both.
            if (px >= box.left && px <= box.right && py >= box.top && py <= box.bottom
                && right > box.reach)
                box.reach = right;
        }
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box &box = boxes[i];
        const double right = box.reach + PLACEHOLDER_GAP;
        if (right + PLACEHOLDER_ROOM < box.right)
            places.emplace_back(right, box.top + LANE_CARD_TOP);
    }
    return places;
}

PlaceholderPlacer::Probe PlaceholderPlacer::probeOf(const Card &card)
{
    return {card.x + card.w / 2, card.y + PLACEHOLDER_CARD_PROBE, card.x + card.w};
}

// Starts again from the inset, so the reach can shrink as well as grow. With cards inside ending
// at 300 and 560 it becomes 560, unless the inset lies further right.
void PlaceholderPlacer::measure(Box &box) const
{
    box.reach = box.left + PLACEHOLDER_LANE_INSET;
    for (const Probe &p : m_probes) {
        if (box.holds(p) && p.right > box.reach)
            box.reach = p.right;
    }
}

void PlaceholderPlacer::reset(const PlotDocument &doc)
{
    m_probes.clear();
    m_probes.reserve(doc.cards.size());
    for (const CardRef &card : doc.cards) {
        // The first of repeated identifiers, as the board shows only that one.
        if (!m_probes.contains(card->id))
            m_probes.insert(card->id, probeOf(*card));
    }
    // Comes last because the lanes are measured against the probes, which must be complete by
    // then.
    setLanes(doc);
}

void PlaceholderPlacer::setLanes(const PlotDocument &doc)
{
    m_boxes.clear();
    m_boxes.reserve(size_t(doc.lanes.size()));
    for (const LaneRef &lane : doc.lanes) {
        // The zero is overwritten by measure() before anything reads it.
        Box box{lane->x, lane->x + lane->w, lane->y, lane->y + lane->h, 0};
        measure(box);
        m_boxes.push_back(box);
    }
    m_empty = doc.lanes.isEmpty() && doc.cards.isEmpty();
}

void PlaceholderPlacer::cardsChanged(const PlotDocument &doc, const QSet<QString> &cardIds)
{
    std::vector<bool> stale(m_boxes.size(), false);
    for (const QString &id : cardIds) {
        const auto old = m_probes.constFind(id);
        if (old != m_probes.cend()) {
            // The lane's rightmost card moved away or shrank: that lane is measured again.
            for (size_t i = 0; i < m_boxes.size(); ++i) {
                // Only a card that sets the reach can lower it by leaving: with a reach of 560, a
                // card ending at 300 may go without a new measurement.
                if (m_boxes[i].holds(*old) && old->right >= m_boxes[i].reach)
                    stale[i] = true;
            }
            // Removed before the lookup below, so a card deleted from the document no longer
            // counts.
            m_probes.erase(old);
        }
        const CardRef card = doc.cards.find(id);
        if (!card)
            continue;
        const Probe probe = probeOf(*card);
        m_probes.insert(id, probe);
        // A card that arrives or grows can only raise the reach, which needs no pass over the
        // other cards.
        for (Box &box : m_boxes) {
            if (box.holds(probe) && probe.right > box.reach)
                box.reach = probe.right;
        }
    }
    // Left until every changed card has its new probe; measuring inside the loop above could still
    // count old places of cards not yet handled.
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        if (stale[i])
            measure(m_boxes[i]);
    }
    m_empty = doc.lanes.isEmpty() && doc.cards.isEmpty();
}

std::vector<QPointF> PlaceholderPlacer::positions() const
{
    std::vector<QPointF> places;
    if (m_empty)
        places.emplace_back(0, 0);
    for (const Box &box : m_boxes) {
        const double right = box.reach + PLACEHOLDER_GAP;
        if (right + PLACEHOLDER_ROOM < box.right)
            places.emplace_back(right, box.top + LANE_CARD_TOP);
    }
    return places;
}

} // namespace Kasumiba
