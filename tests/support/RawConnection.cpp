/*
 * Wraps one blocking loopback socket for hand-written bytes. Send and ReadUntil may wait within
 * limits, while Nudge and PeerClosed return at once, so one thread can serve many connections with
 * them.
 */
#include "support/RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Tovra::Testing {

RawConnection::RawConnection(int port)
    : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    if (fd < 0) throw std::runtime_error(std::string("RawConnection: socket: ") + std::strerror(errno));
    // Set before connect, which Linux bounds by the same send timeout.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        // Copied first, since close may overwrite errno.
        std::string reason = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("RawConnection: connect: " + reason);
    }
}

RawConnection::~RawConnection() { ::close(fd); }

bool RawConnection::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // The kernel may take only part of the bytes, so the rest goes round again. The 10 s limit
        // applies to each call and shows up as a failed send.
        auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool RawConnection::Nudge(char byte)
{
    auto n = ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A full send buffer means the peer is slow, not gone: the byte is dropped, yet the result is
    // true.
    return n == 1 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

std::string RawConnection::ReadUntil(std::string_view marker, std::chrono::milliseconds timeout)
{
    std::string got;
    auto until = std::chrono::steady_clock::now() + timeout;
    // Searches everything read so far, so a marker split over two reads is found; bytes after it
    // may be returned too.
    while (got.find(marker) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        auto n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

bool RawConnection::PeerClosed() const
{
    // Asking for POLLRDHUP without POLLIN keeps unread data from counting. Poll reports POLLHUP
    // and POLLERR unasked.
    pollfd entry{fd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace Tovra::Testing
