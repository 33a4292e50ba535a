#pragma once

#include <string>
#include <string_view>

namespace Tovra::Testing {

/// A port on 127.0.0.1 where nothing listens, reliably: the port stays bound (but never
/// listening) for this object's life, so no other process can take it and every connect is
/// refused at once.
class ClosedPort {
public:
    /// Binds the port. Throws std::runtime_error when none can be bound.
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    /// The refusing port.
    int Port() const { return port; }
    /// "http://127.0.0.1:<port><path>".
    std::string Url(std::string_view path) const;

private:
    int socket = -1;
    int port = 0;
};

} // namespace Tovra::Testing
