#pragma once

#include "sandbox/SandboxClient.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tovra::Testing {

/// Form or query fields in the order they are sent.
using Fields = std::vector<std::pair<std::string, std::string>>;

/// Drives a sandbox's hosted login and token endpoint the way the app and a browser do: the
/// login query in the client's parameter order, the sign-in form, the token form in the
/// client's field order. Each call is a real HTTP request on loopback.
class SandboxLoginFlow {
public:
    /// A PKCE verifier of the unreserved alphabet, and its S256 challenge.
    static constexpr const char* VERIFIER = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";
    static std::string Challenge(const std::string& verifier);

    explicit SandboxLoginFlow(Sandbox::Sandbox& sandbox);

    /// "/login?client_id=...&response_type=code&scope=email+openid+phone&redirect_uri=...
    /// &code_challenge=...&code_challenge_method=S256", as the app opens it.
    std::string LoginPath() const;
    /// The fields the sign-in form posts back for `email` and `name` with `action`.
    Fields SignInFields(const std::string& email, const std::string& name, const std::string& action = "sign-in") const;
    /// POSTs `fields` to /login.
    SandboxReply Submit(const Fields& fields) const;
    /// Signs `email` in and returns the code from the redirect ("" when there was none).
    std::string NewCode(const std::string& email = "ada@example.com", const std::string& name = "Ada King Lovelace") const;
    /// The token form of an authorization_code grant for `code`.
    Fields ExchangeFields(const std::string& code) const;
    /// The token form of a refresh_token grant.
    Fields RefreshFields(const std::string& refreshToken) const;
    /// POSTs `fields` to /oauth2/token.
    SandboxReply Token(const Fields& fields) const;
    /// Signs in and exchanges the code; the 200 reply's JSON (a discarded value otherwise).
    nlohmann::ordered_json SignedIn(const std::string& email = "ada@example.com") const;

    /// `fields` with `name` set to `value` (appended when absent), or removed when `value` is nothing.
    static Fields With(Fields fields, const std::string& name, const std::optional<std::string>& value);
    /// The value of query parameter `name` in `url`, or "".
    static std::string QueryValue(const std::string& url, const std::string& name);

    const SandboxClient& Client() const { return client; }

private:
    Sandbox::Sandbox& sandbox;
    SandboxClient client;
};

} // namespace Tovra::Testing
