// The SDK against the sandbox backend, end to end: every call with the answers a real backend
// gives, the refusals and broken answers a real network produces, and text that needs escaping
// arriving as the same text. What each call puts on the wire byte for byte is SdkCalls' concern.

#include "SdkTaskFixture.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/core/TovraCustomLogin.h>
#include <tovra/core/TovraExceptions.h>
#include <tovra/core/TovraLauncher.h>
#include <tovra/core/TovraLink.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/Settings.h>
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/sandbox/Sandbox.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace Tovra::Core;
using namespace Tovra::Core::Exceptions;
using namespace std::chrono_literals;
using Tovra::Engine::Crypto;
using Tovra::Engine::LogCapture;
using Tovra::Engine::Task;
using Tovra::Sandbox::FaultPlan;
using Tovra::Scripts::Core::TovraEnvironment;

namespace {

const std::string PLAYER = "player-1";
const std::string SERVER_CHECKOUT = "/sdk/server/checkout_links/generate_quick_pay_url";
const std::string LOYALTY = "/sdk/generate_loyalty_url";
const std::string PARSE_PREFIX = "[TOVRA] Error while parsing API response. Message: ";

// What any call yields, in one shape, so one table can hold calls of every result type.
struct Outcome {
    Outcome() = default;
    Outcome(std::optional<std::string> url, std::optional<std::string> id, std::optional<std::string> codeChallenge)
        : url(std::move(url))
        , id(std::move(id))
        , codeChallenge(std::move(codeChallenge))
    {}
    std::optional<std::string> url;
    std::optional<std::string> id;
    std::optional<std::string> codeChallenge;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << "{url " << outcome.url.value_or("(absent)") << ", id " << outcome.id.value_or("(absent)") << ", codeChallenge "
         << outcome.codeChallenge.value_or("(absent)") << "}";
}

Task<Outcome> Summarize(Task<Tovra::Core::TovraCheckout::CheckoutLink> task)
{
    auto link = co_await task;
    co_return Outcome(link.first, link.second, std::nullopt);
}
Task<Outcome> Summarize(Task<Tovra::Models::LinkResponse> task)
{
    auto response = co_await task;
    co_return Outcome(std::nullopt, std::nullopt, response.codeChallenge);
}
Task<Outcome> Summarize(Task<Tovra::Models::LoyaltyUrlResponse> task)
{
    auto response = co_await task;
    co_return Outcome(response.url, std::nullopt, std::nullopt);
}
Task<Outcome> Summarize(Task<Tovra::Models::CheckoutResponse> task)
{
    auto response = co_await task;
    co_return Outcome(response.url, std::nullopt, std::nullopt);
}

TovraCheckout::CheckoutItemData Item(std::string id, std::string name = "Potion")
{
    return {std::move(id), "0.99", 2, "https://img.example/potion.png", std::move(name), "Heals."};
}

// The challenge the backend derives from a login code: base64url(SHA-256(code)), no padding.
std::string HashedChallenge(const std::string& code)
{
    auto digest = Crypto::Sha256(code);
    return Crypto::Base64UrlEncode(digest);
}

// The text the engine's JSON mapper gives for a body that is not JSON.
std::string MapperMessage(const std::string& body)
{
    std::string message = "(the body is JSON)";
    try {
        message += nlohmann::json::parse(body).dump();
    } catch (const nlohmann::json::exception& e) {
        message = std::string("Invalid JSON: ") + e.what();
    }
    return message;
}

// The same token with its payload's subject changed and the original signature kept: what a
// player who edits their token to become someone else would send.
std::string WithForgedSubject(const std::string& token, const std::string& subject)
{
    auto first = token.find('.');
    auto second = token.find('.', first + 1);
    auto payloadBytes = Crypto::Base64UrlDecode(token.substr(first + 1, second - first - 1));
    auto payload = nlohmann::ordered_json::parse(std::string(payloadBytes.begin(), payloadBytes.end()));
    payload["sub"] = subject;
    return token.substr(0, first + 1) + Crypto::Base64UrlEncode(Crypto::BytesOf(payload.dump())) + token.substr(second);
}

// First base, so the sandbox outlives the engine and its client's keep-alive connections.
struct WithSandbox {
    Tovra::Sandbox::Sandbox sandbox;
};

class SdkSandbox : public WithSandbox, public Tovra::Testing::SdkTaskFixture {
protected:
    SdkSandbox()
    {
        Restart(SandboxSettings());
        engine().GetDevice();
        token = sandbox.MintIdToken(PLAYER, "p1@example.com");
    }

