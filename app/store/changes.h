#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Kasumiba {

// The members an editing operation replaces in a record; members left empty stay as they are.

struct CardChanges
{
    std::optional<QString> eventNo;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<QString> color;
    std::optional<QList<QString>> tagIds;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> w;
    std::optional<std::optional<double>> h; // an inner none clears the user's height
};

struct LaneChanges
{
    std::optional<QString> title;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> w;
    std::optional<double> h;
};

struct TagChanges
{
    std::optional<QString> name;
    std::optional<QString> color;
    std::optional<QString> category;
};

struct ConnectionChanges
{
    std::optional<QString> type;
    std::optional<bool> directed;
    std::optional<bool> disabled;
    std::optional<QString> fromSide; // an empty side is chosen automatically
    std::optional<QString> toSide;
};

// The card sides at which a new connection leaves and meets its cards; empty: automatic.
struct ConnectionSides
{
    QString fromSide;
    QString toSide;
};

} // namespace Kasumiba
