#include "sandbox/SandboxJwt.h"
#include "sandbox/SandboxLoginFlow.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>

using namespace Tovra::Testing;
using Tovra::Sandbox::FaultPlan;
using Tovra::Sandbox::Sandbox;
using Tovra::Sandbox::SandboxConfig;
using namespace std::chrono_literals;

namespace {

// Lists the keys in the order they were sent, because ordered_json keeps insertion order.
// Comparing the result with a list therefore fails on a missing, an extra or a moved member.
std::vector<std::string> Members(const nlohmann::ordered_json& object)
{
    std::vector<std::string> names;
    // On an array items() would give the indexes as keys, so anything but an object yields an
    // empty list and fails the comparison.
    if (object.is_object())
        for (const auto& [name, value] : object.items()) names.push_back(name);
    return names;
}

// An empty part is found in every text, so a "must not contain" check needs a value that is not
// empty.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// googletest builds a new fixture object for each TEST_F, so codes, faults and recorded calls
// start from nothing in each one. Tests that need their own SandboxConfig use plain TEST and build
// the sandbox themselves.
class SandboxLogin : public ::testing::Test {
protected:
    // A 400 OAuth error with `error`, which repeats none of the secrets the request carried.
    static void ExpectOAuthError(const SandboxReply& reply, const std::string& error, const Fields& sent)
    {
        EXPECT_EQ(reply.status, 400) << reply.body;
        EXPECT_EQ(reply.contentType, "application/json");
        auto json = reply.Json();
        // The whole member list is compared, so an error answer may not carry any extra detail.
        EXPECT_EQ(Members(json), (std::vector<std::string>{"error", "error_description"})) << reply.body;
        EXPECT_EQ(json.value("error", ""), error) << reply.body;
        EXPECT_FALSE(json.value("error_description", "").empty());
        // Only these three fields count as secrets; a client_id or redirect_uri in the description
        // would pass.
        for (const auto& [name, value] : sent)
            if (name == "code" || name == "code_verifier" || name == "refresh_token") {
                EXPECT_FALSE(Contains(reply.body, value)) << name << " echoed";
            }
    }

    // Serves as a probe for a bearer token: 200 means the route took it, 401 that it did not. The
    // user in the body is the same for each token, so only the token decides the difference.
    SandboxReply Loyalty(const std::string& token) const
    {
        return flow.Client().Post("/sdk/generate_loyalty_url", R"({"user":{"id":"player-1"}})", SandboxClient::Bearer(token));
    }

    // Must stay above flow, which is initialised from it: members are built in order of
    // declaration and destroyed in reverse, so the sandbox outlives the flow.
    Sandbox sandbox;
    SandboxLoginFlow flow{sandbox};
};

} // namespace

