#pragma once

#include <tovra/sandbox/RecordedCall.h>

#include <tovra/loopback/Request.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace Tovra::Sandbox {

/// The latest API calls received, oldest first, safe to use from any handler thread.
///
/// A ring: past `capacity` calls, or past `maxBytes` of bodies, the oldest are forgotten, so a
/// sandbox that runs for days under load keeps a bounded memory. The counts that tests wait on
/// go on counting every call since the last Clear.
///
/// Headers are kept sorted by name (case-insensitively), as the server hands them over, not in
/// the order they arrived.
class CallLog {
public:
    /// A log that keeps at most `capacity` calls holding at most `maxBytes` of bodies (the
    /// newest call is always kept, however large).
    explicit CallLog(std::size_t capacity = 10000, std::size_t maxBytes = 64 * 1024 * 1024);

    /// Counts a call that has just arrived, before anything delays it.
    void Arrived();
    /// Records one call with the status it was answered (0: the connection was dropped unanswered).
    void Record(const Loopback::Request& request, int status);
    /// A copy of the calls kept, oldest first.
    std::vector<RecordedCall> Calls() const;
    /// Waits until at least `count` calls have been recorded since the last Clear (kept or not); false when the deadline passed first.
    bool WaitFor(std::size_t count, std::chrono::milliseconds deadline) const;
    /// Waits until at least `count` calls have arrived; false when the deadline passed first.
    bool WaitForArrivals(std::size_t count, std::chrono::milliseconds deadline) const;
    /// Forgets every call and arrival.
    void Clear();

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::size_t capacity;
    std::size_t maxBytes;
    std::deque<RecordedCall> calls;
    std::size_t keptBytes = 0;
    std::size_t recorded = 0;
    std::size_t arrivals = 0;
};

} // namespace Tovra::Sandbox
