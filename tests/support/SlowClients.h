#pragma once

#include "support/RawConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tovra::Testing {

/// Connections to 127.0.0.1 that send a request head a byte at a time and never finish it: the
/// slow clients that lock a server out when each holds one of its threads. One thread of their
/// own sends every one of them a byte per interval until they are destroyed.
class SlowClients {
public:
    enum class Start {
        /// The very first request is the slow one.
        AtOnce,
        /// A whole request first, then the kept-alive connection's next head slowly.
        AfterARequest,
    };

    /// Opens `count` connections to `port` (raising the process's descriptor limit where it is too
    /// low for them and a server in the same process) and sends each its first byte.
    SlowClients(int port, std::size_t count, Start start, std::chrono::milliseconds interval = std::chrono::seconds(1));
    /// Stops the trickle and closes every connection.
    ~SlowClients();
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    /// How many the server has not closed (looked at without waiting).
    std::size_t StillOpen() const;
    /// Waits until the server has closed every one or `timeout` passed; how many are still open.
    std::size_t WaitUntilAllClosed(std::chrono::milliseconds timeout) const;

private:
    void Trickle(const std::string& slowHead, std::chrono::milliseconds interval);

    std::vector<std::unique_ptr<RawConnection>> connections;
    std::mutex mutex;
    std::condition_variable stop;
    bool stopping = false;
    std::thread thread;
};

} // namespace Tovra::Testing
