#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace Tovra::Sandbox {

/// Where a book reads the time; tests give one they can turn.
using BookClock = std::function<std::chrono::steady_clock::time_point()>;

/// One kind of secret the sandbox handed out and that is not used up yet (link codes, sign-in
/// codes, refresh tokens), so that weeks of traffic keep a bounded memory: each entry lives one
/// fixed `lifetime` from when it was added, and at most `capacity` are kept.
///
/// Entries are kept in the order they were added, which with one lifetime for all is also the
/// order they expire in. So each Add first forgets the expired entries at the front (every entry
/// is swept once, however many there are: constant time per Add on average), then, when the book
/// is still full, the oldest one. An expired entry that is still kept reads as absent. Not
/// thread-safe: its owner locks.
template <typename Value> class ExpiringBook {
public:
    /// A book that keeps up to `capacity` entries (at least 1) for `lifetime` each, by `clock`
    /// (std::chrono::steady_clock::now when empty).
    ExpiringBook(std::size_t capacity, std::chrono::steady_clock::duration lifetime, BookClock clock = {})
        : capacity(std::max<std::size_t>(capacity, 1))
        , lifetime(lifetime)
        , clock(clock ? std::move(clock) : BookClock(&std::chrono::steady_clock::now))
    {}

    /// Adds `value` under `key` (a key already kept is replaced and starts a new lifetime).
    void Add(const std::string& key, Value value)
    {
        auto now = clock();
        if (auto kept = entries.find(key); kept != entries.end()) Erase(kept);
        while (!order.empty() && entries.find(order.front())->second.expires <= now) Erase(entries.find(order.front()));
        if (entries.size() >= capacity) Erase(entries.find(order.front()));
        auto position = order.insert(order.end(), key);
        entries.emplace(key, Entry{std::move(value), now + lifetime, position});
    }

    /// The live value of `key`, which is forgotten by this call; nothing for a key not kept or expired.
    std::optional<Value> Take(const std::string& key)
    {
        auto found = entries.find(key);
        if (found == entries.end()) return std::nullopt;
        std::optional<Value> value;
        if (found->second.expires > clock()) value = std::move(found->second.value);
        Erase(found);
        return value;
    }

    /// The live value of `key`, kept in the book (valid until the book next changes); null for a
    /// key not kept or expired.
    const Value* Find(const std::string& key) const
    {
        auto found = entries.find(key);
        if (found == entries.end() || found->second.expires <= clock()) return nullptr;
        return &found->second.value;
    }

    /// Calls `visit(key, value)` for every live entry, oldest first.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        auto now = clock();
        for (const std::string& key : order)
            if (const Entry& entry = entries.at(key); entry.expires > now) visit(key, entry.value);
    }

    /// Forgets every entry.
    void Clear()
    {
        entries.clear();
        order.clear();
    }

    /// How many entries are kept, the expired ones not swept yet included.
    std::size_t Size() const { return entries.size(); }

private:
    struct Entry {
        Value value;
        std::chrono::steady_clock::time_point expires;
        std::list<std::string>::iterator order;
    };

    using Entries = std::unordered_map<std::string, Entry>;

    void Erase(typename Entries::iterator found)
    {
        order.erase(found->second.order);
        entries.erase(found);
    }

    std::size_t capacity;
    std::chrono::steady_clock::duration lifetime;
    BookClock clock;
    Entries entries;
    std::list<std::string> order;
};

} // namespace Tovra::Sandbox
