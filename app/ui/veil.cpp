/*
 * Collects the cards that stay fully shown, taking candidates from the find matches or, without
 * matches, from the whole plot, and testing each with passesFilter().
 */
#include "app/ui/veil.h"

#include <algorithm>

namespace Kasumiba {

bool passesFilter(const Card &card, const TagFilter &filter)
{
    // Without this, any_of over no tags would be false and reject every card.
    if (!filter.isActive())
        return true;
    const auto carries = [&](const QString &id) {
        return card.tagIds.contains(id);
    };
    return filter.mode == TagFilter::Mode::All
               ? std::all_of(filter.tagIds.cbegin(), filter.tagIds.cend(), carries)
               : std::any_of(filter.tagIds.cbegin(), filter.tagIds.cend(), carries);
}

VeilRef veilFor(const PlotDocument &doc, const std::optional<FindState> &find,
                const TagFilter &filter)
{
    const bool finding = find && !find->matches.isEmpty();
    if (!finding && !filter.isActive())
        return nullptr;
    auto veil = std::make_shared<Veil>();
    if (finding) {
        for (const QString &id : find->matches) {
            const CardRef card = doc.cards.find(id);
            // Matches can lag behind an edit while a search is pending, so an id may no longer be
            // in doc.
            if (card && passesFilter(*card, filter))
                veil->shown.insert(id);
        }
    } else {
        for (const CardRef &card : doc.cards) {
            if (passesFilter(*card, filter))
                veil->shown.insert(card->id);
        }
    }
    return veil;
}

} // namespace Kasumiba
