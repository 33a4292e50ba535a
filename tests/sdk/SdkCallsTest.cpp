// Every backend call of the SDK, one table: the exact request each one sends, and how each one
// turns the backend's answers into results, errors and log lines.

#include "SdkFixture.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/core/TovraCustomLogin.h>
#include <tovra/core/TovraExceptions.h>
#include <tovra/core/TovraLauncher.h>
#include <tovra/core/TovraLink.h>
#include <tovra/engine/core/Log.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Tovra::Core;
using namespace Tovra::Core::Exceptions;
using Tovra::Engine::LogCapture;
using Tovra::Engine::Task;
using Tovra::Scripts::Core::TovraEnvironment;
using Tovra::Testing::Discard;
using Tovra::Testing::SdkFixture;

namespace {

// A player id with everything JSON must escape (a quote, a backslash, control characters) and
// non-ASCII UTF-8 that must pass through as it is.
const std::string PLAYER = "pl\"ay\\er\x01\n\t\xc3\xa9\xe9\x9b\xaa";
const std::string PLAYER_JSON = R"("pl\"ay\\er\u0001\n\té雪")";

// Distinctive texts that appear in no expected body, so finding one in a log line can only mean
// that a credential was logged.
const std::string ID_TOKEN = "id-token-secret";
const std::string API_KEY = "api-key-secret";

// The quote in the name and the backslash in the description put escaping to the test in item
// fields too, not just in the player id.
TovraCheckout::CheckoutItemData Gems() { return {"gems_100", "0.99", 3, "https://img.example/gems.png", "Gem \"Pack\"", "100 gems\\day"}; }

// Shared by both server checkout calls. It is compared as text, so member order counts. It must
// stay below PLAYER_JSON: these globals are initialised from top to bottom, and one used too early
// would still be empty.
const std::string SERVER_CHECKOUT_BODY = R"({"user":{"platform":"IOS","id":)" + PLAYER_JSON
    + R"(,"validatedEmail":"p@example.com","displayName":"user_name","avatarIconUrl":"https://cdn.example/avatar.png",)"
      R"("profileUrl":"https://cdn.example/avatar.png"},"currency":"USD","item":{"id":"gems_100","pricePerItem":"0.99",)"
      R"("quantity":3,"imageUrl":"https://img.example/gems.png","name":"Gem \"Pack\"","description":"100 gems\\day"}})";

// A member without outer braces, set between the code and the user in the login body and the link
// body alike.
const std::string GAME_CENTER_JSON
    = R"("verification":{"player":{"bundleId":"com.game","teamPlayerId":"T:team-1"},)"
      R"("response":{"signature":"sig==","salt":"salt==","publicKeyUrl":"https://gc.example/key.cer","timestamp":"1700000000"}})";

// Which info lines a call writes: none, its request body whatever the answer, or the raw answer
// when the status is 200. ExpectedLines turns this into text.
enum class Trace { None, RequestBody, RawResponse };

// One SDK call with the request it must send. Both tests below walk the same list, so an entry
// added to AllCalls is checked for its request and for its failures.
struct Call {
    const char* name;
    // A function and not a ready task, because each call is started afresh several times: once for
    // the request test and once per failure scenario.
    std::function<Task<>()> start;
    // Has to agree with what start passes, or with Test where start leaves the environment out; it
    // only selects the expected path prefix.
    TovraEnvironment environment;
    // Without the /test or /live prefix, which is added when the request is compared.
    std::string path;
    std::string body;
    // Empty means that the header must be missing, not merely blank. The same holds for apiKey.
    std::optional<std::string> authorization;
    std::optional<std::string> apiKey;
    Trace trace;
    bool mapperMessageInDetail; // the checkout-link calls add the mapper's message to a parse error
};

