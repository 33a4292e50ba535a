/*
 * Resumes suspended coroutines at two steps of the frame: ResumeDue for timed, conditional and
 * similar waits, ResumeEndOfFrame for the rest. Routines are owned here: Start runs one to its
 * first wait, its promise records that wait in the RoutineState, and the passes test it and
 * resume. Tasks are only bare handles in two lists, dropped but not destroyed by Clear. A routine
 * that ends or is stopped is merely marked; its frame lives until Collect, which `anyEnded` tells
 * there is work.
 */
#include <tovra/engine/async/Scheduler.h>

#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Tovra::Engine {

namespace {

thread_local Scheduler* currentScheduler = nullptr;

Scheduler& RequireCurrent()
{
    // Thrown from await_suspend, this surfaces in the waiting coroutine at its co_await, instead
    // of leaving it suspended for good.
    if (!currentScheduler) throw std::logic_error("No engine is running on this thread: nothing can resume this wait");
    return *currentScheduler;
}

} // namespace

// ---- waits as routines register them -------------------------------------------------------

void Routine::promise_type::unhandled_exception() noexcept
{
    Log::Error("Routine ended by an error: " + DescribeError(std::current_exception()));
    // The error stops here; Resume sees the cleared flag once control returns and requests a
    // collection.
    if (state) state->running = false;
}

// Stores both a frame and a tick, and IsDue wants both passed. A wait of 0 seconds, or a negative
// one, asked for in frame 10 is already due by ticks but resumes in frame 11 at the earliest.
void Routine::promise_type::SetTimeWait(RoutineState& state, double seconds)
{
    const FrameTime& t = state.scheduler->Time();
    state.wait = RoutineWait::Time;
    state.waitFrame = t.frameCount;
    state.wakeTicks = t.timeTicks + FrameTime::SecondsToTicks(std::max(0.0, seconds));
}

void Routine::promise_type::SetFrameWait(RoutineState& state)
{
    state.wait = RoutineWait::Frame;
    state.waitFrame = state.scheduler->Time().frameCount;
}

void Routine::promise_type::SetEndOfFrameWait(RoutineState& state)
{
    state.wait = RoutineWait::EndOfFrame;
    // Asked for during the end-of-frame step itself, it means the end of the next frame.
    state.waitFrame = state.scheduler->Time().frameCount + (state.scheduler->InEndOfFrame() ? 1 : 0);
}

void Routine::promise_type::SetConditionWait(RoutineState& state, std::function<bool()> condition)
{
    state.wait = RoutineWait::Condition;
    state.condition = std::move(condition);
}

void Routine::promise_type::SetOtherRoutineWait(RoutineState& state, std::weak_ptr<RoutineState> other)
{
    // Held weakly, so waiting does not keep the other routine's state alive; one already collected
    // counts as ended.
    state.wait = RoutineWait::OtherRoutine;
    state.otherRoutine = std::move(other);
}

void Routine::promise_type::SetPollWait(RoutineState& state, const void* target, bool (*done)(const void*))
{
    state.wait = RoutineWait::Poll;
    // A plain pointer, not owned: the target must stay valid until the wait is over.
    state.pollTarget = target;
    state.pollDone = done;
}

// ---- waits as tasks register them ----------------------------------------------------------

void WaitForSeconds::await_suspend(std::coroutine_handle<> waiter) const { RequireCurrent().ResumeAfter(seconds, waiter); }
void NextFrame::await_suspend(std::coroutine_handle<> waiter) const { RequireCurrent().ResumeNextFrame(waiter); }
void EndOfFrame::await_suspend(std::coroutine_handle<> waiter) const { RequireCurrent().ResumeAtEndOfFrame(waiter); }

// ---- the scheduler -------------------------------------------------------------------------

Scheduler::Scheduler(const FrameTime& time)
    : time(time)
{}

Scheduler::~Scheduler()
{
    Clear();
    if (currentScheduler == this) currentScheduler = nullptr;
}

Scheduler* Scheduler::Current() { return currentScheduler; }
// Returns the scheduler that was current before, for a caller that wants to restore it.
Scheduler* Scheduler::MakeCurrent() { return std::exchange(currentScheduler, this); }
void Scheduler::SetCurrent(Scheduler* scheduler) { currentScheduler = scheduler; }

RoutineHandle Scheduler::Start(Routine routine, RoutineList& holder)
{
    auto handle = routine.Release();
    if (!handle) return {};
    auto state = std::make_shared<RoutineState>();
    state->frame = handle;
    state->scheduler = this;
    holder.Link(*state);
    // Must be set before the first Resume, since an error in the routine's body reaches its state
    // through this pointer.
    handle.promise().state = state.get();
    routines.push_back(state);
    Resume(*state);
    return RoutineHandle(state);
}

void Scheduler::Stop(const RoutineHandle& handle)
{
    // Only marks the routine, so it may even stop itself while its frame is executing. A handle
    // whose state is gone, or has already ended, changes nothing.
    if (auto state = handle.State().lock(); state && state->running) {
        state->running = false;
        state->stopped = true;
        anyEnded = true;
    }
}

