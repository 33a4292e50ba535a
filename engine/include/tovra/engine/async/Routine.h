#pragma once

// The formatter of this toolchain (clang-format 14) cannot keep a requires clause on its own
// line, and these templates read better with it there.
// clang-format off

#include <tovra/engine/async/EndOfFrame.h>
#include <tovra/engine/async/NextFrame.h>
#include <tovra/engine/async/RoutineHandle.h>
#include <tovra/engine/detail/async/RoutineState.h>
#include <tovra/engine/async/WaitForSeconds.h>
#include <tovra/engine/async/WaitUntil.h>

#include <concepts>
#include <coroutine>
#include <type_traits>
#include <utility>

namespace Tovra::Engine {

/// Anything a routine can wait on by asking once per frame whether it is done (an HTTP
/// request, a task).
template <class T>
concept PollableAwaitable = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

/// The wait objects a routine understands natively.
template <class T>
concept RoutineWaitType = std::same_as<std::remove_cvref_t<T>, WaitForSeconds> || std::same_as<std::remove_cvref_t<T>, NextFrame> ||
    std::same_as<std::remove_cvref_t<T>, EndOfFrame> || std::same_as<std::remove_cvref_t<T>, WaitUntil> ||
    std::same_as<std::remove_cvref_t<T>, RoutineHandle>;

/// A frame-stepped routine: a coroutine that a component starts and its scene object owns.
///
/// Written as a function returning `Routine`, it runs at once up to its first `co_await` when
/// started with Component::StartRoutine, then resumes from the frame loop when its wait is
/// over. It may await WaitForSeconds, NextFrame, EndOfFrame, WaitUntil, another routine's
/// RoutineHandle, an HttpRequest or a Task (whose value `co_await` returns). It ends for good
/// when its scene object is destroyed or deactivated: its coroutine frame is then destroyed at
/// the end of the frame, so its locals' destructors run and release what they hold, and none
/// of its later steps runs. An error escaping a routine is logged and ends that routine only.
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept
        : handle(std::exchange(other.handle, {}))
    {
    }
    Routine& operator=(Routine&& other) noexcept
    {
        if (this != &other) {
            Reset();
            handle = std::exchange(other.handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    /// A routine that was never started is dropped without running.
    ~Routine() { Reset(); }

    /// Hands the coroutine to the scheduler; the Routine object is empty afterwards.
    Handle Release() { return std::exchange(handle, {}); }

    struct promise_type {
        RoutineState* state = nullptr;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept
        {
            if (state) state->running = false;
            return {};
        }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;

        auto await_transform(WaitForSeconds wait) { return Waiter(this, [s = wait.Seconds()](RoutineState& st) { SetTimeWait(st, s); }); }
        auto await_transform(NextFrame) { return Waiter(this, [](RoutineState& st) { SetFrameWait(st); }); }
        auto await_transform(EndOfFrame) { return Waiter(this, [](RoutineState& st) { SetEndOfFrameWait(st); }); }
        auto await_transform(WaitUntil wait) { return ConditionWaiter(this, std::move(wait.Predicate())); }
        auto await_transform(const RoutineHandle& other) { return OtherRoutineWaiter(this, other); }

        template <PollableAwaitable T>
        auto await_transform(T&& target)
        {
            return PollWaiter<std::remove_reference_t<T>>(this, target);
        }

        template <class T>
            requires(!PollableAwaitable<T> && !RoutineWaitType<T>)
        void await_transform(T&&) = delete; // routines only wait on what the frame loop can check

        // The waiter types below have user-declared constructors on purpose: g++ 12 destroys the
        // members of an aggregate built inside a co_await expression twice.
        template <class Arm>
        struct Waiter {
            Waiter(promise_type* p, Arm arm)
                : promise(p)
                , arm(std::move(arm))
            {
            }
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) { arm(*promise->state); }
            void await_resume() const noexcept {}
            promise_type* promise;
            Arm arm;
        };

        struct ConditionWaiter {
            ConditionWaiter(promise_type* p, std::function<bool()> condition)
                : promise(p)
                , condition(std::move(condition))
            {
            }
            bool await_ready() { return !condition || condition(); }
            void await_suspend(std::coroutine_handle<>) { SetConditionWait(*promise->state, std::move(condition)); }
            void await_resume() const noexcept {}
            promise_type* promise;
            std::function<bool()> condition;
        };

        struct OtherRoutineWaiter {
            OtherRoutineWaiter(promise_type* p, const RoutineHandle& other)
                : promise(p)
                , other(other)
            {
            }
            bool await_ready() const { return !other.IsRunning(); }
            void await_suspend(std::coroutine_handle<>) { SetOtherRoutineWait(*promise->state, other.State()); }
            void await_resume() const noexcept {}
            promise_type* promise;
            RoutineHandle other;
        };

        template <class T>
        struct PollWaiter {
            PollWaiter(promise_type* p, T& target)
                : promise(p)
                , target(&target)
            {
            }
            bool await_ready() const { return target->IsDone(); }
            void await_suspend(std::coroutine_handle<>)
            {
                SetPollWait(*promise->state, target, [](const void* t) { return static_cast<const T*>(t)->IsDone(); });
            }
            decltype(auto) await_resume()
            {
                if constexpr (requires { target->Get(); }) return target->Get();
            }
            promise_type* promise;
            T* target;
        };

        static void SetTimeWait(RoutineState& state, double seconds);
        static void SetFrameWait(RoutineState& state);
        static void SetEndOfFrameWait(RoutineState& state);
        static void SetConditionWait(RoutineState& state, std::function<bool()> condition);
        static void SetOtherRoutineWait(RoutineState& state, std::weak_ptr<RoutineState> other);
        static void SetPollWait(RoutineState& state, const void* target, bool (*done)(const void*));
    };

private:
    explicit Routine(Handle h)
        : handle(h)
    {
    }
    void Reset()
    {
        if (handle) handle.destroy();
        handle = {};
    }

    Handle handle;
};

} // namespace Tovra::Engine
// clang-format on
