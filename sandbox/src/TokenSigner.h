#pragma once

#include <tovra/thirdparty/NlohmannJson.h>

#include <chrono>
#include <string>
#include <string_view>

namespace Tovra::Sandbox {

/// Mints and checks the sandbox's ID tokens: JWTs signed with HS256 under one secret.
///
/// A token is "header.payload.signature", each part URL-safe base64 without padding. The header
/// is {"alg":"HS256","typ":"JWT"}; the payload carries "sub", "email", "email_verified" (true),
/// "name", "iss", "aud" ("tovra-demo"), "iat" and "exp" (Unix seconds), in that order, because
/// clients decode it and tests check its shape. The hosted login signs its own payloads (ID and
/// access tokens with more claims) through Sign, under the same secret. A token is valid when its header names HS256,
/// its signature matches (compared in constant time) and its "exp" lies in the future.
class TokenSigner {
public:
    /// Why a token was or was not accepted.
    enum class Verdict { Valid, Malformed, BadSignature, Expired };

    /// Signs with `secret` (any length) and names `issuer` in every token.
    TokenSigner(std::string secret, std::string issuer);
    /// Wipes the secret.
    ~TokenSigner();
    TokenSigner(const TokenSigner&) = delete;
    TokenSigner& operator=(const TokenSigner&) = delete;

    /// A token for the player, valid from now for `lifetime` (negative: already expired).
    std::string Mint(const std::string& subject, const std::string& email, const std::string& name, std::chrono::seconds lifetime) const;
    /// A signed token carrying exactly `payload` (its members in their order).
    std::string Sign(const nlohmann::ordered_json& payload) const;
    /// Checks a token against the secret and the clock.
    Verdict Verify(std::string_view token) const;

    /// The "iss" of every token.
    const std::string& Issuer() const { return issuer; }

    /// The audience every token from Mint names.
    static constexpr const char* AUDIENCE = "tovra-demo";

private:
    std::string Signature(std::string_view signingInput) const;

    std::string secret;
    std::string issuer;
};

} // namespace Tovra::Sandbox
