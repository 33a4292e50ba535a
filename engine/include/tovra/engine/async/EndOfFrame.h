#pragma once

#include <coroutine>

namespace Tovra::Engine {

/// `co_await EndOfFrame()`: resumes after this frame's GUI pass, before destroyed objects are
/// released (or at the end of the next frame when the end-of-frame step is already running).
class EndOfFrame {
public:
    EndOfFrame() = default;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const;
    void await_resume() const noexcept {}
};

} // namespace Tovra::Engine
