#pragma once

#include <string>

namespace Tovra::Models {

/// The body that links the player's account for a code challenge with a Google Play Games auth code.
struct LinkGooglePlayGamesBody {
    /// The player, by the game's own id.
    struct User {
        std::string id; ///< The player's id in the game.
    };

    std::string codeChallenge; ///< The code challenge the shop's page handed the game.
    std::string authCode; ///< The Google Play Games server auth code.
    User user; ///< The player.
};

} // namespace Tovra::Models
