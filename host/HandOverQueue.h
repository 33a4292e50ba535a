#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace Tovra::Host {

/// What other threads (the preview server's) hand to the main loop: a bounded, mutex-guarded
/// queue the loop empties before a Tick. Engine state is main-thread only, so nothing else may
/// touch it from those threads. The bound keeps a flood from a page from growing memory while
/// the engine is paused.
template <typename T, std::size_t Capacity>
class HandOverQueue {
public:
    static constexpr std::size_t MAX_PENDING = Capacity;

    /// Queues a value (any thread); false when the queue is full and the value was dropped.
    bool Push(T value)
    {
        std::lock_guard lock(mutex);
        if (pending.size() >= Capacity) return false;
        pending.push_back(std::move(value));
        return true;
    }

    /// Takes everything queued so far, in arrival order (main thread).
    std::vector<T> TakeAll()
    {
        std::vector<T> taken;
        std::lock_guard lock(mutex);
        taken.swap(pending);
        return taken;
    }

private:
    std::mutex mutex;
    std::vector<T> pending;
};

} // namespace Tovra::Host
