#pragma once

#include "net/SocketWaiter.h"

#include <poll.h>

#include <vector>

namespace Tovra::Engine {

/// The portable waiter: a flat pollfd array, asked by poll(), whose cost grows with every
/// watched socket.
class PollSocketWaiter final : public SocketWaiter {
public:
    void Watch(int socket, int events) override;
    void Unwatch(int socket) override;
    std::size_t Count() const override { return watched.size(); }
    void Wait(int timeoutMs, std::vector<Ready>& ready) override;

private:
    std::vector<pollfd> watched;
    std::vector<int> slotOfSocket; // index into watched by socket number, -1 when not watched
};

} // namespace Tovra::Engine
