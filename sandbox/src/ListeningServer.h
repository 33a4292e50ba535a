#pragma once

#include <httplib.h>

#include <string>

namespace Tovra::Sandbox {

/// An httplib server with a listen backlog fit for bursts. httplib listens with a backlog of 5:
/// a test that opens 64 connections at once overflows it, and the dropped handshakes then crawl
/// back through SYN retransmits for seconds.
class ListeningServer : public httplib::Server {
public:
    /// Binds `host`:`port` (0: a free port) and widens the backlog; the bound port, or -1.
    int Bind(const std::string& host, int port);
};

} // namespace Tovra::Sandbox
