#pragma once

#include <tovra/models/LoginGameCenterBody.h>

#include <string>

namespace Tovra::Models {

/// The body that links the player's account for a code challenge with a Game Center signature.
struct LinkGameCenterBody {
    // The verification is the very record the Game Center login sends.
    /// The Game Center login body's record of the same name.
    using Player = LoginGameCenterBody::Player;
    /// The Game Center login body's record of the same name.
    using Response = LoginGameCenterBody::Response;
    /// The Game Center login body's record of the same name.
    using Verification = LoginGameCenterBody::Verification;
    /// The player, by the game's own id.
    struct User {
        std::string id; ///< The player's id in the game.
    };

    std::string codeChallenge; ///< The code challenge the shop's page handed the game.
    Verification verification; ///< The Game Center identity-verification signature.
    User user; ///< The player.
};

} // namespace Tovra::Models
