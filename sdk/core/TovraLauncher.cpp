/*
 * Fetches a loyalty URL or a checkout for a signed-in player. Both coroutines put the ID token in
 * a bearer header and the ids in a typed body, then await ServiceCall::Run, which yields the
 * response model named in its template argument.
 */
#include <tovra/core/TovraLauncher.h>

#include "ServiceCall.h"

#include <tovra/core/TovraConstants.h>
#include <tovra/models/CheckoutBody.h>
#include <tovra/models/LoyaltyUrlBody.h>

namespace Tovra::Core {

using Scripts::Core::TovraEnvironment;

Engine::Task<Models::LoyaltyUrlResponse> TovraLauncher::GetLoyaltyUrl(std::string playerId, std::string idToken,
                                                                      TovraEnvironment environment)
{
    ServiceCall::Endpoint endpoint{TovraConstants::LauncherLoyaltyUrl, environment, ServiceCall::BearerHeader(idToken)};
    Models::LoyaltyUrlBody body{{std::move(playerId)}};
    co_return co_await ServiceCall::Run<Models::LoyaltyUrlResponse>(std::move(endpoint), std::move(body));
}

Engine::Task<Models::CheckoutResponse> TovraLauncher::Checkout(std::string itemId, std::string playerId, std::string idToken,
                                                               TovraEnvironment environment)
{
    ServiceCall::Endpoint endpoint{TovraConstants::LauncherCheckout, environment, ServiceCall::BearerHeader(idToken)};
    // Item and player are separate nested objects, each with its own braces. Their ids are both
    // strings, so exchanging them would compile and ask for the wrong thing.
    Models::CheckoutBody body{{std::move(itemId)}, {std::move(playerId)}};
    co_return co_await ServiceCall::Run<Models::CheckoutResponse>(std::move(endpoint), std::move(body));
}

} // namespace Tovra::Core
