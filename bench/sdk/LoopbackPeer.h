#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tovra::Bench {

/// A light HTTP/1.1 peer on 127.0.0.1 for client benchmarks: a few epoll loops share one
/// listening socket and answer every complete request with the same canned 200, keeping each
/// connection alive for as long as the client likes. Connection state lives in tables made up
/// front, so serving a request allocates nothing and the peer costs a client figure nothing.
///
/// It keeps the raw bytes of the first request after each ResetRecording, so a benchmark can
/// prove that two clients sent the very same request. A holding peer answers nothing: its
/// requests stay parked for as long as the client keeps them.
class LoopbackPeer {
public:
    enum class Mode { Answer, Hold };
    /// Listens on an ephemeral port and starts `loops` serving threads. `extraHeaders` are whole
    /// header lines, each ending in "\r\n", sent after Content-Type. Throws std::runtime_error
    /// when the socket cannot be set up.
    explicit LoopbackPeer(std::string responseBody, int loops = 2, Mode mode = Mode::Answer, const std::string& extraHeaders = "");
    /// Stops the loops and closes every connection.
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    /// "http://127.0.0.1:<port>".
    std::string BaseUrl() const;
    /// Requests answered so far.
    std::uint64_t Answered() const { return answered.load(std::memory_order_relaxed); }
    /// Complete requests a holding peer has received and not answered.
    std::uint64_t Held() const { return held.load(std::memory_order_relaxed); }
    /// The listening port.
    int Port() const { return port; }
    /// Connections accepted so far.
    std::uint64_t Accepted() const { return accepted.load(std::memory_order_relaxed); }
    /// CPU seconds the serving threads have used so far.
    double CpuSeconds() const;
    /// Forgets the recorded request; the next one is kept.
    void ResetRecording();
    /// The head and body of the first request since the last reset, exactly as received ("" if none yet).
    std::string RecordedRequest() const;

private:
    struct Connection;
    void Serve(int loop);
    bool Answer(int socket, Connection& connection);

    std::string response;
    Mode mode;
    int listener = -1;
    int port = 0;
    int stopEvent = -1;
    std::vector<std::thread> threads;
    std::vector<clockid_t> clocks; // the serving threads' CPU clocks
    std::vector<int> pollers;
    std::vector<Connection> connections; // by socket number
    std::atomic<std::uint64_t> answered{0};
    std::atomic<std::uint64_t> accepted{0};
    std::atomic<std::uint64_t> held{0};
    std::atomic<bool> recordNext{true};
    mutable std::mutex recordMutex;
    std::string recorded;
};

} // namespace Tovra::Bench
