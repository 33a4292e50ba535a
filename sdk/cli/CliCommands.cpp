/*
 * Holds the table of subcommands that the command-line tool offers, and the helpers that build it.
 * Each entry gives a name, a summary, the options in usage order, a coroutine that makes the SDK
 * call and, where it differs, the order of checks. The converters serve twice: wrapped in Checked
 * they test an option's text while the command line is read, and the coroutine calls them again
 * for the value. Each coroutine then awaits one SDK call and turns its result into JSON text
 * through PairJson or RecordJson, letting exceptions pass out through the task.
 */
#include "CliCommand.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/core/TovraCustomLogin.h>
#include <tovra/core/TovraLauncher.h>
#include <tovra/core/TovraLink.h>
#include <tovra/detail/SdkJsonRecords.h>
#include <tovra/engine/json/Json.h>

#include <tovra/thirdparty/NlohmannJson.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Tovra::Cli {

using Core::Platform;
using Core::TovraCheckout;
using Core::TovraCustomLogin;
using Core::TovraLauncher;
using Core::TovraLink;
using Scripts::Core::TovraEnvironment;

namespace {

// Keys and tokens are better passed in the environment: a command line is visible to others.
constexpr const char* API_KEY_VARIABLE = "TOVRA_API_KEY";
constexpr const char* ID_TOKEN_VARIABLE = "TOVRA_ID_TOKEN";
constexpr const char* ACCESS_TOKEN_VARIABLE = "TOVRA_FACEBOOK_ACCESS_TOKEN";
constexpr const char* AUTH_CODE_VARIABLE = "TOVRA_GOOGLE_AUTH_CODE";

using JsonTask = Engine::Task<std::string>;

// Parses with stoll, which stops at the first character that does not fit, and then asks whether
// the whole text was used: "12x" uses 2 of 3 characters and is refused. Leading spaces and a sign
// are accepted, as stoll accepts them.
std::int32_t WholeNumber(const std::string& option, const std::string& text)
{
    std::size_t used = 0;
    // Wider than the result, so 2147483648 can be held and refused by the range test instead of
    // wrapping to a negative number.
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        // Text such as "abc", or digits past the range of long long, ends here; 0 characters used
        // against a length of 3 then fails the test below.
        used = 0;
    }
    if (used != text.size() || value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw UsageError("--" + option + " must be a whole number, not '" + text + "'");
    return static_cast<std::int32_t>(value);
}

// The match is exact and in lower case, so "iOS" is refused. "undefined" is a choice like the
// others, and the one the platform option falls back to.
Platform PlatformNamed(const std::string& option, const std::string& text)
{
    if (text == "undefined") return Platform::Undefined;
    if (text == "ios") return Platform::IOS;
    if (text == "android") return Platform::Android;
    throw UsageError("--" + option + " must be ios, android or undefined");
}

// Whatever the JSON reader throws becomes a UsageError that names the option, so a malformed item
// is reported as a command-line mistake and keeps the reader's own reason.
TovraCheckout::CheckoutItemData ItemJson(const std::string& option, const std::string& text)
{
    try {
        return Engine::Json::Deserialize<TovraCheckout::CheckoutItemData>(text);
    } catch (const std::exception& e) {
        throw UsageError("--" + option + " must be a JSON object of an item: " + e.what());
    }
}

// A conversion used as a check: the command line is refused before the call converts again.
template <auto Convert> void Checked(const std::string& option, const std::string& text) { Convert(option, text); }

// The four builders from here to Secret fill the same seven members of CliOption in order: name,
// placeholder, need, check, fallback, environment variable and settings key. This one sets neither
// a check nor a fallback.
CliOption Required(std::string name, std::string placeholder)
{
    return {std::move(name), std::move(placeholder), CliOption::Need::Required, nullptr, std::nullopt, "", ""};
}

// The fallback decides how a command reads the option. One with a fallback, even an empty one, is
// read with Text; one without is read with Maybe, so the SDK call can tell "not given" from an
// empty value. Changing one side means changing the other.
CliOption Optional(std::string name, std::string placeholder, std::optional<std::string> fallback = std::nullopt,
                   CliOption::Check check = nullptr)
{
    return {std::move(name), std::move(placeholder), CliOption::Need::Optional, check, std::move(fallback), "", ""};
}

// Takes a check but no fallback; the command reads the values with All.
CliOption Repeated(std::string name, std::string placeholder, CliOption::Check check)
{
    return {std::move(name), std::move(placeholder), CliOption::Need::Repeated, check, std::nullopt, "", ""};
}

// The value may come from `variable` instead of the command line and, when `setting` is named,
// from that key of the settings file. No check is attached, so the text goes to the SDK call as it
// was given.
CliOption Secret(std::string name, std::string placeholder, std::string variable, std::string setting = "")
{
    return {std::move(name), std::move(placeholder), CliOption::Need::Secret, nullptr,
            std::nullopt,    std::move(variable),    std::move(setting)};
}

// The shop key may also come from the settings file, as tovra-sandbox --write-settings makes it.
CliOption ApiKey() { return Secret("api-key", "K", API_KEY_VARIABLE, "api.key"); }
// Names no settings key, unlike the shop key: a player's token comes from the option or the
// environment.
CliOption IdToken() { return Secret("id-token", "T", ID_TOKEN_VARIABLE); }

// The parts of a Game Center identity-verification signature, after the code and the player.
std::vector<CliOption> GameCenter(std::string code)
{
    // Only the first name varies, "code" for a login and "challenge" for a link; the other seven
    // are shared by both commands. The timestamp is passed on as text, with no number check.
    return {Required(std::move(code), "C"), Required("player-id", "ID"), Required("bundle-id", "B"),      Required("team-player-id", "T"),
            Required("signature", "S"),     Required("salt", "S"),       Required("public-key-url", "U"), Required("timestamp", "T")};
}

// Builds the item from the single-item options. The price stays text from the command line to the
// SDK, so nothing here rounds or reformats it.
TovraCheckout::CheckoutItemData ItemFrom(const CliValues& values)
{
    TovraCheckout::CheckoutItemData item;
    item.id = values.Text("item-id");
    item.pricePerItem = values.Text("price");
    // The same conversion already ran as the option's check, so a bad quantity was refused before
    // this point. Without --quantity the text is the fallback "1".
    item.quantity = WholeNumber("quantity", values.Text("quantity"));
    item.imageUrl = values.Text("image-url");
    item.name = values.Text("name");
    item.description = values.Text("description");
    return item;
}

// Keeps the order of the command line, which matters because the command makes its link for the
// first item.
std::vector<TovraCheckout::CheckoutItemData> ItemsFrom(const CliValues& values)
{
    std::vector<TovraCheckout::CheckoutItemData> items;
    for (const auto& text : values.All("item")) items.push_back(ItemJson("item", text));
    return items;
}

// A value the answer lacked is written as null, so a script can tell it from an empty one.
std::string PairJson(const TovraCheckout::CheckoutLink& result)
{
    nlohmann::ordered_json out;
    // Both arms are wrapped as JSON so that the conditional has one type. A result with a URL but
    // no id gives {"url":"...","id":null}, with "url" first because the object keeps insertion
    // order.
    out["url"] = result.first ? nlohmann::ordered_json(*result.first) : nlohmann::ordered_json(nullptr);
    out["id"] = result.second ? nlohmann::ordered_json(*result.second) : nlohmann::ordered_json(nullptr);
    return out.dump();
}

// For results that are SDK records; the checkout links are plain pairs and need PairJson instead.
template <class Record> std::string RecordJson(const Record& record) { return Engine::Json::Serialize(record); }

} // namespace

