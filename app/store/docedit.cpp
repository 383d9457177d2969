/*
 * Makes edited copies of a plot document, leaving the given one untouched. Changes to one record
 * go through withRecord, which copies that record and the document around it and puts the copy
 * into the list. The gesture transforms round first and compare with the present values, and only
 * a real difference reaches those copies. withCardsShifted gathers its moves in one list and makes
 * a single document at the end.
 */
#include "app/store/docedit.h"

namespace Kasumiba {

namespace {

// The member pointer picks the list, so cards, lanes, connections and tags share one path. The
// change works on a private copy, because records are shared between documents and must not alter
// under another holder. Its effect is not compared: a found record gives a new document even if
// the change did nothing.
template<typename R>
DocRef withRecord(const DocRef &doc, RecordList<R> PlotDocument::*list, QStringView id,
                  const std::function<void(R &)> &change)
{
    const RecordList<R> &records = (*doc).*list;
    const qsizetype i = records.indexOf(id);
    if (i < 0)
        return doc;
    R record = *records.at(i);
    change(record);
    auto next = std::make_shared<PlotDocument>(*doc);
    (*next).*list = records.replaced(i, std::make_shared<const R>(std::move(record)));
    return next;
}

} // namespace

DocRef withCard(const DocRef &doc, QStringView cardId, const std::function<void(Card &)> &change)
{
    return withRecord(doc, &PlotDocument::cards, cardId, change);
}

DocRef withLane(const DocRef &doc, QStringView laneId, const std::function<void(Lane &)> &change)
{
    return withRecord(doc, &PlotDocument::lanes, laneId, change);
}

DocRef withConnection(const DocRef &doc, QStringView connectionId,
                      const std::function<void(Connection &)> &change)
{
    return withRecord(doc, &PlotDocument::connections, connectionId, change);
}

DocRef withTag(const DocRef &doc, QStringView tagId, const std::function<void(Tag &)> &change)
{
    return withRecord(doc, &PlotDocument::tags, tagId, change);
}

DocRef withDocument(const DocRef &doc, const std::function<void(PlotDocument &)> &change)
{
    auto next = std::make_shared<PlotDocument>(*doc);
    change(*next);
    return next;
}

DocRef withCardMoved(const DocRef &doc, QStringView cardId, QPointF to)
{
    const CardRef card = doc->cards.find(cardId);
    // Rounding comes before the comparison, so dragging a card from x 100 to 100.4 counts as no
    // move if y also stays.
    const double x = roundHalfUp(to.x());
    const double y = roundHalfUp(to.y());
    if (!card || (card->x == x && card->y == y))
        return doc;
    return withCard(doc, cardId, [&](Card &c) {
        c.x = x;
        c.y = y;
    });
}

DocRef withCardResized(const DocRef &doc, QStringView cardId, double w, double h)
{
    const CardRef card = doc->cards.find(cardId);
    w = roundHalfUp(w);
    h = roundHalfUp(h);
    // A card without a height of its own equals no h, so resizing gives it one even if w is
    // unchanged.
    if (!card || (card->w == w && card->h == h))
        return doc;
    return withCard(doc, cardId, [&](Card &c) {
        c.w = w;
        c.h = h;
    });
}

DocRef withLaneMoved(const DocRef &doc, QStringView laneId, QPointF to)
{
    const LaneRef lane = doc->lanes.find(laneId);
    const double x = roundHalfUp(to.x());
    const double y = roundHalfUp(to.y());
    if (!lane || (lane->x == x && lane->y == y))
        return doc;
    return withLane(doc, laneId, [&](Lane &l) {
        l.x = x;
        l.y = y;
    });
}

DocRef withLaneResized(const DocRef &doc, QStringView laneId, double w, double h)
{
    const LaneRef lane = doc->lanes.find(laneId);
    w = roundHalfUp(w);
    h = roundHalfUp(h);
    if (!lane || (lane->w == w && lane->h == h))
        return doc;
    return withLane(doc, laneId, [&](Lane &l) {
        l.w = w;
        l.h = h;
    });
}

DocRef withCardsShifted(const DocRef &doc, const std::vector<CardPlace> &places, QPointF offset)
{
    RecordList<Card> cards = doc->cards;
    bool changed = false;
    for (const CardPlace &place : places) {
        const qsizetype i = cards.indexOf(place.id);
        if (i < 0)
            continue;
        // Counted from the given place, not from where the card is now, so repeated calls do not
        // add up: x 100 with offset 30.5 gives 131 each time.
        const double x = roundHalfUp(place.x + offset.x());
        const double y = roundHalfUp(place.y + offset.y());
        const CardRef &card = cards.at(i);
        if (card->x == x && card->y == y)
            continue;
        Card moved = *card;
        moved.x = x;
        moved.y = y;
        cards = cards.replaced(i, std::make_shared<const Card>(std::move(moved)));
        changed = true;
    }
    if (!changed)
        return doc;
    return withDocument(doc, [&](PlotDocument &d) { d.cards = std::move(cards); });
}

} // namespace Kasumiba
