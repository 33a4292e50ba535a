#include "sandbox/SandboxClient.h"
#include "sandbox/SandboxRoutes.h"

#include "support/HttpPump.h"

#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpRequest.h>

#include <gtest/gtest.h>

using namespace Tovra::Testing;
using Tovra::Sandbox::FaultPlan;
using Tovra::Sandbox::Sandbox;
using namespace std::chrono_literals;

namespace {

class SandboxFaults : public ::testing::Test {
protected:
    SandboxReply Loyalty() const { return client.Post(LOYALTY, LoyaltyBody(), Bearer()); }
    std::string LoyaltyBody() const { return R"({"user":{"id":"player-1"}})"; }
    httplib::Headers Bearer() const { return SandboxClient::Bearer(sandbox.MintIdToken("player-1", "p1@example.com")); }
    SandboxReply Checkout() const { return client.Post(CHECKOUT, JsonRoutes().front().body, client.ApiKey()); }

    // The same call through the engine's libcurl client, which sees what a game would.
    std::unique_ptr<Tovra::Engine::HttpRequest> CurlCheckout()
    {
        auto request = std::make_unique<Tovra::Engine::HttpRequest>(curl, Tovra::Engine::HttpMethod::Post, sandbox.BaseUrl() + CHECKOUT);
        request->SetHeader("X-Tovra-Api-Key", sandbox.ApiKey());
        request->SetHeader("Content-Type", "application/json");
        request->SetBody(JsonRoutes().front().body);
        request->Send();
        EXPECT_TRUE(PumpUntil(curl, [&] { return request->IsDone(); }, 10s)) << "the request never ended";
        return request;
    }

    std::vector<int> RecordedStatuses() const
    {
        std::vector<int> statuses;
        for (const auto& call : sandbox.Calls()) statuses.push_back(call.status);
        return statuses;
    }

    static constexpr const char* LOYALTY = "/sdk/generate_loyalty_url";
    static constexpr const char* CHECKOUT = "/sdk/server/checkout_links/generate_quick_pay_url";

    Sandbox sandbox;
    SandboxClient client{sandbox};
    Tovra::Engine::HttpClient curl;
};

} // namespace

TEST_F(SandboxFaults, StatusOverrideKeepsTheNormalBodyOrSendsTheGivenOne)
{
    FaultPlan unavailable;
    unavailable.status = 503;
    sandbox.SetFault(LOYALTY, unavailable);
    auto reply = Loyalty();
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.Json().value("url", "").rfind(sandbox.BaseUrl() + "/loyalty?user=", 0), 0u) << reply.body;

    FaultPlan broken;
    broken.status = 500;
    broken.body = R"({"error":"internal"})";
    sandbox.SetFault(LOYALTY, broken);
    reply = Loyalty();
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, R"({"error":"internal"})");
    EXPECT_EQ(reply.contentType, "application/json");

    // Status 201 with a valid body: success for HTTP, failure for a client that wants exactly 200.
    FaultPlan created;
    created.status = 201;
    sandbox.SetFault(LOYALTY, created);
    EXPECT_EQ(Loyalty().status, 201);
}

TEST_F(SandboxFaults, FaultsCountDownPerPathAndAreRecordedWithTheirStatus)
{
    FaultPlan twice;
    twice.status = 503;
    twice.times = 2;
    sandbox.SetFault(LOYALTY, twice);
    EXPECT_EQ(Checkout().status, 200) << "another path is not affected";
    EXPECT_EQ(Loyalty().status, 503);
    EXPECT_EQ(Loyalty().status, 503);
    EXPECT_EQ(Loyalty().status, 200);
    EXPECT_EQ(RecordedStatuses(), (std::vector<int>{200, 503, 503, 200}));

    FaultPlan forever;
    forever.status = 502;
    sandbox.SetFault(LOYALTY, forever);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Loyalty().status, 502);
    sandbox.ClearFaults();
    EXPECT_EQ(Loyalty().status, 200);

    FaultPlan later = forever;
    sandbox.SetFault(LOYALTY, later);
    later.status = 504;
    sandbox.SetFault(LOYALTY, later);
    EXPECT_EQ(Loyalty().status, 504) << "a later plan replaces the earlier";
}