// Each call takes its values by value: they live in the coroutine's frame while it waits. The
// checkout commands check their options in the order of the call's parameters (the last list).
std::span<const CliCommand> AllCommands()
{
    // An array, each command built in place: a vector's initializer list would copy every one.
    static const CliCommand commands[] = {
        {"checkout-link",
         "a checkout link for one item (API key)",
         {Required("user-id", "ID"), Required("item-id", "ID"), Required("price", "TEXT"),
          Optional("quantity", "N", "1", Checked<WholeNumber>), Optional("email", "E", ""), Optional("name", "N", ""),
          Optional("description", "D", ""), Optional("image-url", "U", ""), Optional("shop-handle", "H", ""), ApiKey()},
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // A local of the coroutine, so the item stays alive in its frame until the awaited
             // call has finished.
             auto item = ItemFrom(v);
             co_return PairJson(co_await TovraCheckout::CreateCheckoutLink(v.Text("user-id"), v.Text("email"), v.Text("shop-handle"), item,
                                                                           v.Text("api-key"), env));
         },
         {"user-id", "email", "shop-handle", "item-id", "price", "quantity", "image-url", "name", "description", "api-key"}},
        {"checkout-link-items",
         "a checkout link for the first of several items (API key)",
         {Required("user-id", "ID"), Repeated("item", "JSON", Checked<ItemJson>), Optional("email", "E", ""),
          Optional("display-name", "N", ""), Optional("avatar-url", "U", ""), Optional("profile-url", "U", ""),
          Optional("shop-handle", "H", ""), Optional("currency", "C", "USD"), ApiKey()},
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // Each text was parsed once as a check and is parsed again here for its value; the
             // list then lives in the frame across the wait.
             auto items = ItemsFrom(v);
             co_return PairJson(co_await TovraCheckout::CreateCheckoutLinkWithItems(
                 v.Text("user-id"), v.Text("email"), v.Text("display-name"), v.Text("avatar-url"), v.Text("profile-url"),
                 v.Text("shop-handle"), v.Text("currency"), items, v.Text("api-key"), env));
         },
         {"user-id", "email", "display-name", "avatar-url", "profile-url", "shop-handle", "currency", "item", "api-key"}},
        {"checkout-link-client",
         "a checkout link for the signed-in player (ID token)",
         {Required("user-id", "ID"), Required("item-id", "ID"), Optional("shop-handle", "H", ""),
          Optional("platform", "ios|android|undefined", "undefined", Checked<PlatformNamed>), Optional("email", "E"),
          Optional("profile-image-url", "U"), Optional("display-name", "N"), Optional("region-code", "R"), IdToken()},
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // Converted before the call so that the platform can be passed as the enum. In the
             // check order below the ID token comes last, so a missing token is reported only
             // after problems with the other options.
             auto platform = PlatformNamed("platform", v.Text("platform"));
             // The last four arguments use Maybe because their options have no fallback: one left
             // out reaches the SDK as "no value", not as empty text.
             co_return PairJson(co_await TovraCheckout::CreateCheckoutLinkClient(
                 v.Text("user-id"), v.Text("shop-handle"), v.Text("item-id"), v.Text("id-token"), env, platform, v.Maybe("email"),
                 v.Maybe("profile-image-url"), v.Maybe("display-name"), v.Maybe("region-code")));
         },
         {"user-id", "shop-handle", "item-id", "platform", "email", "profile-image-url", "display-name", "region-code", "id-token"}},
        {"custom-login",
         "approve a custom login with the game's ID token",
         {Required("code", "C"), Required("player-id", "ID"), Optional("profile-image-url", "U"), IdToken()},
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // This command gives no separate check order, so its options are checked as listed:
             // code, player, picture, then token.
             co_return RecordJson(co_await TovraCustomLogin::CustomLogin(v.Text("code"), v.Text("player-id"), v.Text("id-token"),
                                                                         v.Maybe("profile-image-url"), env));
         }},
        {"login-game-center", "approve a custom login with a Game Center signature", GameCenter("code"),
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // The names must match those GameCenter("code") makes. All eight values are strings,
             // so two swapped by mistake would still compile.
             co_return RecordJson(co_await TovraCustomLogin::LinkAppleGameCenter(
                 v.Text("code"), v.Text("player-id"), v.Text("bundle-id"), v.Text("team-player-id"), v.Text("signature"), v.Text("salt"),
                 v.Text("public-key-url"), v.Text("timestamp"), env));
         }},
        {"login-google-play",
         "approve a custom login with a Google Play Games auth code",
         {Required("code", "C"), Required("player-id", "ID"), Secret("auth-code", "A", AUTH_CODE_VARIABLE)},
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // The auth code may come from the environment, while the code and the player must be
             // given as options.
             co_return RecordJson(
                 co_await TovraCustomLogin::LinkGooglePlayGames(v.Text("code"), v.Text("player-id"), v.Text("auth-code"), env));
         }},
        {"login-facebook",
         "approve a custom login with a Facebook access token",
         {Required("code", "C"), Required("player-id", "ID"), Required("app-id", "A"), Secret("access-token", "T", ACCESS_TOKEN_VARIABLE)},
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // The app id is an ordinary required option; only the access token is a secret that
             // the environment may supply.
             co_return RecordJson(co_await TovraCustomLogin::LinkFacebook(v.Text("code"), v.Text("player-id"), v.Text("app-id"),
                                                                          v.Text("access-token"), env));
         }},
        {"link-account",
         "link the account for a code challenge with the game's ID token",
         {Required("challenge", "C"), Required("player-id", "ID"), IdToken()},
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // Linking commands name their first option "challenge" where the login commands use
             // "code".
             co_return RecordJson(co_await TovraLink::LinkAccount(v.Text("challenge"), v.Text("player-id"), v.Text("id-token"), env));
         }},
        {"link-game-center", "link the account with a Game Center signature", GameCenter("challenge"),
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // Reads the same list as login-game-center except for the first name, which
             // GameCenter("challenge") sets. A change to that shared list has to be followed in
             // both commands.
             co_return RecordJson(co_await TovraLink::LinkAppleGameCenter(v.Text("challenge"), v.Text("player-id"), v.Text("bundle-id"),
                                                                          v.Text("team-player-id"), v.Text("signature"), v.Text("salt"),
                                                                          v.Text("public-key-url"), v.Text("timestamp"), env));
         }},
        {"link-google-play",
         "link the account with a Google Play Games auth code",
         {Required("challenge", "C"), Required("player-id", "ID"), Secret("auth-code", "A", AUTH_CODE_VARIABLE)},
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // Same options as login-google-play, with "challenge" in place of "code" and
             // TovraLink in place of TovraCustomLogin.
             co_return RecordJson(
                 co_await TovraLink::LinkGooglePlayGames(v.Text("challenge"), v.Text("player-id"), v.Text("auth-code"), env));
         }},
        {"loyalty-url",
         "the player's loyalty page URL (ID token)",
         {Required("player-id", "ID"), IdToken()},
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // The record is written as JSON like the other results, so a script reads the URL
             // from a field rather than as bare text.
             co_return RecordJson(co_await TovraLauncher::GetLoyaltyUrl(v.Text("player-id"), v.Text("id-token"), env));
         }},
        {"add-to-cart-url",
         "an add-to-cart page URL for one item (ID token)",
         {Required("item-id", "ID"), Required("player-id", "ID"), IdToken()},
         [](CliValues v, TovraEnvironment env) -> JsonTask {
             // The item comes before the player here, in the options as in the call; both are
             // strings, so the compiler would not notice a swap.
             co_return RecordJson(co_await TovraLauncher::Checkout(v.Text("item-id"), v.Text("player-id"), v.Text("id-token"), env));
         }},
    };
    // The span only views the array. It stays usable after the return because the array is static:
    // built on the first call and kept until the program ends.
    return commands;
}

} // namespace Tovra::Cli
