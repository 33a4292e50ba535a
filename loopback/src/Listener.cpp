#include "Listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Tovra::Loopback {

namespace {

// A burst of connects (a browser opens six at once, a test sixty-four) must not overflow it:
// dropped handshakes come back only through SYN retransmits, seconds later.
constexpr int BACKLOG = 1024;

} // namespace

void Describe(const sockaddr* address, socklen_t length, std::string& ip, int& port)
{
    char host[NI_MAXHOST];
    if (::getnameinfo(address, length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) == 0) ip = host;
    if (address->sa_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    if (address->sa_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
}

int OpenListener(const std::string& host, int port, int& bound)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    auto service = std::to_string(port);
    if (int error = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found); error != 0)
        throw std::system_error(std::make_error_code(std::errc::address_not_available), std::string("cannot resolve ") + host + ": " + ::gai_strerror(error));
    int reason = EADDRNOTAVAIL;
    int fd = -1;
    for (auto* at = found; at && fd < 0; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            reason = errno;
            continue;
        }
        // A restart right after a stop may bind at once; a port another server holds may not
        // (no SO_REUSEPORT, which would let two servers share it).
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, BACKLOG) != 0) {
            reason = errno;
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) throw std::system_error(reason, std::generic_category(), "cannot listen on " + host + ":" + std::to_string(port));
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    std::string ip;
    bound = port;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) Describe(reinterpret_cast<sockaddr*>(&address), length, ip, bound);
    return fd;
}

} // namespace Tovra::Loopback
