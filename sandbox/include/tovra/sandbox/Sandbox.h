#pragma once

#include <tovra/sandbox/FaultPlan.h>
#include <tovra/sandbox/RecordedCall.h>
#include <tovra/sandbox/SandboxConfig.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Tovra::Sandbox {

class Backend;

/// A local stand-in for the shop's REST backend: a real HTTP server on 127.0.0.1, started by the
/// constructor on its own threads and stopped by the destructor. Tests and the demo run it in
/// process; `tovra-sandbox` runs it as a program. State lives in memory and is safe under
/// concurrent requests.
///
/// It checks what the real service checks: the API key header on API-key routes, a bearer ID
/// token that it signed itself on bearer routes (401 with a JSON error body otherwise), and the
/// members each body must carry (400 otherwise). Checkout links point at a checkout page on the
/// sandbox with a fresh id; the order of a checkout is 404 until it is paid. It also stands in
/// for Flagsmith's identities endpoint (POST "/api/v1/identities/", faultable like the API).
///
/// And for the hosted login of one app client (AppClientId) with one registered redirect URI:
/// GET "/login" shows a sign-in form for a PKCE (S256) code request, its POST redirects to the
/// app with a one-time code, and POST "/oauth2/token" exchanges that code, or a refresh token,
/// for HS256 JWTs that the bearer routes accept. The web shop page's "Link account" and
/// IssueLinkCode hand out the one-time codes "/sdk/custom_login/approve" takes. The token
/// endpoint is faulted and recorded like the API; "/login" can be faulted too.
class Sandbox {
public:
    /// Binds and starts listening. Throws std::runtime_error when the address cannot be bound.
    explicit Sandbox(SandboxConfig config = {});
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    /// The port it listens on.
    int Port() const;
    /// "http://127.0.0.1:<port>": the API root for both environments, and the host of its pages.
    std::string BaseUrl() const;
    /// The API key it accepts.
    const std::string& ApiKey() const;
    /// The Flagsmith environment key its identities endpoint accepts ("X-Environment-Key").
    const std::string& FlagsmithKey() const;

    /// The app client id its hosted login and token endpoint accept.
    const std::string& AppClientId() const;
    /// The one redirect URI registered for that client.
    const std::string& RedirectUri() const;
    /// The secret its admin endpoint ("/__admin/...") asks of every request, in header
    /// "X-Tovra-Admin-Secret": SandboxConfig::adminSecret, or one made for this run. That
    /// endpoint also refuses requests a browser marks as coming from another origin and bodies
    /// not declared application/json.
    const std::string& AdminSecret() const;

    /// On: a refresh answers a new "refresh_token" and the one it used stops working. Off (the
    /// start): the answer carries no "refresh_token" and the one used keeps working.
    void SetRefreshRotation(bool on);
    /// The "expires_in" and the "exp" distance of the tokens the token endpoint mints from now on.
    void SetTokenLifetime(std::chrono::seconds lifetime);
    /// Every refresh token issued so far stops working (the token endpoint answers invalid_grant).
    void RevokeRefreshTokens();
    /// A new one-time account-link code, as the web shop's "Link account" makes: the approve
    /// route takes it once.
    std::string IssueLinkCode();

    /// Turns feature flag `name` on or off in the identities endpoint's answers; a new name is
    /// added after the others. Both known flags start disabled.
    void SetFlag(const std::string& name, bool enabled);

    /// An ID token (a JWT) signed by this sandbox, accepted on bearer routes until it expires.
    /// Its payload carries "sub", "email", "name", "iat", "exp", "iss", "aud" and "email_verified".
    std::string MintIdToken(const std::string& subject, const std::string& email, const std::string& name = "Test Player",
                            std::chrono::seconds lifetime = std::chrono::hours(1)) const;

    /// On: the order route sends "total", "tax" and "timeMillis" as JSON numbers; off (the
    /// start): as strings.
    void SetOrderAmountsAsNumbers(bool on);

    /// Marks a checkout paid, as its page would (test hook). False for an unknown id.
    bool MarkPaid(const std::string& checkoutId);
    /// The ids of the checkouts kept (SandboxConfig::keptCheckouts), oldest first.
    std::vector<std::string> CheckoutIds() const;

    /// Applies a fault to every API request on `path` (the route's path, without query) until
    /// cleared, or for the plan's `times`. A later plan for the same path replaces the earlier.
    /// "/oauth2/token" and "/login" (both methods) take faults like the API; the other pages
    /// and the admin endpoint are never faulted.
    void SetFault(const std::string& path, FaultPlan plan);
    /// Removes every fault.
    void ClearFaults();

    /// The latest API and token-endpoint calls received (SandboxConfig::keptCalls of them), oldest
    /// first, with their bodies (pages, "/login" included, and admin calls excluded).
    std::vector<RecordedCall> Calls() const;
    /// Waits until at least `count` calls were received; false when the deadline passed.
    bool WaitForCalls(std::size_t count, std::chrono::milliseconds deadline) const;
    /// Waits until at least `count` API requests have arrived, counted on arrival (before a
    /// fault's delay, unlike Calls); false when the deadline passed. For tests that need a
    /// request in flight on the sandbox.
    bool WaitForArrivals(std::size_t count, std::chrono::milliseconds deadline) const;
    /// Forgets the recorded calls and the arrivals.
    void ClearCalls();

private:
    std::unique_ptr<Backend> backend;
};

} // namespace Tovra::Sandbox
