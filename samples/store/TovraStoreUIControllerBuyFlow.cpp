// The buy flow of the store: from a buy button's click to the card closing, and the channel
// selection page.
#include "store/TovraStoreUIController.h"

#include "signin/AuthenticationManager.h"
#include "store/NavigationBlocker.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Uuid.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/popup/TovraPayCard.h>

#include <fmt/format.h>

#include <exception>
#include <stdexcept>

namespace Tovra::Samples {

namespace {

constexpr const char* PURCHASE_FAILED = "purchase-failed";
constexpr const char* CHANNEL_SELECTION_PATH = "/pay/channel-selection";

// A guest's id and e-mail are made up afresh for each checkout, from two independent UUIDs.
std::string GuestPart() { return "guest_" + Engine::Uuid::NewV4Hex().substr(0, 8); }

} // namespace

void TovraStoreUIController::ProcessPurchase(std::int32_t itemIndex)
{
    if (!InCatalogue(itemIndex)) {
        Engine::Log::Error(fmt::format("[StoreUI] Invalid item index in ProcessPurchase: {}! Valid range: 0 to {}", itemIndex,
                                       static_cast<long long>(storeItems.size()) - 1));
        return;
    }
    const StoreItem& item = storeItems[static_cast<std::size_t>(itemIndex)];
    Engine::Log::Info("Processing purchase with Tovra for item: " + item.id + " at price: " + item.pricePerItem);
    if (auto button = ButtonAt(itemIndex)) {
        SetButtonEnabled(*button, false);
        SetButtonLoadingState(*button, true);
    }
    NavigationBlocker::Instance().BlockNavigation();
    OpenTovraCheckout(itemIndex); // runs on; its outcome shows in the button, the card and the log
}

Engine::Task<void> TovraStoreUIController::OpenTovraCheckout(std::int32_t itemIndex)
{
    // The task may outlive this controller (a screen destroyed mid-request): after each wait it
    // goes on only while the controller lives.
    Engine::WeakRef<TovraStoreUIController> self(this);
    try {
        const StoreItem item = storeItems.at(static_cast<std::size_t>(itemIndex));
        std::string userId;
        std::string email;
        AuthenticationManager* auth = AuthenticationManager::Instance();
        if (auth && auth->IsAuthenticated()) {
            auto user = auth->GetUserData();
            userId = user->UserId;
            email = user->Email;
        } else {
            userId = GuestPart();
            email = GuestPart() + "@example.com";
        }
        Core::TovraCheckout::CheckoutItemData data{item.id, item.pricePerItem, 1, item.imageUrl, item.name, item.description};
        auto link = co_await Core::TovraCheckout::CreateCheckoutLink(userId, email, shopHandle, data, apiKey, environment);
        if (!self) co_return;
        // Without a page there is nothing to open, and the button and the screen would stay busy.
        if (!link.first || link.first->empty()) throw std::runtime_error("the checkout link came back without a URL");
        currentCheckoutId = link.second.value_or("");
        currentItemIndex = itemIndex;
        // Written before the card opens: from here on the order survives the app's end.
        RecordOrder(currentCheckoutId, item.id, userId);
        cardCheckoutId = currentCheckoutId;
        TovraPopup::TovraPayCard& card = TovraPopup::TovraPayCard::Instance();
        // The settings switch can turn the browser view on, never off what the remote flag asked for.
        card.SetForceWebBasedCheckout(useSafariWebView || card.RemoteForcesWebBasedCheckout());
        card.OpenURL(link.first.value_or(""), Bound(&TovraStoreUIController::OnBrowserClosed),
                     Bound(&TovraStoreUIController::OnPaymentSuccessDetected), Bound(&TovraStoreUIController::OnPaymentFailureDetected));
        co_return;
    } catch (...) {
        if (!self) co_return;
        Engine::Log::Error("[Tovra] Error generating checkout URL: " + Engine::DescribeError(std::current_exception()));
    }
    if (auto button = ButtonAt(itemIndex)) SetButtonLoadingState(*button, false);
    HandleFailedPurchase(itemIndex);
}

void TovraStoreUIController::OnBrowserClosed()
{
    if (auto button = ButtonAt(currentItemIndex)) SetButtonEnabled(*button, true);
    NavigationBlocker::Instance().UnblockNavigation();
    closeVerificationPending = true;
    // An inactive store runs no routine: the verification starts when it is opened again.
    if (GetGameObject().ActiveInHierarchy()) closeVerification = StartRoutine(VerifyPurchase());
}

void TovraStoreUIController::HandleSuccessfulPurchase(std::int32_t itemIndex)
{
    if (!InCatalogue(itemIndex)) {
        Engine::Log::Error(fmt::format("[StoreUI] Invalid item index {} in HandleSuccessfulPurchase. Store items count: {}", itemIndex,
                                       storeItems.size()));
        return;
    }
    if (auto button = ButtonAt(itemIndex)) SetButtonEnabled(*button, true);
    NavigationBlocker::Instance().UnblockNavigation();
}

void TovraStoreUIController::HandleFailedPurchase(std::int32_t itemIndex)
{
    if (!InCatalogue(itemIndex)) {
        Engine::Log::Error(
            fmt::format("[StoreUI] Invalid item index {} in HandleFailedPurchase. Store items count: {}", itemIndex, storeItems.size()));
        return;
    }
    Engine::Log::Error("Purchase failed for selected item");
    if (auto button = ButtonAt(itemIndex)) {
        SetButtonEnabled(*button, true);
        button->AddClass(PURCHASE_FAILED);
        std::weak_ptr<Engine::Button> failed = button;
        Invoke(
            [failed] {
                if (auto target = failed.lock()) target->RemoveClass(PURCHASE_FAILED);
            },
            2.0f);
    }
    NavigationBlocker::Instance().UnblockNavigation();
}

void TovraStoreUIController::SetupChannelSelectionButton()
{
    auto button = root ? root->Q<Engine::Button>(CHANNEL_BUTTON) : nullptr;
    if (!button) {
        Engine::Log::Warning("[StoreUI] Could not find open-channel-selection-button in UI");
        return;
    }
    button->SetClicked(*this, [this] { OpenPaymentChannelSelection(); });
    Engine::Log::Info("[StoreUI] Channel selection button setup complete");
}

std::string TovraStoreUIController::ChannelSelectionUrl() const
{
    // The host may name its own scheme, so a plain-HTTP page on loopback can stand in for the shop.
    std::string host = GetEngine().GetSettings().Require("store.channel_selection_host");
    if (host.ends_with('/')) host.pop_back();
    bool hasScheme = host.find("://") != std::string::npos;
    return (hasScheme ? host : "https://" + host) + CHANNEL_SELECTION_PATH;
}

void TovraStoreUIController::OpenPaymentChannelSelection()
{
    try {
        TovraPopup::TovraPayCard& card = TovraPopup::TovraPayCard::Instance();
        Engine::WeakRef<TovraStoreUIController> self(this);
        if (optinToken) card.OnOptinResponse.Unsubscribe(optinToken);
        optinToken
            = card.OnOptinResponse.Subscribe(*this, [this](const std::string& optinType) { OnChannelSelectionOptinResponse(optinType); });
        Engine::WeakRef<TovraPopup::TovraPayCard> cardRef(&card);
        card.OpenPopup(ChannelSelectionUrl(), [self, cardRef] {
            auto* controller = self.Get();
            auto* shown = cardRef.Get();
            if (!controller || !shown || !controller->optinToken) return;
            shown->OnOptinResponse.Unsubscribe(controller->optinToken);
            controller->optinToken = 0;
        });
    } catch (...) {
        // No stack traces in this build; the message says what failed.
        Engine::Log::Error("[StoreUI] Exception opening payment channel selection: " + Engine::DescribeError(std::current_exception())
                           + "\nStackTrace: (not available)");
    }
}

void TovraStoreUIController::OnChannelSelectionOptinResponse(const std::string& optinType)
{
    Engine::Log::Info("[StoreUI] User selected payment method: " + optinType);
    if (optinType == "TOVRA_PAY") Engine::Log::Info("[StoreUI] User chose Tovra Pay");
    else if (optinType == "NATIVE_IAP") Engine::Log::Info("[StoreUI] User chose Native IAP");
}

void TovraStoreUIController::OnDestroy()
{
    std::string id = std::to_string(InstanceId());
    Engine::Log::Info("[StoreUI] TovraStoreUIController destroyed, instance: " + id);
    // Handlers given to the card are bound to this controller and do nothing once it is gone;
    // the opt-in listener is taken off as well, so no stale entry stays on the card.
    // The card is not made for this: at shutdown there may be none left.
    if (auto* card = TovraPopup::TovraPayCard::Existing()) {
        Engine::Log::Info("[StoreUI] Unsubscribing OnPaymentSuccessDetected callback for instance: " + id);
        if (optinToken) card->OnOptinResponse.Unsubscribe(optinToken);
        optinToken = 0;
    }
}

} // namespace Tovra::Samples
