/*
 * Moves sockets from any thread to one polling thread and on to the `ready` callback. Admit queues
 * an arrival under the mutex and wakes the poll through an eventfd; Run takes the queue over, lets
 * Enter sort each arrival, then polls and lets Receive and Examine decide what waits, passes or
 * closes. Only `incoming` and `stopping` are shared, so `waiting` needs no lock. A socket has one
 * owner at a time, and whoever ends with it closes it.
 */
#include "HeadGate.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace Tovra::Sandbox {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view HEAD_END = "\r\n\r\n";
constexpr std::string_view LATE_HEAD = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view LONG_HEAD = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Best effort: a client that is not reading loses the answer, never the gate its time.
void CloseWith(socket_t sock, std::string_view answer = {})
{
    // MSG_NOSIGNAL matters: sending to a peer that has gone would otherwise raise SIGPIPE, which
    // by default ends the process.
    if (!answer.empty()) ::send(sock, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

} // namespace

HeadGate::HeadGate(Limits settings, std::function<void(Arrival)> onReady)
    : limits(settings)
    , ready(std::move(onReady))
    , wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (wake < 0) throw std::runtime_error("tovra-sandbox: no eventfd for the connection gate");
    // Started last, because Run uses the other members and the eventfd at once.
    thread = std::thread([this] { Run(); });
}

HeadGate::~HeadGate()
{
    // The thread polls `wake`, so it must be joined before the descriptor is closed.
    Stop();
    ::close(wake);
}

void HeadGate::Admit(socket_t sock, std::string bytes, std::size_t served)
{
    {
        std::lock_guard lock(mutex);
        if (!stopping) {
            incoming.push_back({sock, std::move(bytes), served});
            // Marks the socket as handed over; one still valid after the lock was refused and is
            // closed here, outside the lock.
            sock = INVALID_SOCKET;
        }
    }
    if (sock != INVALID_SOCKET) return CloseWith(sock);
    // Written after the push, so a gate thread woken by it finds the arrival in `incoming`.
    std::uint64_t one = 1;
    (void)!::write(wake, &one, sizeof(one));
}

void HeadGate::Stop()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    std::uint64_t one = 1;
    (void)!::write(wake, &one, sizeof(one));
    // A later call, such as the destructor's after an explicit Stop, finds nothing to join. Stop
    // must not be called from `ready`, which runs on this very thread.
    if (thread.joinable()) thread.join();
}

