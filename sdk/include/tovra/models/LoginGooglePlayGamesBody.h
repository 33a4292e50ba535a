#pragma once

#include <tovra/engine/json/JsonRecord.h>

#include <string>

namespace Tovra::Models {

/// The body that approves a custom login with a Google Play Games server auth code.
struct LoginGooglePlayGamesBody {
    struct User {
        std::string id;
    };

    std::string code;
    std::string authCode;
    User user;
};

TOVRA_JSON_RECORD(LoginGooglePlayGamesBody::User, id)
TOVRA_JSON_RECORD(LoginGooglePlayGamesBody, code, authCode, user)

} // namespace Tovra::Models