TEST_F(SandboxLogin, CodeFlowFromLoginPageToSignedTokens)
{
    auto page = flow.Client().Get(flow.LoginPath());
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    for (const std::string& part : std::vector<std::string>{
             "<form method=\"post\" action=\"/login\">", "name=\"client_id\" value=\"" + sandbox.AppClientId() + "\"",
             std::string("name=\"scope\" value=\"email openid phone\""), "name=\"redirect_uri\" value=\"tovrademo://callback\"",
             "name=\"code_challenge\" value=\"" + SandboxLoginFlow::Challenge(SandboxLoginFlow::VERIFIER) + "\"",
             std::string("name=\"code_challenge_method\" value=\"S256\""),
             std::string("id=\"email\" name=\"email\""), std::string("id=\"name\" name=\"name\""),
             std::string("id=\"sign-in\" name=\"action\" value=\"sign-in\""), std::string("id=\"cancel\" name=\"action\" value=\"cancel\""),
             std::string("<script src=\"/card.js\"></script>")})
        EXPECT_TRUE(Contains(page.body, part)) << part;

    auto redirect = flow.Submit(flow.SignInFields(" ada@example.com ", "Ada King Lovelace"));
    ASSERT_EQ(redirect.status, 303) << redirect.body;
    ASSERT_EQ(redirect.location.rfind("tovrademo://callback?code=", 0), 0u) << redirect.location;
    std::string code = SandboxLoginFlow::QueryValue(redirect.location, "code");
    EXPECT_TRUE(std::regex_match(code, std::regex("[A-Za-z0-9_-]{43}"))) << code;

    auto sent = flow.ExchangeFields(code);
    auto reply = flow.Token(sent);
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto json = reply.Json();
    EXPECT_EQ(Members(json), (std::vector<std::string>{"access_token", "id_token", "refresh_token", "expires_in", "token_type"}));
    EXPECT_EQ(json["token_type"], "Bearer");
    EXPECT_EQ(json["expires_in"], 3600);
    EXPECT_TRUE(std::regex_match(json.value("refresh_token", ""), std::regex("[A-Za-z0-9_-]{40,}")));

    auto id = SandboxJwt::Payload(json.value("id_token", ""));
    EXPECT_EQ(Members(id),
              (std::vector<std::string>{"sub", "email", "email_verified", "name", "given_name", "family_name", "iss", "aud", "token_use",
                                        "auth_time", "iat", "exp", "cognito:username"}));
    EXPECT_TRUE(std::regex_match(id.value("sub", ""), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(id["email"], "ada@example.com");
    EXPECT_EQ(id["email_verified"], true);
    EXPECT_EQ(id["name"], "Ada King Lovelace");
    EXPECT_EQ(id["given_name"], "Ada King");
    EXPECT_EQ(id["family_name"], "Lovelace");
    EXPECT_EQ(id["iss"], sandbox.BaseUrl());
    EXPECT_EQ(id["aud"], sandbox.AppClientId());
    EXPECT_EQ(id["token_use"], "id");
    EXPECT_LE(id["auth_time"].get<long long>(), id["iat"].get<long long>());
    EXPECT_EQ(id["exp"].get<long long>() - id["iat"].get<long long>(), 3600);
    EXPECT_EQ(id["cognito:username"], "ada@example.com");

    auto access = SandboxJwt::Payload(json.value("access_token", ""));
    EXPECT_EQ(access["token_use"], "access");
    EXPECT_EQ(access["sub"], id["sub"]);
    EXPECT_EQ(access["client_id"], sandbox.AppClientId());

    // The same e-mail keeps its subject; another gets its own.
    EXPECT_EQ(SandboxJwt::Payload(flow.SignedIn("ada@example.com").value("id_token", ""))["sub"], id["sub"]);
    EXPECT_NE(SandboxJwt::Payload(flow.SignedIn("bob@example.com").value("id_token", ""))["sub"], id["sub"]);

    // Only the token calls are recorded, with the form exactly as sent; the pages are not.
    auto calls = sandbox.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].path, "/oauth2/token");
    EXPECT_EQ(calls[0].body,
              "grant_type=authorization_code&client_id=" + sandbox.AppClientId() + "&code=" + code
                  + "&redirect_uri=tovrademo%3A%2F%2Fcallback&code_verifier=" + SandboxLoginFlow::VERIFIER);
    EXPECT_EQ(calls[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(calls[0].status, 200);
}

TEST_F(SandboxLogin, BearerRoutesTakeTheEndpointsTokensButNoForgery)
{
    auto json = flow.SignedIn();
    // value() throws on JSON that is not an object, so a failed sign-in has to stop the test here.
    ASSERT_TRUE(json.is_object());
    std::string access = json.value("access_token", "");
    EXPECT_EQ(Loyalty(access).status, 200);
    EXPECT_EQ(Loyalty(json.value("id_token", "")).status, 200);
    // The token differs from the accepted one in its signing secret, so the refusal shows that the
    // signature is checked.
    EXPECT_EQ(Loyalty(SandboxJwt::Resigned(access, "some other secret")).status, 401);
    EXPECT_EQ(Loyalty(json.value("refresh_token", "")).status, 401) << "a refresh token is no bearer token";
}

TEST_F(SandboxLogin, ExchangeRefusalsNameTheOAuthError)
{
    struct Case {
        const char* name;
        // A function and not a list of fields, because each case needs a code of its own, which
        // exists only once the loop has asked for it.
        std::function<Fields(const std::string& code)> fields;
        const char* error;
        bool consumesTheCode; // the exchange got as far as naming the code: it is used up, whatever went wrong after
    };
    // Makes a case that takes a valid exchange and replaces one field, or drops it when the value
    // is nullopt. The inner lambda copies name and value, since it runs long after this call has
    // returned.
    auto with = [&](const std::string& name, std::optional<std::string> value) {
        return [this, name, value](const std::string& code) { return flow.With(flow.ExchangeFields(code), name, value); };
    };
    // Each case breaks one rule alone. The 64 x's are a well-formed verifier that merely does not
    // match, 42 characters is one below the minimum of 43 in PKCE, and 50 letters plus "+" is long
    // enough but has a forbidden character. A wrong client or a malformed request is refused
    // before the code is used up, while a bad verifier or redirect_uri costs the code. In "unknown
    // code" the issued one is never sent, so it stays good.
    const std::vector<Case> cases = {
        {"verifier that does not match", with("code_verifier", std::string(64, 'x')), "invalid_grant", true},
        {"verifier too short", with("code_verifier", std::string(42, 'a')), "invalid_grant", true},
        {"verifier with a reserved character", with("code_verifier", std::string(50, 'a') + "+"), "invalid_grant", true},
        {"redirect_uri not the code's", with("redirect_uri", "tovrademo://other"), "invalid_grant", true},
        {"unknown code", [&](auto&) { return flow.ExchangeFields("bm90LWEtY29kZQ"); }, "invalid_grant", false},
        {"wrong client", with("client_id", "abcdefghijklmnopqrstuvwxyz"), "invalid_client", false},
        {"no verifier", with("code_verifier", std::nullopt), "invalid_request", false},
        {"no client", with("client_id", std::nullopt), "invalid_request", false},
        {"no grant type", with("grant_type", std::nullopt), "invalid_request", false},
        {"field twice",
         [&](auto& c) {
             // The valid code stays in place and a second one follows, so the repetition is the
             // only thing wrong.
             auto f = flow.ExchangeFields(c);
             f.emplace_back("code", "other");
             return f;
         },
         "invalid_request", false},
        {"unknown grant type", with("grant_type", "password"), "unsupported_grant_type", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string code = flow.NewCode();
        ASSERT_FALSE(code.empty());
        auto sent = c.fields(code);
        ExpectOAuthError(flow.Token(sent), c.error, sent);
        // A second, fully valid exchange shows what the refusal did to the code: 200 if it was
        // left alone, 400 if it was used up.
        EXPECT_EQ(flow.Token(flow.ExchangeFields(code)).status, c.consumesTheCode ? 400 : 200);
    }

    // A used code stays used.
    std::string code = flow.NewCode();
    ASSERT_EQ(flow.Token(flow.ExchangeFields(code)).status, 200);
    ExpectOAuthError(flow.Token(flow.ExchangeFields(code)), "invalid_grant", flow.ExchangeFields(code));

    // Not a form at all.
    auto json = flow.Client().Post("/oauth2/token", R"({"grant_type":"authorization_code"})");
    // With no form fields sent there is no secret to look for in the answer.
    ExpectOAuthError(json, "invalid_request", {});
}

TEST_F(SandboxLogin, LoginRequestsItCannotCheckGetARefusalPageAndNoRedirect)
{
    const std::string good = flow.LoginPath();
    // Swaps one piece of the good path. If the piece is no longer in the path, find returns npos
    // and replace throws, so a stale case fails loudly and does not quietly test the good path.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string path = good;
        path.replace(path.find(from), from.size(), to);
        return path;
    };
    const std::string challenge = SandboxLoginFlow::Challenge(SandboxLoginFlow::VERIFIER);
    struct Case {
        std::string path;
        const char* mentions;
    };
    // The 26 z's have the shape of a real client id but are not this sandbox's. The extra "%2F"
    // shows that redirect_uri must match exactly, not just by prefix. An S256 challenge has 43
    // characters, so substr(1) leaves 42, and adding "+" restores the length but not the alphabet.
    // The last case repeats client_id after a valid one.
    for (const Case& c : {
             Case{replaced(sandbox.AppClientId(), "zzzzzzzzzzzzzzzzzzzzzzzzzz"), "client_id"},
             Case{replaced("client_id=" + sandbox.AppClientId() + "&", ""), "client_id"},
             Case{replaced("tovrademo%3A%2F%2Fcallback", "https%3A%2F%2Fevil.example%2F%3Cb%3E"), "redirect_uri"},
             Case{replaced("tovrademo%3A%2F%2Fcallback", "tovrademo%3A%2F%2Fcallback%2F"), "redirect_uri"},
             Case{replaced("response_type=code", "response_type=token"), "response_type"},
             Case{replaced("scope=email+openid+phone", "scope=email"), "scope"},
             Case{replaced("code_challenge_method=S256", "code_challenge_method=plain"), "code_challenge_method"},
             Case{replaced(challenge, challenge.substr(1)), "code_challenge"},
             Case{replaced(challenge, challenge.substr(1) + "+"), "code_challenge"},
             Case{good + "&client_id=another", "client_id"},
         }) {
        SCOPED_TRACE(c.path);
        auto page = flow.Client().Get(c.path);
        EXPECT_EQ(page.status, 400) << page.body;
        // A redirect_uri that failed its check must not be followed, so even the error stays on
        // the sandbox's own page.
        EXPECT_EQ(page.location, "");
        EXPECT_TRUE(Contains(page.body, c.mentions)) << page.body;
        EXPECT_FALSE(Contains(page.body, "<form")) << "nothing to submit";
        // Matters for the redirect_uri with "%3Cb%3E", which decodes to a tag: if the page shows
        // it, it must be escaped.
        EXPECT_FALSE(Contains(page.body, "<b>"));
    }

    // The form's post is checked again: a tampered redirect gets the refusal, not a code.
    for (const auto& [name, value] : Fields{{"redirect_uri", "https://evil.example"}, {"client_id", "zz"}, {"code_challenge", "short"}}) {
        SCOPED_TRACE(name);
        // These fields normally come back unchanged from the page's inputs, so With stands in for
        // a form edited after it was served.
        auto reply = flow.Submit(flow.With(flow.SignInFields("ada@example.com", "Ada"), name, value));
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.location, "");
        EXPECT_TRUE(Contains(reply.body, name)) << reply.body;
    }
}

TEST_F(SandboxLogin, CancelRedirectsWithAccessDeniedAndABadEmailReshowsTheForm)
{
    auto cancel = flow.Submit(flow.SignInFields("", "", "cancel"));
    EXPECT_EQ(cancel.status, 303);
    // A form-built query, as providers send it: spaces as "+".
    EXPECT_EQ(cancel.location, "tovrademo://callback?error=access_denied&error_description=The+user+cancelled+the+sign-in");
    // Framed or not, as a real provider: a frame that cannot follow it is the browser's business.
    auto framed = flow.Submit(flow.With(flow.SignInFields("", "", "cancel"), "framed", "1"));
    EXPECT_EQ(framed.status, 303);
    EXPECT_EQ(framed.location, cancel.location);

    for (const std::string email :
         {"", "   ", "ada", "ada@", "@example.com", "ada@example", "a b@example.com", "a@b@example.com", "<b>@example.com"}) {
        SCOPED_TRACE(email);
        auto reply = flow.Submit(flow.SignInFields(email, "Ada <i>"));
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.location, "");
        EXPECT_TRUE(Contains(reply.body, "id=\"error\"")) << reply.body;
        EXPECT_TRUE(Contains(reply.body, "id=\"sign-in\"")) << "the form is shown again";
        EXPECT_TRUE(Contains(reply.body, "value=\"Ada &lt;i&gt;\"")) << reply.body;
        EXPECT_FALSE(Contains(reply.body, "<i>"));
    }
    EXPECT_EQ(flow.Submit(flow.SignInFields("ada@example.com", "Ada", "bogus")).status, 400);
}

