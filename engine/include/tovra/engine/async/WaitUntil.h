#pragma once

#include <coroutine>
#include <functional>
#include <utility>

namespace Tovra::Engine {

/// `co_await WaitUntil(predicate)`: goes on at once when the predicate already holds; otherwise
/// checks it once per frame (after Update) and resumes in the frame in which it first holds.
/// Routines only: a predicate needs an owner whose lifetime ends the wait.
class WaitUntil {
public:
    explicit WaitUntil(std::function<bool()> predicate)
        : predicate(std::move(predicate))
    {}
    std::function<bool()>& Predicate() { return predicate; }

private:
    std::function<bool()> predicate;
};

} // namespace Tovra::Engine
