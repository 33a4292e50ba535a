/*
 * Runs an HTTP server on loopback with several threads, each blocked on its own epoll set that
 * watches the shared listener, the shared stop event and the connections that thread accepted. An
 * accepted socket stays with the loop that took it, so its slot in the connection table needs no
 * lock. Serve accepts sockets and hands readable ones to Answer, which gathers bytes, cuts off
 * complete requests and sends or withholds the canned response. The recorded request is shared
 * between threads under a mutex, the counters as relaxed atomics.
 */
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>

namespace Tovra::Bench {

namespace {

constexpr std::size_t MAX_SOCKETS = 4096; // a thousand parked requests have both ends in one process
constexpr std::size_t MAX_REQUEST_BYTES = 8192;

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(std::string("LoopbackPeer: ") + what + ": " + std::strerror(errno)); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The Content-Length of a request head, 0 when it has none; -1 when it is not a number.
long ContentLength(std::string_view head)
{
    // The leading line break ties the match to the start of a header line, so "X-Content-Length:"
    // is not taken for it. The name is in lower case because the comparison lowers only the head's
    // characters.
    constexpr std::string_view name = "\r\ncontent-length:";
    auto it = std::search(head.begin(), head.end(), name.begin(), name.end(), [](char a, char b) { return Lower(a) == b; });
    if (it == head.end()) return 0;
    std::size_t at = static_cast<std::size_t>(it - head.begin()) + name.size();
    while (at < head.size() && head[at] == ' ') ++at;
    long length = 0;
    std::size_t digits = 0;
    for (; at < head.size() && head[at] >= '0' && head[at] <= '9'; ++at, ++digits) length = length * 10 + (head[at] - '0');
    // A length of 8192 passes here and 8193 gives -1, on which Answer closes the connection.
    return digits == 0 || length > static_cast<long>(MAX_REQUEST_BYTES) ? -1 : length;
}

// Writes all of it; a full send buffer waits for room rather than queueing bytes of our own.
bool SendAll(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and could end the whole benchmark process.
        ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd entry{socket, POLLOUT, 0};
            // A client that makes no room for five seconds loses its connection; meanwhile this
            // loop serves none of its other sockets.
            if (::poll(&entry, 1, 5000) <= 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// The buffer begins with the first request not yet handled, and `used` counts its valid bytes.
// `open` tells the destructor which slots still own a socket.
struct LoopbackPeer::Connection {
    std::array<char, MAX_REQUEST_BYTES> buffer;
    std::size_t used = 0;
    bool open = false;
};

LoopbackPeer::LoopbackPeer(std::string responseBody, int loops, Mode mode, const std::string& extraHeaders)
    : response("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extraHeaders + "Content-Length: "
               + std::to_string(responseBody.size()) + "\r\n\r\n" + responseBody)
    , mode(mode)
    , connections(MAX_SOCKETS)
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) Fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero from the initialiser, so the kernel picks a free one; getsockname reads
    // it back below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0) Fail("bind");
    // A client opening a connection per request keeps far more than a handful of handshakes queued.
    if (::listen(listener, 1024) != 0) Fail("listen");
    if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) Fail("getsockname");
    port = ntohs(address.sin_port);
    stopEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stopEvent < 0) Fail("eventfd");
    for (int i = 0; i < loops; ++i) {
        int poller = ::epoll_create1(EPOLL_CLOEXEC);
        if (poller < 0) Fail("epoll_create1");
        pollers.push_back(poller);
        // Exclusive: a new connection wakes one loop, not all of them.
        epoll_event listen{EPOLLIN | EPOLLEXCLUSIVE, {.fd = listener}};
        // Nobody reads this event, and the watch is level-triggered, so one write wakes every
        // loop.
        epoll_event stop{EPOLLIN, {.fd = stopEvent}};
        if (::epoll_ctl(poller, EPOLL_CTL_ADD, listener, &listen) != 0 || ::epoll_ctl(poller, EPOLL_CTL_ADD, stopEvent, &stop) != 0)
            Fail("epoll_ctl");
    }
    // Threads start only once all pollers exist, since Serve indexes that vector and a later
    // push_back could move its storage.
    for (int i = 0; i < loops; ++i) {
        threads.emplace_back([this, i] { Serve(i); });
        clockid_t clock{};
        if (pthread_getcpuclockid(threads.back().native_handle(), &clock) == 0) clocks.push_back(clock);
    }
}

LoopbackPeer::~LoopbackPeer()
{
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(stopEvent, &one, sizeof(one));
    // The loops use the pollers and sockets until they return, so joining must come before any
    // close.
    for (auto& thread : threads) thread.join();
    for (int poller : pollers) ::close(poller);
    for (std::size_t socket = 0; socket < connections.size(); ++socket)
        if (connections[socket].open) ::close(static_cast<int>(socket));
    ::close(stopEvent);
    ::close(listener);
}

