#pragma once

#include <tovra/engine/net/HttpClient.h>

#include <cstddef>

namespace Tovra::Engine {

/// The client's calls for tests, benchmarks and tools that tick as their sockets allow
/// (tovra-cli): waiting on the sockets between frames, and the size of the handle pool.
class HttpClientAccess {
public:
    /// HttpClient's wait: blocks up to timeoutMs until a socket is ready or a timer is due.
    static bool WaitForActivity(HttpClient& client, int timeoutMs) { return client.WaitForActivity(timeoutMs); }
    /// How many finished transfers' handles the client keeps for the next requests.
    static std::size_t PooledHandleCount(const HttpClient& client) { return client.PooledHandleCount(); }
};

} // namespace Tovra::Engine
