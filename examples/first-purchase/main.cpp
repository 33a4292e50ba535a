// A first purchase from a console program: settings, a checkout link, the page in the browser,
// then waiting for the paid order; both SDK error types handled.
//
//   first-purchase [SETTINGS.toml]
//
// The settings file (or TOVRA_* environment variables) gives [api] root_url_test, [api] key and
// [sdk] demo_avatar_url; `tovra-sandbox --write-settings FILE` writes a file that points at the
// local sandbox. Without a file only the environment is read.
//
// Both calls here send the shop's server API key. That is fine for a console tool and for this
// example against the sandbox; in a shipped game these two calls run on the game's own server,
// which hands the checkout URL to the client (see docs/integrating.md, "Which calls belong on a
// server").
#include <tovra/core/RestClient.h>
#include <tovra/core/TovraCheckout.h>
#include <tovra/core/TovraEnvironmentAdapter.h>
#include <tovra/core/TovraExceptions.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/async/Task.h>
#include <tovra/engine/async/WaitForSeconds.h>
#include <tovra/engine/core/Settings.h>

#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tovra;
using Core::Exceptions::TovraParseError;
using Core::Exceptions::TovraRequestError;

namespace {

constexpr double ORDER_POLL_SECONDS = 2.0;
constexpr int ORDER_POLLS = 150; // five minutes for the player to pay

// Creates the link, opens it, and asks for the order until it is paid. Yields the order's JSON.
Engine::Task<std::string> FirstPurchase(std::string apiKey)
{
    Core::TovraCheckout::CheckoutItemData item;
    item.id = "gems_100";
    item.pricePerItem = "0.99";
    item.quantity = 1;
    item.imageUrl = "https://cdn.example.com/gems.png";
    item.name = "100 Gems";
    item.description = "A pouch of gems";

    auto [url, id] = co_await Core::TovraCheckout::CreateCheckoutLink("player-42", "player@example.com", "my-shop", item, apiKey);
    if (!url || !id) throw std::runtime_error("the backend answered without a checkout URL or id");
    std::cout << "checkout " << *id << ": " << *url << std::endl;
    Core::TovraCheckout::OpenUrlInBrowser(url);

    // The order of a checkout is 404 until the player has paid.
    std::string orderUrl = Scripts::Core::TovraEnvironmentAdapter::GetRootUrl(Scripts::Core::TovraEnvironment::Test)
                         + "/sdk/checkout_links/order/" + *id;
    std::vector<Models::RequestHeader> headers{{"X-Tovra-Api-Key", apiKey}};
    for (int poll = 0; poll < ORDER_POLLS; ++poll) {
        Models::Response order = co_await Core::RestClient::Post(orderUrl, "", headers);
        if (order.StatusCode == 200) co_return order.Data.value_or("");
        if (order.StatusCode != 404) throw TovraRequestError(order.StatusCode, order.Data, order.Error);
        co_await Engine::WaitForSeconds(ORDER_POLL_SECONDS);
    }
    throw std::runtime_error("the checkout was not paid within five minutes");
}

} // namespace

int main(int argc, char** argv)
{
    try {
        Engine::EngineOptions options;
        if (argc > 1) options.settings = Engine::Settings::FromFile(argv[1]);
        std::string apiKey = options.settings.Require("api.key");
        // The default clock paces frames at 60 a second; every SDK call completes inside Tick().
        Engine::Engine engine(std::move(options));

        Engine::Task<std::string> purchase = FirstPurchase(apiKey);
        while (!purchase.IsDone()) engine.Tick();
        std::cout << "paid: " << purchase.Get() << std::endl;
        return 0;
    } catch (const TovraRequestError& error) {
        // Any status but 200: Code is the status (0 when no answer arrived), Message the body.
        std::cerr << "request failed with status " << error.Code << ": " << error.Message.value_or("") << std::endl;
    } catch (const TovraParseError& error) {
        // A 200 whose body does not map onto the answer's record.
        std::cerr << error.what() << std::endl;
    } catch (const std::exception& error) {
        // Settings that are missing or malformed, a URL that cannot be requested, and the like.
        std::cerr << "error: " << error.what() << std::endl;
    }
    return 1;
}
