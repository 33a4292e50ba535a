#pragma once

#include <coroutine>

namespace Tovra::Engine {

/// `co_await WaitForSeconds(s)`: resumes in the first frame whose time is at least `s` seconds
/// after the frame in which the wait began (never in that same frame). Works in routines and tasks.
class WaitForSeconds {
public:
    explicit WaitForSeconds(double seconds)
        : seconds(seconds)
    {}
    double Seconds() const { return seconds; }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const;
    void await_resume() const noexcept {}

private:
    double seconds;
};

} // namespace Tovra::Engine
