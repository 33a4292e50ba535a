#include "sandbox/SandboxClient.h"
#include "sandbox/SandboxRoutes.h"
#include "support/BodyFlood.h"
#include "support/SlowClients.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using namespace Tovra::Testing;
using Tovra::Sandbox::Sandbox;

namespace {

constexpr std::size_t LIMIT = 1024 * 1024;
constexpr std::size_t FLOOD = 64 * 1024 * 1024;

// A client with short deadlines: a locked-out server shows as a failed call, not a slow one.
httplib::Result PromptPost(const Sandbox& sandbox, const RouteCase& route)
{
    httplib::Client client("127.0.0.1", sandbox.Port());
    client.set_connection_timeout(2s);
    client.set_read_timeout(2s);
    client.set_write_timeout(2s);
    return client.Post(route.path.c_str(), SandboxClient(sandbox).ApiKey(), route.body, "application/json");
}

} // namespace

TEST(SandboxLimits, RefusesABodyPastTheLimitWhileItArrives)
{
    Sandbox sandbox;
    const auto& route = JsonRoutes().front();
    const std::string start = " " + route.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    BodyFlood::ExpectRefusedEarly(sandbox.Port(), start, FLOOD);

    // A chunked body within the limit reaches its route whole, and one a byte past it does not.
    httplib::Client client("127.0.0.1", sandbox.Port());
    auto chunked = [&](std::string body) {
        return client.Post(
            route.path.c_str(), SandboxClient(sandbox).ApiKey(),
            [body = std::move(body)](std::size_t, httplib::DataSink& sink) {
                sink.write(body.data(), body.size());
                sink.done();
                return true;
            },
            "application/json");
    };
    auto padded = route.body;
    padded.insert(padded.size() - 1, ",\"pad\":\"" + std::string(LIMIT - route.body.size() - 9, ' ') + "\"");
    ASSERT_EQ(padded.size(), LIMIT);
    auto whole = chunked(padded);
    ASSERT_TRUE(whole) << httplib::to_string(whole.error());
    EXPECT_EQ(whole->status, 200) << whole->body.substr(0, 200);
    auto over = chunked(padded + " ");
    ASSERT_TRUE(over) << httplib::to_string(over.error());
    EXPECT_EQ(over->status, 413);
    EXPECT_NE(over->body.find("payload_too_large"), std::string::npos) << over->body;
}

// 300 connections that trickle their heads, half of them after a first request on the same
// connection, and a normal call still gets its answer within 2 s while they all still trickle.
// The gate's head deadline (3 s) then closes every one of them.
TEST(SandboxLimits, SlowClientsLockNobodyOut)
{
    Sandbox sandbox;
    const auto& route = JsonRoutes().front();
    SlowClients fresh(sandbox.Port(), 150, SlowClients::Start::AtOnce);
    SlowClients keptAlive(sandbox.Port(), 150, SlowClients::Start::AfterARequest);
    std::this_thread::sleep_for(1200ms); // every one has sent a byte more by now

    auto started = std::chrono::steady_clock::now();
    auto reply = PromptPost(sandbox, route);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(fresh.StillOpen(), 150u);
    EXPECT_EQ(keptAlive.StillOpen(), 150u);
    RecordProperty("normal call ms", std::to_string(took.count()));

    EXPECT_EQ(fresh.WaitUntilAllClosed(5s), 0u);
    EXPECT_EQ(keptAlive.WaitUntilAllClosed(5s), 0u);
}

// More slow clients than may wait (512): the oldest are closed as the newer come in, and the
// server keeps answering.
TEST(SandboxLimits, AFloodOfSlowClientsPushesOutItsOldest)
{
    Sandbox sandbox;
    SlowClients oldest(sandbox.Port(), 100, SlowClients::Start::AtOnce);
    SlowClients newer(sandbox.Port(), 512, SlowClients::Start::AtOnce);
    EXPECT_EQ(oldest.WaitUntilAllClosed(2s), 0u) << "the head deadline is 3 s: only the cap closes them this soon";
    auto reply = PromptPost(sandbox, JsonRoutes().front());
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200);
    // The call itself pushed one more out.
    EXPECT_GE(newer.StillOpen(), 510u);
}
