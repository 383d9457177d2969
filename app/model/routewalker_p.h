#pragma once

#include "app/model/route.h"

#include <memory>
#include <vector>

namespace Kasumiba {

// A followed connection leaving a card: its place in the plot and the card it leads to.
struct WalkExit
{
    int connection = -1;
    int card = -1;
};

// A row of a walk with cards and connections named by their places in the plot.
struct WalkRow
{
    RouteRow::Kind kind = RouteRow::Kind::Card;
    int card = -1;
    int depth = 0;
    std::optional<ConnectionType> via;
    int connection = -1; // the connection that led here
    int next = -1;       // on a card row, the connection the line goes on by

    bool isLink() const { return kind != RouteRow::Kind::Card; }
};

// Walks routes of one plot, looking up the connections leaving each card in one table built
// once for every walk.
class RouteWalker
{
public:
    explicit RouteWalker(const PlotDocument &doc);
    ~RouteWalker();

    RouteOutline walk(const PlotDocument &doc, QStringView startId);
    // The places of each connection's `from` and `to` cards, -1 for a missing one.
    const std::vector<std::pair<int, int>> &connectionEnds() const;
    // Whether a walk from the card at each place can meet an "if" connection.
    std::vector<bool> reachesIf() const;
    // The rows of the walk from the card at this place; they last until the next walk.
    const std::vector<WalkRow> &walkRows(int start);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Kasumiba
