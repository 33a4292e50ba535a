#pragma once

#include <tovra/Version.h>

#include <string>

namespace Tovra::Core {

/// The SDK's string table: its version, the API roots and the endpoint paths.
class TovraConstants {
public:
    /// The SDK's version, TOVRA_VERSION_STRING of <tovra/Version.h>; sent with every request.
    static constexpr const char* SdkVersion = TOVRA_VERSION_STRING;

    /// The production API root: the "api.root_url" setting of the current engine, one trailing
    /// "/" dropped. Throws Engine::SettingsError naming the setting (never its value) when it is
    /// not configured, or is not an http or https URL, or has user information, a query or a
    /// fragment.
    static std::string RootUrl();
    /// The test API root: the "api.root_url_test" setting, likewise.
    static std::string RootUrlTest();

    /// The endpoint path of TovraLink::LinkAccount.
    static constexpr const char* LinkAccount = "/sdk/link_code/link";
    /// The endpoint path of TovraLink::LinkAppleGameCenter.
    static constexpr const char* LinkAppleGameCenter = "/sdk/link_code/link_apple_game_center";
    /// The endpoint path of TovraLink::LinkGooglePlayGames.
    static constexpr const char* LinkGooglePlayGames = "/sdk/link_code/link_google_play";
    /// The endpoint path of TovraCustomLogin::CustomLogin.
    static constexpr const char* CustomLogin = "/sdk/custom_login/approve_with_jwt";
    /// The endpoint path of TovraCustomLogin::LinkAppleGameCenter.
    static constexpr const char* LoginAppleGameCenter = "/sdk/custom_login/approve_apple_game_center";
    /// The endpoint path of TovraCustomLogin::LinkGooglePlayGames.
    static constexpr const char* LoginGooglePlayGames = "/sdk/custom_login/google_play";
    /// The endpoint path of TovraCustomLogin::LinkFacebook.
    static constexpr const char* LoginFacebook = "/sdk/custom_login/facebook_auth";
    /// The endpoint path of TovraLauncher::Checkout.
    static constexpr const char* LauncherCheckout = "/sdk/launcher/payment/generate_add_to_cart_url";
    /// The endpoint path of TovraLauncher::GetLoyaltyUrl.
    static constexpr const char* LauncherLoyaltyUrl = "/sdk/generate_loyalty_url";
    /// The endpoint path of TovraCheckout::CreateCheckoutLink (a server call: it carries the shop's API key).
    static constexpr const char* CheckoutLinks = "/sdk/server/checkout_links/generate_quick_pay_url";
};

} // namespace Tovra::Core
