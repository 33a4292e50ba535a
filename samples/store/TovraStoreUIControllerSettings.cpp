// The store's settings popup: the web-view switch, the portrait lock and the device id.
#include "store/TovraStoreUIController.h"

#include "shell/ShellNames.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/DeviceInfo.h>
#include <tovra/engine/platform/Screen.h>
#include <tovra/engine/storage/KeyValueStore.h>
#include <tovra/engine/ui/StyleKeywords.h>

namespace Tovra::Samples {

namespace {
using ShellNames::VISIBLE;
// Seconds the popup stays displayed after HideSettingsPopup takes its class away, so a style
// transition tied to that class can play before the element is hidden.
constexpr float HIDE_DELAY_SECONDS = 0.3f;
} // namespace

// Looks the popup's controls up once and keeps them in members. A control that is not found leaves
// its member null, so its setup is skipped, and the methods that use it later check for null
// first.
void TovraStoreUIController::SetupSettingsPopup()
{
    // The element type cannot be deduced from the name, hence the explicit find.operator()<T>
    // calls. Without a root every lookup gives null instead of dereferencing it.
    auto find = [this]<class T>(const char* name) { return root ? root->Q<T>(name) : nullptr; };
    settingsButton = find.operator()<Engine::Button>("settings-button");
    if (settingsButton) settingsButton->SetClicked(*this, [this] { ShowSettingsPopup(); });
    else Engine::Log::Warning("[StoreUI] Could not find settings-button");

    settingsPopup = find.operator()<Engine::VisualElement>("settings-popup");
    safariWebViewToggle = find.operator()<Engine::Toggle>("safari-webview-toggle");
    orientationLockToggle = find.operator()<Engine::Toggle>("orientation-lock-toggle");
    deviceIdLabel = find.operator()<Engine::Label>("device-id-label");
    settingsPopupCloseButton = find.operator()<Engine::Button>("settings-popup-close-button");
    // Must be looked up before UpdateOpenOrdersLabel runs below, which returns at once while this
    // is null.
    openOrdersLabel = find.operator()<Engine::Label>("open-orders-label");

    if (settingsPopup) settingsPopup->SetStyle(Engine::StyleProperty::Visibility, Engine::Visibility::Hidden);

    // Initial values first, handlers after: setting up writes no preference and logs nothing.
    if (safariWebViewToggle) {
        safariWebViewToggle->SetValue(useSafariWebView);
        safariWebViewToggle->RegisterValueChangedCallback(*this, [this](bool, bool value) { OnSafariToggleChanged(value); });
    } else {
        Engine::Log::Warning("[StoreUI] Could not find safari-webview-toggle");
    }
    if (orientationLockToggle) {
        orientationLockToggle->SetValue(isOrientationLocked);
        orientationLockToggle->RegisterValueChangedCallback(*this, [this](bool, bool value) { OnOrientationToggleChanged(value); });
    } else {
        Engine::Log::Warning("[StoreUI] Could not find orientation-lock-toggle");
    }
    if (deviceIdLabel) deviceIdLabel->SetText(GetEngine().GetDevice().deviceUniqueIdentifier);
    else Engine::Log::Warning("[StoreUI] Could not find device-id-label");
    // With a label present this reads the order journal, and creates it through Orders() if
    // nothing has used it yet.
    UpdateOpenOrdersLabel();
    if (settingsPopupCloseButton) settingsPopupCloseButton->SetClicked(*this, [this] { HideSettingsPopup(); });
    else Engine::Log::Warning("[StoreUI] Could not find settings-popup-close-button");
}

// Undoes both styles that a finished hide sets, Display and Visibility, then adds the class that a
// pending hide checks for.
void TovraStoreUIController::ShowSettingsPopup()
{
    if (!settingsPopup) return;
    settingsPopup->SetStyle(Engine::StyleProperty::Display, Engine::Display::Flex);
    settingsPopup->SetStyle(Engine::StyleProperty::Visibility, Engine::Visibility::Visible);
    settingsPopup->AddClass(VISIBLE);
}

// Hides in two steps: the class goes now, the styles that really remove the popup follow after
// HIDE_DELAY_SECONDS.
void TovraStoreUIController::HideSettingsPopup()
{
    if (!settingsPopup) return;
    settingsPopup->RemoveClass(VISIBLE);
    // Held weakly so the delayed call does not keep the element alive; if it is gone by then,
    // lock() gives null and nothing happens.
    std::weak_ptr<Engine::VisualElement> popup = settingsPopup;
    // A show within the delay puts "visible" back, and the popup then stays.
    Invoke(
        [popup] {
            auto element = popup.lock();
            if (!element || element->HasClass(VISIBLE)) return;
            element->SetStyle(Engine::StyleProperty::Visibility, Engine::Visibility::Hidden);
            element->SetStyle(Engine::StyleProperty::Display, Engine::Display::None);
        },
        HIDE_DELAY_SECONDS);
}

// Changes only the member; unlike the orientation lock, the choice is not written to the
// preferences here.
void TovraStoreUIController::OnSafariToggleChanged(bool value)
{
    useSafariWebView = value;
    Engine::Log::Info(std::string("[StoreUI] Safari WebView mode changed to: ") + (value ? "True" : "False"));
}

// The member is set first because ApplyOrientationSetting reads it rather than taking the value.
void TovraStoreUIController::OnOrientationToggleChanged(bool value)
{
    isOrientationLocked = value;
    Engine::KeyValueStore& preferences = GetEngine().GetPreferences();
    preferences.SetInt(ORIENTATION_KEY, value ? 1 : 0);
    preferences.Save();
    ApplyOrientationSetting();
    Engine::Log::Info(std::string("[StoreUI] Orientation lock changed to: ")
                      + (value ? "Locked (Portrait)" : "Unlocked (All Orientations)"));
}

// Locked gives Portrait with only the portrait flag on; unlocked gives AutoRotation with all four
// flags on.
void TovraStoreUIController::ApplyOrientationSetting()
{
    Engine::Screen& screen = GetEngine().GetScreen();
    screen.orientation = isOrientationLocked ? Engine::ScreenOrientation::Portrait : Engine::ScreenOrientation::AutoRotation;
    // On in both states, so automatic rotation always has at least one orientation left to choose.
    screen.autorotateToPortrait = true;
    screen.autorotateToPortraitUpsideDown = !isOrientationLocked;
    screen.autorotateToLandscapeLeft = !isOrientationLocked;
    screen.autorotateToLandscapeRight = !isOrientationLocked;
}

} // namespace Tovra::Samples
