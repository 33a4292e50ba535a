/*
 * Sends requests to a sandbox in the same process and checks the record it keeps of them: which
 * requests are recorded, what is stored for each, and which are dropped when a bound is reached.
 * WaitForCalls goes by the number of calls received, while Calls returns those still kept, so the
 * two can differ once old calls have been dropped.
 */
#include "sandbox/SandboxClient.h"
#include "sandbox/SandboxRoutes.h"

#include <gtest/gtest.h>

#include <strings.h>

using namespace Tovra::Testing;
using Tovra::Sandbox::Sandbox;
using namespace std::chrono_literals;

TEST(SandboxRecording, KeepsEachApiCallAsReceivedWithItsStatus)
{
    Sandbox sandbox;
    SandboxClient client(sandbox);
    EXPECT_FALSE(sandbox.WaitForCalls(1, 20ms)) << "nothing came in yet";

    const auto& route = JsonRoutes().front();
    client.Post(route.path, route.body, {{"X-Tovra-Api-Key", sandbox.ApiKey()}, {"x-tovra-orvel-sdk-version", "0.9.1"}});
    client.Post(route.path, route.body);
    client.Post("/sdk/misspelt_route", "{}");
    client.Get("/loyalty?user=p");
    client.Post("/checkout/chk_x", "");
    client.Post("/__admin/clear-faults", "");
    // Six requests went out but only three count: the good one, the one without a key, and the
    // misspelt route.
    ASSERT_TRUE(sandbox.WaitForCalls(3, 5s));

    auto calls = sandbox.Calls();
    ASSERT_EQ(calls.size(), 3u) << "pages and admin calls are not recorded";
    EXPECT_EQ(calls[0].method, "POST");
    EXPECT_EQ(calls[0].path, route.path);
    EXPECT_EQ(calls[0].body, route.body);
    EXPECT_EQ(calls[0].status, 200);
    EXPECT_EQ(calls[0].Header("x-tovra-api-key"), sandbox.ApiKey());
    // Sent in lower case and read in upper case: header names are looked up without regard to
    // case.
    EXPECT_EQ(calls[0].Header("X-TOVRA-ORVEL-SDK-VERSION"), "0.9.1");
    EXPECT_EQ(calls[0].Header("Content-Type"), "application/json");
    EXPECT_FALSE(calls[0].HasHeader("REMOTE_ADDR")) << "httplib's own bookkeeping is not a received header";
    EXPECT_FALSE(calls[1].HasHeader("X-Tovra-Api-Key"));
    EXPECT_EQ(calls[1].status, 401);
    EXPECT_EQ(calls[2].path, "/sdk/misspelt_route");
    EXPECT_EQ(calls[2].status, 404);

    // httplib keeps headers sorted by name, whatever order they came in.
    for (std::size_t i = 1; i < calls[0].headers.size(); ++i)
        EXPECT_LE(::strcasecmp(calls[0].headers[i - 1].first.c_str(), calls[0].headers[i].first.c_str()), 0);

    sandbox.ClearCalls();
    EXPECT_TRUE(sandbox.Calls().empty());
    client.Post(route.path, route.body, client.ApiKey());
    EXPECT_TRUE(sandbox.WaitForCalls(1, 5s));
}

TEST(SandboxRecording, KeepsOnlyTheLatestCallsWithinItsBounds)
{
    struct Case {
        const char* name;
        std::size_t keptCalls;
        std::size_t keptCallBytes;
        std::size_t bodySize;
        std::vector<std::string> keptPaths;
    };
    // Five calls are sent in each case and the oldest go first. With 400-byte bodies and a bound
    // of 1000, two calls take 800 and a third would make 1200, so c4 and c5 remain. In the last
    // case even one body is over the bound, yet the newest call stays.
    const std::vector<Case> cases = {
        {"by count", 3, 1 << 20, 10, {"/sdk/c3", "/sdk/c4", "/sdk/c5"}},
        {"by body bytes", 100, 1000, 400, {"/sdk/c4", "/sdk/c5"}},
        {"one call larger than the bound is still kept", 100, 100, 400, {"/sdk/c5"}},
    };
    for (const auto& c : cases) {
        Tovra::Sandbox::SandboxConfig config;
        config.keptCalls = c.keptCalls;
        config.keptCallBytes = c.keptCallBytes;
        Sandbox sandbox(config);
        SandboxClient client(sandbox);
        for (int i = 1; i <= 5; ++i) client.Post("/sdk/c" + std::to_string(i), std::string(c.bodySize, 'x'));
        EXPECT_TRUE(sandbox.WaitForCalls(5, 5s)) << c.name << ": every call still counts";
        std::vector<std::string> paths;
        for (const auto& call : sandbox.Calls()) paths.push_back(call.path);
        EXPECT_EQ(paths, c.keptPaths) << c.name;
    }
}
