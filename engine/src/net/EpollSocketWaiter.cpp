#include "net/EpollSocketWaiter.h"

#if defined(__linux__)

#include <tovra/engine/net/HttpError.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

namespace Tovra::Engine {

EpollSocketWaiter::EpollSocketWaiter()
    : poller(::epoll_create1(EPOLL_CLOEXEC))
{
    if (poller < 0) throw HttpError(std::string("HttpClient: no epoll instance: ") + std::strerror(errno));
}

EpollSocketWaiter::~EpollSocketWaiter() { ::close(poller); }

void EpollSocketWaiter::Watch(int socket, int events)
{
    auto index = static_cast<std::size_t>(socket);
    if (index >= eventsOfSocket.size()) eventsOfSocket.resize(index + 1, 0);
    if (found.size() < count + 1) found.resize(count + 1);
    auto wanted = static_cast<std::uint8_t>(events & (IN | OUT));
    std::uint8_t& current = eventsOfSocket[index];
    // Level-triggered, as poll() is: a socket libcurl left data on is reported again.
    epoll_event change{};
    change.events = ((wanted & IN) ? EPOLLIN : 0u) | ((wanted & OUT) ? EPOLLOUT : 0u);
    change.data.fd = socket;
    // The table can be wrong both ways: a socket closed without a word leaves the kernel's set on
    // its own, and its number may come back as a new socket.
    int operation = current ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    int status = ::epoll_ctl(poller, operation, socket, &change);
    if (status != 0 && (errno == ENOENT || errno == EEXIST)) {
        operation = errno == ENOENT ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
        status = ::epoll_ctl(poller, operation, socket, &change);
    }
    if (status != 0) {
        int problem = errno;
        if (current) --count;
        current = 0;
        if (problem == ENOMEM) throw std::bad_alloc();
        throw std::system_error(problem, std::generic_category(), "epoll_ctl");
    }
    if (!current) ++count;
    current = wanted;
}

void EpollSocketWaiter::Unwatch(int socket)
{
    auto index = static_cast<std::size_t>(socket);
    if (socket < 0 || index >= eventsOfSocket.size() || eventsOfSocket[index] == 0) return;
    // Fails only when the socket is closed already, which took it out of the set.
    ::epoll_ctl(poller, EPOLL_CTL_DEL, socket, nullptr);
    eventsOfSocket[index] = 0;
    --count;
}

void EpollSocketWaiter::Wait(int timeoutMs, std::vector<Ready>& ready)
{
    ready.clear();
    // An empty set still waits out the timeout, as poll() over no sockets does.
    epoll_event idle{};
    epoll_event* into = found.empty() ? &idle : found.data();
    int capacity = found.empty() ? 1 : static_cast<int>(found.size());
    int got = ::epoll_wait(poller, into, capacity, timeoutMs);
    for (int i = 0; i < got; ++i) {
        const epoll_event& event = into[i];
        int events = 0;
        if (event.events & (EPOLLIN | EPOLLPRI | EPOLLHUP)) events |= IN;
        if (event.events & EPOLLOUT) events |= OUT;
        if (event.events & EPOLLERR) events |= ERR;
        ready.push_back(Ready{event.data.fd, events});
    }
}

} // namespace Tovra::Engine

#endif
