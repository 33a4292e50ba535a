/*
 * Keeps a bounded queue of calls and two running counts, all behind one mutex. Arrived and Record
 * each raise a count and wake the waiting threads, which then recheck their own target. Eviction
 * shortens the queue but never lowers a count.
 */
#include "CallLog.h"

#include <algorithm>

namespace Tovra::Sandbox {

// A capacity of 0 becomes 1, otherwise Record would evict the call it had just added.
CallLog::CallLog(std::size_t capacity, std::size_t maxBytes)
    : capacity(std::max<std::size_t>(capacity, 1))
    , maxBytes(maxBytes)
{}

void CallLog::Arrived()
{
    {
        std::lock_guard lock(mutex);
        ++arrivals;
    }
    changed.notify_all();
}

void CallLog::Record(const Loopback::Request& request, int status)
{
    // Copied before locking, so a large body does not hold up other threads.
    RecordedCall call{request.method, request.path, request.body, {request.headers.begin(), request.headers.end()}, status};
    {
        std::lock_guard lock(mutex);
        keptBytes += call.body.size();
        calls.push_back(std::move(call));
        ++recorded;
        // With maxBytes 100, bodies of 60 and then 70 total 130, so the first goes and 70 remains;
        // a lone body of 500 stays.
        while (calls.size() > capacity || (keptBytes > maxBytes && calls.size() > 1)) {
            keptBytes -= calls.front().body.size();
            calls.pop_front();
        }
    }
    changed.notify_all();
}

std::vector<RecordedCall> CallLog::Calls() const
{
    std::lock_guard lock(mutex);
    return {calls.begin(), calls.end()};
}

bool CallLog::WaitFor(std::size_t count, std::chrono::milliseconds deadline) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, deadline, [&] { return recorded >= count; });
}

bool CallLog::WaitForArrivals(std::size_t count, std::chrono::milliseconds deadline) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, deadline, [&] { return arrivals >= count; });
}

void CallLog::Clear()
{
    // No wake-up is needed, since lowering the counts cannot satisfy a wait.
    std::lock_guard lock(mutex);
    calls.clear();
    keptBytes = 0;
    recorded = 0;
    arrivals = 0;
}

} // namespace Tovra::Sandbox
