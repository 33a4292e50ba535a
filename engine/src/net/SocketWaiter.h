#pragma once

#include <memory>
#include <vector>

namespace Tovra::Engine {

/// The set of sockets an HttpMulti waits on, kept in step with libcurl's socket callbacks, and
/// the one kernel call that asks which of them are ready. Behind this seam so the frame pays
/// for what is ready rather than for what is watched where the platform allows it (epoll on
/// Linux), with poll() everywhere else.
class SocketWaiter {
public:
    /// What a socket is watched for, and what it was found ready for (the same bits libcurl's
    /// CURL_CSELECT_IN, _OUT and _ERR use).
    static constexpr int IN = 1;
    static constexpr int OUT = 2;
    static constexpr int ERR = 4;

    struct Ready {
        int socket;
        int events; ///< IN, OUT and ERR bits
    };

    /// The best waiter this platform has (owned by the caller). Throws std::bad_alloc, or
    /// HttpError when the kernel refuses every kind.
    static std::unique_ptr<SocketWaiter> Create();

    virtual ~SocketWaiter() = default;

    /// Starts or changes the watch on a socket (`events`: IN and/or OUT). Throws when the
    /// kernel or memory refuses it; the socket is then not watched.
    virtual void Watch(int socket, int events) = 0;
    /// Stops watching a socket; nothing for a socket not watched (or already closed).
    virtual void Unwatch(int socket) = 0;
    /// Tells the waiter that `socket` was just opened and that Closing will be called before it
    /// is closed. Such a socket may stay in the kernel's set while it is not watched (a kept-alive
    /// connection between two requests), so that watching it again costs no kernel call; it is
    /// never reported while it is not watched.
    virtual void Adopt(int /*socket*/) {}
    /// The socket is about to be closed: it leaves the set, watched or not.
    virtual void Closing(int socket) { Unwatch(socket); }
    /// How many sockets are watched.
    virtual std::size_t Count() const = 0;
    /// Waits up to timeoutMs (0: only looks) for watched sockets to be ready and replaces
    /// `ready` with them, each once. Allocates only when more sockets are ready than ever before.
    virtual void Wait(int timeoutMs, std::vector<Ready>& ready) = 0;
};

} // namespace Tovra::Engine
