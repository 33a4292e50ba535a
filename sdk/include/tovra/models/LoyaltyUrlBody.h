#pragma once

#include <string>

namespace Tovra::Models {

/// The body that asks for the player's loyalty page.
struct LoyaltyUrlBody {
    struct User {
        std::string id;
    };

    User user;
};

} // namespace Tovra::Models
