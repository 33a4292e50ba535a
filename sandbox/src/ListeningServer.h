#pragma once

#include "HeadGate.h"

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <string>

namespace Tovra::Sandbox {

/// An httplib server fit for bursts, slow clients and bodies without end.
///
/// httplib alone gives each connection a handler thread from its first byte, so clients that
/// trickle their request heads hold every thread; and it checks the payload limit only against
/// Content-Length, so a chunked body grows in memory without bound. Here a connection waits in a
/// HeadGate (one thread for all of them) until its head is in, and only then takes a handler
/// thread for that one request; kept alive, it goes back to the gate. Every POST body is read
/// against the payload limit (set_payload_max_length): past it the request gets 413 and the
/// connection is closed, and no more than the limit was held. Bodies of other methods, which
/// no route here reads, are cut off by the connection's byte budget.
///
/// httplib listens with a backlog of 5: a test that opens 64 connections at once overflows it,
/// and the dropped handshakes then crawl back through SYN retransmits for seconds.
class ListeningServer : public httplib::Server {
public:
    /// A server whose requests run on `handlerThreads` threads.
    explicit ListeningServer(std::size_t handlerThreads);
    ~ListeningServer() override;

    /// Binds `host`:`port` (0: a free port) and widens the backlog; the bound port, or -1.
    int Bind(const std::string& host, int port);
    /// Adds a POST route whose handler gets the body read in full, within the payload limit.
    /// It hides httplib's own Post, so no POST route of this server reads without the limit.
    ListeningServer& Post(const std::string& pattern, Handler handler);

private:
    class Intake;

    bool process_and_close_socket(socket_t sock) override;
    void Start();
    void Drain();
    void Serve(HeadGate::Arrival arrival);
    bool ReadBody(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader,
                  std::string& body) const;

    std::size_t handlerThreads;
    std::unique_ptr<HeadGate> gate;
    std::unique_ptr<httplib::ThreadPool> handlers;
};

} // namespace Tovra::Sandbox
