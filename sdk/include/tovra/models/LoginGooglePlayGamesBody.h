#pragma once

#include <string>

namespace Tovra::Models {

/// The body that approves a custom login with a Google Play Games server auth code.
struct LoginGooglePlayGamesBody {
    struct User {
        std::string id;
    };

    std::string code;
    std::string authCode;
    User user;
};

} // namespace Tovra::Models