    // Both API roots on the sandbox.
    Tovra::Engine::Settings SandboxSettings() const
    {
        Tovra::Engine::Settings settings;
        settings.Set("api.root_url", sandbox.BaseUrl());
        settings.Set("api.root_url_test", sandbox.BaseUrl());
        settings.Set("sdk.demo_avatar_url", "https://cdn.example/avatar.png");
        return settings;
    }

    // The status of a GET of `url`, which must be on the sandbox; -1 when no answer came.
    int PageStatus(const std::string& url)
    {
        if (!url.starts_with(sandbox.BaseUrl())) return -1;
        httplib::Client client(sandbox.BaseUrl());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        auto result = client.Get(url.substr(sandbox.BaseUrl().size()));
        return result ? result->status : -1;
    }

    // The link the sandbox made for its newest checkout.
    Outcome NewestCheckout() const
    {
        auto ids = sandbox.CheckoutIds();
        if (ids.empty()) return {};
        return Outcome(sandbox.BaseUrl() + "/checkout/" + ids.back(), ids.back(), std::nullopt);
    }

    std::string token;
};

// The kind of realistic result a call must bring back.
enum class Expect { CheckoutLink, Challenge, Page };

struct CallRow {
    const char* name;
    std::string path;
    std::function<Task<Outcome>()> start;
    Expect expect;
    std::string expected;                // the challenge, or the page's path and query on the sandbox
    std::optional<std::string> itemSent; // the item id the request must name, for calls that carry an item
};

} // namespace

TEST_F(SdkSandbox, EveryCallCompletesOnceWithARealisticResult)
{
    const std::string gc[] = {"com.game", "T:team-1", "sig==", "salt==", "https://gc.example/key.cer", "1700000000"};
    const std::vector<CallRow> rows = {
        {"CreateCheckoutLink", SERVER_CHECKOUT,
         [&] { return Summarize(TovraCheckout::CreateCheckoutLink(PLAYER, "p1@example.com", "shop", Item("potion"), sandbox.ApiKey())); },
         Expect::CheckoutLink, "", "potion"},
        {"CreateCheckoutLinkWithItems", SERVER_CHECKOUT,
         [&] {
             return Summarize(TovraCheckout::CreateCheckoutLinkWithItems(PLAYER, "p1@example.com", "Pat", "", "", "shop", "EUR",
                                                                         {Item("first"), Item("second"), Item("third")}, sandbox.ApiKey(),
                                                                         TovraEnvironment::Production));
         },
         Expect::CheckoutLink, "", "first"},
        {"CreateCheckoutLinkClient", "/sdk/client/checkout_links/generate_quick_pay_url",
         [&] {
             return Summarize(TovraCheckout::CreateCheckoutLinkClient(PLAYER, "shop", "battle_pass", token, TovraEnvironment::Test,
                                                                      Platform::Android, "p1@example.com"));
         },
         Expect::CheckoutLink, "", std::nullopt},
        {"CustomLogin", "/sdk/custom_login/approve_with_jwt",
         [&] { return Summarize(TovraCustomLogin::CustomLogin("code-1", PLAYER, token)); }, Expect::Challenge, HashedChallenge("code-1"),
         std::nullopt},
        {"LoginAppleGameCenter", "/sdk/custom_login/approve_apple_game_center",
         [&] { return Summarize(TovraCustomLogin::LinkAppleGameCenter("code-2", PLAYER, gc[0], gc[1], gc[2], gc[3], gc[4], gc[5])); },
         Expect::Challenge, HashedChallenge("code-2"), std::nullopt},
        {"LoginGooglePlayGames", "/sdk/custom_login/google_play",
         [&] { return Summarize(TovraCustomLogin::LinkGooglePlayGames("code-3", PLAYER, "auth-code")); }, Expect::Challenge,
         HashedChallenge("code-3"), std::nullopt},
        {"LoginFacebook", "/sdk/custom_login/facebook_auth",
         [&] { return Summarize(TovraCustomLogin::LinkFacebook("code-4", PLAYER, "app-1", "fb-access-token")); }, Expect::Challenge,
         HashedChallenge("code-4"), std::nullopt},
        {"LinkAccount", "/sdk/link_code/link", [&] { return Summarize(TovraLink::LinkAccount("challenge-1", PLAYER, token)); },
         Expect::Challenge, "challenge-1", std::nullopt},
        {"LinkAppleGameCenter", "/sdk/link_code/link_apple_game_center",
         [&] { return Summarize(TovraLink::LinkAppleGameCenter("challenge-2", PLAYER, gc[0], gc[1], gc[2], gc[3], gc[4], gc[5])); },
         Expect::Challenge, "challenge-2", std::nullopt},
        {"LinkGooglePlayGames", "/sdk/link_code/link_google_play",
         [&] { return Summarize(TovraLink::LinkGooglePlayGames("challenge-3", PLAYER, "auth-code", TovraEnvironment::Production)); },
         Expect::Challenge, "challenge-3", std::nullopt},
        {"GetLoyaltyUrl", LOYALTY, [&] { return Summarize(TovraLauncher::GetLoyaltyUrl(PLAYER, token)); }, Expect::Page,
         "/loyalty?user=" + PLAYER, std::nullopt},
        {"LauncherCheckout", "/sdk/launcher/payment/generate_add_to_cart_url",
         [&] { return Summarize(TovraLauncher::Checkout("battle_pass", PLAYER, token)); }, Expect::Page,
         "/cart?item=battle_pass&user=" + PLAYER, "battle_pass"},
    };
    for (const CallRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::size_t callsBefore = sandbox.Calls().size();
        std::size_t checkoutsBefore = sandbox.CheckoutIds().size();
        LogCapture log;
        Outcome outcome = Value(row.start());

        auto calls = sandbox.Calls();
        ASSERT_EQ(calls.size(), callsBefore + 1) << "one request per call";
        EXPECT_EQ(calls.back().path, row.path);
        EXPECT_EQ(calls.back().status, 200);
        if (row.itemSent) {
            auto body = nlohmann::json::parse(calls.back().body, nullptr, false);
            EXPECT_EQ(body.value(nlohmann::json::json_pointer("/item/id"), std::string()), *row.itemSent);
        }
        bool makesCheckout = row.expect == Expect::CheckoutLink;
        EXPECT_EQ(sandbox.CheckoutIds().size(), checkoutsBefore + (makesCheckout ? 1 : 0));
        switch (row.expect) {
        case Expect::CheckoutLink:
            EXPECT_EQ(outcome, NewestCheckout());
            EXPECT_EQ(PageStatus(outcome.url.value_or("")), 200) << "the checkout page is there";
            break;
        case Expect::Challenge: EXPECT_EQ(outcome, Outcome(std::nullopt, std::nullopt, row.expected)); break;
        case Expect::Page:
            EXPECT_EQ(outcome, Outcome(sandbox.BaseUrl() + row.expected, std::nullopt, std::nullopt));
            EXPECT_EQ(PageStatus(outcome.url.value_or("")), 200) << "the page is there";
            break;
        }
        for (const std::string& line : log.Lines()) {
            EXPECT_EQ(line.find(sandbox.ApiKey()), std::string::npos) << line;
            EXPECT_EQ(line.find(token), std::string::npos) << line;
        }
    }
}

