#pragma once

#include "store/OrderJournal.h"
#include "store/PurchaseVerificationResponse.h"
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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovra::Engine {
struct HttpCallParts;
struct HttpReply;
} // namespace Tovra::Engine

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
/// Delayed actions are routines of the controller's object, so they end with it.
///
/// Orders: every checkout whose card opens is first written to the order journal (OrderJournal,
/// "store.orders_file", orders.json in the data folder by default). While the store is active,
/// open entries are verified again, one request at a time, until each is judged: at once when
/// the store becomes active (at start-up too), then after a back-off while the network or the
/// backend fails, and now and then while the order is not paid yet. An order still not paid
/// when its checkout can no longer be paid ("store.checkout_lifetime_s" after its link was
/// created, a day by default, as long as a checkout page takes payment) is judged not paid. An
/// order read as paid raises OnPurchaseCompleted(id, true) once, whichever verification reads
/// it, across restarts: a process killed between the handlers' grant and the journal's save can
/// only repeat that grant, never miss it. A card closed while the store is inactive has its
/// order verified when the store is opened again. Main thread only.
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
    /// The settings popup's count of orders still open.
    std::shared_ptr<Engine::Label> openOrdersLabel;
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

    // --- the order journal (TovraStoreUIControllerOrders.cpp)
    /// The journal of checkouts opened, loaded on first use.
    OrderJournal& Orders();
    /// Verifies the journal's open orders, one at a time, until each is judged (started each
    /// time the store becomes active; ends with it).
    Engine::Routine VerifyOpenOrders();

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
    /// Shows how many orders are still open in the settings popup.
    void UpdateOpenOrdersLabel();

protected:
    void OnEnable() override;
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

    // --- orders (TovraStoreUIControllerOrders.cpp)
    /// The verification request for a checkout's order.
    Engine::HttpCallParts OrderRequest(const std::string& checkoutId) const;
    /// The order an answer carries when it is a whole one; with `explain`, what is wrong with it
    /// is logged as the card's verification logs it.
    static std::optional<PurchaseVerificationResponse> ReadPaidOrder(const Engine::HttpReply& reply, bool explain);
    /// Writes a new open entry before the card opens; a journal that cannot be saved is logged.
    void RecordOrder(const std::string& checkoutId, const std::string& itemId, const std::string& userId);
    /// Raises OnPurchaseCompleted(itemId, true) unless the journal says the order was granted.
    void GrantOrder(const std::string& checkoutId, const std::string& itemId);
    /// What an answer that was not a paid order means for the journal: judged not paid when it
    /// was a 404 asked after the checkout's lifetime, else another try later (`explained`: the
    /// failure was logged already).
    void NoteUnpaidAnswer(const std::string& checkoutId, const Engine::HttpReply& reply, std::int64_t askedAtMillis, bool explained);
    /// The oldest open order due for another verification, or "".
    std::string DueOrder();
    /// "store.checkout_lifetime_s": how long a checkout can still be paid.
    double CheckoutLifetimeSeconds() const;
    std::int64_t NowMillis() const;

    /// When each open order is due for its next verification, and how many tries came before.
    struct OrderCheck {
        double dueAt = 0;
        int failures = 0;
        int unpaid = 0;
    };
    std::unique_ptr<OrderJournal> orderJournal;
    std::map<std::string, OrderCheck, std::less<>> orderChecks;
    /// The order the card or its closing verification is handling: not verified meanwhile.
    std::string cardCheckoutId;
    /// The card closed and its verification has not reached an outcome yet.
    bool closeVerificationPending = false;
    Engine::RoutineHandle ordersRoutine;
    Engine::RoutineHandle closeVerification;

    Engine::EventToken optinToken = 0;
};

} // namespace Tovra::Samples
