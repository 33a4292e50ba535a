/*
 * Approves web-started logins by sending the login code together with one kind of proof of who the
 * player is. Each method is a coroutine that fills an endpoint and a typed body, moves both into
 * ServiceCall::Run and yields the LinkResponse it produces. CustomLogin carries its proof in a
 * bearer header; the other methods carry theirs in the body and send no credential header. Because
 * the methods are coroutines, an exception while the request is being prepared also becomes the
 * task's error.
 */
#include <tovra/core/TovraCustomLogin.h>

#include "ServiceCall.h"

#include <tovra/core/TovraConstants.h>
#include <tovra/models/CustomLoginBody.h>
#include <tovra/models/LoginFacebook.h>
#include <tovra/models/LoginGameCenterBody.h>
#include <tovra/models/LoginGooglePlayGamesBody.h>

namespace Tovra::Core {

using Models::LinkResponse;
using Scripts::Core::TovraEnvironment;

Engine::Task<LinkResponse> TovraCustomLogin::CustomLogin(std::string code, std::string playerId, std::string idToken,
                                                         std::optional<std::string> profileImageUrl, TovraEnvironment environment)
{
    ServiceCall::Endpoint endpoint{TovraConstants::CustomLogin, environment, ServiceCall::BearerHeader(idToken)};
    // The inner braces form the nested player part, with the id before the picture URL. An absent
    // URL is passed on as absent; the choice of what to send for it is not made here.
    Models::CustomLoginBody body{std::move(code), {std::move(playerId), std::move(profileImageUrl)}};
    co_return co_await ServiceCall::Run<LinkResponse>(std::move(endpoint), std::move(body));
}

Engine::Task<LinkResponse> TovraCustomLogin::LinkAppleGameCenter(std::string code, std::string playerId, std::string bundleId,
                                                                 std::string teamPlayerID, std::string signature, std::string salt,
                                                                 std::string publicKeyUrl, std::string timestamp,
                                                                 TovraEnvironment environment)
{
    // std::nullopt means no credential header: the signature parts in the body are the proof.
    ServiceCall::Endpoint endpoint{TovraConstants::LoginAppleGameCenter, environment, std::nullopt};
    // Filled by position: the code, then the app and player identifiers grouped with the signature
    // parts, then the game's own player id. Nearly everything is a std::string, so two swapped
    // arguments would still compile and send a wrong body. teamPlayerID and playerId are separate
    // values and go into different groups.
    Models::LoginGameCenterBody body{std::move(code),
                                     {{std::move(bundleId), std::move(teamPlayerID)},
                                      {std::move(signature), std::move(salt), std::move(publicKeyUrl), std::move(timestamp)}},
                                     {std::move(playerId)}};
    co_return co_await ServiceCall::Run<LinkResponse>(std::move(endpoint), std::move(body));
}

Engine::Task<LinkResponse> TovraCustomLogin::LinkGooglePlayGames(std::string code, std::string playerId, std::string authCode,
                                                                 TovraEnvironment environment)
{
    // Trace is named here to have the raw answer logged; CustomLogin and LinkAppleGameCenter leave
    // it at its default.
    ServiceCall::Endpoint endpoint{TovraConstants::LoginGooglePlayGames, environment, std::nullopt, ServiceCall::Trace::RawResponse};
    Models::LoginGooglePlayGamesBody body{std::move(code), std::move(authCode), {std::move(playerId)}};
    co_return co_await ServiceCall::Run<LinkResponse>(std::move(endpoint), std::move(body));
}

Engine::Task<LinkResponse> TovraCustomLogin::LinkFacebook(std::string code, std::string playerId, std::string appId,
                                                          std::string accessToken, TovraEnvironment environment)
{
    ServiceCall::Endpoint endpoint{TovraConstants::LoginFacebook, environment, std::nullopt, ServiceCall::Trace::RawResponse};
    // appId comes before accessToken, and both are plain strings, so the order has to follow the
    // model's fields.
    Models::LoginFacebook body{std::move(code), std::move(appId), std::move(accessToken), {std::move(playerId)}};
    co_return co_await ServiceCall::Run<LinkResponse>(std::move(endpoint), std::move(body));
}

} // namespace Tovra::Core
