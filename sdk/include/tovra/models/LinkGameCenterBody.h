#pragma once

#include <tovra/models/LoginGameCenterBody.h>

#include <tovra/engine/json/JsonRecord.h>

#include <string>

namespace Tovra::Models {

/// The body that links the player's account for a code challenge with a Game Center signature.
struct LinkGameCenterBody {
    // The verification is the very record the Game Center login sends.
    using Player = LoginGameCenterBody::Player;
    using Response = LoginGameCenterBody::Response;
    using Verification = LoginGameCenterBody::Verification;
    struct User {
        std::string id;
    };

    std::string codeChallenge;
    Verification verification;
    User user;
};

TOVRA_JSON_RECORD(LinkGameCenterBody::User, id)
TOVRA_JSON_RECORD(LinkGameCenterBody, codeChallenge, verification, user)

} // namespace Tovra::Models
