/*
 * Answers the shop's JSON API from one table of routes plus a separate order route. Serve finds
 * the row for a path, checks the credentials, parses the body, checks the required members and
 * only then calls the row's responder. The checkout responders store an item and its price in
 * cents in the CheckoutBook and hand out a link; once that checkout is paid, Order reads it back
 * under the same id. KeyRefusal runs the credential check alone, so the Backend can refuse a call
 * before it spends a fault on it.
 */
#include "ApiRoutes.h"

#include "Money.h"

#include "Catalogue.h"
#include "CheckoutBook.h"
#include "Codec.h"
#include "JsonBody.h"
#include "LinkCodeBook.h"
#include "TokenSigner.h"

#include <fmt/format.h>

#include <charconv>
#include <strings.h>

namespace Tovra::Sandbox {

namespace {

// Also keeps an order's total in range: the highest price ParseCents reads is 99999999999 cents,
// and a million of those is about 1e17, well inside 64 bits.
constexpr int MAX_QUANTITY = 1000000;

// The token after the scheme, or an empty string when there is none. The scheme matches in either
// case and extra spaces before the token are skipped: "bearer   abc" gives "abc", while "Bearer "
// alone gives nothing.
std::string BearerToken(const Loopback::Request& request)
{
    std::string value = request.get_header_value("Authorization");
    constexpr std::string_view SCHEME = "Bearer ";
    if (value.size() <= SCHEME.size() || ::strncasecmp(value.c_str(), SCHEME.data(), SCHEME.size()) != 0) return {};
    auto start = value.find_first_not_of(' ', SCHEME.size());
    return start == std::string::npos ? std::string() : value.substr(start);
}

// The unit price of a server-side checkout: "0" when absent, else decimal text or a JSON number.
std::optional<std::string> PriceText(const nlohmann::json& body)
{
    const auto* price = JsonBody::Find(body, "item.pricePerItem");
    if (!price) return "0";
    if (price->is_string()) return price->get<std::string>();
    // The range is checked before the cast, as converting a double too large for the integer is
    // undefined. Adding 0.5 rounds to the nearest cent: 4.35 * 100 comes out just under 435 and
    // would be cut to 434 without it.
    if (price->is_number() && price->get<double>() >= 0 && price->get<double>() < 1e9)
        return Money::FromCents(static_cast<std::int64_t>(price->get<double>() * 100 + 0.5));
    return std::nullopt;
}

} // namespace

ApiRoutes::ApiRoutes(std::string apiKey, const TokenSigner& tokens, CheckoutBook& checkouts, LinkCodeBook& links, std::string baseUrl,
                     std::string currency)
    : apiKey(std::move(apiKey))
    , tokens(tokens)
    , checkouts(checkouts)
    , links(links)
    , baseUrl(std::move(baseUrl))
    , currency(std::move(currency))
{
    const std::string teamPlayer = "verification.player.teamPlayerId";
    const std::string signature = "verification.response.signature";
    // Serve and KeyRefusal both look up paths here, so a route's credentials are stated once. The
    // members listed are checked before the responder runs; a responder that needs another member,
    // or another type, must check it itself. The order route is not a row because its path ends in
    // a checkout id.
    routes = {
        {"/sdk/server/checkout_links/generate_quick_pay_url", Auth::ApiKey, {"user.id", "item.id"}, &ApiRoutes::ServerCheckout},
        {"/sdk/client/checkout_links/generate_quick_pay_url", Auth::Bearer, {"user.id", "item_id"}, &ApiRoutes::ClientCheckout},
        {"/sdk/custom_login/approve_with_jwt", Auth::Bearer, {"code", "user.id"}, &ApiRoutes::Challenge},
        {"/sdk/custom_login/approve_apple_game_center", Auth::None, {"code", teamPlayer, signature, "user.id"}, &ApiRoutes::Challenge},
        {"/sdk/custom_login/google_play", Auth::None, {"code", "authCode", "user.id"}, &ApiRoutes::Challenge},
        {"/sdk/custom_login/facebook_auth", Auth::None, {"code", "appId", "inputToken", "user.id"}, &ApiRoutes::Challenge},
        {"/sdk/link_code/link", Auth::Bearer, {"codeChallenge", "user.id"}, &ApiRoutes::EchoChallenge},
        {"/sdk/link_code/link_apple_game_center", Auth::None, {"codeChallenge", teamPlayer, "user.id"}, &ApiRoutes::EchoChallenge},
        {"/sdk/link_code/link_google_play", Auth::None, {"codeChallenge", "authCode", "user.id"}, &ApiRoutes::EchoChallenge},
        {"/sdk/generate_loyalty_url", Auth::Bearer, {"user.id"}, &ApiRoutes::Loyalty},
        {"/sdk/launcher/payment/generate_add_to_cart_url", Auth::Bearer, {"item.id", "user.id"}, &ApiRoutes::AddToCart},
        {"/sdk/custom_login/approve", Auth::ApiKey, {"code", "user.id"}, &ApiRoutes::Approve},
        {"/sdk/server/generate_url", Auth::ApiKey, {"user.id"}, &ApiRoutes::Webshop},
    };
}

// The Backend registers a handler for each path returned here, so a new row in the table is served
// without further wiring.
std::vector<std::string> ApiRoutes::Paths() const
{
    std::vector<std::string> paths;
    for (const auto& route : routes) paths.push_back(route.path);
    return paths;
}

Answer ApiRoutes::Serve(const std::string& path, const Loopback::Request& request) const
{
    for (const auto& route : routes) {
        if (route.path != path) continue;
        // Runs even though the Backend has asked KeyRefusal already, so Serve never depends on its
        // caller for the credential check.
        if (auto refusal = Refusal(route.auth, request)) return *refusal;
        auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_discarded()) return Answer::Error(400, "bad_request", "the body is not JSON");
        if (!body.is_object()) return Answer::Error(400, "bad_request", "the body must be a JSON object");
        // From here on a responder can take its row's required members as present, non-empty
        // strings.
        if (auto missing = JsonBody::FirstMissing(body, route.required); !missing.empty())
            return Answer::Error(400, "bad_request", "member " + missing + " must be a non-empty string");
        return (this->*route.respond)(body);
    }
    return Answer::Error(404, "not_found", "no such route");
}

