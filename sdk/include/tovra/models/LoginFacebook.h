#pragma once

#include <string>

namespace Tovra::Models {

/// The body that approves a custom login with a Facebook access token (sent as "inputToken").
struct LoginFacebook {
    struct User {
        std::string id;
    };

    std::string code;
    std::string appId;
    std::string inputToken;
    User user;
};

} // namespace Tovra::Models
