#pragma once

#include "app/model/records.h"

#include <QPointF>

#include <cmath>
#include <functional>
#include <vector>

namespace Kasumiba {

// Whole numbers with halves taken upwards, also for negative values: -20.5 gives -20.
inline double roundHalfUp(double value)
{
    return std::floor(value + 0.5);
}

// New documents that differ from doc in one record; every other record stays the same object.
// When no record has the identifier, doc itself is returned, so that nothing is recorded.
DocRef withCard(const DocRef &doc, QStringView cardId, const std::function<void(Card &)> &change);
DocRef withLane(const DocRef &doc, QStringView laneId, const std::function<void(Lane &)> &change);
DocRef withConnection(const DocRef &doc, QStringView connectionId,
                      const std::function<void(Connection &)> &change);
DocRef withTag(const DocRef &doc, QStringView tagId, const std::function<void(Tag &)> &change);

// A copy of the document with some top-level members changed; its records are shared.
DocRef withDocument(const DocRef &doc, const std::function<void(PlotDocument &)> &change);

// Where a card stood, for moves that carry several cards from their places at a press.
struct CardPlace
{
    QString id;
    double x = 0;
    double y = 0;
};

// The transforms of the board's gestures. Positions and sizes are rounded to whole units; a
// transform that changes no value returns doc itself.
DocRef withCardMoved(const DocRef &doc, QStringView cardId, QPointF to);
DocRef withCardResized(const DocRef &doc, QStringView cardId, double w, double h);
DocRef withLaneMoved(const DocRef &doc, QStringView laneId, QPointF to);
DocRef withLaneResized(const DocRef &doc, QStringView laneId, double w, double h);
// Every card of `places` at its place plus offset, in one new document.
DocRef withCardsShifted(const DocRef &doc, const std::vector<CardPlace> &places, QPointF offset);

} // namespace Kasumiba
