#pragma once

#include <string>

namespace Tovra::Models {

/// The body that asks for the player's loyalty page.
struct LoyaltyUrlBody {
    /// The player, by the game's own id.
    struct User {
        std::string id; ///< The player's id in the game.
    };

    User user; ///< The player.
};

} // namespace Tovra::Models
