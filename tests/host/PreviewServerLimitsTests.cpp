#include "preview/PreviewServer.h"

#include "support/BodyFlood.h"
#include "support/SlowClients.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using namespace Tovra::Testing;
using Tovra::Host::PreviewInput;
using Tovra::Host::PreviewServer;

namespace {

constexpr std::size_t FLOOD = 64 * 1024 * 1024;
constexpr const char* CLICK = R"({"type":"click","id":3})";

// A server whose input callback counts; the page folder does not matter here.
class PreviewServerLimits : public ::testing::Test {
protected:
    PreviewServerLimits()
    {
        PreviewServer::Options options;
        options.pageDir = "/nonexistent";
        options.heartbeat = 50ms;
        options.onInput = [this](const PreviewInput&) { ++inputs; };
        server = std::make_unique<PreviewServer>(std::move(options));
    }

    // Short deadlines: a locked-out server shows as a failed call, not a slow one. It speaks as
    // the preview's own page, with this run's secret.
    httplib::Client PromptClient() const
    {
        httplib::Client client("127.0.0.1", server->Port());
        client.set_default_headers({{PreviewServer::SESSION_HEADER, server->Session()}});
        client.set_connection_timeout(2s);
        client.set_read_timeout(2s);
        client.set_write_timeout(2s);
        return client;
    }

    std::unique_ptr<PreviewServer> server;
    std::atomic<int> inputs{0};
};

} // namespace

TEST_F(PreviewServerLimits, RefusesAnInputBodyPastTheLimitWhileItArrives)
{
    const std::string start
        = " /input HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->Port()) + "\r\nContent-Type: application/json\r\n";
    BodyFlood::ExpectRefusedEarly(server->Port(), start, FLOOD);
    EXPECT_EQ(inputs, 0);

    // A chunked input within the limit is taken; one past it by a byte is not.
    auto client = PromptClient();
    auto chunked = [&](std::string body) {
        return client.Post(
            "/input", {},
            [body = std::move(body)](std::size_t, httplib::DataSink& sink) {
                sink.write(body.data(), body.size());
                sink.done();
                return true;
            },
            "application/json");
    };
    std::string padded = CLICK;
    padded.append(PreviewInput::MAX_BODY_BYTES - padded.size(), ' ');
    auto taken = chunked(padded);
    ASSERT_TRUE(taken) << httplib::to_string(taken.error());
    EXPECT_EQ(taken->status, 204) << taken->body;
    EXPECT_EQ(inputs, 1);
    auto refused = chunked(padded + " ");
    ASSERT_TRUE(refused) << httplib::to_string(refused.error());
    EXPECT_EQ(refused->status, 413);
    EXPECT_EQ(inputs, 1);
}

// 40 connections that trickle their heads, half after a first request on the same connection:
// input still gets its answer within 2 s while they trickle on, the head deadline (3 s) then
// closes them, and an event stream open all the while is not taken for one of them.
TEST_F(PreviewServerLimits, SlowClientsLockNobodyOut)
{
    std::atomic<int> heartbeats{0};
    std::atomic<bool> leave{false};
    std::thread viewer([&] {
        httplib::Client client("127.0.0.1", server->Port());
        client.set_read_timeout(5s);
        client.Get(std::string("/events?") + PreviewServer::SESSION_PARAM + "=" + server->Session(),
                   [&](const char* data, std::size_t size) {
                       if (std::string_view(data, size).find(": heartbeat") != std::string_view::npos) ++heartbeats;
                       return !leave;
                   });
    });

    SlowClients fresh(server->Port(), 20, SlowClients::Start::AtOnce);
    SlowClients keptAlive(server->Port(), 20, SlowClients::Start::AfterARequest);
    std::this_thread::sleep_for(1200ms); // every one has sent a byte more by now

    auto client = PromptClient();
    auto started = std::chrono::steady_clock::now();
    auto reply = client.Post("/input", CLICK, "application/json");
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 204);
    EXPECT_EQ(inputs, 1);
    EXPECT_EQ(fresh.StillOpen(), 20u);
    EXPECT_EQ(keptAlive.StillOpen(), 20u);
    RecordProperty("input ms", std::to_string(took.count()));

    EXPECT_EQ(fresh.WaitUntilAllClosed(5s), 0u);
    EXPECT_EQ(keptAlive.WaitUntilAllClosed(5s), 0u);
    int before = heartbeats;
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (heartbeats == before && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_GT(heartbeats, before) << "the event stream ended with the slow clients";
    leave = true;
    viewer.join();
}
