/*
 * Pours a request into a server from one thread while the calling thread waits for the answer, and
 * reports how much had gone out by then and in all. Both threads share one connection, and two
 * atomics carry the byte count and the send result back. The three-way check runs this once per
 * request shape and demands an early refusal from each.
 */
#include "support/BodyFlood.h"

#include "support/RawConnection.h"

#include <gtest/gtest.h>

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
        // A chunk starts with its length in hex: 65536 becomes "10000" and a line break. A chunked
        // piece is thus longer than CHUNK, though only its payload is counted.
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
    // Read before the join, while the sender may still be running, so it can be lower than the
    // final count.
    outcome.sentWhenAnswered = sent;
    sender.join();
    outcome.sent = sent;
    outcome.sendFailed = failed;
    if (auto end = outcome.answer.find("\r\n\r\n"); end != std::string::npos) outcome.answer.resize(end);
    return outcome;
}

void BodyFlood::ExpectRefusedEarly(int port, const std::string& rest, std::size_t bodyBytes)
{
    struct Case {
        const char* name;
        std::string head;
        bool chunked;
        const char* status;
    };
    for (const Case& c : {Case{"chunked", "POST" + rest + "Transfer-Encoding: chunked\r\n\r\n", true, "HTTP/1.1 413"},
                          Case{"sized", "POST" + rest + "Content-Length: " + std::to_string(bodyBytes) + "\r\n\r\n", false, "HTTP/1.1 413"},
                          // No route reads a PUT body: the connection's byte allowance ends it instead.
                          Case{"chunked, no route", "PUT" + rest + "Transfer-Encoding: chunked\r\n\r\n", true, "HTTP/1.1 400"}}) {
        SCOPED_TRACE(c.name);
        auto outcome = Send(port, c.head, bodyBytes, c.chunked);
        EXPECT_TRUE(outcome.answer.starts_with(c.status)) << outcome.answer;
        // For a 64 MiB body, both counts must stay under 16 MiB. Sent bytes may still sit in
        // socket buffers, so they can exceed what the server has read.
        EXPECT_LT(outcome.sentWhenAnswered, bodyBytes / 4) << "the answer came only after most of the body";
        EXPECT_TRUE(outcome.sendFailed) << "the server read all " << outcome.sent << " bytes";
        EXPECT_LT(outcome.sent, bodyBytes / 4);
        ::testing::Test::RecordProperty(std::string(c.name) + " sent when answered", std::to_string(outcome.sentWhenAnswered));
        ::testing::Test::RecordProperty(std::string(c.name) + " sent", std::to_string(outcome.sent));
    }
}

} // namespace Tovra::Testing
