#include "net/EpollSocketWaiter.h"

#if defined(__linux__)

#include <tovra/engine/net/HttpError.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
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

EpollSocketWaiter::Entry& EpollSocketWaiter::EntryOf(int socket)
{
    auto index = static_cast<std::size_t>(socket);
    if (index >= entries.size()) entries.resize(index + 1);
    return entries[index];
}

void EpollSocketWaiter::Watch(int socket, int events)
{
    Entry& entry = EntryOf(socket);
    auto wanted = static_cast<std::uint8_t>(events & (IN | OUT));
    // An adopted socket that waited in the kernel's set for the same events: a kept-alive
    // connection taking its next request. Its number cannot stand for another socket yet,
    // because Closing would have said so.
    if (entry.adopted && !entry.wanted && wanted && entry.inKernel == wanted) {
        entry.wanted = wanted;
        ++count;
        return;
    }
    if (found.size() < inKernel + 1) found.resize(inKernel + 1);
    // Level-triggered, as poll() is: a socket libcurl left data on is reported again.
    epoll_event change{};
    change.events = ((wanted & IN) ? EPOLLIN : 0u) | ((wanted & OUT) ? EPOLLOUT : 0u);
    change.data.fd = socket;
    // The table can be wrong both ways: a socket closed without a word leaves the kernel's set on
    // its own, and its number may come back as a new socket.
    int operation = entry.inKernel ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    int status = ::epoll_ctl(poller, operation, socket, &change);
    if (status != 0 && (errno == ENOENT || errno == EEXIST)) {
        operation = errno == ENOENT ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
        status = ::epoll_ctl(poller, operation, socket, &change);
    }
    if (status != 0) {
        int problem = errno;
        if (entry.wanted) --count;
        if (entry.inKernel) --inKernel;
        entry.wanted = entry.inKernel = 0;
        if (problem == ENOMEM) throw std::bad_alloc();
        throw std::system_error(problem, std::generic_category(), "epoll_ctl");
    }
    if (!entry.wanted) ++count;
    if (!entry.inKernel) ++inKernel;
    entry.wanted = entry.inKernel = wanted;
}

void EpollSocketWaiter::Remove(int socket, Entry& entry)
{
    // Fails only when the socket is closed already, which took it out of the set.
    if (entry.inKernel) {
        ::epoll_ctl(poller, EPOLL_CTL_DEL, socket, nullptr);
        entry.inKernel = 0;
        --inKernel;
    }
}

void EpollSocketWaiter::Unwatch(int socket)
{
    auto index = static_cast<std::size_t>(socket);
    if (socket < 0 || index >= entries.size() || entries[index].wanted == 0) return;
    Entry& entry = entries[index];
    entry.wanted = 0;
    --count;
    // An adopted socket keeps its place until it is watched again, speaks or closes.
    if (!entry.adopted) Remove(socket, entry);
}

void EpollSocketWaiter::Adopt(int socket)
{
    if (socket < 0) return;
    // A new socket under a number the table still knows: the old socket is gone.
    Closing(socket);
    EntryOf(socket).adopted = true;
}

void EpollSocketWaiter::Closing(int socket)
{
    auto index = static_cast<std::size_t>(socket);
    if (socket < 0 || index >= entries.size()) return;
    Entry& entry = entries[index];
    // Out of the set before the close: a copy of the socket in a child process would keep it there.
    Remove(socket, entry);
    if (entry.wanted) --count;
    entry = Entry{};
}

bool EpollSocketWaiter::TakeFound(int got, std::vector<Ready>& ready)
{
    for (int i = 0; i < got; ++i) {
        const epoll_event& event = found[static_cast<std::size_t>(i)];
        auto index = static_cast<std::size_t>(event.data.fd);
        if (index < entries.size() && entries[index].wanted == 0) {
            // An idle connection whose peer closed it or spoke out of turn: nobody is listening.
            // It leaves the set; libcurl finds it dead when it next looks at it.
            Remove(event.data.fd, entries[index]);
            continue;
        }
        int events = 0;
        if (event.events & (EPOLLIN | EPOLLPRI | EPOLLHUP)) events |= IN;
        if (event.events & EPOLLOUT) events |= OUT;
        if (event.events & EPOLLERR) events |= ERR;
        ready.push_back(Ready{event.data.fd, events});
    }
    return got > 0;
}

void EpollSocketWaiter::Wait(int timeoutMs, std::vector<Ready>& ready)
{
    ready.clear();
    if (found.empty()) found.resize(1); // an empty set still waits out the timeout, as poll() over no sockets does
    auto capacity = static_cast<int>(found.size());
    if (timeoutMs == 0) {
        TakeFound(::epoll_wait(poller, found.data(), capacity, 0), ready);
        return;
    }
    // Only idle sockets woke the wait: the watched ones still have the rest of the time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (TakeFound(::epoll_wait(poller, found.data(), capacity, timeoutMs), ready) && ready.empty()) {
        if (timeoutMs < 0) continue;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return;
        timeoutMs = static_cast<int>(left);
    }
}

} // namespace Tovra::Engine

#endif