TEST_F(SandboxLogin, RefreshKeepsOrRotatesTheTokenAndRevocationEndsEveryOne)
{
    auto first = flow.SignedIn();
    std::string refreshToken = first.value("refresh_token", "");
    ASSERT_FALSE(refreshToken.empty());

    // Rotation off: no new refresh token, and the old one serves again.
    for (int round = 0; round < 2; ++round) {
        // The second round is the real check: it passes only if the first use left the token
        // alive.
        auto reply = flow.Token(flow.RefreshFields(refreshToken));
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(Members(reply.Json()), (std::vector<std::string>{"access_token", "id_token", "expires_in", "token_type"}));
        auto id = SandboxJwt::Payload(reply.Json().value("id_token", ""));
        EXPECT_EQ(id["email"], "ada@example.com");
        // auth_time must stay that of the first sign-in, or a refreshed session would look newly
        // authenticated.
        EXPECT_EQ(id["auth_time"], SandboxJwt::Payload(first.value("id_token", ""))["auth_time"]) << "a refresh is no new sign-in";
    }

    // Rotation on: each refresh hands out the next token and the used one is dead.
    sandbox.SetRefreshRotation(true);
    // The token was issued while rotation was off, so the setting acts at the time of the refresh
    // and not of the issue.
    auto rotated = flow.Token(flow.RefreshFields(refreshToken));
    ASSERT_EQ(rotated.status, 200) << rotated.body;
    EXPECT_EQ(Members(rotated.Json()), (std::vector<std::string>{"access_token", "id_token", "refresh_token", "expires_in", "token_type"}));
    std::string next = rotated.Json().value("refresh_token", "");
    EXPECT_NE(next, refreshToken);
    ExpectOAuthError(flow.Token(flow.RefreshFields(refreshToken)), "invalid_grant", flow.RefreshFields(refreshToken));
    // Comes after the dead token was tried again, which shows that reusing an old token does not
    // end its successor.
    auto again = flow.Token(flow.RefreshFields(next));
    ASSERT_EQ(again.status, 200);
    // Keeps the newest token, so that the refusal below can only come from the revocation and not
    // from rotation.
    next = again.Json().value("refresh_token", "");

    // Revocation: the live token and one from another sign-in both stop working.
    std::string other = flow.SignedIn("bob@example.com").value("refresh_token", "");
    sandbox.RevokeRefreshTokens();
    for (const auto& token : {next, other})
        ExpectOAuthError(flow.Token(flow.RefreshFields(token)), "invalid_grant", flow.RefreshFields(token));
    // A missing token is a malformed request (invalid_request), unlike one that is present but
    // revoked (invalid_grant).
    ExpectOAuthError(flow.Token(flow.With(flow.RefreshFields(""), "refresh_token", std::nullopt)), "invalid_request", {});
    // Revocation hits the tokens that exist at that moment and does not stop later sign-ins from
    // getting one.
    EXPECT_FALSE(flow.SignedIn("carol@example.com").value("refresh_token", "").empty()) << "new sign-ins get working tokens";
}

