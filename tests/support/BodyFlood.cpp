#include "support/BodyFlood.h"

#include "support/RawConnection.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace Tovra::Testing {

FloodOutcome BodyFlood::Send(int port, const std::string& head, std::size_t bodyBytes, bool chunked)
{
    constexpr std::size_t CHUNK = 64 * 1024;
    RawConnection connection(port);
    std::atomic<std::size_t> sent{0};
    std::atomic<bool> failed{false};
    std::thread sender([&] {
        char size[16];
        std::snprintf(size, sizeof(size), "%zx\r\n", CHUNK);
        const std::string piece = chunked ? size + std::string(CHUNK, 'x') + "\r\n" : std::string(CHUNK, 'x');
        bool ok = connection.Send(head);
        while (ok && sent + CHUNK <= bodyBytes) {
            ok = connection.Send(piece);
            if (ok) sent += CHUNK;
        }
        if (ok && chunked) ok = connection.Send("0\r\n\r\n");
        failed = !ok;
    });
    FloodOutcome outcome;
    outcome.answer = connection.ReadUntil("\r\n\r\n", std::chrono::seconds(10));
    outcome.sentWhenAnswered = sent;
    sender.join();
    outcome.sent = sent;
    outcome.sendFailed = failed;
    if (auto end = outcome.answer.find("\r\n\r\n"); end != std::string::npos) outcome.answer.resize(end);
    return outcome;
}

} // namespace Tovra::Testing
