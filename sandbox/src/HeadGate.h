#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tovra::Sandbox {

/// Where client connections wait for their request head, so that no handler thread waits on a
/// slow client: one thread polls every waiting connection, reads what has come (the bytes are
/// kept for the request), and passes a connection on once its head ends ("\r\n\r\n").
///
/// A new connection must complete its head within the head timeout; a kept-alive one may stay
/// silent for the idle timeout, and from its first byte has the head timeout too. A late head
/// gets 408, a head longer than the limit 431, and either is closed; so is an idle connection,
/// silently. When more connections wait than the limit, the oldest is closed: a flood of slow
/// clients pushes out its own oldest members, and a client that sends its head at once is
/// passed on before its turn to be pushed out comes.
class HeadGate {
public:
    struct Limits {
        std::chrono::milliseconds headTimeout;
        std::chrono::milliseconds idleTimeout;
        std::size_t maxWaiting;
        std::size_t maxHeadBytes;
    };

    /// A connection whose head is in: the socket (now the receiver's to close), the bytes read
    /// from it (the head, perhaps more), and how many requests it carried before this one.
    struct Arrival {
        socket_t sock;
        std::string bytes;
        std::size_t served;
    };

    /// Starts the gate's thread; `ready` gets each arrival on it and must only queue.
    HeadGate(Limits limits, std::function<void(Arrival)> ready);
    /// Stops (see Stop).
    ~HeadGate();
    HeadGate(const HeadGate&) = delete;
    HeadGate& operator=(const HeadGate&) = delete;

    /// Takes a connection in, from any thread: a new one (`served` 0) or one kept alive after a
    /// request, with the bytes its stream read ahead. After Stop it is closed at once.
    void Admit(socket_t sock, std::string bytes, std::size_t served);
    /// Ends the thread and closes every waiting connection; idempotent.
    void Stop();

private:
    struct Waiting {
        Arrival arrival;
        std::chrono::steady_clock::time_point deadline;
    };
    enum class Outcome { Waits, Ready, Closed };

    void Run();
    void Enter(Arrival arrival, std::vector<Arrival>& ready);
    Outcome Examine(Waiting& waiting, std::size_t searchFrom);
    Outcome Receive(Waiting& waiting);

    Limits limits;
    std::function<void(Arrival)> ready;
    int wake = -1;
    std::mutex mutex;
    std::vector<Arrival> incoming;
    bool stopping = false;
    // The gate thread's alone, oldest first.
    std::vector<Waiting> waiting;
    std::thread thread;
};

} // namespace Tovra::Sandbox