TEST(SandboxLoginLifetime, SettingAndSetterDecideExpiresInAndExp)
{
    SandboxConfig config;
    config.tokenLifetime = 600s;
    Sandbox sandbox(config);
    SandboxLoginFlow flow(sandbox);
    // Covers both tokens in one call: it checks the access token's exp minus iat against
    // expires_in and returns the same difference for the ID token, which the caller compares.
    auto lifetimeOf = [](const nlohmann::ordered_json& reply) {
        auto id = SandboxJwt::Payload(reply.value("id_token", ""));
        auto access = SandboxJwt::Payload(reply.value("access_token", ""));
        EXPECT_EQ(access["exp"].get<long long>() - access["iat"].get<long long>(), reply["expires_in"].get<long long>());
        return id["exp"].get<long long>() - id["iat"].get<long long>();
    };
    auto first = flow.SignedIn();
    EXPECT_EQ(first["expires_in"], 600);
    EXPECT_EQ(lifetimeOf(first), 600);

    // The new lifetime holds for tokens made from now on, here through a refresh token issued
    // under the old one.
    sandbox.SetTokenLifetime(120s);
    auto refreshed = flow.Token(flow.RefreshFields(first.value("refresh_token", ""))).Json();
    EXPECT_EQ(refreshed["expires_in"], 120);
    EXPECT_EQ(lifetimeOf(refreshed), 120);

    // A negative lifetime puts exp one second before iat, so the token is expired from birth and
    // the test need not sleep.
    sandbox.SetTokenLifetime(-1s);
    auto expired = flow.SignedIn();
    auto reply = flow.Client().Post("/sdk/generate_loyalty_url", R"({"user":{"id":"p"}})",
                                    SandboxClient::Bearer(expired.value("access_token", "")));
    EXPECT_EQ(reply.status, 401) << "a token past its exp is refused";
}