TEST_F(SdkSandbox, RefusedCredentialsAre401WithTheBackendsErrorBody)
{
    const std::string expired = sandbox.MintIdToken(PLAYER, "p1@example.com", "Test Player", -1s);
    const std::string forged = WithForgedSubject(token, "someone-else");
    struct Case {
        const char* name;
        std::function<Task<Outcome>()> start;
        std::string secret; // must not leak into the error
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a wrong API key",
         [] { return Summarize(TovraCheckout::CreateCheckoutLink(PLAYER, "e", "shop", Item("potion"), "not-the-api-key")); },
         "not-the-api-key", R"({"error":"unauthorized","message":"the API key is not valid"})"},
        {"no API key", [] { return Summarize(TovraCheckout::CreateCheckoutLink(PLAYER, "e", "shop", Item("potion"), "")); }, "",
         R"({"error":"unauthorized","message":"the API key header is missing"})"},
        {"a token with a forged subject",
         [&] { return Summarize(TovraCheckout::CreateCheckoutLinkClient(PLAYER, "shop", "battle_pass", forged)); }, forged,
         R"({"error":"unauthorized","message":"the ID token's signature is not valid"})"},
        {"an expired token", [&] { return Summarize(TovraLauncher::GetLoyaltyUrl(PLAYER, expired)); }, expired,
         R"({"error":"unauthorized","message":"the ID token has expired"})"},
        {"no token", [] { return Summarize(TovraLink::LinkAccount("challenge-1", PLAYER, "")); }, "",
         R"({"error":"unauthorized","message":"a bearer ID token is required"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = Failure<TovraRequestError>(c.start());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Code, 401);
        EXPECT_EQ(error->Message, c.message);
        EXPECT_EQ(std::string(error->what()), "[TOVRA] Error - Code: 401, Message: " + c.message);
        if (!c.secret.empty()) {
            EXPECT_EQ(std::string(error->what()).find(c.secret), std::string::npos);
        }
        EXPECT_EQ(sandbox.Calls().back().status, 401);
    }
    EXPECT_TRUE(sandbox.CheckoutIds().empty()) << "a refused call creates nothing";
}

TEST_F(SdkSandbox, BrokenAnswersFailCleanlyOrStillMap)
{
    // Two representative calls: an API-key call whose parse errors add the mapper's message,
    // and a bearer call whose parse errors carry the body alone.
    struct Probe {
        const char* name;
        std::string path;
        std::function<Task<Outcome>()> start;
        bool mapperMessage;
        std::function<Outcome()> expected; // what a good answer maps to (read after the call)
    };
    const std::vector<Probe> probes = {
        {"CreateCheckoutLink", SERVER_CHECKOUT,
         [&] { return Summarize(TovraCheckout::CreateCheckoutLink(PLAYER, "e", "shop", Item("potion"), sandbox.ApiKey())); }, true,
         [&] { return NewestCheckout(); }},
        {"GetLoyaltyUrl", LOYALTY, [&] { return Summarize(TovraLauncher::GetLoyaltyUrl(PLAYER, token)); }, false,
         [&] { return Outcome(sandbox.BaseUrl() + "/loyalty?user=" + PLAYER, std::nullopt, std::nullopt); }},
    };
    // The body the sandbox sends for a good answer, as its JSON writer lays it out.
    auto goodBody = [](const Outcome& good) {
        nlohmann::ordered_json body{{"url", *good.url}};
        if (good.id) body["id"] = *good.id;
        return body.dump();
    };
    const std::string html = "<html><body>502 Bad Gateway (upstream hiccup)</body></html>";

    enum class Result { Maps, RequestError, ParseError };
    struct Row {
        const char* name;
        FaultPlan plan;
        Result result;
        long code; // of a request error
        // The error's body text (a request error's Message, a parse error's body), given the good body.
        std::function<std::string(const std::string&)> text;
    };
    auto plan = [](auto change) {
        FaultPlan p;
        change(p);
        return p;
    };
    const std::vector<Row> rows = {
        {"201 with a valid body", plan([](FaultPlan& p) { p.status = 201; }), Result::RequestError, 201,
         [](const std::string& good) { return good; }},
        {"204", plan([](FaultPlan& p) { p.status = 204; }), Result::RequestError, 204, [](const std::string&) { return ""; }},
        {"a 200 that is not JSON", plan([](FaultPlan& p) { p.nonJsonBody = true; }), Result::ParseError, 0,
         [&](const std::string&) { return html; }},
        {"a dropped connection", plan([](FaultPlan& p) { p.dropConnection = true; }), Result::RequestError, 0,
         [](const std::string&) { return ""; }},
        // The head said 200, but the answer never arrived whole: no answer, and no half record.
        {"a truncated body", plan([](FaultPlan& p) { p.truncateBody = true; }), Result::RequestError, 0,
         [](const std::string&) { return ""; }},
        {"a 300 ms delay", plan([](FaultPlan& p) { p.delay = 300ms; }), Result::Maps, 0, nullptr},
        {"a 1 MB body", plan([](FaultPlan& p) { p.largeBodyBytes = 1024 * 1024; }), Result::Maps, 0, nullptr},
    };

    for (const Probe& probe : probes) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(probe.name) + " with " + row.name);
            // A fresh client, so the faulted request goes on a new connection and is sent once
            // (see ADroppedReusedConnectionIsSentAgain for what a kept connection does).
            Restart(SandboxSettings());
            sandbox.SetFault(probe.path, row.plan);
            std::size_t callsBefore = sandbox.Calls().size();
            auto started = std::chrono::steady_clock::now();
            Task<Outcome> task = probe.start();
            ASSERT_TRUE(Complete(task));
            auto elapsed = std::chrono::steady_clock::now() - started;
            Outcome good = probe.expected();
            std::exception_ptr error = task.Error();
            try {
                if (error) std::rethrow_exception(error);
                EXPECT_EQ(row.result, Result::Maps) << "the call succeeded";
                EXPECT_EQ(task.Get(), good);
            } catch (const TovraRequestError& e) {
                ASSERT_EQ(row.result, Result::RequestError) << e.what();
                EXPECT_EQ(e.Code, row.code);
                EXPECT_EQ(e.Message, row.text(goodBody(good)));
                EXPECT_EQ(e.TransportError.has_value(), row.code == 0) << "the reason comes with a failed transfer only";
            } catch (const TovraParseError& e) {
                ASSERT_EQ(row.result, Result::ParseError) << e.what();
                std::string body = row.text(goodBody(good));
                std::string detail = probe.mapperMessage ? body + ". Error: " + MapperMessage(body) : body;
                EXPECT_EQ(std::string(e.what()), PARSE_PREFIX + detail);
            } catch (...) {
                ADD_FAILURE() << "another error: " << Tovra::Engine::DescribeError(error);
            }
            EXPECT_GE(elapsed, row.plan.delay);
            EXPECT_EQ(sandbox.Calls().size(), callsBefore + 1) << "the request went exactly once";

            // The fault is gone: the next call, on the client's kept connection, gets a good answer.
            sandbox.ClearFaults();
            Outcome next = Value(probe.start());
            EXPECT_EQ(next, probe.expected());
        }
    }
}

