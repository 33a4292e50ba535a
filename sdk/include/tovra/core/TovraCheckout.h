#pragma once

#include <tovra/core/Platform.h>
#include <tovra/core/TovraEnvironment.h>
#include <tovra/engine/async/Task.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tovra::Core {

/// Checkout links: the URL of a hosted quick-pay page for one item, and that checkout's id.
///
/// Two ways in: with the shop's API key (CreateCheckoutLink, and its multi-item front
/// CreateCheckoutLinkWithItems), or with the signed-in player's ID token
/// (CreateCheckoutLinkClient). Every call is one POST to the backend and yields the pair
/// (url, id); a value the answer lacks comes back absent. No instance, no state; the key and the
/// token go only into their header and are never logged.
///
/// Errors of every call (the task's error): Exceptions::TovraRequestError for any status but
/// 200 (an answer that did not arrive whole included, with status 0 and the HTTP layer's error
/// text in TransportError), Exceptions::TovraParseError
/// for an answer that does not map ("<body>. Error: <mapper message>"), Engine::HttpError for a
/// root URL that cannot be requested, Engine::SettingsError when the environment's root is not
/// configured.
class TovraCheckout {
public:
    /// One item of a checkout link.
    struct CheckoutItemData {
        std::string id; ///< The item's id in the shop.
        /// The unit price as decimal text ("0.99"), sent as a JSON string.
        std::string pricePerItem;
        std::int32_t quantity = 0; ///< How many; sent as a bare JSON number.
        std::string imageUrl; ///< The URL of the item's picture.
        std::string name; ///< The display name.
        std::string description; ///< The item's description.
    };

    /// What every checkout-link call yields: the page URL and the checkout id, each absent when
    /// the answer lacked it.
    using CheckoutLink = std::pair<std::optional<std::string>, std::optional<std::string>>;

    /// The answer of both checkout-link endpoints; other keys are ignored.
    struct CheckoutResponse {
        std::optional<std::string> url; ///< The checkout page URL; absent when the answer lacked it.
        std::optional<std::string> id; ///< The checkout id; absent when the answer lacked it.
    };

    /// Asks for a quick-pay link for one item with the shop's API key. The body carries the
    /// demonstration identity (platform "IOS", display name "user_name", currency "USD", the
    /// "sdk.demo_avatar_url" setting as avatar and profile URL) and logs itself at info level
    /// once the answer is back. shopHandle does not enter the request. Yields (url, id).
    static Engine::Task<CheckoutLink>
    CreateCheckoutLink(std::string userId, std::string validatedEmail, std::string shopHandle, CheckoutItemData item, std::string apiKey,
                       Scripts::Core::TovraEnvironment environment = Scripts::Core::TovraEnvironment::Test);

    /// CreateCheckoutLink for the first of `items`, with a warning when there are more;
    /// displayName, avatarIconUrl, profileUrl and currency do not enter the request. Fails with
    /// std::invalid_argument ("At least one item must be provided") for no items, sending
    /// nothing; otherwise yields and fails as CreateCheckoutLink.
    static Engine::Task<CheckoutLink>
    CreateCheckoutLinkWithItems(std::string externalUserId, std::string validatedEmail, std::string displayName, std::string avatarIconUrl,
                                std::string profileUrl, std::string shopHandle, std::string currency, std::vector<CheckoutItemData> items,
                                std::string apiKey, Scripts::Core::TovraEnvironment environment = Scripts::Core::TovraEnvironment::Test);

    /// Asks for a quick-pay link for one item with the player's ID token. The optional facts
    /// enter the body only when present and not empty. Logs nothing. Yields (url, id).
    static Engine::Task<CheckoutLink>
    CreateCheckoutLinkClient(std::string userId, std::string shopHandle, std::string itemId, std::string idToken,
                             Scripts::Core::TovraEnvironment environment = Scripts::Core::TovraEnvironment::Test,
                             Platform platform = Platform::Undefined, std::optional<std::string> validatedEmail = std::nullopt,
                             std::optional<std::string> profileImageUrl = std::nullopt,
                             std::optional<std::string> displayName = std::nullopt, std::optional<std::string> regionCode = std::nullopt);

    /// Opens the URL in the system browser and logs that it did (an error line instead for an
    /// absent or empty URL, or when the browser cannot be started). Never throws.
    static void OpenUrlInBrowser(const std::optional<std::string>& url);
};

} // namespace Tovra::Core
