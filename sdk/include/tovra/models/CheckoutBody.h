#pragma once

#include <string>

namespace Tovra::Models {

/// The body that asks the launcher for an add-to-cart page; the item goes first.
struct CheckoutBody {
    /// The item, by its id in the shop.
    struct Item {
        std::string id; ///< The item's id in the shop.
    };
    /// The player, by the game's own id.
    struct User {
        std::string id; ///< The player's id in the game.
    };

    Item item; ///< The item (sent before the user).
    User user; ///< The player.
};

} // namespace Tovra::Models