// Observed, not designed: libcurl sends a request again, once, when the kept connection it
// reused closes before any byte of an answer. The backend sees the POST twice; here the first
// one never reached the route, but a backend that acted and then hung up would make a second
// checkout. This pins the behaviour so a change to it is noticed.
TEST_F(SdkSandbox, ADroppedReusedConnectionIsSentAgain)
{
    struct Case {
        const char* name;
        int times; // requests the drop applies to
        bool fails;
    };
    const std::vector<Case> cases = {
        {"dropped once: the second try answers", 1, false},
        {"dropped every time: a request error with code 0", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.ClearFaults();
        Value(TovraLauncher::GetLoyaltyUrl(PLAYER, token)); // leaves a kept connection
        std::size_t before = sandbox.Calls().size();
        FaultPlan drop;
        drop.dropConnection = true;
        drop.times = c.times;
        sandbox.SetFault(LOYALTY, drop);

        Task<Outcome> task = Summarize(TovraLauncher::GetLoyaltyUrl(PLAYER, token));
        if (c.fails) {
            auto error = Failure<TovraRequestError>(task);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->Code, 0);
            EXPECT_EQ(error->Message, "");
        } else {
            EXPECT_EQ(Value(task).url, sandbox.BaseUrl() + "/loyalty?user=" + PLAYER);
        }
        auto calls = sandbox.Calls();
        ASSERT_EQ(calls.size(), before + 2) << "sent twice";
        EXPECT_EQ(calls[before].status, 0);
        EXPECT_EQ(calls[before + 1].status, c.fails ? 0 : 200);
    }
}