void Scheduler::StopAll(RoutineList& holder)
{
    // Ended ones still linked (finished, not yet collected) leave the list too: the list's
    // owner may be released before the next Collect.
    while (RoutineState* state = holder.First()) {
        if (state->running) {
            state->running = false;
            state->stopped = true;
            anyEnded = true;
        }
        // Unlinking is also what moves the loop on: First() would otherwise return the same
        // routine again.
        RoutineList::Unlink(*state);
    }
}

std::size_t Scheduler::RunningCount() const
{
    return static_cast<std::size_t>(std::count_if(routines.begin(), routines.end(), [](auto& s) { return s->running; }));
}

bool Scheduler::IsDue(const RoutineState& state) const
{
    switch (state.wait) {
    case RoutineWait::Frame: return time.frameCount > state.waitFrame;
    case RoutineWait::Time: return time.frameCount > state.waitFrame && time.timeTicks >= state.wakeTicks;
    case RoutineWait::Condition: return !state.condition || state.condition();
    case RoutineWait::Poll: return state.pollDone(state.pollTarget);
    case RoutineWait::OtherRoutine: {
        auto other = state.otherRoutine.lock();
        return !other || !other->running;
    }
    // End-of-frame waits belong to the other pass, and None is the state of a routine that is
    // executing right now; neither may be resumed from here.
    case RoutineWait::EndOfFrame:
    case RoutineWait::None: break;
    }
    return false;
}

void Scheduler::Resume(RoutineState& state)
{
    // The old wait is cleared before resuming, because the routine registers its next one while
    // resume() runs; clearing afterwards would erase it.
    state.wait = RoutineWait::None;
    state.condition = nullptr;
    state.pollTarget = nullptr;
    state.otherRoutine.reset();
    state.frame.resume();
    if (!state.running) anyEnded = true;
}

void Scheduler::ResumeDue()
{
    // Routines started during this pass already ran to their first wait; they are looked at
    // from the next frame on.
    const std::size_t count = routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Refers to the state itself, not to the vector's slot, so it stays valid when a resumed
        // routine starts another and the vector grows.
        RoutineState& state = *routines[i];
        if (state.running && state.wait != RoutineWait::EndOfFrame && IsDue(state)) Resume(state);
    }

    if (!timedTasks.empty()) {
        dueTasks.clear();
        auto due = [this](const TaskWait& w) { return time.frameCount > w.frame && time.timeTicks >= w.wakeTicks; };
        for (auto& w : timedTasks)
            if (due(w)) dueTasks.push_back(w);
        // Due waits are copied out and erased before the first is resumed, since a resumed task
        // may add a new wait to this very list.
        std::erase_if(timedTasks, due);
        for (auto& w : dueTasks) w.waiter.resume();
        dueTasks.clear();
    }
}

void Scheduler::ResumeEndOfFrame()
{
    inEndOfFrame = true;
    const std::size_t count = routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineState& state = *routines[i];
        // A wait asked for during the end-of-frame step of frame 7 carries frame 8, so it is
        // passed over until then.
        if (state.running && state.wait == RoutineWait::EndOfFrame && state.waitFrame <= time.frameCount) Resume(state);
    }
    if (!endOfFrameTasks.empty()) {
        endOfFrameBuffer.swap(endOfFrameTasks);
        for (auto waiter : endOfFrameBuffer) waiter.resume();
        endOfFrameBuffer.clear();
    }
    inEndOfFrame = false;
}

void Scheduler::Collect()
{
    if (!anyEnded) return;
    // Reset before any frame is destroyed: a destructor that stops another routine sets it again,
    // and the next Collect picks that one up.
    anyEnded = false;
    // Take the ended ones out first: destroying a frame runs its locals' destructors, which may
    // start or stop other routines.
    std::vector<std::shared_ptr<RoutineState>> ended;
    std::erase_if(routines, [&](std::shared_ptr<RoutineState>& s) {
        if (s->running) return false;
        ended.push_back(std::move(s));
        return true;
    });
    for (auto& state : ended) {
        RoutineList::Unlink(*state);
        auto frame = std::exchange(state->frame, {});
        if (frame) frame.destroy();
    }
}

void Scheduler::Clear()
{
    timedTasks.clear();
    endOfFrameTasks.clear();
    // Repeats because destroying a frame may start new routines; they land in the emptied list and
    // are ended in the next round.
    while (!routines.empty()) {
        for (auto& state : routines) state->running = false;
        anyEnded = true;
        Collect();
    }
}

// A wake tick of 0 has already passed, which leaves the frame count as the only test.
void Scheduler::ResumeNextFrame(std::coroutine_handle<> waiter) { timedTasks.push_back({waiter, time.frameCount, 0}); }

void Scheduler::ResumeAfter(double seconds, std::coroutine_handle<> waiter)
{
    timedTasks.push_back({waiter, time.frameCount, time.timeTicks + FrameTime::SecondsToTicks(std::max(0.0, seconds))});
}

void Scheduler::ResumeAtEndOfFrame(std::coroutine_handle<> waiter)
{
    // During the end-of-frame step the list being resumed was swapped out, so this lands in the next frame's.
    endOfFrameTasks.push_back(waiter);
}

} // namespace Tovra::Engine
