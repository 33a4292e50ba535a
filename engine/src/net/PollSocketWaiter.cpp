/*
 * Keeps a dense pollfd array and a table from socket number to array slot in step, so a watch is
 * added, changed or removed without a search and poll() gets the array as it is. Slots are not
 * stable, because a removal moves the last entry.
 */
#include "net/PollSocketWaiter.h"

#include <cerrno>
#include <cstddef>

namespace Tovra::Engine {

void PollSocketWaiter::Watch(int socket, int events)
{
    short wanted = static_cast<short>(((events & IN) ? POLLIN : 0) | ((events & OUT) ? POLLOUT : 0));
    auto index = static_cast<std::size_t>(socket);
    if (index >= slotOfSocket.size()) slotOfSocket.resize(index + 1, -1);
    int slot = slotOfSocket[index];
    if (slot >= 0) {
        watched[static_cast<std::size_t>(slot)].events = wanted;
        return;
    }
    // The entry goes in before the table points at it, so a throwing push_back leaves the socket
    // unwatched.
    watched.push_back(pollfd{socket, wanted, 0});
    slotOfSocket[index] = static_cast<int>(watched.size() - 1);
}

void PollSocketWaiter::Unwatch(int socket)
{
    auto index = static_cast<std::size_t>(socket);
    if (socket < 0 || index >= slotOfSocket.size() || slotOfSocket[index] < 0) return;
    auto slot = static_cast<std::size_t>(slotOfSocket[index]);
    // With three entries, removing slot 0 moves slot 2 there and repoints the moved socket; the
    // last entry needs no move.
    if (slot + 1 != watched.size()) {
        watched[slot] = watched.back();
        slotOfSocket[static_cast<std::size_t>(watched[slot].fd)] = static_cast<int>(slot);
    }
    watched.pop_back();
    slotOfSocket[index] = -1;
}

void PollSocketWaiter::Wait(int timeoutMs, std::vector<Ready>& ready)
{
    ready.clear();
    int count = ::poll(watched.empty() ? nullptr : watched.data(), static_cast<nfds_t>(watched.size()), timeoutMs);
    if (count <= 0) return; // nothing, or interrupted by a signal: the next frame asks again
    for (const pollfd& entry : watched) {
        if (entry.revents == 0) continue;
        int events = 0;
        if (entry.revents & (POLLIN | POLLPRI | POLLHUP)) events |= IN;
        if (entry.revents & POLLOUT) events |= OUT;
        if (entry.revents & (POLLERR | POLLNVAL)) events |= ERR;
        ready.push_back(Ready{entry.fd, events});
        // poll() returns how many entries have events, so the rest are quiet.
        if (ready.size() == static_cast<std::size_t>(count)) break;
    }
}

} // namespace Tovra::Engine
