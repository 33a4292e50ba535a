// What the store does once a checkout's card reports or closes: the order verified with the
// backend, the popups that tell the player, the confetti, and the outcome event.
#include "store/TovraStoreUIController.h"

#include "shell/ConfettiAnimator.h"
#include "shell/SuccessPopup.h"
#include "store/NavigationBlocker.h"
#include "store/PurchaseVerificationResponse.h"

#include <tovra/core/TovraEnvironmentAdapter.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/net/HttpCall.h>
#include <tovra/engine/net/Url.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/time/Culture.h>
#include <tovra/engine/ui/Length.h>

#include <fmt/format.h>

#include <charconv>
#include <exception>
#include <memory>
#include <optional>

namespace Tovra::Samples {

namespace {

// Ends in "/" because the escaped id is appended directly.
constexpr const char* ORDER_PATH = "/sdk/checkout_links/order/";
// Starts with a space because it is appended to "Payment for <name>" or "Your payment".
constexpr const char* FAILURE_ADVICE = " could not be processed.\n\nPlease try again or contact support if the problem persists.";
constexpr float CONFETTI_SECONDS = 6.0f;

} // namespace

// OrderRequest builds on this, so the card's verification and the journal's routine ask the same
// endpoint. An id "a/b" ends up as ".../order/a%2Fb", still one segment.
std::string TovraStoreUIController::GetVerificationUrl(const std::string& checkoutId) const
{
    // The id comes from the backend's answer: escaped as one path segment, a "/", "?", "#" or
    // "%" in it cannot address another endpoint; ordinary ids read the same.
    return Scripts::Core::TovraEnvironmentAdapter::GetRootUrl(environment) + ORDER_PATH + Engine::Url::Escape(checkoutId);
}

// Verifies the checkout whose card closed, then tells the player, grants or reports the outcome,
// and frees the button. closeVerificationPending stays set until a reply arrives, so if the
// routine is stopped while waiting, OnEnable starts it again.
Engine::Routine TovraStoreUIController::VerifyPurchase()
{
    // "." and ".." escape as themselves and would name the path's own folder or its parent, not
    // an order: refused like an empty id, so nothing (and no API key) goes out.
    if (!OrderJournal::IsOrderId(currentCheckoutId)) {
        // Both are cleared although nothing was asked: the flag would make OnEnable start this
        // again, and DueOrder skips whatever id cardCheckoutId holds.
        closeVerificationPending = false;
        cardCheckoutId.clear();
        Engine::Log::Error(currentCheckoutId.empty()
                               ? "[Tovra] Cannot verify purchase: checkout ID is null or empty"
                               : "[Tovra] Cannot verify purchase: checkout ID '" + currentCheckoutId + "' is not an order's id");
        HandleFailedPurchase(currentItemIndex);
        if (auto button = ButtonAt(currentItemIndex)) SetButtonLoadingState(*button, false);
        co_return;
    }

    // Copied because the member may change while the request is awaited; the request, the grant
    // and the journal note must all concern the same checkout.
    const std::string checkoutId = currentCheckoutId;
    // Taken before sending, since NoteUnpaidAnswer judges by when the question was asked. With a
    // lifetime of 86400 s, a 404 asked for at 86399 s and received at 86401 s leaves the order
    // open, and it is asked about again 1 s later.
    const std::int64_t askedAt = NowMillis();
    // A local of this routine: destroying the store's object ends the routine and releases the
    // request; the verification is then taken up again when the store is next active.
    Engine::HttpCall call(GetEngine().GetHttp(), [this, &checkoutId] { return OrderRequest(checkoutId); });
    const Engine::HttpReply& reply = co_await call;
    closeVerificationPending = false;
    // Released only if it still names this checkout; another id there must go on being skipped by
    // DueOrder.
    if (cardCheckoutId == checkoutId) cardCheckoutId.clear();

    // A value here guarantees a payment summary with a total and at least one item, which the
    // dereferences below rely on. Passing true makes ReadPaidOrder log why a reply was refused.
    std::optional<PurchaseVerificationResponse> response = ReadPaidOrder(reply, true);
    std::int32_t index = currentItemIndex;
    if (response) {
        HandleSuccessfulPurchase(index);
        const PaymentSummary& summary = *response->paymentSummary;
        ShowSuccessPopup(response->items->front().name, response->currency, summary.total, summary.tax, summary.timeMillis);
    } else {
        Engine::Log::Warning("[Tovra] Purchase verification failed");
        HandleFailedPurchase(index);
    }
    if (InCatalogue(index)) {
        const std::string& itemId = storeItems[static_cast<std::size_t>(index)].id;
        // Success goes through GrantOrder, which raises the event with true and skips an order the
        // journal already holds as paid. Failure is raised directly, as there is nothing to grant.
        if (response) GrantOrder(checkoutId, itemId);
        else if (OnPurchaseCompleted.HasListeners()) OnPurchaseCompleted.Invoke(itemId, false);
    } else {
        Engine::Log::Error(fmt::format("[StoreUI] Cannot invoke OnPurchaseCompleted - invalid currentItemIndex: {}", index));
    }
    // A failed verification does not close the order by itself: this either schedules the next
    // check for VerifyOpenOrders or, on a 404 asked for after the lifetime, judges it not paid.
    // The last argument prevents a second warning, as ReadPaidOrder has already logged the reason.
    if (!response) NoteUnpaidAnswer(checkoutId, reply, askedAt, true);
    if (auto button = ButtonAt(index)) SetButtonLoadingState(*button, false);
}

// Builds the message from whatever the backend sent; an empty field drops its line or wording
// instead of leaving a gap. VerifyOpenOrders uses it too, for orders found paid later.
void TovraStoreUIController::ShowSuccessPopup(const std::string& itemName, const std::string& currency, const std::string& total,
                                              const std::string& tax, const std::string& timeStamp)
{
    std::string message = itemName.empty() ? "Your purchase" : "Your purchase of " + itemName;
    message += " has been completed successfully!";
    if (!total.empty() && !currency.empty()) message += "\nAmount: " + total + " " + currency;
    // Compared as text, so exactly "0" is left out.
    if (!tax.empty() && tax != "0") message += "\nTax: " + tax + " " + currency;
    if (!timeStamp.empty()) {
        std::int64_t milliseconds = 0;
        auto [end, status] = std::from_chars(timeStamp.data(), timeStamp.data() + timeStamp.size(), milliseconds);
        // from_chars stops at the first character that is no digit and still reports success, so
        // "12x" would pass as 12; requiring the end to be reached rejects it.
        bool parsed = status == std::errc() && end == timeStamp.data() + timeStamp.size();
        std::string dateLine;
        if (parsed) {
            try {
                Engine::DateTime local = GetEngine().GetWallClock().LocalFromUnixMilliseconds(milliseconds);
                dateLine = "\nDate: " + GetEngine().GetCulture().FormatGeneralShort(local);
            } catch (const std::out_of_range&) {
                parsed = false;
            }
        }
        // A timestamp that is no whole number, or lies outside the range the clock converts, is
        // shown as it came.
        message += parsed ? dateLine : "\nTimestamp: " + timeStamp;
    }
    NewPopup("SuccessPopup").Show("Purchase Successful", message);
}

// Gives immediate feedback only and raises no OnPurchaseCompleted itself; the event with true
// comes from GrantOrder once the backend has confirmed the order.
void TovraStoreUIController::OnPaymentSuccessDetected()
{
    Engine::Log::Info("[Tovra] Payment success detected from iOS");
    try {
        if (!InCatalogue(currentItemIndex)) {
            Engine::Log::Error(
                fmt::format("[StoreUI] Invalid currentItemIndex {}. Store items count: {}", currentItemIndex, storeItems.size()));
            return;
        }
        ShowSuccessPopupWithConfetti("Payment Successful!",
                                     "You successfully purchased " + storeItems[static_cast<std::size_t>(currentItemIndex)].name + "!");
        if (auto button = ButtonAt(currentItemIndex)) {
            SetButtonEnabled(*button, true);
            SetButtonLoadingState(*button, false);
        }
        NavigationBlocker::Instance().UnblockNavigation();
    } catch (...) {
        Engine::Log::Error("[Tovra] Error handling payment success: " + Engine::DescribeError(std::current_exception()));
    }
}

// Reports the failure at once but does not judge the order in the journal, which only a
// verification reply does.
void TovraStoreUIController::OnPaymentFailureDetected()
{
    Engine::Log::Info("[Tovra] Payment failure detected from iOS");
    try {
        if (!InCatalogue(currentItemIndex)) {
            Engine::Log::Error(
                fmt::format("[StoreUI] Invalid currentItemIndex {}. Store items count: {}", currentItemIndex, storeItems.size()));
            return;
        }
        HandleFailedPurchase(currentItemIndex);
        if (auto button = ButtonAt(currentItemIndex)) {
            SetButtonEnabled(*button, true);
            SetButtonLoadingState(*button, false);
        }
        ShowPaymentFailureMessage();
        // Comes last, so a handler that throws cannot prevent the button's release or the failure
        // message; the catch below logs it.
        if (OnPurchaseCompleted.HasListeners())
            OnPurchaseCompleted.Invoke(storeItems[static_cast<std::size_t>(currentItemIndex)].id, false);
    } catch (...) {
        Engine::Log::Error("[Tovra] Error handling payment failure: " + Engine::DescribeError(std::current_exception()));
    }
}

// CreateConfettiEffect catches its own errors, so the popup stays up even when the confetti fails.
void TovraStoreUIController::ShowSuccessPopupWithConfetti(const std::string& title, const std::string& message)
{
    try {
        NewPopup("SuccessPopup").Show(title, message);
        CreateConfettiEffect();
        Engine::Log::Info("[Tovra] Success popup shown with confetti: " + title + " - " + message);
    } catch (...) {
        Engine::Log::Error("[Tovra] Error showing success popup: " + Engine::DescribeError(std::current_exception()));
    }
}

// Catches its own errors so that OnPaymentFailureDetected still goes on to raise its event when
// the popup cannot be shown.
void TovraStoreUIController::ShowPaymentFailureMessage()
{
    try {
        SuccessPopup& popup = NewPopup("PaymentFailurePopup");
        std::string message = InCatalogue(currentItemIndex)
            ? "Payment for " + storeItems[static_cast<std::size_t>(currentItemIndex)].name + FAILURE_ADVICE
            : std::string("Your payment") + FAILURE_ADVICE;
        popup.Show("Payment Failed", message);
    } catch (...) {
        Engine::Log::Error("[Tovra] Error showing payment failure message: " + Engine::DescribeError(std::current_exception()));
    }
}

// Makes a new object for each call and hands over the root, if there is one, before the caller
// runs Show.
SuccessPopup& TovraStoreUIController::NewPopup(const char* objectName)
{
    auto& popup = GetEngine().CreateGameObject(objectName).AddComponent<SuccessPopup>();
    if (root) popup.SetRootElement(root);
    return popup;
}

// Lays a full-size container over the UI and gives it, with its parent, to an animator on an
// object of its own.
void TovraStoreUIController::CreateConfettiEffect()
{
    try {
        // Prefers the store's own document; only without a root there does it fall back to a
        // ScreenDocument found in the engine.
        std::shared_ptr<Engine::VisualElement> chosen = storeUIDocument ? storeUIDocument->Root() : nullptr;
        if (!chosen) {
            if (auto* document = GetEngine().FindObjectOfType<Engine::ScreenDocument>()) chosen = document->Root();
        }
        if (!chosen) {
            Engine::Log::Error("[Tovra] Could not find root visual element for confetti");
            return;
        }
        auto container = Engine::VisualElement::Create();
        container->SetName("ConfettiContainer");
        container->AddClass(SuccessPopup::POPUP_LAYER_CLASS);
        container->SetStyle(Engine::StyleProperty::Position, Engine::Position::Absolute);
        container->SetStyle(Engine::StyleProperty::Top, Engine::Length::Px(0));
        container->SetStyle(Engine::StyleProperty::Left, Engine::Length::Px(0));
        container->SetStyle(Engine::StyleProperty::Width, Engine::Length::Percent(100));
        container->SetStyle(Engine::StyleProperty::Height, Engine::Length::Percent(100));
        // The container covers the whole parent, so without this it would take the clicks meant
        // for the popup and store beneath it.
        container->SetPickingMode(Engine::PickingMode::Ignore);
        chosen->Add(container);
        auto& object = GetEngine().CreateGameObject("ConfettiAnimator");
        object.AddComponent<ConfettiAnimator>().Initialize(container, chosen);
        // Destroys the animator's object after the delay, not the container, which is a UI element
        // under the chosen root.
        GetEngine().Destroy(object, CONFETTI_SECONDS);
    } catch (...) {
        Engine::Log::Error("[Tovra] Error creating confetti effect: " + Engine::DescribeError(std::current_exception()));
    }
}

} // namespace Tovra::Samples
