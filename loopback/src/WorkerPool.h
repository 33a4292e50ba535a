#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Tovra::Loopback {

/// A fixed set of threads that run queued jobs in order of arrival.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    /// Runs what is queued, then joins (see Close).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Queues `job`; false (and nothing queued) once Close has begun.
    bool Enqueue(std::function<void()> job);
    /// Takes no more jobs, lets the queued ones run and joins every thread; idempotent.
    void Close();

private:
    void Work();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closing = false;
    std::vector<std::thread> threads;
};

} // namespace Tovra::Loopback
