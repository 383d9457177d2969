#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace Kasumiba {

class Listeners;

// A subscription to a store; destroying it (or calling reset) removes the listener. It may
// outlive the store and may be reset from inside a notification.
class Subscription
{
public:
    Subscription() = default;
    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();

    void reset();
    bool isActive() const;

private:
    friend class Listeners;
    struct Slot;
    struct Registry;
    Subscription(std::weak_ptr<Registry> registry, std::shared_ptr<Slot> slot);

    std::weak_ptr<Registry> m_registry;
    std::shared_ptr<Slot> m_slot;
};

// The callbacks of one store, called synchronously in the order they subscribed.
class Listeners
{
public:
    Listeners();

    [[nodiscard]] Subscription add(std::function<void()> callback);
    // Listeners added during a notification wait for the next one; listeners removed during it
    // are not called any more.
    void notify() const;
    qsizetype size() const;

private:
    std::shared_ptr<Subscription::Registry> m_registry;
};

} // namespace Kasumiba
