#pragma once

#include "app/model/records.h"
#include "app/model/veil.h"
#include "app/ui/uistate.h"

namespace Kasumiba {

// Whether a card carries any (or all) of the filter's tags; every card passes an empty filter.
bool passesFilter(const Card &card, const TagFilter &filter);

// Nothing when no card is veiled: the find bar is closed or matches nothing, and the tab's
// filter chooses no tag.
VeilRef veilFor(const PlotDocument &doc, const std::optional<FindState> &find,
                const TagFilter &filter);

} // namespace Kasumiba
