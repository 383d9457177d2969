#pragma once

#include "app/store/subscription.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace Kasumiba {

// Same selected value: by identity for shared records and lists, by value for plain values.
template<typename T>
bool isSameSelected(const T &a, const T &b)
{
    if constexpr (requires { a.isSameAs(b); })
        return a.isSameAs(b);
    else
        return a == b;
}

// A view's window on a store: it applies its selector to the state after every change and calls
// back only when the selected value is no longer the same (shared pointers compare by identity).
template<typename T, typename Store>
class Selector
{
public:
    using State = typename Store::State;
    using Select = std::function<T(const State &)>;
    using Changed = std::function<void(const T &)>;

    Selector(Store &store, Select select, Changed changed)
        : m_store(store)
        , m_select(std::move(select))
        , m_changed(std::move(changed))
        , m_value(m_select(*m_store.getState()))
    {
        m_subscription = m_store.subscribe([this] { update(); });
    }
    Selector(const Selector &) = delete;
    Selector &operator=(const Selector &) = delete;

    const T &value() const { return m_value; }

private:
    void update()
    {
        T next = m_select(*m_store.getState());
        if (isSameSelected(next, m_value))
            return;
        m_value = std::move(next);
        if (m_changed)
            m_changed(m_value);
    }

    Store &m_store;
    Select m_select;
    Changed m_changed;
    T m_value;
    Subscription m_subscription;
};

// Deduces the selected type from the selector: auto s = makeSelector(store, select, changed).
template<typename Store, typename SelectFn, typename ChangedFn>
auto makeSelector(Store &store, SelectFn select, ChangedFn changed)
{
    using T = std::decay_t<std::invoke_result_t<SelectFn, const typename Store::State &>>;
    return std::make_unique<Selector<T, Store>>(store, std::move(select), std::move(changed));
}

} // namespace Kasumiba