TEST_F(SandboxLogin, TokenAndLoginFaultsWorkLikeApiFaults)
{
    std::string code = flow.NewCode();
    // The last value is the number of answers to fake, here one.
    sandbox.SetFault("/oauth2/token", FaultPlan{500, std::string(R"({"error":"internal"})"), 0ms, false, false, false, 0, 1});
    auto failed = flow.Token(flow.ExchangeFields(code));
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, R"({"error":"internal"})");

    FaultPlan drop;
    drop.dropConnection = true;
    drop.times = 1;
    sandbox.SetFault("/oauth2/token", drop);
    // The token need not exist, because the fault takes effect before the request is judged.
    auto dropped = flow.Token(flow.RefreshFields("anything"));
    EXPECT_NE(dropped.error, httplib::Error::Success);

    FaultPlan notJson;
    notJson.nonJsonBody = true;
    notJson.times = 1;
    sandbox.SetFault("/oauth2/token", notJson);
    auto garbled = flow.Token(flow.RefreshFields("anything"));
    EXPECT_EQ(garbled.status, 200);
    // A body that does not parse comes back as a discarded value, so it can be tested without
    // catching an exception.
    EXPECT_TRUE(garbled.Json().is_discarded());

    auto calls = sandbox.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].status, 500);
    // No status was ever sent on the dropped connection, so the call is recorded with 0.
    EXPECT_EQ(calls[1].status, 0);
    EXPECT_EQ(calls[2].status, 200);

    // Two faked answers cover the page and the form post; the third request gets the real page
    // again.
    sandbox.SetFault("/login", FaultPlan{503, std::nullopt, 0ms, false, false, false, 0, 2});
    EXPECT_EQ(flow.Client().Get(flow.LoginPath()).status, 503);
    auto post = flow.Submit(flow.SignInFields("ada@example.com", "Ada"));
    EXPECT_EQ(post.status, 503);
    EXPECT_EQ(post.location, "") << "a faked answer carries no redirect";
    EXPECT_EQ(flow.Client().Get(flow.LoginPath()).status, 200);
    EXPECT_EQ(sandbox.Calls().size(), 3u) << "the login page is not recorded";
}

