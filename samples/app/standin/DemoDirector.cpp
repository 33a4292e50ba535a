/*
 * Runs a fixed list of SDK calls as one routine, started when the component starts, and logs what
 * each returns. Each call is a Task member that the routine awaits in turn, so a step begins only
 * after the previous one has finished or failed. An exception that leaves a step is caught in the
 * routine and does not stop the steps after it. The object is destroyed last, since the steps read
 * its apiKey and idToken.
 */
#include "app/standin/DemoDirector.h"

#include "app/standin/DemoItem.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/core/TovraExceptions.h>
#include <tovra/core/TovraLauncher.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>

#include <fmt/format.h>

namespace Tovra::Samples::StandIn {

using Engine::Log;
using Engine::Routine;
using Engine::Task;
using Engine::WaitForSeconds;
using Core::TovraCheckout;
using Core::Exceptions::TovraParseError;
using Core::Exceptions::TovraRequestError;

void DemoDirector::Start() { StartRoutine(Walkthrough()); }

Task<> DemoDirector::CheckoutLink()
{
    TovraCheckout::CheckoutItemData item = DemoItem();
    Log::Info("[Demo] CreateCheckoutLink for " + item.name + " ...");
    auto [url, id] = co_await TovraCheckout::CreateCheckoutLink("player-42", "player42@example.com", "demo-shop", item, apiKey);
    Log::Info(fmt::format("[Demo] checkout id {} in frame {}", id.value_or("(none)"), GetEngine().Time().frameCount));
    Log::Info("[Demo] checkout page " + url.value_or("(none)"));
}

Task<> DemoDirector::LoyaltyUrl()
{
    Log::Info("[Demo] GetLoyaltyUrl for player-42 ...");
    auto loyalty = co_await Core::TovraLauncher::GetLoyaltyUrl("player-42", idToken);
    Log::Info("[Demo] loyalty page " + loyalty.url.value_or(""));
}

// Succeeds only when the backend refuses: a TovraRequestError is the expected result and is logged
// as information. Other exceptions pass through to Walkthrough, which logs the step as failed.
Task<> DemoDirector::RefusedCall()
{
    Log::Info("[Demo] CreateCheckoutLink with a wrong API key ...");
    try {
        TovraCheckout::CheckoutItemData item;
        item.id = "battle_pass";
        item.pricePerItem = "9.99";
        item.quantity = 1;
        co_await TovraCheckout::CreateCheckoutLink("player-42", "player42@example.com", "demo-shop", item, "not-the-key");
        // Reached only when the call completes without throwing.
        Log::Error("[Demo] the backend accepted a wrong key");
    } catch (const TovraRequestError& e) {
        Log::Info(fmt::format("[Demo] refused as expected: TovraRequestError, Code {}: {}", e.Code, e.what()));
    }
}

Routine DemoDirector::Walkthrough()
{
    struct Step {
        const char* name;
        Task<> (DemoDirector::*call)();
    };
    for (Step step : {Step{"checkout link", &DemoDirector::CheckoutLink}, Step{"loyalty URL", &DemoDirector::LoyaltyUrl},
                      Step{"error case", &DemoDirector::RefusedCall}}) {
        try {
            co_await (this->*step.call)();
        } catch (const std::exception& e) {
            Log::Error(std::string("[Demo] ") + step.name + " failed: " + e.what());
        }
        // The pause stands outside the try block, so it follows a failed step as well as a
        // successful one.
        co_await WaitForSeconds(0.5);
    }
    Log::Info("[Demo] done");
    GetEngine().Destroy(GetGameObject());
}

} // namespace Tovra::Samples::StandIn