// Builds the table anew on each call. Discard gives the calls, whose results differ in type, the
// one task type that Call can store. Calls that omit the environment expect Test, and those that
// pass Production expect the live prefix, so both the default and the explicit choice are covered.
std::vector<Call> AllCalls()
{
    // The expected header value; the calls themselves are handed the bare token.
    const std::string bearer = "Bearer " + ID_TOKEN;
    return {
        {"CreateCheckoutLink", [] { return Discard(TovraCheckout::CreateCheckoutLink(PLAYER, "p@example.com", "shop", Gems(), API_KEY)); },
         TovraEnvironment::Test, "/sdk/server/checkout_links/generate_quick_pay_url", SERVER_CHECKOUT_BODY, std::nullopt, API_KEY,
         Trace::RequestBody, true},
        {"CreateCheckoutLinkWithItems",
         [] {
             return Discard(TovraCheckout::CreateCheckoutLinkWithItems(PLAYER, "p@example.com", "Pat", "https://a.example/a.png",
                                                                       "https://a.example/p", "shop", "EUR", {Gems()}, API_KEY,
                                                                       TovraEnvironment::Production));
         },
         TovraEnvironment::Production, "/sdk/server/checkout_links/generate_quick_pay_url", SERVER_CHECKOUT_BODY, std::nullopt, API_KEY,
         Trace::RequestBody, true},
        {"CreateCheckoutLinkClient",
         [] {
             // Passes every optional value, so all optional members appear in the expected user
             // object. This call carries the player's token where the server calls carry an API
             // key.
             return Discard(TovraCheckout::CreateCheckoutLinkClient(PLAYER, "shop", "gems_100", ID_TOKEN, TovraEnvironment::Production,
                                                                    Platform::IOS, "p@example.com", "https://img.example/me.png", "Pat",
                                                                    "US"));
         },
         TovraEnvironment::Production, "/sdk/client/checkout_links/generate_quick_pay_url",
         R"({"user":{"id":)" + PLAYER_JSON
             + R"(,"platform":"IOS","validated_email":"p@example.com","profile_image_url":"https://img.example/me.png",)"
               R"("display_name":"Pat","region_code":"US"},"shop_handle":"shop","item_id":"gems_100"})",
         bearer, std::nullopt, Trace::None, true},
        {"CustomLogin", [] { return Discard(TovraCustomLogin::CustomLogin("c-1", PLAYER, ID_TOKEN)); }, TovraEnvironment::Test,
         "/sdk/custom_login/approve_with_jwt", R"({"code":"c-1","user":{"id":)" + PLAYER_JSON + R"(,"profile_image_url":""}})", bearer,
         std::nullopt, Trace::None, false},
        {"CustomLoginWithImage",
         [] {
             // The image is given here and left out in the entry above, which expects the member
             // to be present but empty.
             return Discard(
                 TovraCustomLogin::CustomLogin("c-1", PLAYER, ID_TOKEN, "https://img.example/me.png", TovraEnvironment::Production));
         },
         TovraEnvironment::Production, "/sdk/custom_login/approve_with_jwt",
         R"({"code":"c-1","user":{"id":)" + PLAYER_JSON + R"(,"profile_image_url":"https://img.example/me.png"}})", bearer, std::nullopt,
         Trace::None, false},
        {"LoginAppleGameCenter",
         [] {
             // Despite its name this is a login: it sends "code" to a custom_login path. The call
             // of the same name in TovraLink sends "codeChallenge" to a link_code path, so the
             // entries are labelled Login and Link to keep failures apart.
             return Discard(TovraCustomLogin::LinkAppleGameCenter("c-1", PLAYER, "com.game", "T:team-1",
                                                                  "sig==", "salt==", "https://gc.example/key.cer", "1700000000"));
         },
         TovraEnvironment::Test, "/sdk/custom_login/approve_apple_game_center",
         R"({"code":"c-1",)" + GAME_CENTER_JSON + R"(,"user":{"id":)" + PLAYER_JSON + "}}", std::nullopt, std::nullopt, Trace::None, false},
        {"LoginGooglePlayGames", [] { return Discard(TovraCustomLogin::LinkGooglePlayGames("c-1", PLAYER, "auth-code")); },
         TovraEnvironment::Test, "/sdk/custom_login/google_play",
         R"({"code":"c-1","authCode":"auth-code","user":{"id":)" + PLAYER_JSON + "}}", std::nullopt, std::nullopt, Trace::RawResponse,
         false},
        {"LoginFacebook", [] { return Discard(TovraCustomLogin::LinkFacebook("c-1", PLAYER, "app-1", "fb-access-token")); },
         TovraEnvironment::Test, "/sdk/custom_login/facebook_auth",
         R"({"code":"c-1","appId":"app-1","inputToken":"fb-access-token","user":{"id":)" + PLAYER_JSON + "}}", std::nullopt, std::nullopt,
         Trace::RawResponse, false},
        {"LinkAccount", [] { return Discard(TovraLink::LinkAccount("ch-1", PLAYER, ID_TOKEN)); }, TovraEnvironment::Test,
         "/sdk/link_code/link", R"({"codeChallenge":"ch-1","user":{"id":)" + PLAYER_JSON + "}}", bearer, std::nullopt, Trace::None, false},
        {"LinkAppleGameCenter",
         [] {
             // Same proof values as the login entry, so the two bodies differ only in their first
             // member.
             return Discard(TovraLink::LinkAppleGameCenter("ch-1", PLAYER, "com.game", "T:team-1",
                                                           "sig==", "salt==", "https://gc.example/key.cer", "1700000000"));
         },
         TovraEnvironment::Test, "/sdk/link_code/link_apple_game_center",
         R"({"codeChallenge":"ch-1",)" + GAME_CENTER_JSON + R"(,"user":{"id":)" + PLAYER_JSON + "}}", std::nullopt, std::nullopt,
         Trace::None, false},
        {"LinkGooglePlayGames",
         [] { return Discard(TovraLink::LinkGooglePlayGames("ch-1", PLAYER, "auth-code", TovraEnvironment::Production)); },
         TovraEnvironment::Production, "/sdk/link_code/link_google_play",
         R"({"codeChallenge":"ch-1","authCode":"auth-code","user":{"id":)" + PLAYER_JSON + "}}", std::nullopt, std::nullopt,
         Trace::RawResponse, false},
        {"GetLoyaltyUrl", [] { return Discard(TovraLauncher::GetLoyaltyUrl(PLAYER, ID_TOKEN)); }, TovraEnvironment::Test,
         "/sdk/generate_loyalty_url", R"({"user":{"id":)" + PLAYER_JSON + "}}", bearer, std::nullopt, Trace::None, false},
        {"LauncherCheckout", [] { return Discard(TovraLauncher::Checkout("gems_100", PLAYER, ID_TOKEN)); }, TovraEnvironment::Test,
         "/sdk/launcher/payment/generate_add_to_cart_url", R"({"item":{"id":"gems_100"},"user":{"id":)" + PLAYER_JSON + "}}", bearer,
         std::nullopt, Trace::None, false},
    };
}