TEST_F(SandboxLogin, ApproveTakesEachLinkCodeOnce)
{
    const auto& client = flow.Client();
    auto approve = [&](const nlohmann::json& body, const httplib::Headers& headers) {
        return client.Post("/sdk/custom_login/approve", body.dump(), headers);
    };
    auto body = [](const std::string& code) {
        return nlohmann::json{{"code", code}, {"user", {{"id", "player-1"}, {"email", "p1@example.com"}}}};
    };
    // One code serves the whole table, so the order of the cases counts: the early refusals must
    // leave it unused, the "issued code" case spends it, and "same code again" relies on that.
    std::string code = sandbox.IssueLinkCode();

    struct Case {
        const char* name;
        nlohmann::json body;
        httplib::Headers headers;
        int status;
        const char* error;
    };
    // Keeps the issued code and swaps only the user, so a bad_request can only be about the user.
    auto withUser = [&](nlohmann::json user) {
        auto b = body(code);
        b["user"] = std::move(user);
        return b;
    };
    // The user's e-mail must be present and be text, but may be empty; the id may not.
    for (const Case& c : {
             Case{"no API key", body(code), {}, 401, "unauthorized"},
             Case{"no e-mail", withUser({{"id", "player-1"}}), client.ApiKey(), 400, "bad_request"},
             Case{"e-mail not text", withUser({{"id", "player-1"}, {"email", 7}}), client.ApiKey(), 400, "bad_request"},
             Case{"empty user id", withUser({{"id", ""}, {"email", ""}}), client.ApiKey(), 400, "bad_request"},
             Case{"code not text", nlohmann::json{{"code", 5}, {"user", {{"id", "p"}, {"email", ""}}}}, client.ApiKey(), 400,
                  "bad_request"},
             Case{"unknown code", body("bm90LWEtY29kZQ"), client.ApiKey(), 400, "invalid_code"},
             Case{"issued code, empty e-mail", withUser({{"id", "player-1"}, {"email", ""}}), client.ApiKey(), 200, ""},
             Case{"same code again", body(code), client.ApiKey(), 400, "invalid_code"},
         }) {
        SCOPED_TRACE(c.name);
        auto reply = approve(c.body, c.headers);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        auto json = reply.Json();
        // value() below throws on anything but an object.
        ASSERT_TRUE(json.is_object()) << reply.body;
        if (c.status == 200) EXPECT_EQ(json.value("status", ""), "approved");
        else EXPECT_EQ(json.value("error", ""), c.error);
    }
}

