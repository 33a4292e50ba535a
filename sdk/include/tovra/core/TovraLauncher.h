#pragma once

#include <tovra/core/TovraEnvironment.h>
#include <tovra/engine/async/Task.h>
#include <tovra/models/CheckoutResponse.h>
#include <tovra/models/LoyaltyUrlResponse.h>

#include <string>

namespace Tovra::Core {

/// Ready-made web-shop URLs for the signed-in player, which the game opens itself: the loyalty
/// page and an add-to-cart page for one item. Both calls carry the player's ID token (sent as
/// "Authorization: Bearer <idToken>", never logged) and log nothing. No instance, no state.
///
/// Errors (the task's error): Exceptions::TovraRequestError for any status but 200,
/// Exceptions::TovraParseError (detail: the body) for an answer that does not map,
/// Engine::HttpError for a root URL that cannot be requested, Engine::SettingsError for an
/// unconfigured root.
class TovraLauncher {
public:
    /// Yields the player's loyalty page ("url" absent when the answer lacks it).
    static Engine::Task<Models::LoyaltyUrlResponse> GetLoyaltyUrl(std::string playerId, std::string idToken,
                                                                  Scripts::Core::TovraEnvironment environment
                                                                  = Scripts::Core::TovraEnvironment::Test);

    /// Yields an add-to-cart page for the item ("url" absent when the answer lacks it).
    static Engine::Task<Models::CheckoutResponse> Checkout(std::string itemId, std::string playerId, std::string idToken,
                                                           Scripts::Core::TovraEnvironment environment
                                                           = Scripts::Core::TovraEnvironment::Test);
};

} // namespace Tovra::Core