Answer ApiRoutes::Order(const Loopback::Request& request, const std::string& checkoutId) const
{
    if (auto refusal = Refusal(Auth::ApiKey, request)) return *refusal;
    auto checkout = checkouts.Find(checkoutId);
    // An unknown checkout and an unpaid one get the same 404, so a client can keep asking with the
    // same id until the payment is in.
    if (!checkout || !checkout->paid) return Answer::Error(404, "not_found", "no paid order for this checkout");
    const auto& item = checkout->item;
    // The stored price is for one unit: 499 cents at quantity 3 make 1497.
    std::int64_t totalCents = checkout->priceCents * item.quantity;
    nlohmann::ordered_json summary = {
        {"timeMillis", std::to_string(checkout->paidAtMillis)},
        {"total", Money::FromCents(totalCents)},
        {"tax", "0"},
    };
    // Assigning to members that exist already changes their values and keeps their places, so both
    // forms list the members in the same order. The item's own pricePerItem is not affected by the
    // switch.
    if (amountsAsNumbers) {
        summary["timeMillis"] = checkout->paidAtMillis;
        summary["total"] = static_cast<double>(totalCents) / 100.0;
        summary["tax"] = 0;
    }
    return Answer::Json(200,
                        {
                            {"id", checkout->id},
                            {"currency", currency},
                            {"items",
                             nlohmann::ordered_json::array({{
                                 {"id", item.id},
                                 {"pricePerItem", item.pricePerItem},
                                 {"quantity", item.quantity},
                                 {"imageUrl", item.imageUrl},
                                 {"name", item.name},
                                 {"description", item.description},
                             }})},
                            {"paymentSummary", std::move(summary)},
                        });
}