// The header of a recorded request, or nothing.
std::optional<std::string> HeaderOf(const Tovra::Testing::RecordedRequest& request, const std::string& name)
{
    // A missing header and one with an empty value give different results, which lets the
    // comparisons tell them apart.
    auto it = request.headers.find(name);
    if (it == request.headers.end()) return std::nullopt;
    return it->second;
}

// The info lines a call writes for an answer: the checkout request body, or the raw 200 body.
std::vector<std::string> ExpectedLines(const Call& call, int status, const std::string& answer)
{
    if (call.trace == Trace::RequestBody) return {call.body};
    // The log cuts a long line (an answer of outside text) the same way in every sink.
    if (call.trace == Trace::RawResponse && status == 200) return {Tovra::Engine::Log::Printable("[RESPONSE RAW] " + answer)};
    return {};
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class SdkCalls : public SdkFixture {};

} // namespace

TEST_F(SdkCalls, EachCallSendsItsExactRequest)
{
    for (const Call& call : AllCalls()) {
        SCOPED_TRACE(call.name);
        // The server keeps recording across the loop, so the count before the call shows that this
        // call sent exactly one request, with no repeat.
        std::size_t before = server.Requests().size();
        // Created before the call starts, so that lines written while the request is being built
        // are caught, and anew for each call so that lines do not pile up.
        LogCapture log;
        Task<> task = call.start();
        ASSERT_TRUE(Complete(task));
        EXPECT_FALSE(task.HasError()) << Tovra::Engine::DescribeError(task.Error());

        std::vector<Tovra::Testing::RecordedRequest> requests = server.Requests();
        // Guards requests.back() below. As an ASSERT it ends the loop, so later calls are not
        // tried after a failure here.
        ASSERT_EQ(requests.size(), before + 1);
        const Tovra::Testing::RecordedRequest& request = requests.back();
        EXPECT_EQ(request.method, "POST");
        std::string root = call.environment == TovraEnvironment::Test ? "/test" : "/live";
        EXPECT_EQ(request.path, root + call.path);
        // A text comparison: it fixes member order, escaping and the absence of spaces, which
        // comparing parsed JSON would let pass.
        EXPECT_EQ(request.body, call.body);
        EXPECT_EQ(HeaderOf(request, "Authorization"), call.authorization);
        EXPECT_EQ(HeaderOf(request, "X-Tovra-Api-Key"), call.apiKey);
        EXPECT_EQ(HeaderOf(request, "Content-Type"), "application/json");
        EXPECT_EQ(HeaderOf(request, "Accept"), "application/json");
        EXPECT_EQ(HeaderOf(request, "x-tovra-orvel-sdk-version"), "0.9.1");
        // Only its presence is checked, while the version header above must match exactly and has
        // to be updated along with the SDK version.
        EXPECT_TRUE(HeaderOf(request, "x-tovra-orvel-editor").has_value());

        // This test sets no answer, so the server gives the fixture's standard one, a 200 with
        // OK_BODY.
        EXPECT_EQ(log.Lines(), ExpectedLines(call, 200, OK_BODY));
        for (const std::string& line : log.Lines()) {
            EXPECT_EQ(line.find(ID_TOKEN), std::string::npos);
            EXPECT_EQ(line.find(API_KEY), std::string::npos);
        }
    }
}

