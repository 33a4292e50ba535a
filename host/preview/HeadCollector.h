#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tovra::Host {

/// The preview server's waiting room: connections stay here, all watched by one thread, until
/// their request head has come in full; only then does one go to a request thread. A client
/// that sends its head a byte at a time therefore holds a slot here, never a thread.
///
/// Deadlines: a connection has `headTime` from its arrival to finish its head; one that comes
/// back after a request may idle `idleTime` first, and has `headTime` from its first byte on.
/// A head not finished in time is answered 408, one larger than `maxHeadBytes` 431, and closed.
/// With more than `maxWaiting` connections here, the one waiting longest is closed.
class HeadCollector {
public:
    struct Settings {
        std::chrono::milliseconds headTime;
        std::chrono::milliseconds idleTime;
        std::size_t maxWaiting;
        std::size_t maxHeadBytes;
    };
    /// A connection with a whole head: the socket (the receiver closes it), the bytes gathered,
    /// and the number of requests it carried before.
    struct Ready {
        socket_t sock = INVALID_SOCKET;
        std::string gathered;
        std::size_t carried = 0;
    };

    /// Starts watching; `onReady` runs on the collector's thread for each Ready and must not block.
    HeadCollector(Settings settings, std::function<void(Ready)> onReady);
    /// Closes everything still waiting and joins the thread.
    ~HeadCollector();
    HeadCollector(const HeadCollector&) = delete;
    HeadCollector& operator=(const HeadCollector&) = delete;

    /// Hands a connection in (any thread): fresh from accept, or back after `carried` requests
    /// with the bytes already read past them. Once Close has run, the connection is closed instead.
    void Add(socket_t sock, std::string gathered = {}, std::size_t carried = 0);
    /// Stops the thread and closes every waiting connection; safe to call twice.
    void Close();

private:
    struct Pending {
        Ready ready;
        std::chrono::steady_clock::time_point giveUpAt;
        bool silent; ///< back after a request and not a byte since
    };

    void Watch();
    void Admit(std::deque<Pending>& list, Ready arriving) const;
    /// Whether the head in `pending` is done; closes it (and clears its socket) when it never will be.
    bool Gather(Pending& pending) const;

    Settings settings;
    std::function<void(Ready)> onReady;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::mutex mutex;
    std::vector<Ready> inbox;
    bool closed = false;
    std::thread watcher;
};

} // namespace Tovra::Host
