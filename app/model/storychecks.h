#pragma once

#include "app/model/records.h"

#include <QList>
#include <QString>

#include <vector>

namespace Kasumiba {

// The kinds of loose end the story checks look for, in the order they are listed.
enum class CheckGroup {
    Unconnected,
    DeadEndIf,
    DuplicateEventNo,
    Untitled,
    Overlapping,
    UnusedTags
};
inline constexpr int CHECK_GROUP_COUNT = 6;

// "つながりのないカード", "行き止まりの IF ルート", …
QStringView checkGroupLabel(CheckGroup group);

// One loose end: the cards it names in reading order, or the tag it names.
struct CheckFinding
{
    CheckGroup group;
    QList<QString> cardIds;
    QList<QString> tagIds;

    friend bool operator==(const CheckFinding &, const CheckFinding &) = default;
};

// Everything the checks found, ordered by group.
struct StoryChecks
{
    std::vector<CheckFinding> findings;
    bool isEmpty() const { return findings.empty(); }
};

StoryChecks checkStory(const PlotDocument &doc);

} // namespace Kasumiba
