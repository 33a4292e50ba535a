/*
 * Collects work pushed from any thread and runs it in order on the thread that calls RunAll. The
 * mutex guards only the pending list, and a full queue refuses new work by throwing.
 */
#include <tovra/engine/core/PostQueue.h>

#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/PostQueueFullError.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace Tovra::Engine {

PostQueue::PostQueue(std::size_t capacity)
    : capacity(capacity)
{}

void PostQueue::Push(std::function<void()> work)
{
    if (!work) throw std::invalid_argument("Engine::Post needs work to run");
    std::lock_guard lock(mutex);
    if (pending.size() >= capacity)
        throw PostQueueFullError("the main thread's queue is full (" + std::to_string(capacity) + " items waiting); nothing was queued");
    pending.push_back(std::move(work));
}

std::size_t PostQueue::RunAll()
{
    std::vector<std::function<void()>> taken;
    {
        std::lock_guard lock(mutex);
        // Taking the whole batch lets the work run unlocked: it may call Push itself, and what it
        // adds waits for the next RunAll.
        taken.swap(pending);
    }
    for (auto& work : taken) {
        try {
            work();
        } catch (const std::exception& e) {
            Log::Error(std::string("Error in posted work: ") + e.what());
        } catch (...) {
            Log::Error("Error in posted work: unknown error");
        }
    }
    // Failed items count too.
    return taken.size();
}

std::size_t PostQueue::Pending() const
{
    std::lock_guard lock(mutex);
    return pending.size();
}

} // namespace Tovra::Engine
