#pragma once

#include <string>

namespace Tovra::Models {

/// The body that approves a custom login with a Facebook access token (sent as "inputToken").
struct LoginFacebook {
    /// The player, by the game's own id.
    struct User {
        std::string id; ///< The player's id in the game.
    };

    std::string code; ///< The login code of the shop's page that started the login.
    std::string appId; ///< The Facebook app id.
    std::string inputToken; ///< The player's Facebook access token.
    User user; ///< The player.
};

} // namespace Tovra::Models
