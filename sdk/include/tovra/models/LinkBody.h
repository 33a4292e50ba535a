#pragma once

#include <tovra/engine/json/JsonRecord.h>

#include <string>

namespace Tovra::Models {

/// The body that links the player's account for a code challenge, with the game's ID token.
struct LinkBody {
    struct User {
        std::string id;
    };

    std::string codeChallenge;
    User user;
};

TOVRA_JSON_RECORD(LinkBody::User, id)
TOVRA_JSON_RECORD(LinkBody, codeChallenge, user)

} // namespace Tovra::Models
