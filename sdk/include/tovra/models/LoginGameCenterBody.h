#pragma once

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

} // namespace Tovra::Models
