#pragma once

#include <tovra/core/TovraEnvironment.h>
#include <tovra/engine/async/Task.h>
#include <tovra/models/LinkResponse.h>

#include <optional>
#include <string>

namespace Tovra::Core {

/// Approves a login that the shop's web page started (identified by `code`) for a player of the
/// game's own: the game proves who the player is with its ID token, or a Game Center, Google
/// Play Games or Facebook credential. No instance, no state; credentials go only into the body
/// field or header made for them and are never logged.
///
/// Every call yields the LinkResponse of a 200 answer ("codeChallenge" absent when the answer
/// lacks it). Errors (the task's error): Exceptions::TovraRequestError for any other status,
/// Exceptions::TovraParseError (detail: the body) for an answer that does not map,
/// Engine::HttpError for a root URL that cannot be requested, Engine::SettingsError for an
/// unconfigured root.
class TovraCustomLogin {
public:
    /// Approves with the game's ID token (sent as "Authorization: Bearer <idToken>");
    /// profile_image_url is "" when not given.
    static Engine::Task<Models::LinkResponse>
    CustomLogin(std::string code, std::string playerId, std::string idToken, std::optional<std::string> profileImageUrl = std::nullopt,
                Scripts::Core::TovraEnvironment environment = Scripts::Core::TovraEnvironment::Test);

    /// Approves with the parts of a Game Center identity-verification signature, as text.
    static Engine::Task<Models::LinkResponse>
    LinkAppleGameCenter(std::string code, std::string playerId, std::string bundleId, std::string teamPlayerID, std::string signature,
                        std::string salt, std::string publicKeyUrl, std::string timestamp,
                        Scripts::Core::TovraEnvironment environment = Scripts::Core::TovraEnvironment::Test);

    /// Approves with a Google Play Games server auth code; logs the 200 answer as "[RESPONSE RAW] ".
    static Engine::Task<Models::LinkResponse> LinkGooglePlayGames(std::string code, std::string playerId, std::string authCode,
                                                                  Scripts::Core::TovraEnvironment environment
                                                                  = Scripts::Core::TovraEnvironment::Test);

    /// Approves with a Facebook access token (sent as "inputToken"); logs the 200 answer as
    /// "[RESPONSE RAW] ".
    static Engine::Task<Models::LinkResponse>
    LinkFacebook(std::string code, std::string playerId, std::string appId, std::string accessToken,
                 Scripts::Core::TovraEnvironment environment = Scripts::Core::TovraEnvironment::Test);
};

} // namespace Tovra::Core
