#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace Tovra::Engine {

/// The one way other threads hand work to the main thread: a bounded queue behind one mutex.
/// Any thread may Push; the main thread runs everything queued so far, in posting order, at the
/// very start of a frame. The bound keeps a flooding poster (a page stuck in a loop, say) from
/// growing memory while the main thread is busy: a full queue refuses at once, it never blocks.
class PostQueue {
public:
    static constexpr std::size_t DEFAULT_CAPACITY = 1024;

    explicit PostQueue(std::size_t capacity = DEFAULT_CAPACITY);

    /// Queues `work` (any thread). Throws PostQueueFullError, and queues nothing, when `capacity`
    /// items are already waiting; std::invalid_argument for empty work.
    void Push(std::function<void()> work);
    /// Runs every item queued before this call, in posting order (main thread). Items posted
    /// meanwhile wait for the next call. An item that throws is logged; the rest still run.
    /// Returns how many ran.
    std::size_t RunAll();
    /// Items waiting; any thread.
    std::size_t Pending() const;
    /// How many items may wait at once.
    std::size_t Capacity() const { return capacity; }

private:
    std::size_t capacity;
    mutable std::mutex mutex;
    std::vector<std::function<void()>> pending;
};

} // namespace Tovra::Engine
