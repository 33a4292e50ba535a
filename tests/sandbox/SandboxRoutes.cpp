/*
 * Supplies the table of JSON backend routes that sandbox tests walk through, and turns an entry
 * into something a test can send or be named after. JsonRoutes hands out one shared, read-only
 * table. BodyFor makes the request body from an entry, asking the given sandbox for a live link
 * code where the route needs one, so the body is tied to that sandbox. RouteName derives a test
 * name from the path alone.
 */
#include "sandbox/SandboxRoutes.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace Tovra::Testing {

namespace {

// A bare member without enclosing braces or commas, so that it can be spliced into a larger
// object. The two Game Center bodies put a comma before and after it; any new user must do the
// same or the body stops being JSON.
constexpr const char* VERIFICATION
    = R"("verification":{"player":{"bundleId":"com.tovra.demo","teamPlayerId":"T:_1"},)"
      R"("response":{"signature":"c2ln","salt":"c2FsdA","publicKeyUrl":"https://keys.example/k.cer","timestamp":"1700000000"}})";

} // namespace

// The table is a function-local static: it is built on the first call, and the returned reference
// stays valid for later ones. Entries are filled by position in the field order of RouteCase, so
// reordering those fields silently shifts the strings. Leaving out the last value keeps
// takesLinkCode false.
const std::vector<RouteCase>& JsonRoutes()
{
    // clang-format off
    static const std::vector<RouteCase> routes = {
        {"/sdk/server/checkout_links/generate_quick_pay_url", RouteAuth::ApiKey,
         R"({"user":{"platform":"IOS","id":"player-1","validatedEmail":"p1@example.com","displayName":"user_name"},"currency":"USD",)"
         R"("item":{"id":"barrel_of_potions","pricePerItem":"4.99","quantity":3,"imageUrl":"https://img.example/b.png","name":"Barrel of Potions","description":"A barrel"}})",
         {"user.id", "item.id"}, "id"},
        {"/sdk/client/checkout_links/generate_quick_pay_url", RouteAuth::Bearer,
         R"({"user":{"id":"player-1","platform":"ANDROID"},"shop_handle":"demo","item_id":"battle_pass"})", {"user.id", "item_id"}, "id"},
        {"/sdk/custom_login/approve_with_jwt", RouteAuth::Bearer, R"({"code":"abc","user":{"id":"player-1","profile_image_url":""}})",
         {"code", "user.id"}, "codeChallenge"},
        {"/sdk/custom_login/approve_apple_game_center", RouteAuth::None,
         std::string(R"({"code":"abc",)") + VERIFICATION + R"(,"user":{"id":"player-1"}})",
         {"code", "verification.player.teamPlayerId", "verification.response.signature", "user.id"}, "codeChallenge"},
        {"/sdk/custom_login/google_play", RouteAuth::None, R"({"code":"abc","authCode":"4/auth","user":{"id":"player-1"}})",
         {"code", "authCode", "user.id"}, "codeChallenge"},
        {"/sdk/custom_login/facebook_auth", RouteAuth::None, R"({"code":"abc","appId":"app-1","inputToken":"fb-token","user":{"id":"player-1"}})",
         {"code", "appId", "inputToken", "user.id"}, "codeChallenge"},
        {"/sdk/link_code/link", RouteAuth::Bearer, R"({"codeChallenge":"challenge-1","user":{"id":"player-1"}})",
         {"codeChallenge", "user.id"}, "codeChallenge"},
        {"/sdk/link_code/link_apple_game_center", RouteAuth::None,
         std::string(R"({"codeChallenge":"challenge-1",)") + VERIFICATION + R"(,"user":{"id":"player-1"}})",
         {"codeChallenge", "verification.player.teamPlayerId", "user.id"}, "codeChallenge"},
        {"/sdk/link_code/link_google_play", RouteAuth::None, R"({"codeChallenge":"challenge-1","authCode":"4/auth","user":{"id":"player-1"}})",
         {"codeChallenge", "authCode", "user.id"}, "codeChallenge"},
        {"/sdk/generate_loyalty_url", RouteAuth::Bearer, R"({"user":{"id":"player-1"}})", {"user.id"}, "url"},
        {"/sdk/launcher/payment/generate_add_to_cart_url", RouteAuth::Bearer, R"({"item":{"id":"battle_pass"},"user":{"id":"player-1"}})",
         {"item.id", "user.id"}, "url"},
        {"/sdk/custom_login/approve", RouteAuth::ApiKey, R"({"code":"abc","user":{"id":"player-1","email":"p1@example.com"}})",
         {"code", "user.id"}, "status", true},
        {"/sdk/server/generate_url", RouteAuth::ApiKey, R"({"user":{"id":"player-1","email":"p1@example.com"},"target":"DEFAULT"})",
         {"user.id"}, "url"},
    };
    // clang-format on
    return routes;
}

std::string BodyFor(const RouteCase& route, Sandbox::Sandbox& sandbox)
{
    // Other routes send the sample body byte for byte, without a round trip through the parser.
    if (!route.takesLinkCode) return route.body;
    // An ordered_json keeps the members in the order written, where plain nlohmann::json would
    // sort them by name. Assigning to the existing "code" member replaces its value in place.
    auto body = nlohmann::ordered_json::parse(route.body);
    // The code is good for one use, so call BodyFor again for each request instead of sending one
    // body twice.
    body["code"] = sandbox.IssueLinkCode();
    return body.dump();
}

std::string RouteName(const RouteCase& route)
{
    // For example "/sdk/link_code/link" becomes "_sdk_link_code_link" and then
    // "sdk_link_code_link". gtest accepts only letters, digits and underscores here and needs the
    // names to be unique, so two paths must not differ in punctuation alone.
    std::string name;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can hold.
    for (char c : route.path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    // Drops the underscore left by the leading slash. The path must not be empty, as substr(1)
    // throws on an empty string.
    return name.substr(1);
}

} // namespace Tovra::Testing
