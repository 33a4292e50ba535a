#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <thread>

namespace Tovra::Loopback {

/// Keeps time for connections whose next request is still coming in: its head must be in within
/// the head time of the connection's arrival (or of its last answer, when kept alive), then its
/// body within the body time. One late gets 408 and is closed. Of the connections waiting for a
/// head, no more than `maxWaiting` are kept: past it the one waiting longest is closed.
///
/// It closes a connection by shutting its socket down, which libmicrohttpd then sees as a hang-up
/// and cleans up after; the socket stays the library's. Every call but Stop is made from the
/// library's callbacks for that connection.
class ArrivalWatch {
public:
    struct Settings {
        std::chrono::milliseconds headTime;
        std::chrono::milliseconds bodyTime;
        std::size_t maxWaiting;
    };
    struct Entry;

    explicit ArrivalWatch(Settings settings);
    ~ArrivalWatch();
    ArrivalWatch(const ArrivalWatch&) = delete;
    ArrivalWatch& operator=(const ArrivalWatch&) = delete;

    /// A new connection on socket `fd`, now waiting for its head; the entry is its until Closed.
    Entry* Opened(int fd);
    /// Its head is in: it waits for a body now, or is off the clock.
    void HeadIn(Entry* entry, bool bodyComes);
    /// Its request is whole (or answered early): off the clock.
    void RequestIn(Entry* entry);
    /// Answered and kept alive: it waits for its next head.
    void Idle(Entry* entry);
    /// The library is closing it: forgets the entry, before the socket goes.
    void Closed(Entry* entry);
    /// Ends the watch thread; idempotent.
    void Stop();

private:
    enum class Stage { Head, Body, Off };

    void Watch();
    void Place(Entry* entry, Stage stage);
    void EvictExcess();

    Settings settings;
    std::mutex mutex;
    std::condition_variable changed;
    std::list<Entry*> heads;
    std::list<Entry*> bodies;
    bool stopping = false;
    std::thread thread;
};

} // namespace Tovra::Loopback