void HeadGate::Run()
{
    std::vector<pollfd> polled;
    std::vector<Arrival> passed;
    for (;;) {
        std::vector<Arrival> arrivals;
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            arrivals.swap(incoming);
        }
        for (auto& arrival : arrivals) Enter(std::move(arrival), passed);
        if (waiting.size() > limits.maxWaiting) {
            // With 515 waiting and a limit of 512, the first 3 are closed, without an answer.
            auto excess = static_cast<std::ptrdiff_t>(waiting.size() - limits.maxWaiting);
            std::for_each(waiting.begin(), waiting.begin() + excess, [](Waiting& w) { CloseWith(w.arrival.sock); });
            waiting.erase(waiting.begin(), waiting.begin() + excess);
        }
        // Heads that came in whole go out before the poll, which could hold them for up to a
        // second.
        for (auto& arrival : passed) ready(std::move(arrival));
        passed.clear();

        auto now = Clock::now();
        auto next = now + std::chrono::seconds(1);
        // The eventfd takes slot 0, so waiting[i] is polled[i + 1]; `waiting` must not change
        // until the loop below has read the results.
        polled.assign(1, pollfd{wake, POLLIN, 0});
        for (const auto& w : waiting) {
            polled.push_back({w.arrival.sock, POLLIN, 0});
            next = std::min(next, w.deadline);
        }
        // Rounded up: 0.4 ms cut down to 0 would make poll return at once, again and again, until
        // the deadline.
        auto timeout = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        if (::poll(polled.data(), polled.size(), static_cast<int>(std::max<decltype(timeout)>(timeout, 0))) < 0 && errno != EINTR) break;
        std::uint64_t count;
        // Reading resets the counter; left set, it would end every later poll immediately.
        if (polled[0].revents) (void)!::read(wake, &count, sizeof(count));

        now = Clock::now();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            auto& w = waiting[i];
            auto outcome = polled[i + 1].revents ? Receive(w) : Outcome::Waits;
            // Tested after Receive, so bytes already there can still complete a head, and a
            // deadline Receive has just renewed counts.
            if (outcome == Outcome::Waits && now >= w.deadline) {
                // A silent kept-alive connection has simply gone idle; a started head is late.
                CloseWith(w.arrival.sock, w.arrival.bytes.empty() ? "" : LATE_HEAD);
                outcome = Outcome::Closed;
            }
            if (outcome == Outcome::Ready) passed.push_back(std::move(w.arrival));
            // Closes gaps while keeping the age order the eviction needs: if the middle of three
            // is ready, the third moves to slot 1 and the resize leaves two.
            if (outcome == Outcome::Waits && kept++ != i) waiting[kept - 1] = std::move(w);
        }
        waiting.resize(kept);
        for (auto& arrival : passed) ready(std::move(arrival));
        passed.clear();
    }
    for (auto& w : waiting) CloseWith(w.arrival.sock);
    waiting.clear();
    std::lock_guard lock(mutex);
    for (auto& arrival : incoming) CloseWith(arrival.sock);
    incoming.clear();
}

void HeadGate::Enter(Arrival arrival, std::vector<Arrival>& passed)
{
    bool fresh = arrival.served == 0;
    // Bytes read ahead mean the next head has already begun, so such a connection gets the head
    // timeout, not the idle one.
    auto wait = fresh || !arrival.bytes.empty() ? limits.headTimeout : limits.idleTimeout;
    Waiting w{std::move(arrival), Clock::now() + wait};
    // A pipelined request may have come whole with the one before it.
    switch (Examine(w, 0)) {
    case Outcome::Ready: return passed.push_back(std::move(w.arrival));
    case Outcome::Closed: return;
    case Outcome::Waits: waiting.push_back(std::move(w));
    }
}

HeadGate::Outcome HeadGate::Examine(Waiting& w, std::size_t searchFrom)
{
    // The end is sought before the length is tested, so a head that ends exactly at the limit
    // passes. After Closed the socket is gone and the caller must drop the entry.
    if (w.arrival.bytes.find(HEAD_END, searchFrom) != std::string::npos) return Outcome::Ready;
    if (w.arrival.bytes.size() < limits.maxHeadBytes) return Outcome::Waits;
    CloseWith(w.arrival.sock, LONG_HEAD);
    return Outcome::Closed;
}

HeadGate::Outcome HeadGate::Receive(Waiting& w)
{
    auto& bytes = w.arrival.bytes;
    char buffer[4096];
    // At least 1, because Examine lets only entries below the limit wait; a zero-length read would
    // return 0 and look like a client that closed.
    auto room = std::min(sizeof(buffer), limits.maxHeadBytes - bytes.size());
    auto n = ::recv(w.arrival.sock, buffer, room, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Outcome::Waits;
    if (n <= 0) {
        CloseWith(w.arrival.sock);
        return Outcome::Closed;
    }
    // A kept-alive connection that starts a request has the head timeout from here.
    if (bytes.empty() && w.arrival.served > 0) w.deadline = Clock::now() + limits.headTimeout;
    // The end may straddle two reads. With 10 bytes held the search starts at 7, so "\r\n\r" there
    // and a "\n" now are found together.
    auto searchFrom = bytes.size() < HEAD_END.size() ? 0 : bytes.size() - (HEAD_END.size() - 1);
    bytes.append(buffer, static_cast<std::size_t>(n));
    return Examine(w, searchFrom);
}

} // namespace Tovra::Sandbox
