#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace Tovra::Host {

/// A small HTTP server on 127.0.0.1 and a free port, for the demo to talk to until the sandbox
/// takes its place. Serves GET /status as JSON.
class DemoServer {
public:
    DemoServer();
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    /// "http://127.0.0.1:<port><path>".
    std::string Url(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int port = 0;
};

} // namespace Tovra::Host
