#pragma once

#include <optional>
#include <string>

namespace Tovra::Models {

/// The body that approves a custom login with the game's own ID token.
struct CustomLoginBody {
    struct User {
        std::string id;
        /// Sent as "" when not given.
        std::optional<std::string> profile_image_url;
    };

    std::string code;
    User user;
};

} // namespace Tovra::Models