std::optional<Answer> ApiRoutes::KeyRefusal(const std::string& path, const Loopback::Request& request) const
{
    // Order paths are recognised by prefix, as the id behind it varies, and need the API key just
    // as Order itself does. A path that is neither an order nor a row gets no refusal here.
    if (path.rfind(ORDER_PREFIX, 0) == 0) return Refusal(Auth::ApiKey, request);
    for (const auto& route : routes)
        if (route.path == path) return Refusal(route.auth, request);
    return std::nullopt;
}

// Works on the digits and never through a double, so no cent is lost to rounding: "4.99" gives
// 499, "10" gives 1000 and "0.5" gives 50. Signs, spaces, "4.", ".99" and "1.234" are refused.
std::optional<std::int64_t> ApiRoutes::ParseCents(const std::string& amount)
{
    auto dot = amount.find('.');
    // Without a dot the position is npos, and substr then takes the whole text.
    std::string_view whole = std::string_view(amount).substr(0, dot);
    std::string_view fraction = dot == std::string::npos ? std::string_view() : std::string_view(amount).substr(dot + 1);
    auto digits = [](std::string_view text) { return text.find_first_not_of("0123456789") == std::string_view::npos; };
    // The digits test passes on empty text, hence the separate checks for an empty part. A second
    // dot lands in the fraction and fails as a non-digit. At most nine whole digits means the
    // conversions below cannot overflow, so their results go unchecked.
    if (whole.empty() || whole.size() > 9 || !digits(whole) || !digits(fraction) || fraction.size() > 2
        || (dot != std::string::npos && fraction.empty()))
        return std::nullopt;
    std::int64_t units = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), units);
    std::int64_t cents = 0;
    if (!fraction.empty()) std::from_chars(fraction.data(), fraction.data() + fraction.size(), cents);
    // A single decimal counts tenths: the 5 of "0.5" becomes 50 cents.
    if (fraction.size() == 1) cents *= 10;
    return units * 100 + cents;
}

std::optional<Answer> ApiRoutes::Refusal(Auth auth, const Loopback::Request& request) const
{
    if (auth == Auth::ApiKey) {
        if (!request.has_header("X-Tovra-Api-Key")) return Answer::Error(401, "unauthorized", "the API key header is missing");
        if (!Codec::SameSecret(request.get_header_value("X-Tovra-Api-Key"), apiKey))
            return Answer::Error(401, "unauthorized", "the API key is not valid");
    } else if (auth == Auth::Bearer) {
        std::string token = BearerToken(request);
        if (token.empty()) return Answer::Error(401, "unauthorized", "a bearer ID token is required");
        // Leaving the switch means the token is accepted, so a verdict added to TokenSigner needs
        // its own return here.
        switch (tokens.Verify(token)) {
        case TokenSigner::Verdict::Valid: break;
        case TokenSigner::Verdict::Expired: return Answer::Error(401, "unauthorized", "the ID token has expired");
        case TokenSigner::Verdict::BadSignature: return Answer::Error(401, "unauthorized", "the ID token's signature is not valid");
        case TokenSigner::Verdict::Malformed: return Answer::Error(401, "unauthorized", "the ID token is malformed");
        }
    }
    return std::nullopt;
}

Answer ApiRoutes::CheckoutLink(const std::string& userId, CheckoutItem item, std::int64_t priceCents) const
{
    // The id ties the steps together: it ends the link's path, and the caller later asks the order
    // route for it.
    std::string id = checkouts.Create(userId, std::move(item), priceCents);
    return Answer::Json(200, {{"url", baseUrl + "/checkout/" + id}, {"id", id}});
}

