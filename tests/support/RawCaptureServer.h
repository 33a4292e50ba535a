#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Tovra::Testing {

/// A captured request split for exact comparison: its request line, the header lines in the
/// order sent without HTTP's own framing (Host, Content-Length), and the body.
struct RawRequest {
    std::string requestLine;
    std::vector<std::string> headers;
    std::string body;
    /// Splits raw request bytes; nothing when they hold no complete head.
    static std::optional<RawRequest> Split(const std::string& raw);
};

/// A bare TCP server on 127.0.0.1 for checking a request byte for byte (header order, exact
/// spelling) where httplib's sorted header map hides it. It accepts one connection, reads the
/// request head and a Content-Length body, answers a fixed response, closes, and hands over the
/// raw bytes it read. Everything it waits on is bounded (10 s), and the destructor wakes and
/// joins its thread whatever state it is in.
class RawCaptureServer {
public:
    /// What happens to the connection once the response is written.
    enum class AfterResponse {
        Close,
        /// Keep it open and silent until the server is destroyed: a peer that stalls mid-answer.
        Stall,
    };

    /// Starts listening. Throws std::runtime_error when no port can be bound.
    explicit RawCaptureServer(std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok",
                              AfterResponse after = AfterResponse::Close);
    ~RawCaptureServer();
    RawCaptureServer(const RawCaptureServer&) = delete;
    RawCaptureServer& operator=(const RawCaptureServer&) = delete;

    /// The port it listens on.
    int Port() const { return port; }
    /// "http://127.0.0.1:<port><path>".
    std::string Url(std::string_view path) const;
    /// The raw request once it has been read and answered; nothing when none came in time.
    std::optional<std::string> Captured(std::chrono::milliseconds deadline);

private:
    void Serve();
    bool WaitReadable(int socket);

    std::string response;
    AfterResponse after;
    int listenSocket = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    int port = 0;
    std::promise<std::string> capturedPromise;
    std::future<std::string> captured;
    std::thread worker;
};

} // namespace Tovra::Testing
