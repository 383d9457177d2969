#pragma once

#include <QHash>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <optional>
#include <vector>

namespace Kasumiba {

class CardItem;

// Where the cards lie on the board, in square cells of a fixed size, so that what a tile or an
// area holds is found among the cards near it rather than in a walk over the whole plot. A card
// is placed again whenever its bounds or its visibility change; that costs a look at the few
// cells it leaves and enters.
class CardIndex
{
public:
    // Board units on a side of a cell.
    static constexpr double CELL = 512;

    // The card's present bounds, or none while it is hidden.
    void place(CardItem *item);
    void remove(CardItem *item);
    void clear();

    // The cards whose bounds meet the area, in plot order; none when the area holds so large a
    // part of the plot that a walk over every card costs less.
    std::optional<std::vector<CardItem *>> cardsIn(const QRectF &area, qsizetype cards) const;

private:
    QRect cellsOf(const QRectF &bounds) const;

    QHash<QPoint, std::vector<CardItem *>> m_cells;
    // Cards over more cells than a look at each is worth, looked at for every area.
    std::vector<CardItem *> m_wide;
};

} // namespace Kasumiba
