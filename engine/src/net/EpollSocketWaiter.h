#pragma once

#if defined(__linux__)

#include "net/SocketWaiter.h"

#include <sys/epoll.h>

#include <cstdint>
#include <vector>

namespace Tovra::Engine {

/// Linux's waiter: the kernel keeps the watched set, so a look costs one epoll_wait whatever
/// the number of sockets parked on it, and reports only the ready ones.
class EpollSocketWaiter final : public SocketWaiter {
public:
    /// Throws HttpError when the kernel gives no epoll instance (out of descriptors).
    EpollSocketWaiter();
    ~EpollSocketWaiter() override;
    EpollSocketWaiter(const EpollSocketWaiter&) = delete;
    EpollSocketWaiter& operator=(const EpollSocketWaiter&) = delete;

    void Watch(int socket, int events) override;
    void Unwatch(int socket) override;
    std::size_t Count() const override { return count; }
    void Wait(int timeoutMs, std::vector<Ready>& ready) override;

private:
    int poller = -1;
    std::vector<std::uint8_t> eventsOfSocket; // IN/OUT bits by socket number, 0 when not watched
    std::size_t count = 0;
    std::vector<epoll_event> found; // as many as are watched, so one look reports every ready socket
};

} // namespace Tovra::Engine

#endif
