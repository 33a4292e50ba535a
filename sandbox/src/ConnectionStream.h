#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace Tovra::Sandbox {

/// One request's view of a client connection, for httplib's request processing: first the bytes
/// the head gate already read, then the socket.
///
/// Every read waits at most the read timeout, none starts after the request's read deadline, and
/// together they hand out no more than a byte budget (the head plus the body allowance). So a
/// client that trickles its body, or sends one without end to a route that reads it whole, costs
/// a handler thread a bounded time and the process a bounded amount of memory. The socket stays
/// the caller's: this never closes it.
class ConnectionStream : public httplib::Stream {
public:
    struct Bounds {
        std::chrono::milliseconds readTimeout;
        std::chrono::milliseconds writeTimeout;
        /// How long after the stream is made the last read may start.
        std::chrono::milliseconds readDeadline;
        /// Bytes beyond `early` the reads may hand out.
        std::size_t bodyAllowance;
    };

    ConnectionStream(socket_t sock, std::string early, const Bounds& bounds);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, std::size_t size) override;
    ssize_t write(const char* ptr, std::size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock; }

    /// Whether a read or write failed, timed out or ran past the budget: the connection is no
    /// longer at a request boundary and must be closed.
    bool Broken() const { return broken; }
    /// The read-ahead bytes nobody consumed (the start of a pipelined request); empties them.
    std::string TakeUnread();

private:
    bool WaitFor(short events, std::chrono::milliseconds timeout) const;

    socket_t sock;
    std::string early;
    std::size_t consumed = 0;
    Bounds bounds;
    std::chrono::steady_clock::time_point lastReadStart;
    std::size_t budget;
    bool broken = false;
};

} // namespace Tovra::Sandbox
