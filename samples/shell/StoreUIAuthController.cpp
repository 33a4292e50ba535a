/*
 * Drives the account screen: finds the screen's elements, binds their clicks, switches tabs and
 * keeps the sign-in display in step with the AuthenticationManager. Set-up runs once, half a
 * second after Start, and must find the elements before it binds handlers or selects a tab. From
 * then on, button clicks, the manager's events and a one-second poll all lead to the same update
 * methods. The flag shownSignedIn records what the screen last showed, and both the login button
 * and the poll decide by it. The selected tab has no field of its own: it is read back from the
 * tab buttons' style class.
 */
#include "shell/StoreUIAuthController.h"

#include "shell/ShellNames.h"
#include "signin/AuthenticationManager.h"

#include <tovra/core/TovraConstants.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/async/WaitForSeconds.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/StyleKeywords.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>

namespace Tovra::Samples {

namespace {

using ShellNames::Lower;
using ShellNames::TAB_SELECTED;
using ShellNames::VISIBLE;

// Lower-case tab keys, the same ones the header and description maps use. Awake clears the help
// dismissals by this list, so a tab left out of it would keep its dismissal from one run to the
// next.
constexpr std::array<const char*, 3> TAB_KEYS = {"user", "store", "webshop"};

// A null element is skipped, so callers can pass one the layout does not have.
void SetDisplay(const std::shared_ptr<Engine::VisualElement>& element, Engine::Display display)
{
    if (element) element->SetStyle(Engine::StyleProperty::Display, display);
}

} // namespace

// Both maps are keyed in lower case because ShowHelpDescriptionWithDelay lowers the tab name
// before it looks there.
StoreUIAuthController::StoreUIAuthController()
    : API_KEY(GetEngine().GetSettings().GetString("api.key"))
    , tabDescriptions{
          {"user", "Tovra works with any authentication provider out of the box. Login or create account here to try webshop "
                   "account linking and Tovra Pay seamless identification during purchase."},
          {"store", "Try Tovra Pay with native system dialog, our seamless D2C alternative to in-app purchases with purchase "
                    "channel selection. Check out anonymously, or log in in the Account tab to use your game account."},
          {"webshop", "Open pre-authenticated Tovra Webshop with a press of a button right from the game client. Log in in the "
                      "Account tab to use your custom account."},
      }
    , tabHeaders{{"user", "Account Linking"}, {"store", "Tovra Pay for IAPs"}, {"webshop", "Tovra Webshop"}}
{}

std::string StoreUIAuthController::WEBSHOP_URL_ENDPOINT() const { return Core::TovraConstants::RootUrlTest() + WEBSHOP_PATH; }

void StoreUIAuthController::Awake()
{
    // A dismissal lasts one run of the app.
    Engine::KeyValueStore& preferences = GetEngine().GetPreferences();
    for (const char* key : TAB_KEYS) preferences.DeleteKey(std::string(HELP_DISMISSED_PREFIX) + key);
    preferences.Save();
}

void StoreUIAuthController::Start()
{
    // The two routines run side by side: the screen is set up after about 0.5 s, and the first
    // profile check comes after about 1 s.
    StartRoutine(InitializeWithDelay(0.5f));
    StartRoutine(PeriodicProfileUpdate());
}

Engine::Routine StoreUIAuthController::InitializeWithDelay(float delay)
{
    co_await Engine::WaitForSeconds(delay);
    InitializeUI();
}

// An assigned document wins; otherwise the one on this object is used and remembered. The order of
// the calls matters: binding needs the elements found, and the sign-in state is read after
// subscribing, so a sign-in completed before that point still shows although its event was missed.
void StoreUIAuthController::InitializeUI()
{
    Engine::ScreenDocument* document = storeUIDocument.Get();
    if (!document) document = GetGameObject().GetComponent<Engine::ScreenDocument>();
    if (!document) {
        Engine::Log::Error("[StoreAuth] No screen document found on this object");
        return;
    }
    storeUIDocument = document;
    FindUIElements(document->Root());
    SetupEventHandlers();
    SetupTabNavigation();
    SubscribeToAuthEvents();
    SelectTab("store");
    UpdateAuthUI();
}

void StoreUIAuthController::FindUIElements(const std::shared_ptr<Engine::VisualElement>& root)
{
    // Without a root the fields keep their values. An element the layout lacks should be expected
    // as null, which is why the methods below test these fields before use.
    if (!root) return;
    loginButton = root->Q<Engine::Button>("login-button");
    refreshTokenButton = root->Q<Engine::Button>("refresh-token-button");
    webshopButton = root->Q<Engine::Button>("open-webshop-button");
    helpButton = root->Q<Engine::Button>("help-button");
    closeHelpButton = root->Q<Engine::Button>("close-help-button");
    watchVideoButton = root->Q<Engine::Button>("watch-video-button");
    helpDialog = root->Q("help-dialog");
    helpDescriptionDialog = root->Q("help-description-dialog");
    helpDescriptionCloseButton = root->Q<Engine::Button>("help-description-close-button");
    helpDescriptionText = root->Q<Engine::Label>("help-description-text");
    profileStatus = root->Q<Engine::Label>("profile-status");
    profileName = root->Q<Engine::Label>("profile-name");
    userIdValue = root->Q<Engine::Label>("user-id-value");
    emailValue = root->Q<Engine::Label>("email-value");
    tokenExpiryValue = root->Q<Engine::Label>("token-expiry-value");
    attributesContainer = root->Q("attributes-container");
    userTabButton = root->Q<Engine::Button>("user-tab-button");
    storeTabButton = root->Q<Engine::Button>("store-tab-button");
    webshopTabButton = root->Q<Engine::Button>("webshop-tab-button");
    userTabContent = root->Q("user-tab-content");
    storeTabContent = root->Q("store-tab-content");
    webshopTabContent = root->Q("webshop-tab-content");
}

void StoreUIAuthController::SetupEventHandlers()
{
    // Binds one button to one method of this controller and passes over a button that was not
    // found, so a layout without it still gets the others.
    auto bind = [this](const std::shared_ptr<Engine::Button>& button, void (StoreUIAuthController::*method)()) {
        if (button) button->SetClicked(*this, [this, method] { (this->*method)(); });
    };
    bind(loginButton, &StoreUIAuthController::OnLoginButtonClicked);
    bind(refreshTokenButton, &StoreUIAuthController::OnRefreshTokenButtonClicked);
    bind(webshopButton, &StoreUIAuthController::OnWebshopButtonClicked);
    bind(helpButton, &StoreUIAuthController::OnHelpButtonClicked);
    bind(closeHelpButton, &StoreUIAuthController::OnCloseHelpButtonClicked);
    bind(watchVideoButton, &StoreUIAuthController::OnWatchVideoButtonClicked);
    bind(helpDescriptionCloseButton, &StoreUIAuthController::OnHelpDescriptionCloseButtonClicked);
}

void StoreUIAuthController::SetupTabNavigation()
{
    // All six tab elements are needed together: if one is missing, none of the tab buttons is
    // bound, and SelectTab returns early by the same test.
    if (!ValidateTabElements()) {
        Engine::Log::Error("[StoreAuth] Tab elements not found");
        return;
    }
    userTabButton->SetClicked(*this, [this] { SelectTab("user"); });
    storeTabButton->SetClicked(*this, [this] { SelectTab("store"); });
    webshopTabButton->SetClicked(*this, [this] { SelectTab("webshop"); });
}

void StoreUIAuthController::SubscribeToAuthEvents()
{
    auto* manager = GetEngine().FindObjectOfType<AuthenticationManager>();
    if (!manager) {
        Engine::Log::Warning("[StoreAuth] No AuthenticationManager found");
        return;
    }
    // Drops earlier subscriptions first, so running this again does not leave a handler subscribed
    // twice. The tokens and the manager they belong to are stored together, as Unsubscribe needs
    // both.
    UnsubscribeFromAuthEvents();
    successToken = manager->OnLoginSuccess.Subscribe(*this, [this] { OnLoginSuccess(); });
    failedToken = manager->OnLoginFailed.Subscribe(*this, [this](const std::string& message) { OnLoginFailed(message); });
    logoutToken = manager->OnLogout.Subscribe(*this, [this] { OnLogout(); });
    subscribedManager = manager;
}

void StoreUIAuthController::UnsubscribeFromAuthEvents()
{
    // The weak reference reads null once the manager is destroyed; then there is nothing to
    // unsubscribe from and only the tokens are reset.
    if (auto* manager = subscribedManager.Get()) {
        manager->OnLoginSuccess.Unsubscribe(successToken);
        manager->OnLoginFailed.Unsubscribe(failedToken);
        manager->OnLogout.Unsubscribe(logoutToken);
    }
    subscribedManager = nullptr;
    successToken = failedToken = logoutToken = 0;
}

// The subscribed handlers capture this object, so they have to be gone from a manager that
// outlives it.
void StoreUIAuthController::OnDestroy() { UnsubscribeFromAuthEvents(); }

// Entering and leaving the signed-in state follow different tests. With IsAuthenticated false and
// HoldsSignIn true, a screen already showing signed in stays so, while one showing signed out
// stays signed out. Without a manager the answer is false.
bool StoreUIAuthController::SignedIn() const
{
    AuthenticationManager* manager = AuthenticationManager::Instance();
    return manager && (manager->IsAuthenticated() || (shownSignedIn && manager->HoldsSignIn()));
}

void StoreUIAuthController::UpdateAuthUI()
{
    // The state is worked out before shownSignedIn is overwritten, because SignedIn reads the old
    // value. Both updates then get the same answer, even if the token expires between them.
    bool signedIn = SignedIn();
    shownSignedIn = signedIn;
    UpdateUserProfile(signedIn);
    UpdateWebshopButton(signedIn);
}

void StoreUIAuthController::OnLoginSuccess()
{
    UpdateAuthUI();
    SelectTab("user");
}

void StoreUIAuthController::OnLoginFailed(const std::string& errorMessage)
{
    Engine::Log::Error("[StoreAuth] Login failed: " + errorMessage);
    UpdateAuthUI();
}

void StoreUIAuthController::OnLogout() { UpdateAuthUI(); }

bool StoreUIAuthController::ValidateTabElements() const
{
    return userTabButton && storeTabButton && webshopTabButton && userTabContent && storeTabContent && webshopTabContent;
}

// Clears the selected class from all buttons and hides all panels before it shows one, so at most
// one tab is selected. The name is compared in lower case: "Store" and "store" pick the same tab.
// An unknown name is logged and leaves no panel showing.
void StoreUIAuthController::SelectTab(const std::string& tabToShow)
{
    if (!ValidateTabElements()) return;
    HideHelpDescription();
    for (const auto& button : {userTabButton, storeTabButton, webshopTabButton}) button->RemoveClass(TAB_SELECTED);
    for (const auto& panel : {userTabContent, storeTabContent, webshopTabContent}) SetDisplay(panel, Engine::Display::None);
    std::string key = Lower(tabToShow);
    if (key == "user") {
        userTabButton->AddClass(TAB_SELECTED);
        SetDisplay(userTabContent, Engine::Display::Flex);
    } else if (key == "store") {
        storeTabButton->AddClass(TAB_SELECTED);
        SetDisplay(storeTabContent, Engine::Display::Flex);
    } else if (key == "webshop") {
        webshopTabButton->AddClass(TAB_SELECTED);
        SetDisplay(webshopTabContent, Engine::Display::Flex);
    } else {
        Engine::Log::Error("[StoreAuth] Unknown tab: " + tabToShow);
    }
    // The old help card is already hidden above; the card for the new tab follows after the
    // routine's delay.
    StartRoutine(ShowHelpDescriptionWithDelay(tabToShow));
    RefreshTabElements();
}

void StoreUIAuthController::RefreshTabElements()
{
    // The list's type is spelled out because it mixes buttons and plain elements, which have to
    // convert to one common pointer type.
    for (const auto& element : std::initializer_list<std::shared_ptr<Engine::VisualElement>>{
             userTabButton, storeTabButton, webshopTabButton, userTabContent, storeTabContent, webshopTabContent})
        if (element) element->MarkDirtyRepaint();
}

// Returns the key of the first button wearing the selected class, or an empty string before a tab
// has been selected.
std::string StoreUIAuthController::GetActiveTab() const
{
    if (userTabButton && userTabButton->HasClass(TAB_SELECTED)) return "user";
    if (storeTabButton && storeTabButton->HasClass(TAB_SELECTED)) return "store";
    if (webshopTabButton && webshopTabButton->HasClass(TAB_SELECTED)) return "webshop";
    return "";
}

// Takes the name by value: the routine goes on after its caller has returned, when a reference
// could point to a string that no longer exists.
Engine::Routine StoreUIAuthController::ShowHelpDescriptionWithDelay(std::string tabName)
{
    co_await Engine::WaitForSeconds(0.3);
    std::string key = Lower(tabName);
    // Checked after the wait, so a card dismissed in the meantime stays closed. Only a stored 1
    // counts as dismissed; an absent key reads as 0.
    if (GetEngine().GetPreferences().GetInt(HELP_DISMISSED_PREFIX + key, 0) == 1) co_return;
    if (!helpDescriptionDialog || !helpDescriptionText) co_return;
    auto title = helpDescriptionDialog->Q<Engine::Label>("help-description-title");
    if (auto header = tabHeaders.find(key); title && header != tabHeaders.end()) title->SetText(header->second);
    // The card becomes visible only for a tab that has a description. The title is optional:
    // without its label, the text still shows.
    if (auto description = tabDescriptions.find(key); description != tabDescriptions.end()) {
        helpDescriptionText->SetText(description->second);
        helpDescriptionDialog->AddClass(VISIBLE);
    }
}

void StoreUIAuthController::HideHelpDescription()
{
    if (helpDescriptionDialog) helpDescriptionDialog->RemoveClass(VISIBLE);
}

void StoreUIAuthController::OnHelpButtonClicked() { SetDisplay(helpDialog, Engine::Display::Flex); }

void StoreUIAuthController::OnCloseHelpButtonClicked() { SetDisplay(helpDialog, Engine::Display::None); }

void StoreUIAuthController::OnWatchVideoButtonClicked()
{
    // Whatever reading the setting or opening the page throws is logged here and does not leave
    // the click handler.
    try {
        GetEngine().OpenUrl(GetEngine().GetSettings().Require("shell.help_video_url"));
    } catch (...) {
        Engine::Log::Error("[StoreAuth] Could not open the help video: " + Engine::DescribeError(std::current_exception()));
    }
}

void StoreUIAuthController::OnHelpDescriptionCloseButtonClicked()
{
    // Closing the card also marks it dismissed for the tab selected now. On the store tab this
    // stores 1 under the prefix followed by "store", and later visits to that tab skip the card
    // until Awake deletes the key.
    HideHelpDescription();
    std::string tab = GetActiveTab();
    if (tab.empty()) return;
    Engine::KeyValueStore& preferences = GetEngine().GetPreferences();
    preferences.SetInt(HELP_DISMISSED_PREFIX + tab, 1);
    preferences.Save();
}

void StoreUIAuthController::OnLoginButtonClicked()
{
    try {
        AuthenticationManager* manager = AuthenticationManager::Instance();
        if (!manager) {
            Engine::Log::Error("[StoreAuth] AuthenticationManager.Instance is null");
            return;
        }
        // What the button says, not what the token says a moment later: LOGOUT signs out.
        if (shownSignedIn) manager->Logout();
        else manager->OpenLoginUI();
    } catch (...) {
        Engine::Log::Error("[StoreAuth] Error in login button handler: " + Engine::DescribeError(std::current_exception()));
    }
}

void StoreUIAuthController::OnRefreshTokenButtonClicked()
{
    AuthenticationManager* manager = AuthenticationManager::Instance();
    // Asks for a currently authenticated manager, which is stricter than SignedIn: a sign-in that
    // is merely held gets the "Not Logged In" text.
    if (manager && manager->IsAuthenticated()) {
        if (refreshTokenButton) {
            refreshTokenButton->SetEnabled(false);
            refreshTokenButton->SetText("Refreshing...");
        }
        // True leaves "Refreshing..." on the disabled button for 3 s; false shows "Refresh Failed"
        // for 2 s. In both cases a timer restores the button, not the outcome of the refresh.
        if (manager->ForceRefreshToken()) {
            StartRoutine(ReEnableRefreshButton(3));
        } else if (refreshTokenButton) {
            refreshTokenButton->SetText("Refresh Failed");
            StartRoutine(ReEnableRefreshButton(2));
        }
        return;
    }
    if (refreshTokenButton) {
        refreshTokenButton->SetText("Not Logged In");
        StartRoutine(ReEnableRefreshButton(2));
    }
}

Engine::Routine StoreUIAuthController::ReEnableRefreshButton(float delay)
{
    co_await Engine::WaitForSeconds(delay);
    if (!refreshTokenButton) co_return;
    refreshTokenButton->SetEnabled(true);
    refreshTokenButton->SetText("Force Refresh");
}

// Polls once a second for as long as the routine runs. When the state differs from what is shown,
// UpdateAuthUI redraws everything and sets shownSignedIn, so the next round compares equal again.
Engine::Routine StoreUIAuthController::PeriodicProfileUpdate()
{
    while (true) {
        co_await Engine::WaitForSeconds(1.0);
        // A sign-in can end without an event (its token expires with nothing to refresh it):
        // the screen then turns to the signed-out state, web shop button included.
        if (SignedIn() != shownSignedIn) {
            UpdateAuthUI();
            continue;
        }
        // While a sign-in is only held and not authenticated, the profile is left as last drawn.
        AuthenticationManager* manager = AuthenticationManager::Instance();
        if (manager && manager->IsAuthenticated()) UpdateUserProfile(true);
    }
}

} // namespace Tovra::Samples
