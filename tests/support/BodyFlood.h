#pragma once

#include <cstddef>
#include <string>

namespace Tovra::Testing {

/// What a server did with a body far larger than it takes.
struct FloodOutcome {
    /// The answer's status line and headers; "" when none came within 10 s.
    std::string answer;
    /// Body bytes sent when the answer's head had arrived.
    std::size_t sentWhenAnswered = 0;
    /// Body bytes sent in all.
    std::size_t sent = 0;
    /// Whether a send failed (the server closed or reset) before the whole body was out.
    bool sendFailed = false;
};

/// Sends a request whose body is far past a server's limit from one thread, while the caller's
/// waits for the answer: a server that enforces its limit while reading answers and stops
/// reading early, so the answer comes and the sends fail long before the body's end.
class BodyFlood {
public:
    /// Sends `head` (which must end with the blank line and announce the body: chunked, or a
    /// Content-Length of `bodyBytes`) to 127.0.0.1:`port`, then `bodyBytes` of body, chunked in
    /// 64 KiB chunks when `chunked`.
    static FloodOutcome Send(int port, const std::string& head, std::size_t bodyBytes, bool chunked);
    /// Floods 127.0.0.1:`port` three ways with `bodyBytes` each: a chunked POST and a sized POST
    /// (413 expected) and a chunked PUT no route reads (400), every head starting with the method
    /// and then `rest` (" /path HTTP/1.1\r\n" and the headers, without the blank line). Expects
    /// (gtest) each answered and cut off within the first quarter of the body, and records the
    /// figures as test properties.
    static void ExpectRefusedEarly(int port, const std::string& rest, std::size_t bodyBytes);
};

} // namespace Tovra::Testing
