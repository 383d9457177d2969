#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace Kasumiba {

// A value that arrives later, to be co_awaited by any number of coroutines. Resolving it
// resumes the waiting coroutines right away, on the resolving thread, so that callbacks of the
// command channel, timers and test fakes all hand their answers over without an event loop.
// A deferred that is never resolved keeps its waiters suspended.
template<typename T>
class Deferred
{
    struct State
    {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    // Only the first resolution counts.
    void resolve(T value) const
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        // Keep the state alive while the waiters run: one of them may drop the last copy.
        const std::shared_ptr<State> keep = m_state;
        for (const std::coroutine_handle<> waiter : std::exchange(keep->waiters, {}))
            waiter.resume();
    }
    bool isResolved() const { return m_state->value.has_value(); }

    auto operator co_await() const noexcept
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
            T await_resume() const { return *state->value; }
        };
        return Awaiter{m_state};
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The answering side of a deferred, for an answer that travels through a queue which may drop
// it unsent (the host's answers once the event loop has ended): when its last copy goes without
// having answered, it answers with the fallback, so that no waiter stays suspended for ever with
// everything its frame holds. Only on the thread that made it, since the waiters resume where
// the answer is given; a copy that goes last elsewhere answers nothing.
template<typename T>
class Resolver
{
    struct Owner
    {
        Owner(Deferred<T> d, T f)
            : deferred(std::move(d))
            , fallback(std::move(f))
        {}
        Owner(const Owner &) = delete;
        Owner &operator=(const Owner &) = delete;
        Deferred<T> deferred;
        T fallback;
        std::thread::id thread = std::this_thread::get_id();
        ~Owner()
        {
            if (std::this_thread::get_id() == thread)
                deferred.resolve(std::move(fallback));
        }
    };

public:
    Resolver(Deferred<T> deferred, T fallback)
        : m_owner(std::make_shared<Owner>(std::move(deferred), std::move(fallback)))
    {}
    void resolve(T value) const { m_owner->deferred.resolve(std::move(value)); }

private:
    std::shared_ptr<Owner> m_owner;
};

} // namespace Kasumiba
