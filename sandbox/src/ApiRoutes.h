#pragma once

#include "Answer.h"
#include "CheckoutItem.h"

#include <tovra/loopback/Request.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tovra::Sandbox {

class CheckoutBook;
class LinkCodeBook;
class TokenSigner;

/// The backend's REST routes, as pure request-to-answer functions: the Backend feeds them
/// requests and sends (or mangles) what they answer. Each JSON route is one row of a table: its
/// path, how it authenticates, the members its body must carry as non-empty strings, and the
/// function that answers once those checks passed. The checks run in that order: 401 before 400.
class ApiRoutes {
public:
    /// The path of the order route, followed by the checkout id.
    static constexpr const char* ORDER_PREFIX = "/sdk/checkout_links/order/";

    /// Routes that accept `apiKey`, tokens `tokens` signed, keep checkouts in `checkouts` and
    /// approve the account-link codes of `links` (all must outlive the routes); URLs they hand
    /// out start with `baseUrl`.
    ApiRoutes(std::string apiKey, const TokenSigner& tokens, CheckoutBook& checkouts, LinkCodeBook& links, std::string baseUrl,
              std::string currency);

    /// The exact paths of the JSON routes.
    std::vector<std::string> Paths() const;
    /// The answer of the JSON route at `path` (one of Paths()) to `request`.
    Answer Serve(const std::string& path, const Loopback::Request& request) const;
    /// The answer of the order route for `checkoutId`: 404 until that checkout is paid.
    Answer Order(const Loopback::Request& request, const std::string& checkoutId) const;
    /// The 401 that the route at `path` (one of Paths(), or an order path) answers `request` for
    /// a missing or wrong API key or ID token, or nothing when it passes that check.
    std::optional<Answer> KeyRefusal(const std::string& path, const Loopback::Request& request) const;

    /// On: the order's total, tax and time go out as JSON numbers (as some backends send them);
    /// off (the start): as strings.
    void SetAmountsAsNumbers(bool on) { amountsAsNumbers = on; }

    /// Cents of a decimal amount with at most two decimals ("4.99", "10", "0.5"); nothing otherwise.
    static std::optional<std::int64_t> ParseCents(const std::string& amount);

private:
    enum class Auth { ApiKey, Bearer, None };
    using Responder = Answer (ApiRoutes::*)(const nlohmann::json& body) const;
    struct Route {
        std::string path;
        Auth auth;
        std::vector<std::string> required;
        Responder respond;
    };

    std::optional<Answer> Refusal(Auth auth, const Loopback::Request& request) const;

    Answer ServerCheckout(const nlohmann::json& body) const;
    Answer ClientCheckout(const nlohmann::json& body) const;
    Answer Challenge(const nlohmann::json& body) const;
    Answer EchoChallenge(const nlohmann::json& body) const;
    Answer Loyalty(const nlohmann::json& body) const;
    Answer AddToCart(const nlohmann::json& body) const;
    Answer Approve(const nlohmann::json& body) const;
    Answer Webshop(const nlohmann::json& body) const;
    Answer CheckoutLink(const std::string& userId, CheckoutItem item, std::int64_t priceCents) const;

    std::string apiKey;
    const TokenSigner& tokens;
    CheckoutBook& checkouts;
    LinkCodeBook& links;
    std::string baseUrl;
    std::string currency;
    std::vector<Route> routes;
    std::atomic<bool> amountsAsNumbers{false}; // handler threads read it
};

} // namespace Tovra::Sandbox
