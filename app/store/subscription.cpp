/*
 * Keeps callbacks in a registry of shared slots and lets each handle take its own slot out again.
 * Listeners holds the registry strongly and a Subscription only weakly, so a handle that outlives
 * its store finds no list to erase from.
 */
#include "app/store/subscription.h"

#include <algorithm>

namespace Kasumiba {

struct Subscription::Slot
{
    std::function<void()> callback;
    bool active = true;
};

struct Subscription::Registry
{
    std::vector<std::shared_ptr<Slot>> slots;
};

Subscription::Subscription(std::weak_ptr<Registry> registry, std::shared_ptr<Slot> slot)
    : m_registry(std::move(registry))
    , m_slot(std::move(slot))
{}

Subscription::Subscription(Subscription &&other) noexcept
    : m_registry(std::move(other.m_registry))
    , m_slot(std::move(other.m_slot))
{}

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // Removes the listener held so far; overwriting m_slot alone would leave the old slot in
        // its registry with no handle to remove it.
        reset();
        m_registry = std::move(other.m_registry);
        m_slot = std::move(other.m_slot);
    }
    return *this;
}

Subscription::~Subscription()
{
    reset();
}

void Subscription::reset()
{
    if (!m_slot)
        return;
    // Cleared as well as erased, because a running notify walks its own copy of the list, which
    // the erase does not reach.
    m_slot->active = false;
    if (const auto registry = m_registry.lock()) {
        auto &slots = registry->slots;
        slots.erase(std::remove(slots.begin(), slots.end(), m_slot), slots.end());
    }
    m_slot.reset();
    m_registry.reset();
}

bool Subscription::isActive() const
{
    // False for a default-constructed, moved-from or reset handle, which has no slot, and once the
    // registry has gone.
    return m_slot && m_slot->active && !m_registry.expired();
}

Listeners::Listeners()
    : m_registry(std::make_shared<Subscription::Registry>())
{}

Subscription Listeners::add(std::function<void()> callback)
{
    auto slot = std::make_shared<Subscription::Slot>();
    slot->callback = std::move(callback);
    m_registry->slots.push_back(slot);
    return Subscription(m_registry, std::move(slot));
}

void Listeners::notify() const
{
    // A copy, so that listeners may subscribe and unsubscribe while we go; holding the slots
    // also keeps a callback alive while it runs even if it unsubscribes itself.
    const std::vector<std::shared_ptr<Subscription::Slot>> slots = m_registry->slots;
    for (const auto &slot : slots) {
        if (slot->active)
            slot->callback();
    }
}

qsizetype Listeners::size() const
{
    return qsizetype(m_registry->slots.size());
}

} // namespace Kasumiba
