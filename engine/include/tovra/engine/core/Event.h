#pragma once

#include <tovra/engine/scene/Lifeline.h>

#include <algorithm>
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
///
/// A listener can be bound to an owner (a component or scene object): once the owner is
/// destroyed it is never run again and is dropped from the list at the next change or invocation,
/// releasing what it captured. Components subscribe that way, so an event that outlives them
/// cannot call into freed memory.
template <class... Args> class Event {
public:
    using Handler = std::function<void(Args...)>;

    /// Adds a listener at the end; returns the token that removes it. An empty handler is ignored (token 0).
    EventToken Subscribe(Handler handler) { return Add(Lifeline{}, std::move(handler)); }

    /// Adds a listener bound to `owner`: dropped, never run, once the owner is destroyed.
    EventToken Subscribe(const Object& owner, Handler handler) { return Add(Lifeline(owner), std::move(handler)); }

    /// Removes the listener of a token; false when it was not subscribed (any more).
    bool Unsubscribe(EventToken token)
    {
        if (!listeners || token == 0) return false;
        auto next = std::make_shared<List>();
        next->reserve(listeners->size());
        bool found = false;
        for (auto& entry : *listeners) {
            if (entry.token == token) found = true;
            else if (entry.owner.Holds()) next->push_back(entry);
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
    /// Set with a listener bound to `owner`.
    EventToken Set(const Object& owner, Handler handler)
    {
        listeners.reset();
        return Subscribe(owner, std::move(handler));
    }

    /// Removes every listener.
    void Clear() { listeners.reset(); }

    /// Whether a listener would run (one whose owner is gone does not count).
    bool HasListeners() const { return ListenerCount() > 0; }
    /// Listeners that would run.
    std::size_t ListenerCount() const
    {
        if (!listeners) return 0;
        return static_cast<std::size_t>(
            std::count_if(listeners->begin(), listeners->end(), [](const Entry& e) { return e.owner.Holds(); }));
    }

    /// Calls every listener of the list as it stands now, in order; a listener whose owner was
    /// destroyed (before or during this invocation) is skipped and dropped afterwards.
    void Invoke(Args... args) const
    {
        std::shared_ptr<const List> snapshot = listeners;
        if (!snapshot) return;
        bool ownerGone = false;
        for (auto& entry : *snapshot) {
            if (!entry.owner.Holds()) {
                ownerGone = true;
                continue;
            }
            entry.handler(args...);
        }
        if (ownerGone) DropOrphans();
    }

private:
    struct Entry {
        EventToken token;
        Lifeline owner;
        Handler handler;
    };
    using List = std::vector<Entry>;

    EventToken Add(Lifeline owner, Handler handler)
    {
        if (!handler) return 0;
        auto next = std::make_shared<List>();
        if (listeners) {
            next->reserve(listeners->size() + 1);
            for (auto& entry : *listeners)
                if (entry.owner.Holds()) next->push_back(entry);
        }
        EventToken token = ++lastToken;
        next->push_back({token, std::move(owner), std::move(handler)});
        listeners = std::move(next);
        return token;
    }

    // Invoke is const for its callers; forgetting dead listeners changes no observable state.
    void DropOrphans() const
    {
        if (!listeners) return;
        auto next = std::make_shared<List>();
        for (auto& entry : *listeners)
            if (entry.owner.Holds()) next->push_back(entry);
        listeners = next->empty() ? nullptr : std::move(next);
    }

    mutable std::shared_ptr<const List> listeners;
    EventToken lastToken = 0;
};

} // namespace Tovra::Engine
