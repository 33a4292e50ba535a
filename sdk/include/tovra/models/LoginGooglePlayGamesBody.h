#pragma once

#include <string>

namespace Tovra::Models {

/// The body that approves a custom login with a Google Play Games server auth code.
struct LoginGooglePlayGamesBody {
    /// The player, by the game's own id.
    struct User {
        std::string id; ///< The player's id in the game.
    };

    std::string code; ///< The login code of the shop's page that started the login.
    std::string authCode; ///< The Google Play Games server auth code.
    User user; ///< The player.
};

} // namespace Tovra::Models
