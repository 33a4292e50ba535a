#pragma once

#include "store/StoreItem.h"

#include <tovra/core/TovraEnvironment.h>
#include <tovra/engine/async/Routine.h>
#include <tovra/engine/async/Task.h>
#include <tovra/engine/core/Event.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/WeakRef.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/ImageRef.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/Toggle.h>
#include <tovra/engine/ui/VisualElement.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovra::Samples {

class SuccessPopup;

/// The handlers of the store's outcome event: (item id, whether the purchase went through).
using PurchaseCompletedDelegate = Engine::Event<const std::string&, bool>;

/// The component behind the store screen: the catalogue drawn as item cards with buy buttons,
/// and (in the files of its other concerns) the buy flow through the pay card, the verification
/// of a purchase with the backend and its popups, and the settings popup.
///
/// Model: settings are fields the scene set-up fills before the first frame; the start-up runs at
/// Start. The controller owns its catalogue, its buy buttons and the pair currentCheckoutId /
/// currentItemIndex, which always names the last checkout link created. Buy-button states: idle
/// ("$" + price) → busy (disabled, "button-disabled" + "button-loading", "...") → verifying
/// (enabled, still "...") → outcome (price again); a failure adds "purchase-failed" for 2 s.
/// Delayed actions are routines of the controller's object, so they end with it. Main thread only.
class TovraStoreUIController : public Engine::Component {
public:
    static constexpr const char* ITEMS_CONTAINER = "items-container";
    static constexpr const char* CHANNEL_BUTTON = "open-channel-selection-button";
    static constexpr const char* ORIENTATION_KEY = "OrientationLocked";

    TovraStoreUIController();

    // --- settings (scene set-up)
    /// The screen whose root is the store screen's root.
    Engine::WeakRef<Engine::ScreenDocument> storeUIDocument;
    /// Pictures by item index; may be shorter than the catalogue or hold empty entries.
    std::vector<Engine::ImageRef> itemImages;
    /// The catalogue; the default four items are installed when it is empty at start-up.
    std::vector<StoreItem> storeItems;
    /// The backend API key (a secret from configuration; never logged).
    std::string apiKey = "your-api-key-here";
    Scripts::Core::TovraEnvironment environment = Scripts::Core::TovraEnvironment::Test;
    std::string shopHandle = "demo-shop";
    std::string currency = "USD";
    /// Handed to the card before every checkout; changed by the settings popup.
    bool useSafariWebView = false;

    // --- state
    std::shared_ptr<Engine::VisualElement> root;
    std::vector<std::shared_ptr<Engine::Button>> buyButtons;
    std::shared_ptr<Engine::VisualElement> settingsPopup;
    std::shared_ptr<Engine::Toggle> safariWebViewToggle;
    std::shared_ptr<Engine::Toggle> orientationLockToggle;
    std::shared_ptr<Engine::Label> deviceIdLabel;
    std::shared_ptr<Engine::Button> settingsButton;
    std::shared_ptr<Engine::Button> settingsPopupCloseButton;
    bool isOrientationLocked = true;
    /// Raised by the outcome handlers with (item id, success).
    PurchaseCompletedDelegate OnPurchaseCompleted;
    std::string currentCheckoutId;
    std::int32_t currentItemIndex = 0;

    // --- start-up and catalogue
    /// Creates the native purchase manager when there is none.
    void InitializeIAP();
    /// Installs the default catalogue when the list is empty; a list set in the scene stays.
    void ValidateAndInitializeStoreItems();
    /// Appends the four default items.
    void InitializeDefaultStoreItems();
    /// Rebuilds the item cards and buyButtons from storeItems under "items-container".
    void UpdateUIFromStoreItems();
    /// Enables or disables a buy button, with the class "button-disabled" while disabled.
    void SetButtonEnabled(Engine::Button& button, bool enabled);
    /// Enters ("..." and "button-loading") or leaves (the price again, read from the button's
    /// own name) the loading state.
    void SetButtonLoadingState(Engine::Button& button, bool isLoading);
    /// Runs `action` once after `delay` seconds, unless the controller's object goes first.
    void Invoke(std::function<void()> action, float delay);

    // --- buy flow (TovraStoreUIControllerBuyFlow.cpp)
    /// The buy button's action: busy state, navigation blocked, then the checkout in the card.
    void ProcessPurchase(std::int32_t itemIndex);
    /// Creates the checkout link and opens it in the card; failures restore the button.
    Engine::Task<void> OpenTovraCheckout(std::int32_t itemIndex);
    /// The card's dismissal callback: the button enabled, navigation open, the order verified.
    void OnBrowserClosed();
    /// Returns a buy button and the screen to idle after a good outcome.
    void HandleSuccessfulPurchase(std::int32_t itemIndex);
    /// Returns a buy button and the screen to idle after a failure, "purchase-failed" for 2 s.
    void HandleFailedPurchase(std::int32_t itemIndex);
    /// Wires "open-channel-selection-button".
    void SetupChannelSelectionButton();
    /// Opens the channel-selection page in the card's popup and listens for the choice.
    void OpenPaymentChannelSelection();
    /// Logs the channel the player chose; changes nothing.
    void OnChannelSelectionOptinResponse(const std::string& optinType);

    // --- verification and outcome (TovraStoreUIControllerVerification.cpp)
    /// Asks the backend for the order of currentCheckoutId and judges it.
    Engine::Routine VerifyPurchase();
    /// The order endpoint for a checkout id (escaped as one path segment).
    std::string GetVerificationUrl(const std::string& checkoutId) const;
    /// The card's success callback: confetti popup, button and screen back to idle.
    void OnPaymentSuccessDetected();
    /// The card's failure callback: failure popup and OnPurchaseCompleted(id, false).
    void OnPaymentFailureDetected();
    /// The verified-purchase popup with its amount, tax and time lines.
    void ShowSuccessPopup(const std::string& itemName, const std::string& currency, const std::string& total, const std::string& tax,
                          const std::string& timeStamp);
    void ShowSuccessPopupWithConfetti(const std::string& title, const std::string& message);
    void ShowPaymentFailureMessage();
    /// UI confetti over the store screen for 6 s.
    void CreateConfettiEffect();

    // --- settings popup (TovraStoreUIControllerSettings.cpp)
    /// Binds the settings popup's elements (called once at start-up).
    void SetupSettingsPopup();
    void ShowSettingsPopup();
    /// Takes "visible" away at once and hides the popup 0.3 s later unless shown again.
    void HideSettingsPopup();
    void OnSafariToggleChanged(bool value);
    /// Stores the lock ("OrientationLocked" 1 or 0, saved at once) and applies it.
    void OnOrientationToggleChanged(bool value);
    /// Portrait only when locked; every direction when free.
    void ApplyOrientationSetting();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    /// Whether `index` names a catalogue entry.
    bool InCatalogue(std::int32_t index) const;
    /// The buy button of a catalogue index, or null.
    std::shared_ptr<Engine::Button> ButtonAt(std::int32_t index) const;
    /// A popup on its own new object, shown over this store's root; the object owns it.
    SuccessPopup& NewPopup(const char* objectName);
    /// The page where the player picks a payment channel.
    std::string ChannelSelectionUrl() const;
    /// Binds a handler to this controller: it does nothing once the controller is gone.
    std::function<void()> Bound(void (TovraStoreUIController::*method)());

    Engine::EventToken optinToken = 0;
};

} // namespace Tovra::Samples
