#pragma once

#include <tovra/core/TovraEnvironment.h>
#include <tovra/engine/async/Task.h>
#include <tovra/models/LinkResponse.h>

#include <string>

namespace Tovra::Core {

/// Links the player's game account to the shop for a code challenge, proven with the game's ID
/// token or a Game Center or Google Play Games credential. No instance, no state; credentials
/// are never logged.
///
/// Every call yields the LinkResponse of a 200 answer ("codeChallenge" absent when the answer
/// lacks it). Errors (the task's error): Exceptions::TovraRequestError for any other status,
/// Exceptions::TovraParseError (detail: the body) for an answer that does not map,
/// Engine::HttpError for a root URL that cannot be requested, Engine::SettingsError for an
/// unconfigured root.
class TovraLink {
public:
    /// Links with the game's ID token (sent as "Authorization: Bearer <idToken>").
    static Engine::Task<Models::LinkResponse> LinkAccount(std::string challenge, std::string playerId, std::string idToken,
                                                          Scripts::Core::TovraEnvironment environment
                                                          = Scripts::Core::TovraEnvironment::Test);

    /// Links with the parts of a Game Center identity-verification signature, as text.
    static Engine::Task<Models::LinkResponse>
    LinkAppleGameCenter(std::string challenge, std::string playerId, std::string bundleId, std::string teamPlayerID, std::string signature,
                        std::string salt, std::string publicKeyUrl, std::string timestamp,
                        Scripts::Core::TovraEnvironment environment = Scripts::Core::TovraEnvironment::Test);

    /// Links with a Google Play Games server auth code; logs the 200 answer as "[RESPONSE RAW] ".
    static Engine::Task<Models::LinkResponse> LinkGooglePlayGames(std::string challenge, std::string playerId, std::string authCode,
                                                                  Scripts::Core::TovraEnvironment environment
                                                                  = Scripts::Core::TovraEnvironment::Test);
};

} // namespace Tovra::Core
