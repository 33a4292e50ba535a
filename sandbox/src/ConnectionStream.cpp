/*
 * Feeds one request to httplib from two sources in turn: the bytes already read ahead, then the
 * socket. Socket reads are held to a timeout, a deadline and a byte budget, and a failure there or
 * in a write sets a flag that stays set. Once the request is done, the owner checks that flag and
 * takes back the unread bytes.
 */
#include "ConnectionStream.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Tovra::Sandbox {

namespace {

using Clock = std::chrono::steady_clock;

// The port is filled in even when the address lookup fails; a socket that is not IP leaves it
// untouched.
void Describe(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port)
{
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) == 0) ip = host;
    if (address.ss_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

} // namespace

// The budget is computed from the member, not from the moved-from parameter, and relies on the
// member being declared earlier. A head of 300 bytes with an allowance of 1000 gives 1300.
ConnectionStream::ConnectionStream(socket_t socket, std::string head, const Bounds& limits)
    : sock(socket)
    , early(std::move(head))
    , bounds(limits)
    , lastReadStart(Clock::now() + limits.readDeadline)
    , budget(early.size() + limits.bodyAllowance)
{}

// A negative timeout would make poll wait forever, so it is raised to 0. True means the socket has
// something to report, which may be an error or a hang-up that the next call then returns.
bool ConnectionStream::WaitFor(short events, std::chrono::milliseconds timeout) const
{
    pollfd entry{sock, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool ConnectionStream::is_readable() const { return consumed < early.size() || WaitFor(POLLIN, bounds.readTimeout); }

// Still true after a failed read: the error answer should go out if the socket takes it.
bool ConnectionStream::is_writable() const { return WaitFor(POLLOUT, bounds.writeTimeout); }

ssize_t ConnectionStream::read(char* ptr, std::size_t size)
{
    // Bytes in hand need no waiting, so they are handed out even after the deadline.
    if (consumed < early.size()) {
        std::size_t n = std::min(size, early.size() - consumed);
        std::memcpy(ptr, early.data() + consumed, n);
        consumed += n;
        budget -= n;
        return static_cast<ssize_t>(n);
    }
    // With 3 seconds left and a read timeout of 5, the wait is 3. Less than a millisecond left
    // counts as none.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastReadStart - Clock::now());
    if (broken || budget == 0 || left.count() <= 0 || !WaitFor(POLLIN, std::min(left, bounds.readTimeout))) {
        broken = true;
        return -1;
    }
    ssize_t n;
    do {
        // Capping the size at the budget keeps the subtraction below from wrapping around.
        n = ::recv(sock, ptr, std::min(size, budget), 0);
    } while (n < 0 && errno == EINTR);
    // Zero is the client's end-of-stream, after which no further request can follow.
    if (n <= 0) broken = true;
    else budget -= static_cast<std::size_t>(n);
    return n;
}

ssize_t ConnectionStream::write(const char* ptr, std::size_t size)
{
    if (!is_writable()) {
        broken = true;
        return -1;
    }
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE. The
        // count returned may be less than asked for.
        n = ::send(sock, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) broken = true;
    return n;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) Describe(address, length, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) Describe(address, length, ip, port);
}

std::string ConnectionStream::TakeUnread()
{
    std::string rest = early.substr(consumed);
    // Both must be reset together, or later reads would compare a stale position with the emptied
    // buffer.
    early.clear();
    consumed = 0;
    return rest;
}

} // namespace Tovra::Sandbox
