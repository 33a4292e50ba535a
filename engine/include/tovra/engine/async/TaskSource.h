#pragma once

// The formatter of this toolchain (clang-format 14) cannot keep a requires clause on its own
// line, and these templates read better with it there.
// clang-format off

#include <tovra/engine/async/Task.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace Tovra::Engine {

/// The producing side of a Task for code that completes it from a callback instead of a
/// coroutine. Completing resumes the task's awaiters at once, on the calling (main) thread.
/// A source dropped without completing fails its task, so no awaiter waits forever.
template <class T = void>
class TaskSource {
public:
    TaskSource()
        : state(std::make_shared<Detail::TaskState<T>>())
    {
    }
    TaskSource(TaskSource&&) noexcept = default;
    TaskSource& operator=(TaskSource&&) noexcept = default;
    TaskSource(const TaskSource&) = delete;
    TaskSource& operator=(const TaskSource&) = delete;
    ~TaskSource()
    {
        if (state && !state->done) SetError(std::make_exception_ptr(std::runtime_error("The operation was abandoned before it completed")));
    }

    /// The task this source completes; any number of handles may be taken.
    Task<T> GetTask() const { return Task<T>(state); }
    bool IsDone() const { return state->done; }

    /// Completes the task with a value. Throws std::logic_error when already completed.
    template <class U = T>
        requires(!std::is_void_v<U>)
    void SetResult(U value)
    {
        CheckOpen();
        state->value.emplace(std::move(value));
        Complete();
    }
    /// Completes a Task<void>. Throws std::logic_error when already completed.
    void SetResult()
        requires std::is_void_v<T>
    {
        CheckOpen();
        Complete();
    }
    /// Fails the task. Throws std::logic_error when already completed.
    void SetError(std::exception_ptr error)
    {
        CheckOpen();
        state->error = std::move(error);
        Complete();
    }

private:
    void CheckOpen() const
    {
        if (!state) throw std::logic_error("TaskSource was moved from");
        if (state->done) throw std::logic_error("A task completes exactly once");
    }
    void Complete()
    {
        auto keep = state;
        if (auto* registry = TaskRegistry::Current(); registry && registry->ShuttingDown()) {
            keep->done = true;
            return;
        }
        keep->Finish().resume();
    }

    std::shared_ptr<Detail::TaskState<T>> state;
};

} // namespace Tovra::Engine
// clang-format on
