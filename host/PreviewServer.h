#pragma once

#include "PreviewBroadcast.h"
#include "PreviewInput.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace Tovra::Host {

/// The live preview's web server, on 127.0.0.1 only.
///
/// Model: it serves the page (index.html, preview.js, preview.css from the page folder), the
/// screens' style sheets (files the main thread names with ServeStyleSheets), an event stream
/// (/events: for each viewer first a snapshot, then every frame message of the Broadcast(), with
/// heartbeat comments while the engine is quiet) and POST /input. It never touches the engine:
/// validated input goes to the `onInput` callback on a server thread, and frame state comes in
/// through the broadcast, which the main thread fills.
class PreviewServer {
public:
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

    Options options;
    PreviewBroadcast broadcast;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    std::atomic<int> viewers{0};
    std::mutex sheetsMutex;
    std::vector<std::filesystem::path> sheets;
    std::once_flag stopped;
};

} // namespace Tovra::Host
