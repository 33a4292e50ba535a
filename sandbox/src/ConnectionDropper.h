#pragma once

#include <httplib.h>

namespace Tovra::Sandbox {

/// Hangs up on the client of a request being handled, before any byte of the answer is sent.
///
/// httplib gives a handler no way to do that: every answer it writes starts with a status line,
/// even when a content provider then fails. So this finds the connection's socket among the
/// process's descriptors by its two ends (our address and port, the client's address and port,
/// as httplib reports them) and shuts it down both ways. The client then reads end-of-stream
/// with no response at all, which is what a crashed or killed backend looks like. httplib still
/// owns and later closes the descriptor; its own write attempt fails quietly (server threads
/// block SIGPIPE).
class ConnectionDropper {
public:
    /// Shuts the request's connection down; false when its socket could not be found (Linux
    /// /proc/self/fd is required).
    static bool Drop(const httplib::Request& request);
};

} // namespace Tovra::Sandbox
