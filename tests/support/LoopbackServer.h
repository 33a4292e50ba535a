#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Tovra::Testing {

/// One request as a LoopbackServer handler saw it on entry.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers; // sorted by name (httplib's storage): use RawCaptureServer for order

    /// A header's value (names in any case), or "<no NAME header>" when it was not sent, so a
    /// missing header fails a comparison instead of crashing the test.
    std::string Header(const std::string& name) const
    {
        auto found = headers.find(name);
        return found == headers.end() ? "<no " + name + " header>" : found->second;
    }
};

struct LoopbackServerOptions {
    std::size_t threads = 8;   // handler threads; raise it when many handlers hold their answers
    std::string certFile = {}; // PEM certificate and key: both set = HTTPS
    std::string keyFile = {};
};

/// A real HTTP(S) server on 127.0.0.1 and a free port, listening from construction until the
/// destructor, which releases held handlers, stops and joins it (keep-alive 1 s, so declare the
/// client after the server: it then closes its connections first and teardown is quick).
///
/// Handlers added with Get/Post are recorded on entry; handlers can park themselves with
/// HoldUntilReleased() to keep a request in flight. Connections are counted from the distinct
/// client ports requests arrive on (httplib has no accept hook); that bookkeeping owns the
/// server's pre-routing and logger hooks, so tests must not replace them through Server().
class LoopbackServer {
public:
    /// Starts listening. Throws std::runtime_error when no port can be bound or TLS files are bad.
    explicit LoopbackServer(LoopbackServerOptions options = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    /// The underlying server, for anything Get/Post do not cover (handlers set here are not recorded).
    httplib::Server& Server() { return *server; }
    /// Adds a recorded GET handler.
    void Get(const std::string& pattern, httplib::Server::Handler handler);
    /// Adds a recorded POST handler.
    void Post(const std::string& pattern, httplib::Server::Handler handler);

    /// "http://127.0.0.1:<port><path>" (https for a TLS server).
    std::string Url(std::string_view path) const;
    /// The port it listens on.
    int Port() const { return port; }

    /// Distinct client connections that have carried at least one request.
    std::size_t ConnectionCount() const;
    /// A copy of the requests recorded so far, in arrival order.
    std::vector<RecordedRequest> Requests() const;
    /// Waits until at least count requests reached a recorded handler; false on deadline.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds deadline) const;
    /// Waits until at least count responses have been written out; false on deadline.
    bool WaitForResponses(std::size_t count, std::chrono::milliseconds deadline) const;

    /// For use inside a handler: blocks until ReleaseHeld(), teardown, or a 60 s safety limit.
    void HoldUntilReleased();
    /// Lets every held handler (and any that holds later) carry on.
    void ReleaseHeld();
    /// Handlers currently blocked in HoldUntilReleased.
    std::size_t HeldCount() const;
    /// Waits until at least count handlers are held; false on deadline.
    bool WaitForHeld(std::size_t count, std::chrono::milliseconds deadline) const;

private:
    httplib::Server::Handler Recorded(httplib::Server::Handler handler);
    template <typename Predicate> bool WaitFor(std::chrono::milliseconds deadline, Predicate predicate) const;

    std::unique_ptr<httplib::Server> server;
    bool tls = false;
    int port = 0;
    std::thread listener;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<RecordedRequest> requests;
    std::set<std::pair<std::string, int>> connections;
    std::size_t responses = 0;
    std::size_t held = 0;
    bool released = false;
};

/// A first base for a fixture that also holds an engine: the server is then made first and
/// destroyed last, so the engine's client closes its keep-alive connections before the server
/// stops, and teardown does not wait them out.
struct WithLoopbackServer {
    LoopbackServer server;
};

} // namespace Tovra::Testing
