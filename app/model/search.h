#pragma once

#include "app/model/records.h"

#include <QList>
#include <QString>

namespace Kasumiba {

// NFKC, then case folding, then katakana to hiragana, then every run of white space (the
// ideographic space included) to one space.
QString foldForSearch(QStringView text);

// The query folded and trimmed; an empty result matches nothing.
QString foldQuery(QStringView query);

// Title, body, event number ("#07", "07" and "７" all find "#07") or one of its tags' names.
bool cardMatches(const PlotDocument &doc, const Card &card, QStringView foldedQuery);

// Matching card ids ordered by top edge, then left edge, then plot order. The query is folded
// here. Safe to call from any thread.
QList<QString> findCards(const PlotDocument &doc, QStringView query);

// Every card id in that same order.
QList<QString> cardsInReadingOrder(const PlotDocument &doc);

} // namespace Kasumiba