TEST_F(SandboxLogin, WebShopLinksAndFramedFormsReportTheAppUrl)
{
    auto shop = flow.Client().Get("/webshop?user=player-1");
    ASSERT_EQ(shop.status, 200);
    for (const char* part : {"<form method=\"post\" action=\"/webshop/link\">", "name=\"framed\" value=\"0\"", "id=\"link-account\"",
                             "<dd id=\"user\">player-1</dd>"})
        EXPECT_TRUE(Contains(shop.body, part)) << part;
    auto script = flow.Client().Get("/card.js");
    EXPECT_TRUE(Contains(script.body, "input[name=framed]"));

    // Unframed: a redirect into the app whose code the approve route takes once.
    auto link = flow.Client().PostForm("/webshop/link", "framed=0");
    ASSERT_EQ(link.status, 303);
    ASSERT_EQ(link.location.rfind("tovrademo://tovra/login?code=", 0), 0u) << link.location;
    std::string linkCode = SandboxLoginFlow::QueryValue(link.location, "code");
    std::string approval = nlohmann::json{{"code", linkCode}, {"user", {{"id", "p"}, {"email", "p@example.com"}}}}.dump();
    EXPECT_EQ(flow.Client().Post("/sdk/custom_login/approve", approval, flow.Client().ApiKey()).status, 200);

    // Framed: a page that reports the same kind of URL as "deeplink" and shows it as a link.
    struct Case {
        const char* name;
        SandboxReply reply;
        const char* prefix;
    };
    for (const Case& c : {
             Case{"link", flow.Client().PostForm("/webshop/link", "framed=1"), "tovrademo://tovra/login?code="},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reply.status, 200) << c.reply.body;
        EXPECT_EQ(c.reply.location, "");
        std::smatch report;
        ASSERT_TRUE(std::regex_search(c.reply.body, report, std::regex("data-tovra-report=\"deeplink\" data-tovra-value=\"([^\"]+)\"")))
            << c.reply.body;
        EXPECT_EQ(report[1].str().rfind(c.prefix, 0), 0u) << report[1];
        EXPECT_TRUE(Contains(c.reply.body, "id=\"app-link\" href=\"" + report[1].str() + "\""));
        EXPECT_TRUE(Contains(c.reply.body, "<script src=\"/card.js\"></script>"));
    }
}

TEST(SandboxLoginConfig, ClientIdsAreGeneratedAndTheRedirectUriDecidesTheSchemes)
{
    Sandbox first;
    Sandbox second;
    // Without a configured id each sandbox makes its own, 26 characters of lower-case letters and
    // digits.
    for (const auto* sandbox : {&first, &second}) EXPECT_TRUE(std::regex_match(sandbox->AppClientId(), std::regex("[a-z0-9]{26}")));
    EXPECT_NE(first.AppClientId(), second.AppClientId());
    EXPECT_EQ(first.RedirectUri(), "tovrademo://callback");

    SandboxConfig config;
    config.appClientId = "myappclient0000000000000000";
    config.redirectUri = "mygame://auth";
    Sandbox custom(config);
    SandboxLoginFlow flow(custom);
    EXPECT_EQ(custom.AppClientId(), config.appClientId);
    EXPECT_EQ(flow.Client().Get(flow.LoginPath()).status, 200);
    EXPECT_EQ(flow.Submit(flow.SignInFields("a@example.com", "A")).location.rfind("mygame://auth?code=", 0), 0u);
    EXPECT_EQ(flow.Client().PostForm("/webshop/link", "").location.rfind("mygame://tovra/login?code=", 0), 0u);

    // Empty, no scheme, an empty scheme, a space, and a line break that would start a second
    // header line in a redirect.
    for (const char* bad : {"", "callback", "://callback", "tovrademo://call back", "tovrademo://callback\r\nX: 1"}) {
        SCOPED_TRACE(bad);
        SandboxConfig wrong;
        wrong.redirectUri = bad;
        EXPECT_THROW(Sandbox{wrong}, std::runtime_error);
    }
}
