#pragma once

#include <tovra/engine/json/JsonRecord.h>

#include <string>

namespace Tovra::Models {

/// The body that asks for the player's loyalty page.
struct LoyaltyUrlBody {
    struct User {
        std::string id;
    };

    User user;
};

TOVRA_JSON_RECORD(LoyaltyUrlBody::User, id)
TOVRA_JSON_RECORD(LoyaltyUrlBody, user)

} // namespace Tovra::Models
