#include "CliCommand.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/core/TovraCustomLogin.h>
#include <tovra/core/TovraLauncher.h>
#include <tovra/core/TovraLink.h>
#include <tovra/engine/core/Engine.h>
#include <tovra/engine/json/Json.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace Tovra::Cli {

using Core::Platform;
using Core::TovraCheckout;
using Scripts::Core::TovraEnvironment;

namespace {

// Keys and tokens are better passed in the environment: a command line is visible to others.
constexpr const char* API_KEY_VARIABLE = "TOVRA_API_KEY";
constexpr const char* ID_TOKEN_VARIABLE = "TOVRA_ID_TOKEN";
constexpr const char* ACCESS_TOKEN_VARIABLE = "TOVRA_FACEBOOK_ACCESS_TOKEN";

std::string RequireSecret(CliArguments& args, const std::string& option, const char* variable, const char* setting = nullptr)
{
    auto value = args.OptionalOrEnvironment(option, variable);
    if (value && value->empty() && args.Given(option)) throw UsageError("--" + option + " is empty");
    if ((!value || value->empty()) && setting) value = Engine::Engine::Require().GetSettings().GetString(setting);
    if (!value || value->empty()) throw UsageError("missing --" + option + " (or " + variable + " in the environment)");
    return *value;
}

// The shop key may also come from the settings file, as tovra-sandbox --write-settings makes it.
std::string RequireApiKey(CliArguments& args) { return RequireSecret(args, "api-key", API_KEY_VARIABLE, "api.key"); }

std::int32_t Quantity(const std::string& text)
{
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw UsageError("--quantity must be a whole number, not '" + text + "'");
    return static_cast<std::int32_t>(value);
}

Platform ParsePlatform(const std::optional<std::string>& text)
{
    if (!text || *text == "undefined") return Platform::Undefined;
    if (*text == "ios") return Platform::IOS;
    if (*text == "android") return Platform::Android;
    throw UsageError("--platform must be ios, android or undefined");
}

TovraCheckout::CheckoutItemData ItemFrom(CliArguments& args)
{
    TovraCheckout::CheckoutItemData item;
    item.id = args.Require("item-id");
    item.pricePerItem = args.Require("price");
    item.quantity = Quantity(args.Optional("quantity").value_or("1"));
    item.imageUrl = args.Optional("image-url").value_or("");
    item.name = args.Optional("name").value_or("");
    item.description = args.Optional("description").value_or("");
    return item;
}

std::vector<TovraCheckout::CheckoutItemData> ItemsFrom(CliArguments& args)
{
    std::vector<TovraCheckout::CheckoutItemData> items;
    for (auto& text : args.All("item")) {
        try {
            items.push_back(Engine::Json::Deserialize<TovraCheckout::CheckoutItemData>(text));
        } catch (const std::exception& e) {
            throw UsageError(std::string("--item must be a JSON object of an item: ") + e.what());
        }
    }
    return items;
}

// A value the answer lacked is written as null, so a script can tell it from an empty one.
std::string PairJson(const TovraCheckout::CheckoutLink& result)
{
    nlohmann::ordered_json out;
    out["url"] = result.first ? nlohmann::ordered_json(*result.first) : nlohmann::ordered_json(nullptr);
    out["id"] = result.second ? nlohmann::ordered_json(*result.second) : nlohmann::ordered_json(nullptr);
    return out.dump();
}

template <class Record>
std::string RecordJson(const Record& record)
{
    return Engine::Json::Serialize(record);
}

Engine::Task<std::string> CheckoutLink(CliArguments& args, TovraEnvironment env)
{
    auto userId = args.Require("user-id");
    auto email = args.Optional("email").value_or("");
    auto shop = args.Optional("shop-handle").value_or("");
    auto item = ItemFrom(args);
    auto key = RequireApiKey(args);
    args.RejectUnused();
    co_return PairJson(co_await TovraCheckout::CreateCheckoutLink(userId, email, shop, item, key, env));
}

Engine::Task<std::string> CheckoutLinkWithItems(CliArguments& args, TovraEnvironment env)
{
    auto userId = args.Require("user-id");
    auto email = args.Optional("email").value_or("");
    auto displayName = args.Optional("display-name").value_or("");
    auto avatar = args.Optional("avatar-url").value_or("");
    auto profile = args.Optional("profile-url").value_or("");
    auto shop = args.Optional("shop-handle").value_or("");
    auto currency = args.Optional("currency").value_or("USD");
    auto items = ItemsFrom(args);
    auto key = RequireApiKey(args);
    args.RejectUnused();
    co_return PairJson(co_await TovraCheckout::CreateCheckoutLinkWithItems(userId, email, displayName, avatar, profile, shop,
                                                                           currency, items, key, env));
}

Engine::Task<std::string> CheckoutLinkClient(CliArguments& args, TovraEnvironment env)
{
    auto userId = args.Require("user-id");
    auto shop = args.Optional("shop-handle").value_or("");
    auto itemId = args.Require("item-id");
    auto platform = ParsePlatform(args.Optional("platform"));
    auto email = args.Optional("email");
    auto image = args.Optional("profile-image-url");
    auto displayName = args.Optional("display-name");
    auto region = args.Optional("region-code");
    auto token = RequireSecret(args, "id-token", ID_TOKEN_VARIABLE);
    args.RejectUnused();
    co_return PairJson(co_await TovraCheckout::CreateCheckoutLinkClient(userId, shop, itemId, token, env, platform, email, image,
                                                                        displayName, region));
}

struct GameCenter {
    std::string bundleId, teamPlayerId, signature, salt, publicKeyUrl, timestamp;
};

GameCenter GameCenterFrom(CliArguments& args)
{
    return {args.Require("bundle-id"), args.Require("team-player-id"), args.Require("signature"),
            args.Require("salt"),      args.Require("public-key-url"), args.Require("timestamp")};
}

Engine::Task<std::string> CustomLogin(CliArguments& args, TovraEnvironment env)
{
    auto code = args.Require("code");
    auto player = args.Require("player-id");
    auto image = args.Optional("profile-image-url");
    auto token = RequireSecret(args, "id-token", ID_TOKEN_VARIABLE);
    args.RejectUnused();
    co_return RecordJson(co_await Core::TovraCustomLogin::CustomLogin(code, player, token, image, env));
}

Engine::Task<std::string> LoginGameCenter(CliArguments& args, TovraEnvironment env)
{
    auto code = args.Require("code");
    auto player = args.Require("player-id");
    auto gc = GameCenterFrom(args);
    args.RejectUnused();
    co_return RecordJson(co_await Core::TovraCustomLogin::LinkAppleGameCenter(code, player, gc.bundleId, gc.teamPlayerId, gc.signature,
                                                                              gc.salt, gc.publicKeyUrl, gc.timestamp, env));
}

Engine::Task<std::string> LoginGooglePlay(CliArguments& args, TovraEnvironment env)
{
    auto code = args.Require("code");
    auto player = args.Require("player-id");
    auto authCode = RequireSecret(args, "auth-code", "TOVRA_GOOGLE_AUTH_CODE");
    args.RejectUnused();
    co_return RecordJson(co_await Core::TovraCustomLogin::LinkGooglePlayGames(code, player, authCode, env));
}

Engine::Task<std::string> LoginFacebook(CliArguments& args, TovraEnvironment env)
{
    auto code = args.Require("code");
    auto player = args.Require("player-id");
    auto appId = args.Require("app-id");
    auto token = RequireSecret(args, "access-token", ACCESS_TOKEN_VARIABLE);
    args.RejectUnused();
    co_return RecordJson(co_await Core::TovraCustomLogin::LinkFacebook(code, player, appId, token, env));
}

Engine::Task<std::string> LinkAccount(CliArguments& args, TovraEnvironment env)
{
    auto challenge = args.Require("challenge");
    auto player = args.Require("player-id");
    auto token = RequireSecret(args, "id-token", ID_TOKEN_VARIABLE);
    args.RejectUnused();
    co_return RecordJson(co_await Core::TovraLink::LinkAccount(challenge, player, token, env));
}

Engine::Task<std::string> LinkGameCenter(CliArguments& args, TovraEnvironment env)
{
    auto challenge = args.Require("challenge");
    auto player = args.Require("player-id");
    auto gc = GameCenterFrom(args);
    args.RejectUnused();
    co_return RecordJson(co_await Core::TovraLink::LinkAppleGameCenter(challenge, player, gc.bundleId, gc.teamPlayerId, gc.signature,
                                                                       gc.salt, gc.publicKeyUrl, gc.timestamp, env));
}

Engine::Task<std::string> LinkGooglePlay(CliArguments& args, TovraEnvironment env)
{
    auto challenge = args.Require("challenge");
    auto player = args.Require("player-id");
    auto authCode = RequireSecret(args, "auth-code", "TOVRA_GOOGLE_AUTH_CODE");
    args.RejectUnused();
    co_return RecordJson(co_await Core::TovraLink::LinkGooglePlayGames(challenge, player, authCode, env));
}

Engine::Task<std::string> LoyaltyUrl(CliArguments& args, TovraEnvironment env)
{
    auto player = args.Require("player-id");
    auto token = RequireSecret(args, "id-token", ID_TOKEN_VARIABLE);
    args.RejectUnused();
    co_return RecordJson(co_await Core::TovraLauncher::GetLoyaltyUrl(player, token, env));
}

Engine::Task<std::string> AddToCartUrl(CliArguments& args, TovraEnvironment env)
{
    auto item = args.Require("item-id");
    auto player = args.Require("player-id");
    auto token = RequireSecret(args, "id-token", ID_TOKEN_VARIABLE);
    args.RejectUnused();
    co_return RecordJson(co_await Core::TovraLauncher::Checkout(item, player, token, env));
}

} // namespace

