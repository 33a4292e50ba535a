#pragma once

#include <tovra/engine/json/JsonRecord.h>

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

TOVRA_JSON_RECORD(CustomLoginBody::User, id, profile_image_url)
TOVRA_JSON_RECORD(CustomLoginBody, code, user)

} // namespace Tovra::Models
