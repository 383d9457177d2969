/*
 * Files each card under the grid cells its bounds cover and answers which cards meet an area.
 * place writes on the item itself where it was filed, and remove and clear work from that record,
 * so a card is still found after its bounds have moved on. cardsIn gathers from the cells and the
 * wide list, gives up once it holds too much, and otherwise sorts by plot index, so the order
 * inside a cell does not matter.
 */
#include "app/board/scene/cardindex.h"

#include "app/board/canvas/viewport.h"
#include "app/board/scene/carditem.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Kasumiba {

namespace {

// A card over more cells than this is kept apart, with the wide ones.
constexpr qint64 WIDE_CELLS = 64;
// An area whose cells hold more than this share of the plot's cards is left to a walk.
constexpr qsizetype WALK_SHARE = 4;

void eraseFrom(std::vector<CardItem *> &list, CardItem *item)
{
    const auto at = std::find(list.begin(), list.end(), item);
    if (at != list.end()) {
        *at = list.back();
        list.pop_back();
    }
}

} // namespace

QRect CardIndex::cellsOf(const QRectF &area) const
{
    // Nothing lies beyond the reach, and cell numbers past it would overflow.
    const QRectF board = clampedToReach(area);
    if (board.isEmpty())
        return {};
    // Rounding down, unlike a plain cast, keeps cells left of zero apart from those right of it: x
    // from -10 to 600 covers cells -1 to 1. Both corners are inclusive, so that is three columns.
    return QRect(
        QPoint(int(std::floor(board.left() / CELL)), int(std::floor(board.top() / CELL))),
        QPoint(int(std::floor(board.right() / CELL)), int(std::floor(board.bottom() / CELL))));
}

void CardIndex::place(CardItem *item)
{
    const QRect cells = item->isVisible() ? cellsOf(item->boardBounds()) : QRect();
    // A card over 8 by 8 cells (64) is still filed cell by cell; one over 9 by 8 (72) is wide. A
    // hidden card counts 0 cells.
    const bool wide = qint64(cells.width()) * cells.height() > WIDE_CELLS;
    if (cells == item->indexedCells && wide == item->indexedWide)
        return;
    // Has to come before the new cells are stored, because remove reads the old ones from the
    // item.
    remove(item);
    item->indexedCells = cells;
    item->indexedWide = wide;
    if (cells.isEmpty())
        return;
    if (wide) {
        m_wide.push_back(item);
        return;
    }
    for (int j = cells.top(); j <= cells.bottom(); ++j) {
        for (int i = cells.left(); i <= cells.right(); ++i)
            m_cells[QPoint(i, j)].push_back(item);
    }
}

void CardIndex::remove(CardItem *item)
{
    const QRect cells = std::exchange(item->indexedCells, QRect());
    if (cells.isEmpty())
        return;
    if (std::exchange(item->indexedWide, false)) {
        eraseFrom(m_wide, item);
        return;
    }
    for (int j = cells.top(); j <= cells.bottom(); ++j) {
        for (int i = cells.left(); i <= cells.right(); ++i) {
            const auto found = m_cells.find(QPoint(i, j));
            if (found == m_cells.end())
                continue;
            eraseFrom(*found, item);
            // Dropping emptied cells keeps the size of m_cells equal to the number of occupied
            // cells, which cardsIn compares with the area's.
            if (found->empty())
                m_cells.erase(found);
        }
    }
}

// Writes to the filed items, so they must still exist when this is called.
void CardIndex::clear()
{
    for (const std::vector<CardItem *> &cell : std::as_const(m_cells)) {
        for (CardItem *item : cell)
            item->indexedCells = QRect();
    }
    for (CardItem *item : m_wide) {
        item->indexedCells = QRect();
        item->indexedWide = false;
    }
    m_cells.clear();
    m_wide.clear();
}

std::optional<std::vector<CardItem *>> CardIndex::cardsIn(const QRectF &area, qsizetype cards) const
{
    std::vector<CardItem *> found;
    const QRect cells = cellsOf(area);
    if (cells.isEmpty())
        return found;
    // 100 cards give a limit of 25. Under four cards the limit is 0, and a single find already
    // answers nullopt. A card met in four cells counts four times here, as repeats go only at the
    // end.
    const qsizetype limit = cards / WALK_SHARE;
    // Only the cells that hold cards are looked at, however large the area.
    const auto take = [&](const std::vector<CardItem *> &cell) {
        for (CardItem *item : cell) {
            if (item->boardBounds().intersects(area))
                found.push_back(item);
        }
    };
    // Walks whichever is fewer, the occupied cells or the cells of the area.
    if (qint64(cells.width()) * cells.height() > m_cells.size()) {
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            if (cells.contains(it.key()))
                take(*it);
            if (qsizetype(found.size()) > limit)
                return std::nullopt;
        }
    } else {
        for (int j = cells.top(); j <= cells.bottom(); ++j) {
            for (int i = cells.left(); i <= cells.right(); ++i) {
                const auto cell = m_cells.constFind(QPoint(i, j));
                if (cell != m_cells.cend())
                    take(*cell);
            }
            if (qsizetype(found.size()) > limit)
                return std::nullopt;
        }
    }
    take(m_wide);
    if (qsizetype(found.size()) > limit)
        return std::nullopt;
    // The tie on the address keeps repeats of one card adjacent even where plot indexes are equal,
    // as std::unique needs.
    std::sort(found.begin(), found.end(), [](const CardItem *a, const CardItem *b) {
        return a->plotIndex != b->plotIndex ? a->plotIndex < b->plotIndex : a < b;
    });
    // A card over several cells of the area is found once for each.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

} // namespace Kasumiba
