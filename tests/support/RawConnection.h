#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace Tovra::Testing {

/// A bare TCP connection to 127.0.0.1, for bytes no HTTP client sends: a head a byte at a time,
/// a body without end. Sends block at most 10 s; SIGPIPE never fires (a reset fails the send).
class RawConnection {
public:
    /// Connects to `port`. Throws std::runtime_error when it cannot.
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    /// Sends all of `bytes`; false when the peer closed or reset the connection, or 10 s passed.
    bool Send(std::string_view bytes);
    /// Sends one byte without waiting; false when the connection is closed or reset.
    bool Nudge(char byte);
    /// Reads until `marker` has come, the peer closed, or `timeout` passed; all it read.
    std::string ReadUntil(std::string_view marker, std::chrono::milliseconds timeout);
    /// Whether the peer has closed or reset the connection, looked at without waiting (bytes
    /// waiting to be read do not count).
    bool PeerClosed() const;

private:
    int fd = -1;
};

} // namespace Tovra::Testing
