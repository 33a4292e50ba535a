#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Tovra::Engine {

/// What Subscribe returns; pass it to Unsubscribe. Zero never names a subscription.
using EventToken = std::uint64_t;

/// A multicast event raised on the main thread.
///
/// Listeners run in subscription order. Each Invoke works on the listener list as it stood when
/// the invocation began: a listener added or removed during an invocation takes part from the
/// next invocation on (the list is copy-on-write, so invoking never allocates). Raising an event
/// without listeners does nothing. `Set` replaces every listener with one (or none), for owners
/// that hand an event a fresh callback on each use.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    /// Adds a listener at the end; returns the token that removes it. An empty handler is ignored (token 0).
    EventToken Subscribe(Handler handler)
    {
        if (!handler) return 0;
        auto next = std::make_shared<List>(listeners ? *listeners : List{});
        EventToken token = ++lastToken;
        next->push_back({token, std::move(handler)});
        listeners = std::move(next);
        return token;
    }

    /// Removes the listener of a token; false when it was not subscribed (any more).
    bool Unsubscribe(EventToken token)
    {
        if (!listeners || token == 0) return false;
        auto next = std::make_shared<List>();
        next->reserve(listeners->size());
        bool found = false;
        for (auto& entry : *listeners) {
            if (entry.token == token) found = true;
            else next->push_back(entry);
        }
        if (found) listeners = next->empty() ? nullptr : std::move(next);
        return found;
    }

    /// Replaces all listeners with this one; an empty handler leaves the event without listeners.
    /// Returns the new listener's token (0 when none).
    EventToken Set(Handler handler)
    {
        listeners.reset();
        return Subscribe(std::move(handler));
    }

    /// Removes every listener.
    void Clear() { listeners.reset(); }

    bool HasListeners() const { return listeners && !listeners->empty(); }
    std::size_t ListenerCount() const { return listeners ? listeners->size() : 0; }

    /// Calls every listener of the list as it stands now, in order.
    void Invoke(Args... args) const
    {
        std::shared_ptr<const List> snapshot = listeners;
        if (!snapshot) return;
        for (auto& entry : *snapshot) entry.handler(args...);
    }

private:
    struct Entry {
        EventToken token;
        Handler handler;
    };
    using List = std::vector<Entry>;

    std::shared_ptr<const List> listeners;
    EventToken lastToken = 0;
};

} // namespace Tovra::Engine
