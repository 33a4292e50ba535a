/*
 * Checks the ID tokens a sandbox mints, both as text and in use. Segments cuts a token at its dots
 * and FromBase64Url decodes a part, so the tests can read header and claims without relying on the
 * sandbox's own decoding. One test pins the layout, claim order, lifetime and signature of a
 * token; the other shows that secret and issuer come from the configuration by having a second
 * sandbox accept the first one's token.
 */
#include "sandbox/SandboxClient.h"
#include "sandbox/SandboxJwt.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <regex>

using namespace Tovra::Testing;
using Tovra::Sandbox::Sandbox;
using Tovra::Sandbox::SandboxConfig;
using namespace std::chrono_literals;

namespace {

// Empty parts are kept, so a misplaced dot shows up in the count: "a..b" gives "a", "" and "b",
// and a text without dots gives one part.
std::vector<std::string> Segments(const std::string& token)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t dot; (dot = token.find('.', start)) != std::string::npos; start = dot + 1)
        parts.push_back(token.substr(start, dot - start));
    parts.push_back(token.substr(start));
    return parts;
}

// Decoded bytes never outnumber the base64 characters, so a buffer as long as the text is enough;
// it is then cut to the real length. Bad input gives a marker text that no expected value equals,
// so the comparison fails with a readable message.
std::string FromBase64Url(const std::string& text)
{
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING)
        != 0)
        return "<not base64url>";
    bytes.resize(length);
    return bytes;
}

} // namespace

TEST(SandboxTokens, AreThreeUrlSafeSegmentsWithTheClaimsInOrderAndAnHs256Signature)
{
    // sodium_init returns 0 the first time, 1 when the library is already initialised and -1 on
    // failure, so both 0 and 1 are fine.
    ASSERT_GE(sodium_init(), 0);
    SandboxConfig config;
    config.tokenSecret = "a secret only this test knows";
    Sandbox sandbox(config);
    std::string token = sandbox.MintIdToken("player-7", "seven@example.com", "Player \"Seven\"", 2h);

    auto parts = Segments(token);
    ASSERT_EQ(parts.size(), 3u) << token;
    for (const auto& part : parts) EXPECT_TRUE(std::regex_match(part, std::regex("[A-Za-z0-9_-]+"))) << part;

    EXPECT_EQ(FromBase64Url(parts[0]), R"({"alg":"HS256","typ":"JWT"})");
    // With exceptions turned off, a malformed payload gives a discarded value that is_object
    // rejects, and the decoded text is printed. The ordered type is what makes the check of the
    // claim order below meaningful.
    auto payload = nlohmann::ordered_json::parse(FromBase64Url(parts[1]), nullptr, false);
    ASSERT_TRUE(payload.is_object()) << FromBase64Url(parts[1]);
    std::vector<std::string> names;
    for (const auto& [name, value] : payload.items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"sub", "email", "email_verified", "name", "iss", "aud", "iat", "exp"}));
    EXPECT_EQ(payload["sub"], "player-7");
    EXPECT_EQ(payload["email"], "seven@example.com");
    EXPECT_EQ(payload["email_verified"], true);
    EXPECT_EQ(payload["name"], "Player \"Seven\"");
    // No issuer was configured here, so the sandbox's own address stands in for it.
    EXPECT_EQ(payload["iss"], sandbox.BaseUrl());
    EXPECT_EQ(payload["aud"], "tovra-demo");
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The issue time is compared with the clock within five seconds, while the lifetime is exact:
    // 2h is 7200 seconds.
    EXPECT_LE(std::abs(payload["iat"].get<long long>() - now), 5);
    EXPECT_EQ(payload["exp"].get<long long>() - payload["iat"].get<long long>(), 7200);

    // Signing header and payload again with the configured secret gives the very same token.
    EXPECT_EQ(SandboxJwt::Resigned(token, config.tokenSecret), token);
}

TEST(SandboxTokens, ASharedSecretAndIssuerComeFromTheConfig)
{
    SandboxConfig config;
    config.tokenSecret = "shared between two sandboxes";
    config.issuer = "https://login.tovra.test";
    Sandbox first(config);
    Sandbox second(config);
    std::string token = first.MintIdToken("player-1", "p1@example.com");
    // Looks for the raw member text in the decoded payload, the second segment.
    EXPECT_NE(FromBase64Url(Segments(token)[1]).find(R"("iss":"https://login.tovra.test")"), std::string::npos);

    // The client talks to the second sandbox, which did not mint this token; only the shared
    // configuration links the two.
    SandboxClient client(second);
    auto reply = client.Post("/sdk/generate_loyalty_url", R"({"user":{"id":"player-1"}})", SandboxClient::Bearer(token));
    EXPECT_EQ(reply.status, 200) << "a sandbox with the same secret accepts the token";
}
