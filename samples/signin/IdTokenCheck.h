#pragma once

#include <cstdint>
#include <string>

namespace Tovra::Samples {

/// The checks an ID token from the token endpoint must pass before it signs anyone in.
///
/// The token comes straight from the provider over TLS, so its signature is left unchecked (as
/// OpenID Connect allows for that case), but its claims are read with a JSON parser: "aud" (a
/// string or an array of them) must hold the app client id, "exp" must lie after now, and "iss"
/// must equal the expected issuer when one is given (a hosted login's domain is often not its
/// issuer, so nothing is assumed). The profile itself is still decoded by UserDataManager.
class IdTokenCheck {
public:
    IdTokenCheck() = delete;

    /// "" when `idToken` passes; otherwise a sentence naming the claim that fails. `issuer` ""
    /// skips the issuer check; `nowUnixSeconds` is the current UTC time. Never echoes the token.
    static std::string Problem(const std::string& idToken, const std::string& clientId, const std::string& issuer,
                               std::int64_t nowUnixSeconds);
};

} // namespace Tovra::Samples