std::string LoopbackPeer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

double LoopbackPeer::CpuSeconds() const
{
    double seconds = 0;
    // A clock that cannot be read adds nothing; one at 2 s and 500,000,000 ns adds 2.5.
    for (clockid_t clock : clocks) {
        timespec used{};
        if (clock_gettime(clock, &used) == 0) seconds += static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
    }
    return seconds;
}

void LoopbackPeer::ResetRecording()
{
    std::lock_guard lock(recordMutex);
    recorded.clear();
    recordNext = true;
}

std::string LoopbackPeer::RecordedRequest() const
{
    std::lock_guard lock(recordMutex);
    return recorded;
}

void LoopbackPeer::Serve(int loop)
{
    int poller = pollers[static_cast<std::size_t>(loop)];
    std::array<epoll_event, 128> events{};
    for (;;) {
        int count = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), -1);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return;
        for (int i = 0; i < count; ++i) {
            int socket = events[static_cast<std::size_t>(i)].data.fd;
            // Returns at once, leaving the batch's remaining events unserved; the destructor
            // closes their sockets.
            if (socket == stopEvent) return;
            if (socket == listener) {
                // One wake-up may stand for several waiting connections, so it accepts until the
                // non-blocking listener has no more to give.
                for (;;) {
                    int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (client < 0) break;
                    // The socket number is the table index, so 4095 is the last one with a slot.
                    if (static_cast<std::size_t>(client) >= MAX_SOCKETS) {
                        ::close(client);
                        continue;
                    }
                    // Turns off Nagle's algorithm, which could hold back a small answer until
                    // earlier data is acknowledged.
                    int on = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                    Connection& connection = connections[static_cast<std::size_t>(client)];
                    // The slot may still hold bytes from an earlier connection that had the same
                    // number.
                    connection.used = 0;
                    connection.open = true;
                    epoll_event watch{EPOLLIN, {.fd = client}};
                    if (::epoll_ctl(poller, EPOLL_CTL_ADD, client, &watch) != 0) {
                        connection.open = false;
                        ::close(client);
                        continue;
                    }
                    accepted.fetch_add(1, std::memory_order_relaxed);
                }
                continue;
            }
            if (!Answer(socket, connections[static_cast<std::size_t>(socket)])) {
                ::epoll_ctl(poller, EPOLL_CTL_DEL, socket, nullptr);
                // Cleared before the close: once the number is free, another loop may accept a
                // socket under it and set up this same slot.
                connections[static_cast<std::size_t>(socket)].open = false;
                ::close(socket);
            }
        }
    }
}

// Reads what arrived and answers every complete request in it; false: close the connection.
bool LoopbackPeer::Answer(int socket, Connection& connection)
{
    for (;;) {
        if (connection.used == connection.buffer.size()) return false; // a request larger than we serve
        ssize_t got = ::recv(socket, connection.buffer.data() + connection.used, connection.buffer.size() - connection.used, 0);
        if (got == 0) return false;
        if (got < 0) {
            if (errno == EAGAIN) break;
            if (errno == EINTR) continue;
            return false;
        }
        connection.used += static_cast<std::size_t>(got);
    }
    for (;;) {
        std::string_view pending(connection.buffer.data(), connection.used);
        std::size_t headEnd = pending.find("\r\n\r\n");
        if (headEnd == std::string_view::npos) return true;
        // The view ends before the body, so body text cannot be mistaken for a header.
        long bodyLength = ContentLength(pending.substr(0, headEnd + 2));
        if (bodyLength < 0) return false;
        // With the blank line found at 60 and a 20-byte body the total is 84; if only 70 bytes are
        // here, the request stays buffered until more arrive.
        std::size_t total = headEnd + 4 + static_cast<std::size_t>(bodyLength);
        if (total > pending.size()) return true;
        // This unlocked look spares later requests the mutex. Two loops may both see true, so the
        // exchange under the lock picks the one that records.
        if (recordNext.load(std::memory_order_relaxed)) {
            std::lock_guard lock(recordMutex);
            if (recordNext.exchange(false)) recorded.assign(pending.substr(0, total));
        }
        if (mode == Mode::Hold) held.fetch_add(1, std::memory_order_relaxed);
        else if (!SendAll(socket, response)) return false;
        else answered.fetch_add(1, std::memory_order_relaxed);
        // Moves any following pipelined request to the front: 200 bytes used less a total of 84
        // leaves 116. The ranges may overlap, hence memmove.
        std::memmove(connection.buffer.data(), connection.buffer.data() + total, connection.used - total);
        connection.used -= total;
    }
}

} // namespace Tovra::Bench
