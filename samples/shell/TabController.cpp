/*
 * Switches a screen between three tabs and shows a help text for the one selected. Binding to the
 * screen's elements happens once, either shortly after Start or earlier if a tab is asked for
 * first, and a failed attempt can be repeated. Button clicks and outside callers all go through
 * SelectTab, which clears the old selection, shows the new panel and its help, and then repaints.
 * The `initialized` flag guards the binding, and the later steps rely on the elements it found.
 */
#include "shell/TabController.h"

#include "shell/ShellNames.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/async/WaitForSeconds.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/ClickEvent.h>
#include <tovra/engine/ui/StyleKeywords.h>

#include <algorithm>
#include <cctype>

namespace Tovra::Samples {

namespace {

using ShellNames::Lower;
using ShellNames::TAB_SELECTED;
using ShellNames::VISIBLE;

// Used for the log only. Everything but an explicit None reads "flex", including a panel for which
// the style gives no display value. The panel must not be null.
std::string DisplayName(const std::shared_ptr<Engine::VisualElement>& panel)
{
    auto display = panel->GetStyleAs<Engine::Display>(Engine::StyleProperty::Display);
    return display && *display == Engine::Display::None ? "none" : "flex";
}

} // namespace

// The keys must be lower case, because ShowHelpDescription lowers the tab name before it looks
// here.
TabController::TabController()
    : tabDescriptions{
        {"user", "Manage your account settings and view your profile information. You can log in or create a new account here."},
        {"store", "Browse and purchase items using Tovra Pay. This is our seamless alternative to in-app purchases."},
        {"webshop", "Open the Tovra Webshop directly from the game. All purchases are synchronized with your game account."},
    }
{}

void TabController::Start()
{
    // A document assigned beforehand is kept; the one on this object is only the fallback.
    if (!uiDocument) uiDocument = GetGameObject().GetComponent<Engine::ScreenDocument>();
    if (!uiDocument) {
        Engine::Log::Error("[TabController] No screen document found on this object");
        return;
    }
    StartRoutine(InitializeWithDelay(0.1f));
}

Engine::Routine TabController::InitializeWithDelay(float delay)
{
    co_await Engine::WaitForSeconds(delay);
    InitializeTabController();
}

// Returns whether the controller is ready for use. Each failure returns before any handler is
// registered, so a later retry cannot register them twice.
bool TabController::InitializeTabController()
{
    // If SelectTab has already bound the screen on demand, the delayed call from Start ends here
    // and does not throw the player back to the store tab.
    if (initialized) return true;
    Engine::ScreenDocument* document = uiDocument.Get();
    // Checked again because the document may have gone during the delay, or may not be set yet
    // when SelectTab runs before Start.
    if (!document) {
        Engine::Log::Error("[TabController] The screen document is missing; cannot initialize");
        return false;
    }
    if (!document->Root()) {
        Engine::Log::Error("[TabController] The screen document has no root element");
        return false;
    }
    if (!FindUIElements(document->Root())) {
        Engine::Log::Error("[TabController] Failed to find required UI elements");
        return false;
    }
    SetupEventHandlers();
    // Must be set before SelectTab, which would otherwise find the controller uninitialized and
    // call back into this method without end.
    initialized = true;
    SelectTab("store");
    return true;
}

// Overwrites all nine element members, then succeeds only if every one was found. The help
// dialog's parts count too: a screen without them gets no working tabs.
bool TabController::FindUIElements(const std::shared_ptr<Engine::VisualElement>& root)
{
    userTabButton = root->Q<Engine::Button>("user-tab-button");
    storeTabButton = root->Q<Engine::Button>("store-tab-button");
    webshopTabButton = root->Q<Engine::Button>("webshop-tab-button");
    userTabContent = root->Q("user-tab-content");
    storeTabContent = root->Q("store-tab-content");
    webshopTabContent = root->Q("webshop-tab-content");
    helpDescriptionDialog = root->Q("help-description-dialog");
    helpDescriptionCloseButton = root->Q<Engine::Button>("help-description-close-button");
    helpDescriptionText = root->Q<Engine::Label>("help-description-text");
    return ValidateTabElements() && helpDescriptionDialog && helpDescriptionCloseButton && helpDescriptionText;
}

// Dereferences the buttons unchecked, so it may run only after FindUIElements has succeeded.
void TabController::SetupEventHandlers()
{
    struct Tab {
        const std::shared_ptr<Engine::Button>& button;
        const char* key;
        const char* pressLine;
    };
    const Tab tabs[] = {
        {userTabButton, "user", "[TabController] User tab button clicked via clicked event"},
        {storeTabButton, "store", "[TabController] Store tab button clicked via clicked event"},
        {webshopTabButton, "webshop", "[TabController] Webshop tab button clicked via clicked event"},
    };
    // The key is copied into the handler because the tab array is gone once this method returns.
    // Each tab button gets two handlers that both end in SelectTab; selecting the same tab again
    // gives the same result, so it does no harm if one click runs both.
    for (const Tab& tab : tabs) tab.button->RegisterClickCallback(*this, [this, key = tab.key](Engine::ClickEvent&) { SelectTab(key); });
    helpDescriptionCloseButton->RegisterClickCallback(*this, [this](Engine::ClickEvent&) { HideHelpDescription(); });
    for (const Tab& tab : tabs) {
        tab.button->SetClicked(*this, [this, key = tab.key, line = tab.pressLine] {
            Engine::Log::Info(line);
            SelectTab(key);
        });
    }
}

// Takes the name in any case: "Store" works like "store". An unknown name still clears the old
// selection, so no tab is shown, only a warning is logged, and the help dialog stays as it was.
void TabController::SelectTab(const std::string& tabName)
{
    if (!initialized) {
        Engine::Log::Warning("[TabController] Not initialized yet, trying to initialize now");
        if (!InitializeTabController()) {
            Engine::Log::Error("[TabController] Failed to initialize on demand");
            return;
        }
        // Binding selected the store tab; the asked one follows.
    }
    if (!ValidateTabElements()) {
        Engine::Log::Warning("[TabController] Tab elements are null, can't switch tabs");
        return;
    }
    // Everything is cleared before the new tab is shown, so at most one button is marked and one
    // panel visible, whichever was active before.
    ClearTabSelections();
    HideAllTabContent();
    ShowSelectedTab(Lower(tabName));
    ShowHelpDescription(tabName);
    RefreshTabDisplay();
}

bool TabController::ValidateTabElements() const
{
    return userTabButton && storeTabButton && webshopTabButton && userTabContent && storeTabContent && webshopTabContent;
}

void TabController::ClearTabSelections()
{
    for (const auto& button : {userTabButton, storeTabButton, webshopTabButton})
        if (button) button->RemoveClass(TAB_SELECTED);
}

void TabController::HideAllTabContent()
{
    for (const auto& panel : {userTabContent, storeTabContent, webshopTabContent})
        if (panel) panel->SetStyle(Engine::StyleProperty::Display, Engine::Display::None);
}

// Expects a name already in lower case, and elements that SelectTab has validated; it uses them
// without a check.
void TabController::ShowSelectedTab(const std::string& tabName)
{
    auto show = [](const std::shared_ptr<Engine::Button>& button, const std::shared_ptr<Engine::VisualElement>& panel, const char* line) {
        button->AddClass(TAB_SELECTED);
        panel->SetStyle(Engine::StyleProperty::Display, Engine::Display::Flex);
        Engine::Log::Info(line);
    };
    if (tabName == "user") show(userTabButton, userTabContent, "[TabController] User tab selected and activated");
    else if (tabName == "store") show(storeTabButton, storeTabContent, "[TabController] Store tab selected and activated");
    else if (tabName == "webshop") show(webshopTabButton, webshopTabContent, "[TabController] Webshop tab selected and activated");
    else Engine::Log::Warning("[TabController] Unknown tab name: " + tabName);
}

// Shows the dialog at each selection, even if the player closed it before, since closing it
// records nothing.
void TabController::ShowHelpDescription(const std::string& tabName)
{
    if (!helpDescriptionDialog || !helpDescriptionText) return;
    auto description = tabDescriptions.find(Lower(tabName));
    if (description == tabDescriptions.end()) return;
    helpDescriptionText->SetText(description->second);
    helpDescriptionDialog->AddClass(VISIBLE);
}

void TabController::HideHelpDescription()
{
    if (helpDescriptionDialog) helpDescriptionDialog->RemoveClass(VISIBLE);
}

// Needs all three panels, because DisplayName reads them unchecked; SelectTab's validation ensures
// that.
void TabController::RefreshTabDisplay()
{
    for (const auto& button : {userTabButton, storeTabButton, webshopTabButton})
        if (button) button->MarkDirtyRepaint();
    Engine::Log::Info("[TabController] After switching - User Tab Display: " + DisplayName(userTabContent) + ", Store Tab Display: "
                      + DisplayName(storeTabContent) + ", Webshop Tab Display: " + DisplayName(webshopTabContent));
}

} // namespace Tovra::Samples
