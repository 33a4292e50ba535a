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

namespace Tovra::Loopback {
class HttpServer;
struct Request;
} // namespace Tovra::Loopback

namespace Tovra::Host {

/// The live preview's web server, on 127.0.0.1 only.
///
/// Model: it serves the page (index.html, preview.js, preview.css from the page folder), the
/// screens' style sheets (files the main thread names with ServeStyleSheets), an event stream
/// (/events: for each viewer first a snapshot, then every frame message of the Broadcast(), with
/// heartbeat comments while the engine is quiet) and POST /input. It never touches the engine:
/// validated input goes to the `onInput` callback on a server thread, and frame state comes in
/// through the broadcast, which the main thread fills.
///
/// The stream and the input are for the preview's own page only: a page of any other origin on
/// this machine could otherwise hold every viewer slot or click through the app. Each server
/// makes a random session secret that only the page's URL carries (Url(), printed once and
/// opened in the browser); /events and /input take a request only with it, in SESSION_PARAM or
/// SESSION_HEADER, and never one a browser marks as coming from another origin (Sec-Fetch-Site).
/// A refused stream takes no viewer slot. /input takes the media type application/json only
/// (with charset=utf-8 at most).
///
/// Deep links reach the app through /input too: the page's own (a page in its browser view hands
/// one on) with the session, marked PreviewInput::fromPage, and a second tovra-demo's with the
/// instance token in TOKEN_HEADER. Each server makes that token at random; a second tovra-demo
/// reads it from the instance file, and since that one never sees the page's URL, the token
/// admits its input in place of the session secret. No viewer ever receives the token.
/// GET /instance?challenge=HEX answers {"proof": InstanceProof::Of(token, challenge)}, so a
/// second tovra-demo can tell a live instance from a stale file before it sends the token anywhere.
/// onInput may throw (the engine's hand-over is full): the input is answered 503 with the reason.
/// The token and the session secret are never logged.
class PreviewServer {
public:
    /// The header that carries the instance token (a second tovra-demo's input).
    static constexpr const char* TOKEN_HEADER = "X-Tovra-Instance-Token";
    /// The query parameter of the page's URL and of /events that carries the session secret.
    static constexpr const char* SESSION_PARAM = "session";
    /// The header /input may carry the session secret in instead.
    static constexpr const char* SESSION_HEADER = "X-Tovra-Session";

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
    /// The page's address, "http://127.0.0.1:PORT/?session=SECRET": for the one line that tells
    /// the user where the preview is and for the browser that opens it, nowhere else.
    std::string Url() const;
    /// The session secret (hex, new for every server) that Url() carries.
    const std::string& Session() const { return session; }
    /// The secret a second tovra-demo's input carries (hex); for the instance file only.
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
    std::string Refusal(const Loopback::Request& req, bool tokenAdmits) const;

    Options options;
    PreviewBroadcast broadcast;
    std::unique_ptr<Loopback::HttpServer> server;
    int port = 0;
    std::string instanceToken;
    std::string session;
    std::atomic<int> viewers{0};
    std::mutex sheetsMutex;
    std::vector<std::filesystem::path> sheets;
    std::once_flag stopped;
};

} // namespace Tovra::Host
