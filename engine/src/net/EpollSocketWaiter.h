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
    void Adopt(int socket) override;
    void Closing(int socket) override;
    std::size_t Count() const override { return count; }
    void Wait(int timeoutMs, std::vector<Ready>& ready) override;

private:
    struct Entry {
        std::uint8_t wanted = 0;   // IN/OUT bits watched for, 0 when not watched
        std::uint8_t inKernel = 0; // IN/OUT bits of the socket's place in the kernel's set, 0 when it has none
        bool adopted = false;      // Closing comes before it closes (see Adopt)
    };
    Entry& EntryOf(int socket);
    void Remove(int socket, Entry& entry);
    // Takes what one epoll_wait found into `ready`; true when it found something, but only
    // sockets nobody watches (which leave the kernel's set here).
    bool TakeFound(int got, std::vector<Ready>& ready);

    int poller = -1;
    std::vector<Entry> entries; // by socket number
    std::size_t count = 0;      // sockets watched
    std::size_t inKernel = 0;   // sockets in the kernel's set: the watched and the adopted idle ones
    std::vector<epoll_event> found; // as many as the kernel's set holds, so one look reports every ready socket
};

} // namespace Tovra::Engine

#endif
