#include "WorkerPool.h"

#include <algorithm>

namespace Tovra::Loopback {

WorkerPool::WorkerPool(std::size_t count)
{
    count = std::max<std::size_t>(count, 1);
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() { Close(); }

bool WorkerPool::Enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex);
        if (closing) return false;
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
    return true;
}

void WorkerPool::Close()
{
    {
        std::lock_guard lock(mutex);
        closing = true;
    }
    wake.notify_all();
    for (auto& thread : threads)
        if (thread.joinable()) thread.join();
}

void WorkerPool::Work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return closing || !jobs.empty(); });
            if (jobs.empty()) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
}

} // namespace Tovra::Loopback
