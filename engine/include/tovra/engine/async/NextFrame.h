#pragma once

#include <coroutine>

namespace Tovra::Engine {

/// `co_await NextFrame()`: gives control back to the frame loop and resumes in the next frame.
/// Works in routines and tasks.
class NextFrame {
public:
    NextFrame() = default;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const;
    void await_resume() const noexcept {}
};

} // namespace Tovra::Engine
