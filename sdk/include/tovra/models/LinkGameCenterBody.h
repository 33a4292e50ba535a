#pragma once

#include <tovra/models/LoginGameCenterBody.h>

#include <string>

namespace Tovra::Models {

/// The body that links the player's account for a code challenge with a Game Center signature.
struct LinkGameCenterBody {
    // The verification is the very record the Game Center login sends.
    using Player = LoginGameCenterBody::Player;
    using Response = LoginGameCenterBody::Response;
    using Verification = LoginGameCenterBody::Verification;
    struct User {
        std::string id;
    };

    std::string codeChallenge;
    Verification verification;
    User user;
};

} // namespace Tovra::Models
