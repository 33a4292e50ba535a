#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace Tovra::Engine {

class TaskRegistry;

namespace Detail {

/// The shared result cell of one task: written once by the task, read by any number of
/// handles. Lives as long as the longest of the task's coroutine and the handles to it.
class TaskStateBase {
public:
    TaskStateBase() = default;
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;
    /// An error nobody looked at is logged here, when the last handle lets go.
    virtual ~TaskStateBase();

    bool done = false;
    bool observed = false;
    std::exception_ptr error;

    /// Marks the task done and runs what waited on it: callbacks first, then returns the
    /// awaiting coroutine (or a no-op handle) for the caller to resume.
    std::coroutine_handle<> Finish();
    /// Adds something to run at completion, or runs it now when already done.
    void OnDone(std::function<void()> callback);
    /// Registers the coroutine awaiting this task.
    void SetContinuation(std::coroutine_handle<> waiter);
    /// Rethrows the stored error, if any, and marks it observed.
    void RethrowIfFailed();

    // The unfinished coroutine behind the state, tracked by a registry for shutdown.
    std::coroutine_handle<> frame;
    TaskRegistry* registry = nullptr;
    TaskStateBase* prev = nullptr;
    TaskStateBase* next = nullptr;

private:
    std::coroutine_handle<> continuation;
    std::vector<std::function<void()>> callbacks;
};

template <class T> class TaskState final : public TaskStateBase {
public:
    std::optional<T> value;
};

template <> class TaskState<void> final : public TaskStateBase {};

} // namespace Detail
} // namespace Tovra::Engine
