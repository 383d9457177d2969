#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Kasumiba {

// The liveness token of an object whose coroutines wait for outside work (a dialog, a file, a
// worker). Every wait of such a coroutine goes through guard(), whose answer comes back empty
// when the owner went while the coroutine waited: the coroutine then ends at once, touching
// nothing of it, and whoever awaits the coroutine goes on.
class Lifetime
{
public:
    Lifetime() = default;
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;

    // Called first in the owner's destructor, so that no wait resumed while its members go
    // sees it alive.
    void end() { m_token.reset(); }

    // A look at the owner's liveness that may travel with work to other threads; asked on the
    // owner's thread, since only there it cannot end while it is being asked.
    class Watch
    {
    public:
        bool alive() const { return !m_token.expired(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const void> token)
            : m_token(std::move(token))
        {}
        std::weak_ptr<const void> m_token;
    };
    Watch watch() const { return Watch(m_token); }

    // Awaits a task or a deferred. The result is the awaited value in an optional (a bool for
    // a wait without value): empty (false) when the owner has gone meanwhile.
    template<typename Awaitable>
    auto guard(Awaitable awaitable) const
    {
        return Guarded<Awaitable>(std::move(awaitable), m_token);
    }

private:
    template<typename Awaitable>
    class Guarded
    {
        using Awaiter = decltype(std::declval<const Awaitable &>().operator co_await());
        using Value = std::decay_t<decltype(std::declval<Awaiter &>().await_resume())>;

    public:
        Guarded(Awaitable awaitable, std::weak_ptr<const void> token)
            : m_awaitable(std::move(awaitable))
            , m_token(std::move(token))
        {}

        bool await_ready()
        {
            m_awaiter.emplace(m_awaitable.operator co_await());
            return m_awaiter->await_ready();
        }
        auto await_suspend(std::coroutine_handle<> waiting)
        {
            return m_awaiter->await_suspend(waiting);
        }
        auto await_resume()
        {
            if constexpr (std::is_void_v<Value>) {
                m_awaiter->await_resume();
                return !m_token.expired();
            } else {
                // Taken in either case, so that an answer for a gone owner is released here.
                Value value = m_awaiter->await_resume();
                return m_token.expired() ? std::optional<Value>()
                                         : std::optional<Value>(std::move(value));
            }
        }

    private:
        Awaitable m_awaitable;
        std::optional<Awaiter> m_awaiter;
        std::weak_ptr<const void> m_token;
    };

    std::shared_ptr<const void> m_token = std::make_shared<const int>(0);
};

} // namespace Kasumiba
