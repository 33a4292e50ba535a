#pragma once

#include <coroutine>

namespace Tovra::Engine {

namespace Detail {
class TaskStateBase;
}

/// Keeps track of every task coroutine that has started and not finished, so that an engine
/// going away can destroy their frames instead of leaking them. Tasks register with the
/// registry that is current on their thread when they start (the current engine's).
class TaskRegistry {
public:
    TaskRegistry();
    ~TaskRegistry();
    TaskRegistry(const TaskRegistry&) = delete;
    TaskRegistry& operator=(const TaskRegistry&) = delete;

    /// The registry of the current engine on this thread, or null.
    static TaskRegistry* Current();
    /// Makes this registry current on this thread; returns the one it replaces.
    TaskRegistry* MakeCurrent();
    static void SetCurrent(TaskRegistry* registry);

    /// Destroys the frames of all unfinished tasks without resuming anyone. Used at shutdown.
    void DestroyAll();
    /// True while DestroyAll runs: completions then resume nobody.
    bool ShuttingDown() const { return shuttingDown; }
    /// Number of unfinished task coroutines.
    std::size_t Count() const { return count; }

    void Link(Detail::TaskStateBase& state);
    void Unlink(Detail::TaskStateBase& state);

private:
    Detail::TaskStateBase* head = nullptr;
    std::size_t count = 0;
    bool shuttingDown = false;
};

} // namespace Tovra::Engine
