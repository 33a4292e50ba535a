#pragma once

#include <tovra/engine/detail/async/RoutineState.h>

#include <memory>

namespace Tovra::Engine {

/// Names a started routine without owning it. Reads "not running" once the routine finished,
/// failed, was stopped, or its owner went away. `co_await handle` in another routine waits for it.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> state)
        : state(std::move(state))
    {}

    /// True while the routine has not ended.
    bool IsRunning() const
    {
        auto s = state.lock();
        return s && s->running;
    }
    explicit operator bool() const { return IsRunning(); }

    const std::weak_ptr<RoutineState>& State() const { return state; }

private:
    std::weak_ptr<RoutineState> state;
};

} // namespace Tovra::Engine
