#pragma once

#include "FormFields.h"

#include <string>

namespace Tovra::Sandbox {

/// The parameters of a hosted-login request, as the login page's query carries them and as its
/// form carries them back, and the checks both must pass before the page answers anything but
/// an error: the app client it knows, its one registered redirect URI (compared exactly, so a
/// request can never send the player to a URI nobody checked), the code flow with PKCE S256.
struct LoginRequest {
    std::string clientId;
    std::string responseType;
    std::string scope;
    std::string redirectUri;
    std::string codeChallenge;
    std::string codeChallengeMethod;

    /// The request's parameters from `fields`; absent ones are "".
    static LoginRequest From(const FormFields& fields);
    /// What is wrong with the request (a sentence naming the parameter), or "" when nothing is.
    /// A repeated parameter in `fields` is wrong as well.
    std::string Problem(const FormFields& fields, const std::string& appClientId, const std::string& registeredRedirectUri) const;
};

} // namespace Tovra::Sandbox
