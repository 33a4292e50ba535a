/*
 * Captures one HTTP request as raw bytes on a worker thread and hands it to the test through a
 * promise. The constructor opens a wake pipe and a listening socket, then starts Serve, which
 * accepts, reads, answers and fulfils the promise in that order. Each wait for input also watches
 * the pipe, so the destructor can end the thread early. Split then takes the captured bytes apart
 * for comparison.
 */
#include "support/RawCaptureServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Tovra::Testing {

namespace {

// Bounds each single wait, so a request arriving in pieces may take longer in total.
constexpr auto IO_LIMIT = std::chrono::seconds(10);

// The Content-Length of a request head, 0 when absent.
std::size_t ContentLength(const std::string& head)
{
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    try {
        // 17 is the length of the search text, its leading line break included; stoull skips the
        // blank after the colon.
        return static_cast<std::size_t>(std::stoull(lower.substr(at + 17)));
    } catch (const std::exception&) {
        return 0; // a garbled length: capture the head alone
    }
}

} // namespace

// Walks the head line by line. In "GET / HTTP/1.1\r\nX: 1\r\n\r\nok" the head ends at 20, so the
// body starts at 24 and the last line is cut from 16 to 20. Framing headers are matched by exact
// case, so "host:" stays in the list.
std::optional<RawRequest> RawRequest::Split(const std::string& raw)
{
    std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return std::nullopt;
    RawRequest request;
    request.body = raw.substr(headEnd + 4);
    std::size_t at = 0;
    bool first = true;
    while (at < headEnd) {
        std::size_t end = raw.find("\r\n", at);
        if (end == std::string::npos || end > headEnd) end = headEnd;
        std::string line = raw.substr(at, end - at);
        at = end + 2;
        if (first) {
            request.requestLine = std::move(line);
            first = false;
        } else if (!line.starts_with("Host:") && !line.starts_with("Content-Length:")) {
            request.headers.push_back(std::move(line));
        }
    }
    return request;
}

RawCaptureServer::RawCaptureServer(std::string fixedResponse, AfterResponse afterResponse)
    : response(std::move(fixedResponse))
    , after(afterResponse)
    , captured(capturedPromise.get_future())
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("RawCaptureServer: pipe failed");
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];

    listenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listenSocket < 0 || ::bind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(listenSocket, 4) != 0 || ::getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // A throwing constructor never runs the destructor, so what is open so far is closed here.
        if (listenSocket >= 0) ::close(listenSocket);
        ::close(wakeRead);
        ::close(wakeWrite);
        throw std::runtime_error("RawCaptureServer: could not listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    // Started last, because Serve uses the sockets, the pipe and the promise straight away.
    worker = std::thread([this] { Serve(); });
}

RawCaptureServer::~RawCaptureServer()
{
    char wake = 1;
    // Nobody reads this byte, so the pipe stays readable and one write ends the current wait and
    // every later one. The descriptors are closed only after the join, when the thread no longer
    // uses them.
    [[maybe_unused]] auto written = ::write(wakeWrite, &wake, 1);
    worker.join();
    ::close(listenSocket);
    ::close(wakeRead);
    ::close(wakeWrite);
}

std::string RawCaptureServer::Url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port) + std::string(path); }

std::optional<std::string> RawCaptureServer::Captured(std::chrono::milliseconds deadline)
{
    // get() empties the future, so a second call after a success returns nothing instead of
    // throwing.
    if (!captured.valid() || captured.wait_for(deadline) != std::future_status::ready) return std::nullopt;
    return captured.get();
}

bool RawCaptureServer::WaitReadable(int socket)
{
    pollfd fds[2] = {{socket, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    int ready = ::poll(fds, 2, static_cast<int>(std::chrono::milliseconds(IO_LIMIT).count()));
    // A hang-up counts as readable so that recv can report the end of the stream; a wake-up
    // overrules pending data.
    return ready > 0 && (fds[0].revents & (POLLIN | POLLHUP)) && !(fds[1].revents & POLLIN);
}

void RawCaptureServer::Serve()
{
    // Leaving before a connection exists never sets the promise, so Captured runs into its
    // deadline.
    if (!WaitReadable(listenSocket)) return;
    int connection = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;

    std::string bytes;
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    char buffer[4096];
    while (true) {
        // With the head ending at 40 and a Content-Length of 5, reading stops once 49 bytes are
        // in.
        if (headEnd != std::string::npos && bytes.size() >= headEnd + 4 + wanted) break;
        if (!WaitReadable(connection)) break;
        ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos)
            wanted = ContentLength(bytes.substr(0, headEnd));
    }
    std::size_t sent = 0;
    while (sent < response.size()) {
        ssize_t put = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<std::size_t>(put);
    }
    // Set before the stall, so the test can look at the request while the connection is still
    // open.
    capturedPromise.set_value(std::move(bytes));
    if (after == AfterResponse::Stall) {
        pollfd wake{wakeRead, POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(std::chrono::milliseconds(IO_LIMIT).count()));
    }
    ::close(connection);
}

} // namespace Tovra::Testing
