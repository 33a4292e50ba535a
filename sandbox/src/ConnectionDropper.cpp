#include "ConnectionDropper.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <string>

namespace Tovra::Sandbox {

namespace {

struct Endpoint {
    std::string address;
    int port = -1;
};

// The numeric address and port of an IP socket end; false for any other kind of socket.
bool Describe(const sockaddr_storage& address, socklen_t length, Endpoint& endpoint)
{
    if (address.ss_family == AF_INET) endpoint.port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    else if (address.ss_family == AF_INET6) endpoint.port = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    else return false;
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0)
        return false;
    endpoint.address = host;
    return true;
}

// Whether `fd` is a connected socket whose two ends are exactly the request's.
bool IsConnection(int fd, const httplib::Request& request)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof(local), peerLength = sizeof(peer);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0
        || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return false;
    Endpoint ours, theirs;
    return Describe(local, localLength, ours) && Describe(peer, peerLength, theirs) && ours.port == request.local_port
        && theirs.port == request.remote_port && ours.address == request.local_addr && theirs.address == request.remote_addr;
}

} // namespace

bool ConnectionDropper::Drop(const httplib::Request& request)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end; entry.increment(error)) {
        int fd = -1;
        auto name = entry->path().filename().string();
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
        // The match is this handler's own connection, which httplib keeps open until the handler
        // returns, so the descriptor cannot change hands between the check and the shutdown.
        if (IsConnection(fd, request)) return ::shutdown(fd, SHUT_RDWR) == 0;
    }
    return false;
}

} // namespace Tovra::Sandbox