Answer ApiRoutes::ServerCheckout(const nlohmann::json& body) const
{
    auto price = PriceText(body);
    // A price of the wrong type and a text that is no amount both end up empty here and share one
    // 400.
    auto cents = price ? ParseCents(*price) : std::nullopt;
    if (!cents) return Answer::Error(400, "bad_request", "member item.pricePerItem must be a decimal amount such as \"0.99\"");
    int quantity = 1;
    if (const auto* given = JsonBody::Find(body, "item.quantity")) {
        // The range is checked as long long before the value is read as int, so a huge number
        // cannot wrap into a valid quantity. A JSON 2.0 is a float and is refused.
        if (!given->is_number_integer() || given->get<long long>() < 1 || given->get<long long>() > MAX_QUANTITY)
            return Answer::Error(400, "bad_request", fmt::format("member item.quantity must be a whole number from 1 to {}", MAX_QUANTITY));
        quantity = given->get<int>();
    }
    // The values are given by position, so their order must follow the fields of CheckoutItem.
    CheckoutItem item{
        JsonBody::Text(body, "item.id"),         *price, quantity, JsonBody::Text(body, "item.imageUrl"), JsonBody::Text(body, "item.name"),
        JsonBody::Text(body, "item.description")};
    return CheckoutLink(JsonBody::Text(body, "user.id"), std::move(item), *cents);
}

Answer ApiRoutes::ClientCheckout(const nlohmann::json& body) const
{
    // The request names only the item; its price comes from the catalogue, so a client cannot
    // choose what it pays.
    auto item = Catalogue::Find(JsonBody::Text(body, "item_id"));
    if (!item) return Answer::Error(404, "not_found", "the shop sells no item " + JsonBody::Text(body, "item_id"));
    // Must come before the call below, which moves the item away.
    auto cents = ParseCents(item->pricePerItem).value_or(0);
    return CheckoutLink(JsonBody::Text(body, "user.id"), std::move(*item), cents);
}

Answer ApiRoutes::Challenge(const nlohmann::json& body) const
{
    // The hash has the S256 form, the URL-safe base64 of the code's SHA-256. Of the members its
    // rows require, only the code enters the answer.
    return Answer::Json(200, {{"codeChallenge", Codec::Sha256Base64Url(JsonBody::Text(body, "code"))}});
}

Answer ApiRoutes::EchoChallenge(const nlohmann::json& body) const
{
    // Here the caller sends a challenge it has already derived, so it goes back unhashed.
    return Answer::Json(200, {{"codeChallenge", JsonBody::Text(body, "codeChallenge")}});
}

Answer ApiRoutes::Loyalty(const nlohmann::json& body) const
{
    // Escaping keeps the id one query value: a raw '&' in it would start another parameter on the
    // loyalty page.
    return Answer::Json(200, {{"url", baseUrl + "/loyalty?user=" + Codec::QueryEscape(JsonBody::Text(body, "user.id"))}});
}

Answer ApiRoutes::AddToCart(const nlohmann::json& body) const
{
    auto query = "item=" + Codec::QueryEscape(JsonBody::Text(body, "item.id")) + "&user=" + Codec::QueryEscape(JsonBody::Text(body, "user.id"));
    return Answer::Json(200, {{"url", baseUrl + "/cart?" + query}});
}

Answer ApiRoutes::Approve(const nlohmann::json& body) const
{
    // Checked here and not in the table because a required member must be non-empty, while an
    // empty email is accepted.
    const auto* email = JsonBody::Find(body, "user.email");
    if (!email || !email->is_string()) return Answer::Error(400, "bad_request", "member user.email must be a string");
    // Checked last, so a malformed request does not burn the player's code.
    if (!links.Take(JsonBody::Text(body, "code")))
        return Answer::Error(400, "invalid_code", "the code is not a link code of this shop, or it was used already");
    return Answer::Json(200, {{"status", "approved"}});
}

Answer ApiRoutes::Webshop(const nlohmann::json& body) const
{
    // Only builds an address and stores nothing, so repeated calls with the same user give the
    // same answer.
    return Answer::Json(200, {{"url", baseUrl + "/webshop?user=" + Codec::QueryEscape(JsonBody::Text(body, "user.id"))}});
}

} // namespace Tovra::Sandbox
