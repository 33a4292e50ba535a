#pragma once

#include "preview/HeadCollector.h"

#include <httplib.h>

#include <memory>
#include <string>

namespace Tovra::Host {

/// The preview's httplib server, hardened against clients that are slow or send too much.
///
/// httplib by itself ties a request thread to each connection from its first byte (a few slow
/// clients hold them all, and /input stops answering) and limits only bodies that announce their
/// length (a chunked one grows without end). Here a connection waits in a HeadCollector until its
/// head is in and takes a thread for that request only, going back to the collector when kept
/// alive; and a POST body is read against the payload limit (set_payload_max_length), so past
/// the limit the request is answered 413, the connection closed, and no more than the limit was
/// kept. A long-lived answer such as the event stream keeps its thread as before.
class PreviewHttpServer : public httplib::Server {
public:
    /// A server whose requests run on `threads` threads (an open event stream holds one).
    explicit PreviewHttpServer(std::size_t threads);
    ~PreviewHttpServer() override;

    /// Adds a POST route; `handler` sees the body in full, read within the payload limit. This
    /// hides httplib's Post, so no POST route here can read a body without the limit.
    PreviewHttpServer& Post(const std::string& pattern, Handler handler);

private:
    class Handoff;

    bool process_and_close_socket(socket_t sock) override;
    void Open();
    void Shutdown();
    void Run(HeadCollector::Ready ready);

    std::size_t threads;
    std::unique_ptr<httplib::ThreadPool> workers;
    std::unique_ptr<HeadCollector> collector;
};

} // namespace Tovra::Host
