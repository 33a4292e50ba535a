#pragma once

#include "signin/UserData.h"

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/async/Task.h>
#include <tovra/engine/core/Event.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/WeakRef.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/VisualElement.h>

#include <map>
#include <memory>
#include <string>

namespace Tovra::Samples {

class AuthenticationManager;

/// The main screen's controller: three tabs ("user", "store", "webshop"), the help dialog and the
/// per-tab help cards, the login and refresh buttons, the profile view of the signed-in player and
/// the web shop button.
///
/// Model: at creation the help dismissals of the last run are forgotten; 0.5 s after the first
/// frame the controller binds the screen's named elements (each one missing only disables its own
/// feature), selects the store tab and shows the sign-in state, which it then follows through the
/// authentication manager's events and a refresh of the profile every second. A help card shows
/// 0.3 s after its tab is selected unless dismissed during this run ("help_dismissed_" + tab = 1).
/// Every handler it hands out is bound to it (the engine drops it unrun once the controller is
/// destroyed); the manager's events are also detached at destruction. The profile and web shop operations live in their own
/// files. Main thread only.
class StoreUIAuthController : public Engine::Component {
public:
    static constexpr const char* HELP_DISMISSED_PREFIX = "help_dismissed_";
    static constexpr const char* WEBSHOP_PATH = "/sdk/server/generate_url";

    StoreUIAuthController();

    /// The service API key the web shop call sends (the "api.key" setting; never logged).
    const std::string API_KEY;
    /// The web shop endpoint: the test API root + WEBSHOP_PATH (throws the settings error when the
    /// root is not configured).
    std::string WEBSHOP_URL_ENDPOINT() const;

    // --- the screen and its elements
    Engine::WeakRef<Engine::ScreenDocument> storeUIDocument;
    std::shared_ptr<Engine::Button> loginButton;
    std::shared_ptr<Engine::Button> refreshTokenButton;
    std::shared_ptr<Engine::Button> webshopButton;
    std::shared_ptr<Engine::Button> helpButton;
    std::shared_ptr<Engine::Button> closeHelpButton;
    std::shared_ptr<Engine::Button> watchVideoButton;
    std::shared_ptr<Engine::VisualElement> helpDialog;
    std::shared_ptr<Engine::VisualElement> helpDescriptionDialog;
    std::shared_ptr<Engine::Button> helpDescriptionCloseButton;
    std::shared_ptr<Engine::Label> helpDescriptionText;
    std::shared_ptr<Engine::Label> profileStatus;
    std::shared_ptr<Engine::Label> profileName;
    std::shared_ptr<Engine::Label> userIdValue;
    std::shared_ptr<Engine::Label> emailValue;
    std::shared_ptr<Engine::Label> tokenExpiryValue;
    std::shared_ptr<Engine::VisualElement> attributesContainer;
    std::shared_ptr<Engine::Button> userTabButton;
    std::shared_ptr<Engine::Button> storeTabButton;
    std::shared_ptr<Engine::Button> webshopTabButton;
    std::shared_ptr<Engine::VisualElement> userTabContent;
    std::shared_ptr<Engine::VisualElement> storeTabContent;
    std::shared_ptr<Engine::VisualElement> webshopTabContent;
    std::map<std::string, std::string> tabDescriptions;
    std::map<std::string, std::string> tabHeaders;

    // --- start-up, tabs and help
    Engine::Routine InitializeWithDelay(float delay);
    /// Binds the screen, selects the store tab and shows the sign-in state.
    void InitializeUI();
    void FindUIElements(const std::shared_ptr<Engine::VisualElement>& root);
    void SetupEventHandlers();
    void SetupTabNavigation();
    void SubscribeToAuthEvents();
    void UnsubscribeFromAuthEvents();
    void OnLoginSuccess();
    void OnLoginFailed(const std::string& errorMessage);
    void OnLogout();
    /// Pushes the signed-in state to the profile view and the web shop button.
    void UpdateAuthUI();
    /// Shows one tab ("user", "store", "webshop", any case); an unknown key shows none.
    void SelectTab(const std::string& tabToShow);
    bool ValidateTabElements() const;
    void RefreshTabElements();
    /// The selected tab's key, or "" when none is selected.
    std::string GetActiveTab() const;
    Engine::Routine ShowHelpDescriptionWithDelay(std::string tabName);
    void HideHelpDescription();
    void OnLoginButtonClicked();
    void OnRefreshTokenButtonClicked();
    void OnHelpButtonClicked();
    void OnCloseHelpButtonClicked();
    void OnWatchVideoButtonClicked();
    void OnHelpDescriptionCloseButtonClicked();
    Engine::Routine ReEnableRefreshButton(float delay);
    Engine::Routine PeriodicProfileUpdate();

    // --- profile view (StoreUIAuthControllerProfile.cpp)
    void UpdateUserProfile(bool isAuthenticated);
    void UpdateProfileFields(const UserData& userData);
    void UpdateUserAttributes(const UserData& userData);
    void ResetProfileFields();
    std::string FormatAttributeName(const std::string& name) const;
    std::string FormatAttributeValue(const std::string& key, const std::string& value) const;
    void AddAttributeRow(const std::string& name, const std::string& value);

    // --- web shop (StoreUIAuthControllerWebshop.cpp)
    void UpdateWebshopButton(bool isAuthenticated);
    void OnWebshopButtonClicked();
    /// Asks the backend for the player's web shop address and opens it; never fails.
    Engine::Task<void> OpenWebshop(std::string userId, std::string userEmail);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    /// Whether the screen is to show a signed-in player: one with a valid token, or, once shown,
    /// one whose expired token a refresh under way or backing off may still revive.
    bool SignedIn() const;

    /// What the screen shows now; the login button acts on it.
    bool shownSignedIn = false;

    Engine::WeakRef<AuthenticationManager> subscribedManager;
    Engine::EventToken successToken = 0;
    Engine::EventToken failedToken = 0;
    Engine::EventToken logoutToken = 0;
};

} // namespace Tovra::Samples
