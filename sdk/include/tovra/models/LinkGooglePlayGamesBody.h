#pragma once

#include <string>

namespace Tovra::Models {

/// The body that links the player's account for a code challenge with a Google Play Games auth code.
struct LinkGooglePlayGamesBody {
    struct User {
        std::string id;
    };

    std::string codeChallenge;
    std::string authCode;
    User user;
};

} // namespace Tovra::Models
