#pragma once

#include "ExpiringBook.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace Tovra::Sandbox {

/// The one-time account-link codes the web shop handed out and the approve route has not yet
/// taken, safe to use from any handler thread. Kept as their SHA-256 only. Anyone may ask for a
/// code, so the book is bounded: a code lives LIFETIME, and the oldest goes when it is full.
class LinkCodeBook {
public:
    /// How long a code waits for its approval.
    static constexpr std::chrono::minutes LIFETIME{10};

    /// Keeps up to `capacity` codes, timed by `clock` (the steady clock when empty).
    explicit LinkCodeBook(std::size_t capacity = 10000, BookClock clock = {});

    /// A new code (32 random bytes, URL-safe base64, so it needs no escaping in a URL).
    std::string Issue();
    /// True once for a live code Issue handed out; false for any other and on every later call.
    bool Take(const std::string& code);

private:
    std::mutex mutex;
    ExpiringBook<bool> codes;
};

} // namespace Tovra::Sandbox
