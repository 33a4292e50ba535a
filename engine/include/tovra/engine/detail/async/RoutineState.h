#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace Tovra::Engine {

class RoutineList;
class Scheduler;

/// What a suspended routine waits for. The scheduler alone resumes routines: nothing else ever
/// holds a routine's coroutine handle, which is what makes stopping one at any moment safe.
enum class RoutineWait { None, Frame, Time, EndOfFrame, Condition, Poll, OtherRoutine };

/// The scheduler's record of one routine. Owned by the scheduler; handles observe it weakly.
struct RoutineState {
    RoutineState() = default;
    RoutineState(const RoutineState&) = delete;
    RoutineState& operator=(const RoutineState&) = delete;
    /// Leaves its list, so that no list is left pointing at a state that is gone.
    ~RoutineState();

    std::coroutine_handle<> frame;
    Scheduler* scheduler = nullptr;
    // Its place among the routines of the component that started it (the component's list).
    RoutineList* list = nullptr;
    RoutineState* prevInList = nullptr;
    RoutineState* nextInList = nullptr;
    bool running = true; ///< false once finished, failed or stopped
    bool stopped = false;

    RoutineWait wait = RoutineWait::None;
    std::uint64_t waitFrame = 0;      ///< the frame in which the current wait began
    std::int64_t wakeTicks = 0;       ///< Time: resume at or after this frame time
    std::function<bool()> condition;  ///< Condition
    const void* pollTarget = nullptr; ///< Poll: an object with IsDone()
    bool (*pollDone)(const void*) = nullptr;
    std::weak_ptr<RoutineState> otherRoutine; ///< OtherRoutine
};

} // namespace Tovra::Engine
