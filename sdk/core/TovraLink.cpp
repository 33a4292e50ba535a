/*
 * Links a player to an account by sending a challenge with the player's id and a proof of
 * identity. LinkAccount proves it with an ID token in a bearer header, the platform variants with
 * credentials in the body and no such header. Each coroutine moves its endpoint and body into
 * ServiceCall::Run and yields the LinkResponse, so errors in preparing the request surface from
 * the task too.
 */
#include <tovra/core/TovraLink.h>

#include "ServiceCall.h"

#include <tovra/core/TovraConstants.h>
#include <tovra/models/LinkBody.h>
#include <tovra/models/LinkGameCenterBody.h>
#include <tovra/models/LinkGooglePlayGamesBody.h>

namespace Tovra::Core {

using Models::LinkResponse;
using Scripts::Core::TovraEnvironment;

Engine::Task<LinkResponse> TovraLink::LinkAccount(std::string challenge, std::string playerId, std::string idToken,
                                                  TovraEnvironment environment)
{
    ServiceCall::Endpoint endpoint{TovraConstants::LinkAccount, environment, ServiceCall::BearerHeader(idToken)};
    Models::LinkBody body{std::move(challenge), {std::move(playerId)}};
    co_return co_await ServiceCall::Run<LinkResponse>(std::move(endpoint), std::move(body));
}

Engine::Task<LinkResponse> TovraLink::LinkAppleGameCenter(std::string challenge, std::string playerId, std::string bundleId,
                                                          std::string teamPlayerID, std::string signature, std::string salt,
                                                          std::string publicKeyUrl, std::string timestamp, TovraEnvironment environment)
{
    ServiceCall::Endpoint endpoint{TovraConstants::LinkAppleGameCenter, environment, std::nullopt};
    // Positional like the other bodies, so the nesting matters: identifiers and signature parts
    // share one group, and playerId stands alone in the last. timestamp is forwarded as the
    // caller's text, with no conversion.
    Models::LinkGameCenterBody body{std::move(challenge),
                                    {{std::move(bundleId), std::move(teamPlayerID)},
                                     {std::move(signature), std::move(salt), std::move(publicKeyUrl), std::move(timestamp)}},
                                    {std::move(playerId)}};
    co_return co_await ServiceCall::Run<LinkResponse>(std::move(endpoint), std::move(body));
}

Engine::Task<LinkResponse> TovraLink::LinkGooglePlayGames(std::string challenge, std::string playerId, std::string authCode,
                                                          TovraEnvironment environment)
{
    ServiceCall::Endpoint endpoint{TovraConstants::LinkGooglePlayGames, environment, std::nullopt, ServiceCall::Trace::RawResponse};
    // authCode sits between the challenge and the player group; as a string like the challenge, it
    // could be swapped with it unnoticed.
    Models::LinkGooglePlayGamesBody body{std::move(challenge), std::move(authCode), {std::move(playerId)}};
    co_return co_await ServiceCall::Run<LinkResponse>(std::move(endpoint), std::move(body));
}

} // namespace Tovra::Core
