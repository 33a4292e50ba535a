#pragma once

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/async/RoutineHandle.h>
#include <tovra/engine/core/FrameTime.h>
#include <tovra/engine/detail/async/RoutineList.h>
#include <tovra/engine/detail/async/RoutineState.h>

#include <coroutine>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tovra::Engine {

/// Resumes suspended coroutines from the frame loop: frame-stepped routines (which it owns) and
/// tasks that wait for the next frame, for seconds, or for the end of the frame.
///
/// Routines are only ever resumed from here. Stopping one marks it ended at once; its coroutine
/// frame is destroyed later by Collect(), outside any resumption, so a routine may stop itself,
/// deactivate its own object or destroy it without pulling the frame from under its own feet.
class Scheduler {
public:
    explicit Scheduler(const FrameTime& time);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Runs `routine` at once up to its first wait and keeps it, linked into `holder` (the list
    /// of the component that starts it); returns a handle to it.
    RoutineHandle Start(Routine routine, RoutineList& holder);
    /// Ends one routine for good (no-op for one that has ended).
    void Stop(const RoutineHandle& handle);
    /// Ends every routine linked into `holder` and empties it; costs only what it holds.
    void StopAll(RoutineList& holder);

    /// Frame step: resumes routines whose waits are over and tasks due this frame.
    void ResumeDue();
    /// Frame step: resumes what waits for the end of the frame.
    void ResumeEndOfFrame();
    /// Destroys the coroutine frames of ended routines. Never call it from inside a routine.
    void Collect();
    /// Destroys every routine frame and forgets waiting tasks without resuming them (shutdown).
    void Clear();

    /// Task side: resume `waiter` in the next frame.
    void ResumeNextFrame(std::coroutine_handle<> waiter);
    /// Task side: resume `waiter` in the first frame at least `seconds` later.
    void ResumeAfter(double seconds, std::coroutine_handle<> waiter);
    /// Task side: resume `waiter` at the end of this frame.
    void ResumeAtEndOfFrame(std::coroutine_handle<> waiter);

    /// The scheduler of the current engine on this thread, or null.
    static Scheduler* Current();
    /// Makes this scheduler current on this thread; returns the one it replaces.
    Scheduler* MakeCurrent();
    static void SetCurrent(Scheduler* scheduler);
    /// True while the end-of-frame step runs.
    bool InEndOfFrame() const { return inEndOfFrame; }

    /// Routines not yet collected (running or ended this frame).
    std::size_t RoutineCount() const { return routines.size(); }
    /// Routines still running.
    std::size_t RunningCount() const;

    const FrameTime& Time() const { return time; }

private:
    struct TaskWait {
        std::coroutine_handle<> waiter;
        std::uint64_t frame;
        std::int64_t wakeTicks;
    };

    bool IsDue(const RoutineState& state) const;
    void Resume(RoutineState& state);

    const FrameTime& time;
    std::vector<std::shared_ptr<RoutineState>> routines;
    std::vector<TaskWait> timedTasks;
    std::vector<TaskWait> dueTasks; // reused buffer, so that resuming allocates nothing
    std::vector<std::coroutine_handle<>> endOfFrameTasks;
    std::vector<std::coroutine_handle<>> endOfFrameBuffer;
    bool inEndOfFrame = false;
    bool anyEnded = false;
};

} // namespace Tovra::Engine
