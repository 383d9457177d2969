#pragma once

#include <QStringView>

namespace Kasumiba {

// The file's member names of each record, in the order of the records' Field enums.
constexpr QStringView CARD_FIELDS[]
    = {u"id", u"eventNo", u"title", u"body", u"color", u"tagIds", u"x", u"y", u"w", u"h"};
constexpr QStringView LANE_FIELDS[] = {u"id", u"title", u"x", u"y", u"w", u"h"};
constexpr QStringView CONNECTION_FIELDS[]
    = {u"id", u"from", u"to", u"type", u"directed", u"disabled", u"fromSide", u"toSide"};
constexpr QStringView TAG_FIELDS[]
    = {u"id", u"name", u"color", u"category", u"createdAt", u"archivedAt"};
constexpr QStringView DOC_FIELDS[] = {u"format", u"version",     u"id",   u"title", u"cards",
                                      u"lanes",  u"connections", u"tags", u"view",  u"nextEventNo"};

constexpr QStringView VIEW_FIELDS[] = {u"x", u"y", u"zoom"};

} // namespace Kasumiba
