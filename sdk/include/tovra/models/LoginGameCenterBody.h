#pragma once

#include <tovra/engine/json/JsonRecord.h>

#include <string>

namespace Tovra::Models {

/// The body that approves a custom login with a Game Center identity-verification signature.
/// The signature parts travel as the text Game Center gave them.
struct LoginGameCenterBody {
    struct Player {
        std::string bundleId;
        std::string teamPlayerId;
    };
    struct Response {
        std::string signature;
        std::string salt;
        std::string publicKeyUrl;
        std::string timestamp;
    };
    struct Verification {
        Player player;
        Response response;
    };
    struct User {
        std::string id;
    };

    std::string code;
    Verification verification;
    User user;
};

TOVRA_JSON_RECORD(LoginGameCenterBody::Player, bundleId, teamPlayerId)
TOVRA_JSON_RECORD(LoginGameCenterBody::Response, signature, salt, publicKeyUrl, timestamp)
TOVRA_JSON_RECORD(LoginGameCenterBody::Verification, player, response)
TOVRA_JSON_RECORD(LoginGameCenterBody::User, id)
TOVRA_JSON_RECORD(LoginGameCenterBody, code, verification, user)

} // namespace Tovra::Models
