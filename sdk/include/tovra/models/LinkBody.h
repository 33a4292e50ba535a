#pragma once

#include <string>

namespace Tovra::Models {

/// The body that links the player's account for a code challenge, with the game's ID token.
struct LinkBody {
    struct User {
        std::string id;
    };

    std::string codeChallenge;
    User user;
};

} // namespace Tovra::Models
