/*
 * Keeps the live task states of a thread's engine in an intrusive doubly linked list, so that
 * DestroyAll can free frames still suspended without resuming them. Link puts a state at the head,
 * and Unlink takes it out from any position in constant time.
 */
#include <tovra/engine/detail/async/TaskRegistry.h>

#include <tovra/engine/detail/async/TaskState.h>

#include <utility>

namespace Tovra::Engine {

namespace {
thread_local TaskRegistry* currentRegistry = nullptr;
}

TaskRegistry::TaskRegistry() = default;

TaskRegistry::~TaskRegistry()
{
    DestroyAll();
    if (currentRegistry == this) currentRegistry = nullptr;
}

TaskRegistry* TaskRegistry::Current() { return currentRegistry; }

TaskRegistry* TaskRegistry::MakeCurrent() { return std::exchange(currentRegistry, this); }

void TaskRegistry::SetCurrent(TaskRegistry* registry) { currentRegistry = registry; }

void TaskRegistry::DestroyAll()
{
    shuttingDown = true;
    // Destroying a frame unlinks it (its promise goes away), so always take the head anew.
    while (head) {
        auto frame = head->frame;
        // No frame means no destruction that would unlink the state, so it is unlinked here;
        // otherwise the loop would never end.
        if (!frame) {
            Unlink(*head);
            continue;
        }
        frame.destroy();
    }
    shuttingDown = false;
}

void TaskRegistry::Link(Detail::TaskStateBase& state)
{
    state.registry = this;
    state.prev = nullptr;
    state.next = head;
    if (head) head->prev = &state;
    head = &state;
    ++count;
}

void TaskRegistry::Unlink(Detail::TaskStateBase& state)
{
    // Makes a second Unlink harmless, as the first one cleared `registry`.
    if (state.registry != this) return;
    if (state.prev) state.prev->next = state.next;
    else head = state.next;
    if (state.next) state.next->prev = state.prev;
    state.prev = state.next = nullptr;
    state.registry = nullptr;
    state.frame = {};
    --count;
}

} // namespace Tovra::Engine
