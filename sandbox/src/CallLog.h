#pragma once

#include <tovra/sandbox/RecordedCall.h>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace Tovra::Sandbox {

/// The API calls received, oldest first, safe to use from any handler thread.
///
/// Headers are kept in httplib's order, which sorts them by name (case-insensitively), not in
/// the order they arrived; the pseudo-headers httplib adds for the peer's and its own address
/// (REMOTE_ADDR and the like) are left out, since no client sent them.
class CallLog {
public:
    /// Counts a call that has just arrived, before anything delays it.
    void Arrived();
    /// Records one call with the status it was answered (0: the connection was dropped unanswered).
    void Record(const httplib::Request& request, int status);
    /// A copy of the calls so far.
    std::vector<RecordedCall> Calls() const;
    /// Waits until at least `count` calls are recorded; false when the deadline passed first.
    bool WaitFor(std::size_t count, std::chrono::milliseconds deadline) const;
    /// Waits until at least `count` calls have arrived; false when the deadline passed first.
    bool WaitForArrivals(std::size_t count, std::chrono::milliseconds deadline) const;
    /// Forgets every call and arrival.
    void Clear();

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<RecordedCall> calls;
    std::size_t arrivals = 0;
};

} // namespace Tovra::Sandbox
