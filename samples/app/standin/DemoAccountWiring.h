#pragma once

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/core/Event.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/WeakRef.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tovra::Engine {
class VisualElement;
}

namespace Tovra::Samples {
class AuthenticationManager;
}

namespace Tovra::Samples::StandIn {

/// A demo stand-in for the sample's account screen and tab bar, until those are built: it wires
/// the main screen's sign-in elements to the sample's AuthenticationManager so the demo can sign
/// in end to end. Nothing here is meant to outlive that screen.
///
/// - The tab buttons ("user-tab-button", "store-tab-button", "webshop-tab-button") show their
///   panel and hide the other two.
/// - "login-button" opens the hosted login when signed out and signs out when signed in (its text
///   says "Login" or "Logout"); "refresh-token-button" forces a refresh and shows only while
///   signed in.
/// - The manager's events fill "profile-name", "profile-status" ("Signed in", "Signed out" or the
///   failure message), "user-id-value", "email-value" and "token-expiry-value" (the time left,
///   kept current each second), and log "[Demo] signed in", "[Demo] signed out", "[Demo] sign-in
///   failed". A success that answers an account link ("tovra/login") logs "[Demo] account linked"
///   and says "Account linked".
/// - "open-webshop-button", enabled only while signed in, asks the backend for the signed-in
///   player's web shop page ("/sdk/server/generate_url" with the shop's API key, `apiKey`)
///   and opens it through the engine's URL opener.
///
/// No token, code, key or URL reaches the log or a label. Needs a ScreenDocument on the same
/// object and a live AuthenticationManager; wires itself once both are there.
class DemoAccountWiring : public Engine::Component {
public:
    static constexpr const char* WEBSHOP_URL_PATH = "/sdk/server/generate_url";
    static constexpr const char* DISABLED_CLASS = "disabled-button";
    static constexpr const char* SELECTED_TAB_CLASS = "tab-selected";

    /// "59m 07s" style text for a time left, in whole seconds ("0m 00s" when none is).
    static std::string FormatRemaining(double seconds);

    std::string apiKey; ///< the shop's API key the backend accepts (never printed)

protected:
    void Update() override;

private:
    void Wire();
    void WireTabs();
    void ShowTab(const std::string& panel);
    void OnLoginButton();
    void ShowSignedIn();
    void ShowSignedOut(const std::string& status);
    void ShowExpiry();
    void SetText(const char* name, const std::string& text);
    std::shared_ptr<Engine::VisualElement> Find(const char* name) const;
    Engine::Routine OpenWebshop();

    bool wired = false;
    bool signedIn = false;
    /// An account-link deep link arrived and its outcome is not in yet.
    bool linkPending = false;
    bool openingWebshop = false;
    /// The frame of the latest failure, to tell a link refused at once from one in flight.
    std::uint64_t failedInFrame = 0;
    std::int64_t shownExpirySecond = -1;
    std::weak_ptr<Engine::VisualElement> root;
    Engine::WeakRef<Samples::AuthenticationManager> manager;
};

} // namespace Tovra::Samples::StandIn
