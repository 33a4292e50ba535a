/*
 * Presents good and bad credentials to each JSON route and checks that it accepts just the kind it
 * is meant for. Credentials draws on two sandboxes, so that keys and tokens issued by the second
 * look right but belong elsewhere. The parameterised test derives the expected result from the
 * route's kind and the credential's two flags, then checks either a normal answer or a 401 that
 * does not repeat the secret. Two further tests cover configured and generated keys.
 */
#include "sandbox/SandboxClient.h"
#include "sandbox/SandboxRoutes.h"

#include <gtest/gtest.h>

using namespace Tovra::Testing;
using Tovra::Sandbox::Sandbox;
using Tovra::Sandbox::SandboxConfig;
using namespace std::chrono_literals;

namespace {

// One credential a client might present, and whether each kind of route must take it.
struct Credential {
    std::string name;
    httplib::Headers headers;
    std::string secret; // the key or token presented, which no answer may echo
    bool opensApiKeyRoutes;
    bool opensBearerRoutes;
};

class SandboxAuth : public ::testing::TestWithParam<RouteCase> {
protected:
    std::vector<Credential> Credentials() const
    {
        std::string token = sandbox.MintIdToken("player-1", "p1@example.com");
        // A lifetime of -1 s makes the token out of date from the moment it is minted, so no
        // waiting is needed.
        std::string expired = sandbox.MintIdToken("player-1", "p1@example.com", "Test Player", -1s);
        std::string forged = stranger.MintIdToken("player-1", "p1@example.com");
        // Same signature, a payload that claims someone else.
        std::string tampered = token;
        // Two places past the first dot lies inside the payload, which the signature covers. An A
        // becomes B and other characters become A, so the token is sure to differ.
        auto firstDot = tampered.find('.');
        tampered[firstDot + 2] = tampered[firstDot + 2] == 'A' ? 'B' : 'A';
        return {
            {"nothing", {}, "", false, false},
            {"right key", client.ApiKey(), sandbox.ApiKey(), true, false},
            {"right key, lower-case header name", {{"x-tovra-api-key", sandbox.ApiKey()}}, sandbox.ApiKey(), true, false},
            {"wrong key", {{"X-Tovra-Api-Key", stranger.ApiKey()}}, stranger.ApiKey(), false, false},
            {"key one character short", {{"X-Tovra-Api-Key", sandbox.ApiKey().substr(1)}}, sandbox.ApiKey().substr(1), false, false},
            {"valid token", SandboxClient::Bearer(token), token, false, true},
            {"valid token, lower-case scheme", {{"authorization", "bearer " + token}}, token, false, true},
            {"expired token", SandboxClient::Bearer(expired), expired, false, false},
            {"token signed by another sandbox", SandboxClient::Bearer(forged), forged, false, false},
            {"tampered token", SandboxClient::Bearer(tampered), tampered, false, false},
            {"not a token", SandboxClient::Bearer("not-a-jwt"), "not-a-jwt", false, false},
            {"API key as bearer token", SandboxClient::Bearer(sandbox.ApiKey()), sandbox.ApiKey(), false, false},
        };
    }

    Sandbox sandbox;
    Sandbox stranger; // a second sandbox: its own key and its own token secret
    SandboxClient client{sandbox};
};

} // namespace

TEST_P(SandboxAuth, AcceptsOnlyItsOwnCredentials)
{
    const RouteCase& route = GetParam();
    for (const auto& credential : Credentials()) {
        SCOPED_TRACE(credential.name);
        // A route without authentication takes every credential, even a broken one. Otherwise the
        // flag for the route's kind decides: a valid token on an API-key route has
        // opensApiKeyRoutes false and must get 401.
        bool accepted = route.auth == RouteAuth::None
            || (route.auth == RouteAuth::ApiKey ? credential.opensApiKeyRoutes : credential.opensBearerRoutes);
        auto reply = client.Post(route.path, BodyFor(route, sandbox), credential.headers);
        ASSERT_EQ(reply.error, httplib::Error::Success);
        EXPECT_EQ(reply.contentType, "application/json");
        auto json = reply.Json();
        ASSERT_TRUE(json.is_object()) << reply.body;
        if (accepted) {
            EXPECT_EQ(reply.status, 200) << reply.body;
            EXPECT_TRUE(json.contains(route.answerMember)) << reply.body;
        } else {
            EXPECT_EQ(reply.status, 401) << reply.body;
            EXPECT_EQ(json.value("error", ""), "unauthorized");
            EXPECT_FALSE(json.value("message", "").empty());
            // Whatever was presented stays out of the answer.
            if (!credential.secret.empty()) {
                // An empty string is found in any text, so the search makes sense only for a
                // credential that carries a secret.
                EXPECT_EQ(reply.body.find(credential.secret), std::string::npos);
            }
        }
    }
}

// The suffix comes from the route's name, so a failing case tells which route it was.
INSTANTIATE_TEST_SUITE_P(Routes, SandboxAuth, ::testing::ValuesIn(JsonRoutes()), [](const auto& info) { return RouteName(info.param); });

TEST(SandboxAuthKey, ConfiguredKeyIsTheOnlyOneAccepted)
{
    SandboxConfig config;
    config.apiKey = std::string(64, 'k');
    Sandbox sandbox(config);
    SandboxClient client(sandbox);
    EXPECT_EQ(sandbox.ApiKey(), config.apiKey);
    const auto& route = JsonRoutes().back(); // an API-key route
    EXPECT_EQ(client.Post(route.path, route.body, {{"X-Tovra-Api-Key", config.apiKey}}).status, 200);
    // Same length as the configured key, so the refusal rests on the content.
    EXPECT_EQ(client.Post(route.path, route.body, {{"X-Tovra-Api-Key", std::string(64, 'j')}}).status, 401);
}

TEST(SandboxAuthKey, GeneratedKeysAreSixtyFourUrlSafeCharactersAndDiffer)
{
    Sandbox first;
    Sandbox second;
    for (const auto* sandbox : {&first, &second}) {
        EXPECT_EQ(sandbox->ApiKey().size(), 64u);
        EXPECT_EQ(sandbox->ApiKey().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
                  std::string::npos);
    }
    // Compared across two sandboxes, since a key built in as a constant could pass the checks
    // above.
    EXPECT_NE(first.ApiKey(), second.ApiKey());
}
