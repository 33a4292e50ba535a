#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpClientAccess.h>
#include <tovra/engine/net/HttpRequest.h>

#include "support/HttpPump.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Testing::LoopbackServer;
using Tovra::Testing::PumpUntil;
using namespace std::chrono_literals;

namespace {

class HttpLifetime : public ::testing::Test {
protected:
    HttpLifetime()
    {
        server.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            server.HoldUntilReleased();
            res.set_content("late", "text/plain");
        });
        server.Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("quick", "text/plain"); });
    }

    LoopbackServer server{{.threads = 16}};
};

} // namespace

// ASan's leak check is half of this test: every aborted transfer must free its handle and buffers.
TEST_F(HttpLifetime, DestroyingRequestsInFlightAbortsThem)
{
    HttpClient client;
    std::vector<std::unique_ptr<HttpRequest>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<HttpRequest>(client, HttpMethod::Get, server.Url("/hold")));
        held.back()->Send();
    }
    ASSERT_TRUE(PumpUntil(
        client, [&] { return server.HeldCount() == 8; }, 10s));
    EXPECT_EQ(client.ActiveCount(), 8u);

    held.erase(held.begin(), held.begin() + 5);
    EXPECT_EQ(client.ActiveCount(), 3u);
    HttpRequest fast(client, HttpMethod::Get, server.Url("/fast"));
    fast.Send();
    ASSERT_TRUE(PumpUntil(
        client, [&] { return fast.IsDone(); }, 10s));
    EXPECT_EQ(fast.Body(), "quick") << "the client carries on after aborts";

    held.clear();
    EXPECT_EQ(client.ActiveCount(), 0u);
    client.Poll(); // nothing left to drive or resume
}

TEST_F(HttpLifetime, RequestsMayOutliveTheirClient)
{
    auto client = std::make_unique<HttpClient>();
    HttpRequest running(*client, HttpMethod::Get, server.Url("/hold"));
    HttpRequest finished(*client, HttpMethod::Get, server.Url("/fast"));
    HttpRequest unsent(*client, HttpMethod::Get, server.Url("/fast"));
    running.Send();
    finished.Send();
    ASSERT_TRUE(PumpUntil(
        *client, [&] { return finished.IsDone() && server.HeldCount() == 1; }, 10s));

    client.reset();
    EXPECT_TRUE(running.IsDone());
    EXPECT_EQ(running.Result(), HttpResult::ConnectionError);
    EXPECT_NE(running.Error().find("shut down"), std::string::npos) << running.Error();
    EXPECT_EQ(finished.Result(), HttpResult::Success) << "a finished outcome stays as it was";
    EXPECT_EQ(finished.Body(), "quick");
    EXPECT_THROW(unsent.Send(), HttpError);
}

// A burst's handles are kept while such bursts come, and given back a while after the last one:
// the pool shrinks to the floor once two quiet stretches of Polls have passed.
TEST(HttpPool, ABurstsHandlesAreGivenBackAfterAQuietWhile)
{
    LoopbackServer server{{.threads = 64}}; // the whole burst at once
    server.Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("quick", "text/plain"); });
    HttpClient client;
    auto burst = [&] {
        std::vector<std::unique_ptr<HttpRequest>> requests;
        for (int i = 0; i < 48; ++i) {
            requests.push_back(std::make_unique<HttpRequest>(client, HttpMethod::Get, server.Url("/fast")));
            requests.back()->Send();
        }
        ASSERT_TRUE(PumpUntil(
            client, [&] { return client.ActiveCount() == 0; }, 10s));
        for (auto& request : requests) EXPECT_EQ(request->Result(), HttpResult::Success) << request->Error();
    };
    burst();
    EXPECT_EQ(Tovra::Engine::HttpClientAccess::PooledHandleCount(client), 48u);

    const int quietStretch = 3600; // Polls
    for (int i = 0; i < quietStretch; ++i) client.Poll();
    burst(); // the same height again: nothing was given back meanwhile
    EXPECT_EQ(Tovra::Engine::HttpClientAccess::PooledHandleCount(client), 48u);

    for (int i = 0; i < 2 * quietStretch; ++i) client.Poll();
    EXPECT_EQ(Tovra::Engine::HttpClientAccess::PooledHandleCount(client), 32u);
    burst(); // and they come back when needed
    EXPECT_EQ(Tovra::Engine::HttpClientAccess::PooledHandleCount(client), 48u);
}
