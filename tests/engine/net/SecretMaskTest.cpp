// What the traffic observer may show: everything but the secrets.
#include <tovra/engine/net/SecretMask.h>

#include <gtest/gtest.h>

using Tovra::Engine::SecretMask;

namespace {

const std::string JWT = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTcifQ.c2lnbmF0dXJl";

TEST(SecretMask, MasksSecretsAndKeepsTheRestReadable)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case bodies[] = {
        {"grant_type=authorization_code&client_id=app1&code=abc123&redirect_uri=tovrademo%3A%2F%2Fcallback&code_verifier=v3r1",
         "grant_type=authorization_code&client_id=app1&code=•••&redirect_uri=tovrademo%3A%2F%2Fcallback&code_verifier=•••"},
        {"grant_type=refresh_token&client_id=app1&refresh_token=r-1", "grant_type=refresh_token&client_id=app1&refresh_token=•••"},
        {R"({"access_token":"a-1","id_token":")" + JWT + R"(","refresh_token":"r-1","expires_in":3600,"token_type":"Bearer"})",
         R"({"access_token":"•••","id_token":"•••","refresh_token":"•••","expires_in":3600,"token_type":"Bearer"})"},
        {R"({"user":{"id":"u","email":"e@x"},"target":"DEFAULT"})", R"({"user":{"id":"u","email":"e@x"},"target":"DEFAULT"})"},
        {R"({"code":"link-1","nested":[{"idToken":"t"}],"url":"tovrademo://tovra/login?code=c-9&x=1"})",
         R"({"code":"•••","nested":[{"idToken":"•••"}],"url":"tovrademo://tovra/login?code=•••&x=1"})"},
        {"<a href=\"tovrademo://tovra/login?code=c-9\">Link</a> " + JWT, "<a href=\"tovrademo://tovra/login?code=•••\">Link</a> •••"},
        {"", ""},
    };
    for (const Case& c : bodies) EXPECT_EQ(SecretMask::Body(c.in), c.out) << c.in;

    EXPECT_EQ(SecretMask::Url("https://login.example/login?client_id=a&code_challenge=ch&code=x"),
              "https://login.example/login?client_id=a&code_challenge=ch&code=•••");
    auto headers = SecretMask::Headers({{"X-Tovra-Api-Key", "k"},
                                        {"Authorization", "Bearer " + JWT},
                                        {"X-Environment-Key", "e"},
                                        {"x-tovra-api-key", "k"},
                                        {"Content-Type", "application/json"},
                                        {"Location", "tovrademo://callback?code=c1&state=s"}});
    EXPECT_EQ(headers,
              (std::vector<std::pair<std::string, std::string>>{{"X-Tovra-Api-Key", "•••"},
                                                                {"Authorization", "•••"},
                                                                {"X-Environment-Key", "•••"},
                                                                {"x-tovra-api-key", "•••"},
                                                                {"Content-Type", "application/json"},
                                                                {"Location", "tovrademo://callback?code=•••&state=s"}}));
    for (const char* name : {"apiKey", "client_secret", "password", "fb_access_token", "serverAuthCode"})
        EXPECT_TRUE(SecretMask::IsSecretName(name)) << name;
    for (const char* name :
         {"codeChallenge", "code_challenge", "id", "email", "currency", "token_type", "expires_in", "trait_key", "keyboard"})
        EXPECT_FALSE(SecretMask::IsSecretName(name)) << name;
}

// Bodies of any size and shape: a long value, a long token and deep nesting are masked or held
// back, never a crash (the masking once recursed per character and per level).
TEST(SecretMask, LongAndDeepBodiesAreMaskedWithoutRecursingOnTheirSize)
{
    const std::string longValue(500000, 'x');
    const std::string longJwt = "eyJ" + std::string(300000, 'a') + "." + std::string(300000, 'b') + ".c";
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a long secret value", "a=1&code=" + longValue + "&b=2", "a=1&code=•••&b=2"},
        {"a long plain value", "note=" + longValue, "note=" + longValue},
        {"a long token in text", "token " + longJwt + " end", "token ••• end"},
        {"a long run with no pair in it", longValue + "-" + longValue, longValue + "-" + longValue},
        {"many false starts of a token", std::string(30000, 'e') + "eyJ" + std::string(30000, 'y') + "eyJa.b",
         std::string(30000, 'e') + "eyJ" + std::string(30000, 'y') + "eyJa.b"},
        {"deep JSON", std::string(100000, '[') + std::string(100000, ']'), "••• (JSON nested deeper than 64 levels, not shown)"},
        {"a deep member before another", R"({"url":)" + std::string(70000, '[') + std::string(70000, ']') + R"(,"id":"x"})",
         "••• (JSON nested deeper than 64 levels, not shown)"},
        {"JSON at the depth allowed", std::string(63, '[') + R"({"code":"c"})" + std::string(63, ']'),
         std::string(63, '[') + R"({"code":"•••"})" + std::string(63, ']')},
    };
    for (const Case& c : cases) EXPECT_EQ(SecretMask::Body(c.in), c.out) << c.name;
}

} // namespace
