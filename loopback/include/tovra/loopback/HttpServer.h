#pragma once

#include <tovra/loopback/Request.h>
#include <tovra/loopback/Response.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Tovra::Loopback {

/// An HTTP/1.1 server for local use (the sandbox, the preview) that slow or greedy clients
/// cannot lock out.
///
/// libmicrohttpd reads every connection on one event loop, so a client that trickles its
/// request holds no thread; a request whose head and body are in runs on one of
/// `handlerThreads` threads, and only then. On top of the library's idle timeout, a request
/// must arrive whole in time (head, then body), and of the connections still waiting for their
/// heads no more than `maxWaiting` are kept: past that the oldest is closed, so a flood of slow
/// clients pushes out its own members and never the client that sends its request at once.
/// A POST body is read against `bodyLimit` while it arrives (413 past it, the connection then
/// closed with the rest unread); a body no route reads is cut off at twice that (400).
///
/// Routes: Get and Post patterns are regular expressions matched against the whole decoded
/// path, tried in the order they were added; HEAD takes the GET routes. Handlers may block.
class HttpServer {
public:
    using Handler = std::function<void(const Request&, Response&)>;
    enum class HandlerResponse { Handled, Unhandled };
    using PreRoutingHandler = std::function<HandlerResponse(const Request&, Response&)>;
    /// Writes the server's own refusals (413, 415, 400, 503) in the owner's error format.
    using Refuser = std::function<void(Response&, int status, const std::string& message)>;

    struct Options {
        std::size_t handlerThreads = 8;
        std::size_t bodyLimit = 1024 * 1024;
        /// How long a connection may be silent (libmicrohttpd's timeout); whole seconds.
        std::chrono::seconds idleTimeout{2};
        /// From a connection's arrival, or the end of its last answer, to its whole head.
        std::chrono::milliseconds headTime{3000};
        /// From the head to the whole body.
        std::chrono::milliseconds bodyTime{5000};
        std::size_t maxWaiting = 512;
        /// All connections at once, waiting or not.
        std::size_t maxConnections = 1000;
        std::size_t maxRequestsPerConnection = 100;
        std::size_t maxHeadBytes = 32 * 1024;
        Refuser refuse;
    };

    explicit HttpServer(Options options);
    /// Stops (see Stop).
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Adds a GET (and HEAD) route; before serving starts only.
    HttpServer& Get(const std::string& pattern, Handler handler);
    /// Adds a POST route; its handler sees the body whole. Before serving starts only.
    HttpServer& Post(const std::string& pattern, Handler handler);
    /// Runs before routing; Handled answers with what it wrote and skips the route.
    void set_pre_routing_handler(PreRoutingHandler handler);

    /// Binds `host`:`port` (0: a free port) and starts serving; returns the bound port. Throws
    /// std::system_error with the system's reason (code()) when the address cannot be bound,
    /// std::runtime_error when the server cannot start.
    int Listen(const std::string& host, int port);
    /// Listen in two steps, for routes that need the port: binds (connections queue) and
    /// returns the port; Start then serves. Same errors as Listen.
    int Bind(const std::string& host, int port);
    void Start();
    /// Stops taking connections, ends open answers (providers' writes fail), waits for every
    /// handler to return and closes every connection. Idempotent; not from a handler.
    void Stop();

private:
    class Core;
    std::unique_ptr<Core> core;
};

} // namespace Tovra::Loopback