TEST_F(SdkCalls, EachCallFailsOnAnythingButAMappable200)
{
    const std::string notFound = R"({"error":"not \"found\""})";
    const std::string notJsonMapper
        = "Invalid JSON: [json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing value - "
          "invalid literal; last read: 'no'";
    const std::string arrayMapper = "JSON top level: expected an object, got array";
    struct Scenario {
        int status;
        std::string answer;
        std::string mapperMessage; // empty: a TovraRequestError is expected
    };
    const std::vector<Scenario> scenarios = {
        {404, notFound, ""},
        {201, OK_BODY, ""},
        {500, "", ""},
        {200, "not json", notJsonMapper},
        {200, "[1]", arrayMapper},
        // Deep enough to exhaust the stack of a reader that recursed once a level.
        {200, R"({"url":)" + std::string(70000, '[') + std::string(70000, ']') + R"(,"id":"x"})",
         "Invalid JSON: nested deeper than 64 levels"},
    };
    for (const Call& call : AllCalls()) {
        for (const Scenario& scenario : scenarios) {
            SCOPED_TRACE(std::string(call.name) + " answered " + std::to_string(scenario.status) + " " + scenario.answer.substr(0, 80));
            Answer(scenario.status, scenario.answer);
            LogCapture log;
            Task<> task = call.start();
            if (scenario.mapperMessage.empty()) {
                auto error = Failure<TovraRequestError>(task);
                ASSERT_TRUE(error);
                EXPECT_EQ(error->Code, scenario.status);
                EXPECT_EQ(error->Message, scenario.answer);
                EXPECT_EQ(std::string(error->what()),
                          "[TOVRA] Error - Code: " + std::to_string(scenario.status) + ", Message: " + scenario.answer);
            } else {
                auto error = Failure<TovraParseError>(task);
                ASSERT_TRUE(error);
                std::string detail = call.mapperMessageInDetail ? scenario.answer + ". Error: " + scenario.mapperMessage : scenario.answer;
                EXPECT_EQ(std::string(error->what()), "[TOVRA] Error while parsing API response. Message: " + detail);
            }
            EXPECT_EQ(log.Lines(), ExpectedLines(call, scenario.status, scenario.answer));
        }
    }
}
