#pragma once

#include "preview/PreviewBroadcast.h"
#include "preview/PreviewInput.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tovra::Host {

class PreviewHttpServer;

/// The live preview's web server, on 127.0.0.1 only.
///
/// Model: it serves the page (index.html, preview.js, preview.css from the page folder), the
/// screens' style sheets (files the main thread names with ServeStyleSheets), an event stream
/// (/events: for each viewer first a snapshot, then every frame message of the Broadcast(), with
/// heartbeat comments while the engine is quiet) and POST /input. It never touches the engine:
/// validated input goes to the `onInput` callback on a server thread, and frame state comes in
/// through the broadcast, which the main thread fills.
///
/// Deep links reach the app through /input too, so they need more than the Host-header and
/// content-type checks: each server makes a random instance token, and a deeplink body is taken
/// only with that token in TOKEN_HEADER. Its own page learns it from its snapshot; a second
/// tovra-demo from the instance file. GET /instance answers 204 to the right token (403
/// otherwise), so a second tovra-demo can tell a live instance from a stale file. onInput may
/// throw (the engine's hand-over is full): the input is answered 503 with the reason. The
/// token is never logged.
class PreviewServer {
public:
    /// The header a deeplink input must carry the instance token in.
    static constexpr const char* TOKEN_HEADER = "X-Tovra-Instance-Token";

    struct Options {
        /// The folder holding index.html, preview.js and preview.css.
        std::filesystem::path pageDir;
        /// 0: any free port.
        int port = 0;
        /// Gets every valid input event, on a server thread; must only queue.
        std::function<void(const PreviewInput&)> onInput;
        /// How long a quiet event stream waits before it sends a heartbeat comment.
        std::chrono::milliseconds heartbeat{2000};
        /// Event streams open at once; more are refused with 503 so /input always has a thread.
        int maxViewers = 4;
    };

    /// Binds 127.0.0.1 and starts serving; throws std::runtime_error when the port cannot be bound.
    explicit PreviewServer(Options options);
    /// Stops (see Stop).
    ~PreviewServer();
    PreviewServer(const PreviewServer&) = delete;
    PreviewServer& operator=(const PreviewServer&) = delete;

    /// The bound port.
    int Port() const { return port; }
    /// "http://127.0.0.1:PORT/".
    std::string Url() const;
    /// The secret a deeplink input must carry (hex); for the snapshot and the instance file only.
    const std::string& InstanceToken() const { return instanceToken; }
    /// Where the main thread publishes frames; owned by the server.
    PreviewBroadcast& Broadcast() { return broadcast; }
    /// Makes these files (style sheets of the loaded screens) downloadable and returns their
    /// URL paths, in the same order; replaces the previous set. Any thread.
    std::vector<std::string> ServeStyleSheets(const std::vector<std::filesystem::path>& files);
    /// Ends every event stream and stops the server; idempotent.
    void Stop();

private:
    void Routes();
    bool HostAllowed(const std::string& host) const;
    bool TokenMatches(const std::string& token) const;

    Options options;
    PreviewBroadcast broadcast;
    std::unique_ptr<PreviewHttpServer> server;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    int port = 0;
    std::string instanceToken;
    std::atomic<int> viewers{0};
    std::mutex sheetsMutex;
    std::vector<std::filesystem::path> sheets;
    std::once_flag stopped;
};

} // namespace Tovra::Host
