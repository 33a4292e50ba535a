#pragma once

#include <optional>
#include <string>

namespace Tovra::Models {

/// The body that approves a custom login with the game's own ID token.
struct CustomLoginBody {
    /// The player, by the game's own id.
    struct User {
        std::string id; ///< The player's id in the game.
        /// Sent as "" when not given.
        std::optional<std::string> profile_image_url;
    };

    std::string code; ///< The login code of the shop's page that started the login.
    User user; ///< The player.
};

} // namespace Tovra::Models
