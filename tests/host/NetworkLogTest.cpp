// The preview's network panel, engine side: a real exchange on the engine's client reaches the
// page's feed as an entry whose secrets are masked.
#include "preview/NetworkLog.h"
#include "preview/PreviewFeed.h"
#include "preview/PreviewServer.h"
#include "support/EngineFixture.h"
#include "support/LoopbackServer.h"

#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpRequest.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace Tovra::Engine;

namespace {

struct Backend {
    Tovra::Testing::LoopbackServer server;
};

class NetworkLogTest : public Backend, public Tovra::Testing::EngineFixture {};

TEST_F(NetworkLogTest, AnExchangeReachesTheFeedWithItsSecretsMasked)
{
    server.Post("/oauth2/token", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"access_token":"acc-secret-1","id_token":"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.c2ln","expires_in":300})",
                        "application/json");
    });
    auto network = std::make_shared<Tovra::Host::NetworkLog>();
    engine().GetHttp().SetObserver(network);
    Tovra::Host::PreviewServer preview(Tovra::Host::PreviewServer::Options{});
    Tovra::Host::PreviewFeed feed(engine(), preview, nullptr, nullptr, network.get());
    auto& broadcast = preview.Broadcast();
    Step();
    auto ticket = broadcast.RequestSnapshot();
    Step();
    auto snapshot = broadcast.WaitSnapshot(ticket, 0ms);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(nlohmann::json::parse(snapshot->text)["net"].empty());

    HttpRequest request(engine().GetHttp(), HttpMethod::Post, server.Url("/oauth2/token"));
    request.SetHeader("X-Tovra-Api-Key", "key-secret-2");
    request.SetForm({{"grant_type", "authorization_code"}, {"code", "code-secret-3"}, {"code_verifier", "verifier-secret-4"}});
    request.Send();
    ASSERT_TRUE(PumpFramesUntil([&] { return request.IsDone(); }));
    Step();

    std::string all;
    nlohmann::json entry;
    for (auto batch = broadcast.WaitMessages(snapshot->sequence, 0ms); const auto& text : batch.messages) {
        all += text;
        auto message = nlohmann::json::parse(text);
        if (message.contains("net")) entry = message["net"][0];
    }
    ASSERT_TRUE(entry.is_object()) << all;
    EXPECT_EQ(entry["method"], "POST");
    EXPECT_EQ(entry["path"], "/oauth2/token");
    EXPECT_EQ(entry["status"], 200);
    EXPECT_EQ(entry["result"], "ok");
    EXPECT_EQ(entry["requestBody"], "grant_type=authorization_code&code=•••&code_verifier=•••");
    EXPECT_EQ(entry["requestHeaders"][0], (nlohmann::json{"X-Tovra-Api-Key", "•••"}));
    EXPECT_GT(entry["received"].get<int>(), 0);
    for (const char* secret : {"acc-secret", "key-secret", "code-secret", "verifier-secret", "eyJ"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;

    // A viewer arriving later gets the entry in its snapshot.
    auto late = broadcast.RequestSnapshot();
    Step();
    auto again = broadcast.WaitSnapshot(late, 0ms);
    ASSERT_TRUE(again);
    EXPECT_EQ(nlohmann::json::parse(again->text)["net"].size(), 1u);
}

// A body nested past the JSON limit is held back as such, and read only up to the limit (a
// whole reading once crashed the demo on an answer of 70,000 levels).
TEST_F(NetworkLogTest, AnAnswerNestedTooDeepIsShownAsNotShown)
{
    const std::string deep = R"({"url":)" + std::string(70000, '[') + std::string(70000, ']') + R"(,"id":"x"})";
    server.Get("/deep", [&deep](const httplib::Request&, httplib::Response& res) { res.set_content(deep, "application/json"); });
    auto network = std::make_shared<Tovra::Host::NetworkLog>();
    engine().GetHttp().SetObserver(network);

    HttpRequest request(engine().GetHttp(), HttpMethod::Get, server.Url("/deep"));
    request.Send();
    ASSERT_TRUE(PumpFramesUntil([&] { return request.IsDone(); }));
    Step();

    auto entries = network->All();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["status"], 200);
    EXPECT_EQ(entries[0]["received"], deep.size());
    EXPECT_EQ(entries[0]["responseBody"], "••• (JSON nested deeper than 64 levels, not shown)");
}

} // namespace
