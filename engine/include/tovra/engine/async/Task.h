#pragma once

// The formatter of this toolchain (clang-format 14) cannot keep a requires clause on its own
// line, and these templates read better with it there.
// clang-format off

#include <tovra/engine/detail/async/TaskRegistry.h>
#include <tovra/engine/detail/async/TaskState.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Tovra::Engine {

/// An asynchronous operation that completes exactly once, with a value or an error.
///
/// A function returning `Task<T>` is a coroutine that starts running as soon as it is called,
/// up to its first suspension, and is resumed on the main thread by the frame loop (HTTP
/// completions, NextFrame, WaitForSeconds) or by the task it awaits. It is not owned by any
/// scene object. The result lives in a shared state: dropping every Task handle does not stop
/// the work ("fire and forget"), and an error nobody observed is logged when the state goes
/// away, never lost silently.
///
/// Coroutines read the result with `co_await task` (which rethrows the error). Other code can
/// test IsDone(), read Get(), or attach a continuation with Then().
template <class T = void>
class Task {
public:
    using State = Detail::TaskState<T>;
    struct promise_type;

    Task() = default;
    explicit Task(std::shared_ptr<State> state)
        : state(std::move(state))
    {
    }

    /// A task that is already complete with this value.
    template <class U = T>
        requires(!std::is_void_v<U>)
    static Task FromResult(U value)
    {
        auto s = std::make_shared<State>();
        s->value.emplace(std::move(value));
        s->done = true;
        return Task(std::move(s));
    }
    /// A task that is already complete.
    static Task Completed()
        requires std::is_void_v<T>
    {
        auto s = std::make_shared<State>();
        s->done = true;
        return Task(std::move(s));
    }
    /// A task that has already failed with this error.
    static Task FromError(std::exception_ptr error)
    {
        auto s = std::make_shared<State>();
        s->error = std::move(error);
        s->done = true;
        return Task(std::move(s));
    }

    /// Whether this handle refers to an operation at all.
    bool IsValid() const { return state != nullptr; }
    /// True once the task has completed, with a value or an error.
    bool IsDone() const { return state && state->done; }
    /// True when the task completed with an error.
    bool HasError() const { return state && state->done && state->error; }
    /// The error of a failed task (marks it observed), or null.
    std::exception_ptr Error() const
    {
        if (!state) return nullptr;
        state->observed = true;
        return state->error;
    }
    /// The value (a copy); rethrows the task's error. Throws std::logic_error while not done.
    T Get() const
    {
        if (!IsDone()) throw std::logic_error("Task result read before the task completed");
        state->RethrowIfFailed();
        if constexpr (!std::is_void_v<T>) return *state->value;
    }
    /// Runs `callback(task)` on the main thread when the task completes, or at once when it
    /// already has. Attaching a continuation counts as observing the error.
    template <class F>
    void Then(F&& callback) const
    {
        if (!state) throw std::logic_error("Then on an empty task");
        state->observed = true;
        // Weak, or a task that never completes (an engine shut down mid-request) would keep
        // itself alive through its own callback. Whoever completes the task holds it meanwhile.
        state->OnDone([weak = std::weak_ptr<State>(state), cb = std::forward<F>(callback)]() mutable {
            if (auto s = weak.lock()) cb(Task(std::move(s)));
        });
    }

    struct Awaiter {
        explicit Awaiter(std::shared_ptr<State> s, bool mayTake = false)
            : state(std::move(s))
            , mayTake(mayTake)
        {
        }
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            state->observed = true;
            state->SetContinuation(waiter);
        }
        T await_resume()
        {
            state->RethrowIfFailed();
            if constexpr (!std::is_void_v<T>) {
                // Nobody else can read a value whose last handle is this one: it is moved out,
                // not copied (awaiting a call's own task, the usual case).
                if (mayTake && state.use_count() == 1) return std::move(*state->value);
                return *state->value;
            }
        }
        std::shared_ptr<State> state;
        bool mayTake;
    };
    Awaiter operator co_await() const&
    {
        if (!state) throw std::logic_error("co_await on an empty task");
        return Awaiter(state);
    }
    /// Awaiting a task nobody keeps (`co_await Call()`) hands its handle to the awaiter.
    Awaiter operator co_await() &&
    {
        if (!state) throw std::logic_error("co_await on an empty task");
        return Awaiter(std::move(state), true);
    }

    const std::shared_ptr<State>& SharedState() const { return state; }

private:
    std::shared_ptr<State> state;
};

namespace Detail {

template <class T>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    TaskPromiseBase() = default;
    TaskPromiseBase(const TaskPromiseBase&) = delete;
    ~TaskPromiseBase()
    {
        if (state->registry) state->registry->Unlink(*state);
    }

    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        FinalAwaiter() = default;
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept
        {
            // Keep the state alive past the frame, which goes first: nothing may resume it again.
            std::shared_ptr<TaskState<T>> s = self.promise().state;
            bool quiet = s->registry && s->registry->ShuttingDown();
            self.destroy();
            if (quiet) {
                s->done = true;
                return std::noop_coroutine();
            }
            return s->Finish();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { state->error = std::current_exception(); }

protected:
    void Track(std::coroutine_handle<> frame)
    {
        state->frame = frame;
        if (auto* registry = TaskRegistry::Current()) registry->Link(*state);
    }
};

} // namespace Detail

template <class T>
struct Task<T>::promise_type : Detail::TaskPromiseBase<T> {
    Task get_return_object()
    {
        this->Track(std::coroutine_handle<promise_type>::from_promise(*this));
        return Task(this->state);
    }
    template <class U>
    void return_value(U&& value)
    {
        this->state->value.emplace(std::forward<U>(value));
    }
};

template <>
struct Task<void>::promise_type : Detail::TaskPromiseBase<void> {
    Task get_return_object()
    {
        this->Track(std::coroutine_handle<promise_type>::from_promise(*this));
        return Task(this->state);
    }
    void return_void() noexcept {}
};

} // namespace Tovra::Engine
// clang-format on
