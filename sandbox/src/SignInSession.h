#pragma once

#include <string>

namespace Tovra::Sandbox {

/// Who signed in through the hosted login and when, as an authorization code or a refresh
/// token remembers it: what every token minted from them says about the player.
struct SignInSession {
    std::string subject; ///< "sub": stable per e-mail
    std::string email;
    std::string name;
    std::string scope;      ///< the scopes the login asked for, space-separated
    long long authTime = 0; ///< Unix seconds of the sign-in
};

} // namespace Tovra::Sandbox