TEST_F(SandboxFaults, DelayHoldsTheAnswerBack)
{
    FaultPlan slow;
    slow.delay = 300ms;
    slow.times = 1;
    sandbox.SetFault(LOYALTY, slow);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Loyalty().status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(SandboxFaults, TeardownDoesNotWaitForADelayedAnswer)
{
    auto start = std::chrono::steady_clock::now();
    {
        Sandbox slow;
        FaultPlan plan;
        plan.delay = 60s;
        slow.SetFault(LOYALTY, plan);
        auto request = std::make_unique<Tovra::Engine::HttpRequest>(curl, Tovra::Engine::HttpMethod::Post, slow.BaseUrl() + LOYALTY);
        request->SetBody(LoyaltyBody());
        request->Send();
        ASSERT_TRUE(PumpUntil(curl, [&] { return slow.WaitForArrivals(1, 0ms); }, 10s));
        ASSERT_FALSE(request->IsDone());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(SandboxFaults, DroppedConnectionReachesTheClientAsAConnectionErrorWithoutStatus)
{
    FaultPlan drop;
    drop.dropConnection = true;
    drop.times = 1;
    sandbox.SetFault(CHECKOUT, drop);

    auto request = CurlCheckout();
    EXPECT_EQ(request->Result(), Tovra::Engine::HttpResult::ConnectionError) << request->Error();
    EXPECT_EQ(request->ResponseCode(), 0);
    EXPECT_TRUE(request->Body().empty());
    ASSERT_EQ(RecordedStatuses(), std::vector<int>{0});
    EXPECT_TRUE(sandbox.CheckoutIds().empty()) << "a dropped call did nothing";

    auto again = CurlCheckout();
    EXPECT_EQ(again->Result(), Tovra::Engine::HttpResult::Success) << again->Error();
}

TEST_F(SandboxFaults, TruncatedBodyStopsHalfwayAndReachesTheClientAsAnError)
{
    auto normal = CurlCheckout();
    ASSERT_EQ(normal->Result(), Tovra::Engine::HttpResult::Success);
    std::size_t fullLength = normal->Body().size();

    FaultPlan truncate;
    truncate.truncateBody = true;
    sandbox.SetFault(CHECKOUT, truncate);
    auto cut = CurlCheckout();
    EXPECT_EQ(cut->Result(), Tovra::Engine::HttpResult::ConnectionError) << cut->Error();
    EXPECT_EQ(cut->ResponseCode(), 200);
    EXPECT_EQ(cut->Body().size(), fullLength / 2);
    EXPECT_EQ(cut->Body().rfind("{\"url\":\"" + sandbox.BaseUrl() + "/checkout/chk_", 0), 0u) << cut->Body();
    EXPECT_TRUE(nlohmann::json::parse(cut->Body(), nullptr, false).is_discarded());

    auto viaHttplib = Checkout();
    EXPECT_NE(viaHttplib.error, httplib::Error::Success);
    EXPECT_EQ(RecordedStatuses(), (std::vector<int>{200, 200, 200}));
}

TEST_F(SandboxFaults, NonJsonAndLargeBodiesAnswer200)
{
    FaultPlan garbage;
    garbage.nonJsonBody = true;
    garbage.times = 1;
    sandbox.SetFault(LOYALTY, garbage);
    auto reply = client.Post(LOYALTY, LoyaltyBody()); // no token: 401 without the fault
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.body.empty());
    EXPECT_TRUE(reply.Json().is_discarded()) << reply.body;

    FaultPlan large;
    large.largeBodyBytes = 3 * 1024 * 1024;
    sandbox.SetFault(CHECKOUT, large);
    reply = Checkout();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.size(), large.largeBodyBytes);
    auto json = reply.Json();
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json.value("url", ""), sandbox.BaseUrl() + "/checkout/" + json.value("id", "")) << "the real answer, padded";
    EXPECT_EQ(json["pad"].get<std::string>().find_first_not_of('x'), std::string::npos);

    // Through libcurl too: the whole body arrives.
    auto request = CurlCheckout();
    EXPECT_EQ(request->Result(), Tovra::Engine::HttpResult::Success) << request->Error();
    EXPECT_EQ(request->Body().size(), large.largeBodyBytes);
}
