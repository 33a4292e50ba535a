#pragma once

#include "SignInSession.h"

#include <string>

namespace Tovra::Sandbox {

/// What an authorization code is bound to: the request that led to it and the player who signed in.
struct AuthorizationGrant {
    std::string clientId;
    std::string redirectUri;
    std::string codeChallenge; ///< S256: URL-safe base64 of the SHA-256 of the verifier
    SignInSession session;
};

} // namespace Tovra::Sandbox
