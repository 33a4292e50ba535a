/*
 * Builds the JSON bodies of the two checkout-link POSTs, one authorised by the shop's API key and
 * one by the player's ID token, and hands them to ServiceCall::Run. Run sends the body and passes
 * the mapped answer through LinkOf to yield the (url, id) pair. The multi-item call only picks its
 * first item and awaits the single-item call. Opening a link is a separate step, whose failures go
 * to the log and not to the caller.
 */
#include <tovra/core/TovraCheckout.h>

#include "ServiceCall.h"

#include <tovra/core/TovraConstants.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/json/Json.h>

#include <exception>
#include <stdexcept>
#include <string_view>

namespace Tovra::Core {

namespace {

// Endpoint::path is only a view, read after the call has been set up, so this text needs static
// storage.
constexpr const char* CLIENT_CHECKOUT_LINKS = "/sdk/client/checkout_links/generate_quick_pay_url";

// The bodies are written straight as text: the same bytes a document would dump, without
// building the document first.

// The server-style call sends a fixed demonstration identity whatever the caller knows.
ServiceCall::JsonText ServerBody(const std::string& userId, const std::string& validatedEmail, const TovraCheckout::CheckoutItemData& item)
{
    // Without the setting the view is empty, and both picture keys below are still written, as "".
    std::string_view avatar = Engine::Engine::Require().GetSettings().FindView("sdk.demo_avatar_url").value_or(std::string_view());
    Engine::Json::JsonWriter body;
    body.BeginObject();
    body.Key("user");
    body.BeginObject();
    body.Key("platform");
    body.String("IOS");
    body.Key("id");
    body.String(userId);
    body.Key("validatedEmail");
    body.String(validatedEmail);
    body.Key("displayName");
    body.String("user_name");
    body.Key("avatarIconUrl");
    body.String(avatar);
    body.Key("profileUrl");
    body.String(avatar);
    body.EndObject();
    body.Key("currency");
    body.String("USD");
    // Written after the user object is closed, which makes the item a sibling of "user" and
    // "currency".
    Engine::Json::WriteMember(body, "item", item);
    body.EndObject();
    return {body.Take()};
}

// The keys are snake_case here ("validated_email") but camelCase in ServerBody ("validatedEmail"),
// so code cannot move between the two builders unchanged.
ServiceCall::JsonText ClientBody(const std::string& userId, Platform platform, const std::optional<std::string>& validatedEmail,
                                 const std::optional<std::string>& profileImageUrl, const std::optional<std::string>& displayName,
                                 const std::optional<std::string>& regionCode, const std::string& shopHandle, const std::string& itemId)
{
    Engine::Json::JsonWriter body;
    body.BeginObject();
    body.Key("user");
    body.BeginObject();
    body.Key("id");
    body.String(userId);
    body.Key("platform");
    // Always written, unlike the optional facts: the default platform goes out as "UNDEFINED".
    body.String(PlatformUpperName(platform));
    // Drops the key together with the value, and must run while the user object is open. With
    // validatedEmail "" and only regionCode "US" given, the object holds id, platform and
    // region_code.
    auto addWhenGiven = [&body](const char* key, const std::optional<std::string>& value) {
        if (!value || value->empty()) return;
        body.Key(key);
        body.String(*value);
    };
    addWhenGiven("validated_email", validatedEmail);
    addWhenGiven("profile_image_url", profileImageUrl);
    addWhenGiven("display_name", displayName);
    addWhenGiven("region_code", regionCode);
    body.EndObject();
    body.Key("shop_handle");
    body.String(shopHandle);
    body.Key("item_id");
    body.String(itemId);
    body.EndObject();
    return {body.Take()};
}

// Run applies this only to a mapped 200 answer; a field that is absent there stays absent in the
// pair.
TovraCheckout::CheckoutLink LinkOf(TovraCheckout::CheckoutResponse response) { return {std::move(response.url), std::move(response.id)}; }

} // namespace

Engine::Task<TovraCheckout::CheckoutLink> TovraCheckout::CreateCheckoutLink(std::string userId, std::string validatedEmail,
                                                                            [[maybe_unused]] std::string shopHandle, CheckoutItemData item,
                                                                            std::string apiKey, Scripts::Core::TovraEnvironment environment)
{
    // Not a coroutine of its own: the call's task is ServiceCall's, and what fails before it
    // starts fails the task all the same.
    try {
        // The initialisers follow Endpoint's declaration order. The body trace precedes the status
        // check, so a call answered with 500 is logged too.
        ServiceCall::Endpoint endpoint{TovraConstants::CheckoutLinks, environment, ServiceCall::ApiKeyHeader(std::move(apiKey)),
                                       ServiceCall::Trace::RequestBody, ServiceCall::ParseDetail::BodyAndMapperMessage};
        ServiceCall::JsonText body = ServerBody(userId, validatedEmail, item);
        // Run takes its arguments by value, so its coroutine frame owns the header and body after
        // this function's parameters are gone.
        return ServiceCall::Run<CheckoutResponse>(std::move(endpoint), std::move(body), LinkOf);
    } catch (...) {
        // Catches what is thrown while the call is being prepared; errors inside Run's coroutine
        // are already in its task.
        return Engine::Task<CheckoutLink>::FromError(std::current_exception());
    }
}

// This one is a coroutine, so the throw for an empty list becomes the task's error instead of
// reaching the caller directly.
Engine::Task<TovraCheckout::CheckoutLink>
TovraCheckout::CreateCheckoutLinkWithItems(std::string externalUserId, std::string validatedEmail, [[maybe_unused]] std::string displayName,
                                           [[maybe_unused]] std::string avatarIconUrl, [[maybe_unused]] std::string profileUrl,
                                           std::string shopHandle, [[maybe_unused]] std::string currency,
                                           std::vector<CheckoutItemData> items, std::string apiKey,
                                           Scripts::Core::TovraEnvironment environment)
{
    if (items.empty()) throw std::invalid_argument("At least one item must be provided");
    // Must come before the first item is moved out below, as it reads its name. For items A, B and
    // C the warning names A, and B and C are not sent.
    if (items.size() > 1)
        Engine::Log::Warning("[TOVRA] CreateCheckoutLinkWithItems: Multiple items provided but only the first item '" + items.front().name
                             + "' will be processed. Consider using CreateCheckoutLink for single items.");
    co_return co_await CreateCheckoutLink(std::move(externalUserId), std::move(validatedEmail), std::move(shopHandle),
                                          std::move(items.front()), std::move(apiKey), environment);
}

Engine::Task<TovraCheckout::CheckoutLink>
TovraCheckout::CreateCheckoutLinkClient(std::string userId, std::string shopHandle, std::string itemId, std::string idToken,
                                        Scripts::Core::TovraEnvironment environment, Platform platform,
                                        std::optional<std::string> validatedEmail, std::optional<std::string> profileImageUrl,
                                        std::optional<std::string> displayName, std::optional<std::string> regionCode)
{
    try {
        ServiceCall::Endpoint endpoint{CLIENT_CHECKOUT_LINKS, environment, ServiceCall::BearerHeader(idToken), ServiceCall::Trace::None,
                                       ServiceCall::ParseDetail::BodyAndMapperMessage};
        ServiceCall::JsonText body
            = ClientBody(userId, platform, validatedEmail, profileImageUrl, displayName, regionCode, shopHandle, itemId);
        return ServiceCall::Run<CheckoutResponse>(std::move(endpoint), std::move(body), LinkOf);
    } catch (...) {
        return Engine::Task<CheckoutLink>::FromError(std::current_exception());
    }
}

void TovraCheckout::OpenUrlInBrowser(const std::optional<std::string>& url)
{
    if (!url || url->empty()) {
        Engine::Log::Error("[TOVRA] Cannot open empty URL in browser");
        return;
    }
    // The success line follows the launch, so it is skipped when opening throws.
    try {
        Engine::Engine::Require().OpenUrl(*url);
        Engine::Log::Info("[TOVRA] Opened URL in browser: " + *url);
    } catch (...) {
        // The exception has to be described inside the handler, while it is still the current one.
        Engine::Log::Error("[TOVRA] Error opening URL in browser: " + Engine::DescribeError(std::current_exception()));
    }
}

} // namespace Tovra::Core
