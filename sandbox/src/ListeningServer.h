#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

namespace Tovra::Sandbox {

/// An httplib server, plain or TLS, with a listen backlog fit for bursts. httplib listens with
/// a backlog of 5: a test that opens 64 connections at once overflows it, and the dropped
/// handshakes then crawl back through SYN retransmits for seconds.
class ListeningServer {
public:
    /// Plain HTTP when both paths are empty; HTTPS with this PEM certificate (chain) and key
    /// otherwise. Throws std::runtime_error when only one is given or they cannot be loaded.
    ListeningServer(const std::string& certFile, const std::string& keyFile);

    /// Binds `host`:`port` (0: a free port) and widens the backlog; the bound port, or -1.
    int Bind(const std::string& host, int port);
    /// True for HTTPS.
    bool Secure() const { return secure; }

    /// The server itself, for routes and settings; owned by this object.
    httplib::Server* operator->() { return server.get(); }

private:
    std::unique_ptr<httplib::Server> server;
    std::function<int(const std::string&, int)> bind;
    bool secure = false;
};

} // namespace Tovra::Sandbox