const std::vector<CliCommand>& AllCommands()
{
    static const std::vector<CliCommand> commands = {
        {"checkout-link", "a checkout link for one item (API key)",
         "--user-id ID --item-id ID --price TEXT [--quantity N] [--email E] [--name N] [--description D] [--image-url U] "
         "[--shop-handle H] [--api-key K | $TOVRA_API_KEY | api.key setting]",
         CheckoutLink},
        {"checkout-link-items", "a checkout link for the first of several items (API key)",
         "--user-id ID --item JSON [--item JSON ...] [--email E] [--display-name N] [--avatar-url U] [--profile-url U] "
         "[--shop-handle H] [--currency C] [--api-key K | $TOVRA_API_KEY | api.key setting]",
         CheckoutLinkWithItems},
        {"checkout-link-client", "a checkout link for the signed-in player (ID token)",
         "--user-id ID --item-id ID [--shop-handle H] [--platform ios|android|undefined] [--email E] [--profile-image-url U] "
         "[--display-name N] [--region-code R] [--id-token T | $TOVRA_ID_TOKEN]",
         CheckoutLinkClient},
        {"custom-login", "approve a custom login with the game's ID token",
         "--code C --player-id ID [--profile-image-url U] [--id-token T | $TOVRA_ID_TOKEN]", CustomLogin},
        {"login-game-center", "approve a custom login with a Game Center signature",
         "--code C --player-id ID --bundle-id B --team-player-id T --signature S --salt S --public-key-url U --timestamp T",
         LoginGameCenter},
        {"login-google-play", "approve a custom login with a Google Play Games auth code",
         "--code C --player-id ID [--auth-code A | $TOVRA_GOOGLE_AUTH_CODE]", LoginGooglePlay},
        {"login-facebook", "approve a custom login with a Facebook access token",
         "--code C --player-id ID --app-id A [--access-token T | $TOVRA_FACEBOOK_ACCESS_TOKEN]", LoginFacebook},
        {"link-account", "link the account for a code challenge with the game's ID token",
         "--challenge C --player-id ID [--id-token T | $TOVRA_ID_TOKEN]", LinkAccount},
        {"link-game-center", "link the account with a Game Center signature",
         "--challenge C --player-id ID --bundle-id B --team-player-id T --signature S --salt S --public-key-url U --timestamp T",
         LinkGameCenter},
        {"link-google-play", "link the account with a Google Play Games auth code",
         "--challenge C --player-id ID [--auth-code A | $TOVRA_GOOGLE_AUTH_CODE]", LinkGooglePlay},
        {"loyalty-url", "the player's loyalty page URL (ID token)", "--player-id ID [--id-token T | $TOVRA_ID_TOKEN]", LoyaltyUrl},
        {"add-to-cart-url", "an add-to-cart page URL for one item (ID token)",
         "--item-id ID --player-id ID [--id-token T | $TOVRA_ID_TOKEN]", AddToCartUrl},
    };
    return commands;
}

} // namespace Tovra::Cli