TEST_F(SdkSandbox, TextThatNeedsEscapingReachesTheBackendUnchanged)
{
    // A quote, a backslash, control characters (with DEL, which JSON leaves alone) and non-ASCII.
    const std::string player = "pl\"ay\\er\x01\x1f\x7f\n\t\xc3\xa9\xe9\x9b\xaa";
    const std::string name = "Gem \"Pack\" \\o/ \x02\r\n\xf0\x9f\x92\x8e";
    const std::string playerToken = sandbox.MintIdToken(player, "p1@example.com");

    Value(TovraCheckout::CreateCheckoutLink(player, "p1@example.com", "shop", Item("gems", name), sandbox.ApiKey()));
    Value(TovraCheckout::CreateCheckoutLinkClient(player, "shop", "battle_pass", playerToken, TovraEnvironment::Test, Platform::IOS,
                                                  std::nullopt, std::nullopt, name));
    Value(TovraLauncher::GetLoyaltyUrl(player, playerToken));

    auto calls = sandbox.Calls();
    ASSERT_EQ(calls.size(), 3u);
    struct Member {
        std::size_t call;
        const char* pointer;
        const std::string& text;
    };
    const std::vector<Member> members = {
        {0, "/user/id", player}, {0, "/item/name", name},         // server checkout
        {1, "/user/id", player}, {1, "/user/display_name", name}, // client checkout
        {2, "/user/id", player},                                  // loyalty
    };
    for (const Member& member : members) {
        const auto& call = calls[member.call];
        SCOPED_TRACE(call.path + " " + member.pointer);
        EXPECT_EQ(call.status, 200) << call.body;
        auto body = nlohmann::json::parse(call.body, nullptr, false);
        ASSERT_FALSE(body.is_discarded()) << "not valid JSON: " << call.body;
        EXPECT_EQ(body.value(nlohmann::json::json_pointer(member.pointer), std::string()), member.text);
    }
}
