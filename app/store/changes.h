#pragma once

#include "app/model/records.h"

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
    std::optional<ConnectionType> type;
    std::optional<bool> directed;
    std::optional<bool> disabled;
    std::optional<std::optional<CardSide>> fromSide; // an inner none: chosen automatically
    std::optional<std::optional<CardSide>> toSide;
};

// The card sides at which a new connection leaves and meets its cards; none: automatic.
struct ConnectionSides
{
    std::optional<CardSide> fromSide;
    std::optional<CardSide> toSide;
};

} // namespace Kasumiba
