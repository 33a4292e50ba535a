/*
 * Feeds httplib one request from bytes already gathered, then from the socket, and sends the
 * reply. Each socket operation first polls with a bounded wait, and a failed one marks the stream
 * so that its connection is not reused.
 */
#include "preview/RequestStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace Tovra::Host {

namespace {

// Whether `events` arrive on `sock` within `wait`.
bool Await(socket_t sock, short events, std::chrono::milliseconds wait)
{
    pollfd entry{sock, events, 0};
    for (;;) {
        // Clamped at zero because poll takes a negative timeout as "wait forever".
        int n = ::poll(&entry, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
        if (n >= 0 || errno != EINTR) return n > 0;
    }
}

// The preview listens on IPv4 loopback only, so both ends are IPv4.
void Name(int (*lookup)(int, sockaddr*, socklen_t*), socket_t sock, std::string& ip, int& port)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    // On failure the caller's ip and port keep their old values.
    if (lookup(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    ip = text;
    port = ntohs(address.sin_port);
}

} // namespace

RequestStream::RequestStream(socket_t socket, std::string head, std::size_t bytes, Timing waits)
    : sock(socket)
    , gathered(std::move(head))
    , allowance(bytes)
    , timing(waits)
    , readsEnd(std::chrono::steady_clock::now() + waits.bodyTime)
{}

bool RequestStream::is_readable() const { return used < gathered.size() || Await(sock, POLLIN, timing.perRead); }

bool RequestStream::is_writable() const { return Await(sock, POLLOUT, timing.perWrite); }

ssize_t RequestStream::read(char* ptr, std::size_t size)
{
    // Gathered bytes cost no allowance and need no wait. With 100 gathered, 90 used and 50 asked
    // for, this returns 10; the next call goes to the socket.
    if (used < gathered.size()) {
        auto n = gathered.copy(ptr, size, used);
        used += n;
        return static_cast<ssize_t>(n);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(readsEnd - std::chrono::steady_clock::now());
    ssize_t n = -1;
    // The shorter limit wins: with 500 ms of body time left and a 2000 ms read timeout, the wait
    // is 500 ms.
    if (!failed && allowance > 0 && left.count() > 0 && Await(sock, POLLIN, std::min(left, timing.perRead))) {
        do n = ::recv(sock, ptr, std::min(size, allowance), 0);
        while (n < 0 && errno == EINTR);
    }
    if (n > 0) allowance -= static_cast<std::size_t>(n);
    else failed = true;
    return n;
}

ssize_t RequestStream::write(const char* ptr, std::size_t size)
{
    ssize_t n = -1;
    if (is_writable()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default ends the process.
        do n = ::send(sock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
    }
    if (n < 0) failed = true;
    return n;
}

void RequestStream::get_remote_ip_and_port(std::string& ip, int& port) const { Name(::getpeername, sock, ip, port); }

void RequestStream::get_local_ip_and_port(std::string& ip, int& port) const { Name(::getsockname, sock, ip, port); }

} // namespace Tovra::Host
