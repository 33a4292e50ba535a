/*
 * Opens many connections that each send a request head one byte per interval and never finish it.
 * The constructor connects them all before starting the single trickling thread; from then on the
 * list stays fixed, so StillOpen reads it without the lock. The destructor stops and joins that
 * thread.
 */
#include "support/SlowClients.h"

#include <sys/resource.h>

#include <algorithm>
#include <string>

namespace Tovra::Testing {

namespace {

// Room for this many connections at both ends, with some to spare for everything else.
void MakeRoomFor(std::size_t count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // For 500 connections this asks for 3024 descriptors; a lower hard limit caps it, as only the
    // soft limit is raised.
    rlim_t wanted = static_cast<rlim_t>(4 * count + 1024);
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

SlowClients::SlowClients(int port, std::size_t count, Start start, std::chrono::milliseconds interval)
{
    MakeRoomFor(count);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string slowHead = "GET /slow HTTP/1.1\r\n" + host + "X-Slow: ";
    for (std::size_t i = 0; i < count; ++i) {
        auto connection = std::make_unique<RawConnection>(port);
        if (start == Start::AfterARequest) connection->Send("GET / HTTP/1.1\r\n" + host + "\r\n");
        // The first byte leaves here, which is why Trickle starts counting at 1.
        connection->Send(slowHead.substr(0, 1));
        connections.push_back(std::move(connection));
    }
    thread = std::thread([this, interval, slowHead] { Trickle(slowHead, interval); });
}

SlowClients::~SlowClients()
{
    {
        std::lock_guard lock(mutex);
        // Changed under the mutex, so the thread can't miss it between testing the flag and going
        // to sleep.
        stopping = true;
    }
    stop.notify_all();
    thread.join();
}

void SlowClients::Trickle(const std::string& slowHead, std::chrono::milliseconds interval)
{
    // After the head's start, a header value that grows a byte at a time and never ends.
    std::unique_lock lock(mutex);
    // The wait doubles as the pace: a timeout sends one byte to each connection, a stop ends the
    // loop at once. The first round sends "E" of "GET", and past the head's end each byte is "a".
    // Nudge results are ignored, so closed connections stay listed for StillOpen.
    for (std::size_t sent = 1; !stop.wait_for(lock, interval, [this] { return stopping; }); ++sent)
        for (auto& connection : connections) connection->Nudge(sent < slowHead.size() ? slowHead[sent] : 'a');
}

std::size_t SlowClients::StillOpen() const
{
    return static_cast<std::size_t>(std::count_if(connections.begin(), connections.end(), [](const auto& c) { return !c->PeerClosed(); }));
}

std::size_t SlowClients::WaitUntilAllClosed(std::chrono::milliseconds timeout) const
{
    auto until = std::chrono::steady_clock::now() + timeout;
    // Counted before the loop, so even a zero timeout returns a real number.
    std::size_t open = StillOpen();
    while (open > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        open = StillOpen();
    }
    return open;
}

} // namespace Tovra::Testing
