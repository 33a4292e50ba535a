#pragma once

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/async/Task.h>
#include <tovra/engine/scene/Component.h>

#include <string>

namespace Tovra::Samples::StandIn {

/// Walks through the SDK against a local backend, on the console: a checkout link with its id
/// and URL, a loyalty URL for a signed-in player, and a call that the backend refuses. Destroys
/// its own object when done.
class DemoDirector : public Engine::Component {
public:
    std::string apiKey;  ///< the shop API key the backend accepts (never printed)
    std::string idToken; ///< a signed-in player's ID token (never printed)

protected:
    void Start() override;

private:
    Engine::Routine Walkthrough();
    Engine::Task<> CheckoutLink();
    Engine::Task<> LoyaltyUrl();
    Engine::Task<> RefusedCall();
};

} // namespace Tovra::Samples::StandIn
