#pragma once

#include <string>

namespace Tovra::Models {

/// The body that approves a custom login with a Game Center identity-verification signature.
/// The signature parts travel as the text Game Center gave them.
struct LoginGameCenterBody {
    /// Who signed: the app and the Game Center player.
    struct Player {
        std::string bundleId; ///< The app's bundle id.
        std::string teamPlayerId; ///< The player's team-scoped Game Center id.
    };
    /// The signature and the values it covers.
    struct Response {
        std::string signature; ///< The signature, as Game Center gave it (base64).
        std::string salt; ///< The salt, as Game Center gave it (base64).
        std::string publicKeyUrl; ///< Where Apple's public key for the signature is.
        std::string timestamp; ///< The signature's time stamp, as text.
    };
    /// A Game Center identity-verification signature.
    struct Verification {
        Player player; ///< Who signed.
        Response response; ///< The signature and what it covers.
    };
    /// The player, by the game's own id.
    struct User {
        std::string id; ///< The player's id in the game.
    };

    std::string code; ///< The login code of the shop's page that started the login.
    Verification verification; ///< The Game Center identity-verification signature.
    User user; ///< The player.
};

} // namespace Tovra::Models
