// The order journal's side of the store: each checkout recorded before its card opens, open
// orders verified again until judged, and a paid order granted once.
#include "store/TovraStoreUIController.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/async/NextFrame.h>
#include <tovra/engine/async/WaitUntil.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/json/Json.h>
#include <tovra/engine/net/HttpCall.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/storage/StorageError.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace Tovra::Samples {

namespace {

constexpr const char* ORDERS_FILE_SETTING = "store.orders_file";
constexpr const char* LIFETIME_SETTING = "store.checkout_lifetime_s";
// As long as a checkout page takes payment: after that a 404 means the order will never be paid.
constexpr double DEFAULT_LIFETIME_SECONDS = 24 * 3600;
// While the network or the backend fails, tries come after 2, 4, 8 ... seconds, at most 5 minutes apart.
constexpr double RETRY_FIRST_SECONDS = 2;
constexpr double RETRY_MOST_SECONDS = 300;
// A checkout not paid yet may still be paid (in a browser view, say): asked again after 15, 30,
// 60 ... seconds, at most 10 minutes apart, and once more right after its lifetime.
constexpr double UNPAID_FIRST_SECONDS = 15;
constexpr double UNPAID_MOST_SECONDS = 600;
constexpr double UNPAID_LEAST_SECONDS = 1;

double BackOff(double first, double most, int tries) { return std::min(most, first * std::pow(2.0, std::min(tries, 20))); }

} // namespace

void TovraStoreUIController::OnEnable()
{
    // Becoming active is a reason to ask again about every open order, whatever its back-off.
    orderChecks.clear();
    // A component enabled again on an active object still runs its routines: none is doubled.
    if (!ordersRoutine.IsRunning()) ordersRoutine = StartRoutine(VerifyOpenOrders());
    // A card closed while the store was inactive, or a verification its deactivation stopped.
    if (closeVerificationPending && !closeVerification.IsRunning()) closeVerification = StartRoutine(VerifyPurchase());
}

OrderJournal& TovraStoreUIController::Orders()
{
    if (!orderJournal) {
        auto file = GetEngine().GetSettings().Find(ORDERS_FILE_SETTING);
        std::filesystem::path path
            = file && !file->empty() ? std::filesystem::path(*file) : GetEngine().GetStoragePaths().directory / "orders.json";
        orderJournal = std::make_unique<OrderJournal>(std::move(path), NowMillis());
    }
    return *orderJournal;
}

std::int64_t TovraStoreUIController::NowMillis() const { return GetEngine().GetWallClock().UtcUnixMicroseconds() / 1000; }

Engine::HttpCallParts TovraStoreUIController::OrderRequest(const std::string& checkoutId) const
{
    return Engine::HttpCallParts{.method = Engine::HttpMethod::Post,
                                 .url = GetVerificationUrl(checkoutId),
                                 .headers = {{"X-Tovra-Api-Key", apiKey}},
                                 .body = Engine::HttpCallParts::Fields{}};
}

std::optional<PurchaseVerificationResponse> TovraStoreUIController::ReadPaidOrder(const Engine::HttpReply& reply, bool explain)
{
    auto warn = [explain](const char* line) {
        if (explain) Engine::Log::Warning(line);
    };
    if (!reply.Succeeded() || reply.status != 200) {
        if (explain)
            Engine::Log::Warning(fmt::format("[Tovra] Purchase verification failed with status: {}. Error: {}",
                                             static_cast<long long>(reply.status), reply.error));
        return std::nullopt;
    }
    std::optional<PurchaseVerificationResponse> mapped;
    try {
        // A body of JSON null maps to no record at all, which is its own failure.
        nlohmann::ordered_json document = Engine::Json::Parse(reply.body);
        if (!document.is_null()) mapped = Engine::Json::FromValue<PurchaseVerificationResponse>(document);
        else warn("[Tovra] Purchase response is null");
    } catch (const std::exception& error) {
        if (explain) Engine::Log::Error(std::string("[Tovra] Failed to parse purchase response: ") + error.what());
    }
    if (!mapped) return std::nullopt;
    if (!mapped->paymentSummary) warn("[Tovra] Payment summary is null");
    else if (mapped->paymentSummary->total.empty()) warn("[Tovra] Payment total is missing");
    else if (!mapped->items || mapped->items->empty()) warn("[Tovra] Items array is null or empty");
    else return mapped;
    return std::nullopt;
}

void TovraStoreUIController::RecordOrder(const std::string& checkoutId, const std::string& itemId, const std::string& userId)
{
    if (!OrderJournal::IsOrderId(checkoutId)) return; // its verification refuses it; there is nothing to ask about
    try {
        Orders().Add(OrderEntry{checkoutId, itemId, userId, NowMillis()});
    } catch (const std::exception& error) {
        // The card still opens: its own verification still runs when it closes.
        Engine::Log::Error("[Tovra] Could not record the order of checkout " + checkoutId + ": " + error.what());
    }
    UpdateOpenOrdersLabel();
}

void TovraStoreUIController::GrantOrder(const std::string& checkoutId, const std::string& itemId)
{
    auto raise = [this, itemId] {
        if (OnPurchaseCompleted.HasListeners()) OnPurchaseCompleted.Invoke(itemId, true);
    };
    const OrderEntry* entry = Orders().Find(checkoutId);
    if (!entry) {
        // Not in the journal (it could not be written, or the order was never recorded).
        raise();
        return;
    }
    if (entry->state == OrderState::Paid) {
        Engine::Log::Info("[Tovra] Order " + checkoutId + " was granted before; not granted again");
        return;
    }
    try {
        Orders().Judge(checkoutId, OrderState::Paid, NowMillis(), raise);
    } catch (const Engine::StorageError& error) {
        Engine::Log::Error("[Tovra] Order " + checkoutId + " granted, but the journal could not be saved: " + error.what());
    } catch (...) {
        Engine::Log::Error("[Tovra] A purchase handler failed for order " + checkoutId + ": "
                           + Engine::DescribeError(std::current_exception()) + "; it is offered again at its next verification");
    }
    UpdateOpenOrdersLabel();
}

void TovraStoreUIController::NoteUnpaidAnswer(const std::string& checkoutId, const Engine::HttpReply& reply, std::int64_t askedAtMillis,
                                              bool explained)
{
    const OrderEntry* entry = Orders().Find(checkoutId);
    if (!entry || entry->state != OrderState::Open) return;
    const double lifetime = CheckoutLifetimeSeconds();
    const auto lifetimeMillis = static_cast<std::int64_t>(lifetime * 1000);
    OrderCheck& check = orderChecks[checkoutId];
    double delay = 0;
    if (reply.sent && reply.status == 404) {
        const std::int64_t endsAt = entry->createdMillis + lifetimeMillis;
        if (askedAtMillis >= endsAt) {
            orderChecks.erase(checkoutId);
            try {
                Orders().Judge(checkoutId, OrderState::NotPaid, NowMillis());
            } catch (const std::exception& error) {
                Engine::Log::Error(std::string("[Tovra] Could not save the order journal: ") + error.what());
            }
            Engine::Log::Info("[Tovra] Order " + checkoutId + " judged not paid: its checkout can no longer be paid");
            UpdateOpenOrdersLabel();
            return;
        }
        // Asked again right after its lifetime ends, though never twice within a second.
        delay = std::max(UNPAID_LEAST_SECONDS,
                         std::min(BackOff(UNPAID_FIRST_SECONDS, UNPAID_MOST_SECONDS, check.unpaid++),
                                  static_cast<double>(endsAt - NowMillis()) / 1000.0));
    } else {
        delay = BackOff(RETRY_FIRST_SECONDS, RETRY_MOST_SECONDS, check.failures++);
        if (!explained)
            Engine::Log::Warning(fmt::format("[Tovra] Order {} could not be verified (status {}{}{}); trying again in {} s", checkoutId,
                                             static_cast<long long>(reply.status), reply.error.empty() ? "" : ": ", reply.error, delay));
    }
    check.dueAt = GetEngine().Time().time + std::max(delay, 0.0);
}

double TovraStoreUIController::CheckoutLifetimeSeconds() const
{
    double lifetime = DEFAULT_LIFETIME_SECONDS;
    try {
        lifetime = GetEngine().GetSettings().GetDouble(LIFETIME_SETTING, DEFAULT_LIFETIME_SECONDS);
    } catch (const std::exception&) {
        lifetime = -1;
    }
    if (std::isfinite(lifetime) && lifetime >= 0) return lifetime;
    // A setting that is no duration must not stop the verifications: the page's own day stands.
    Engine::Log::Warning(fmt::format("[Tovra] {} is not a number of seconds from 0 up; a checkout is taken to last {} s", LIFETIME_SETTING,
                                     DEFAULT_LIFETIME_SECONDS));
    return DEFAULT_LIFETIME_SECONDS;
}

std::string TovraStoreUIController::DueOrder()
{
    const double now = GetEngine().Time().time;
    for (const OrderEntry& entry : Orders().Entries()) {
        if (entry.state != OrderState::Open || entry.checkoutId == cardCheckoutId) continue;
        auto check = orderChecks.find(entry.checkoutId);
        if (check == orderChecks.end() || check->second.dueAt <= now) return entry.checkoutId;
    }
    return {};
}

Engine::Routine TovraStoreUIController::VerifyOpenOrders()
{
    // Start-up (catalogue, root) runs first when this is the store's first activation.
    co_await Engine::NextFrame();
    for (;;) {
        co_await Engine::WaitUntil([this] { return !DueOrder().empty(); });
        const std::string checkoutId = DueOrder();
        const std::int64_t askedAt = NowMillis();
        // A local of this routine: the store's deactivation ends it and releases the request.
        Engine::HttpCall call(GetEngine().GetHttp(), [this, &checkoutId] { return OrderRequest(checkoutId); });
        const Engine::HttpReply& reply = co_await call;
        const OrderEntry* entry = Orders().Find(checkoutId);
        // The card's own verification may have judged it meanwhile.
        if (!entry || entry->state != OrderState::Open || checkoutId == cardCheckoutId) continue;
        if (auto paid = ReadPaidOrder(reply, false)) {
            const std::string itemId = entry->itemId;
            Engine::Log::Info("[Tovra] Order " + checkoutId + " found paid: " + itemId);
            orderChecks.erase(checkoutId);
            const PaymentSummary& summary = *paid->paymentSummary;
            ShowSuccessPopup(paid->items->front().name, paid->currency, summary.total, summary.tax, summary.timeMillis);
            GrantOrder(checkoutId, itemId);
        } else {
            NoteUnpaidAnswer(checkoutId, reply, askedAt, false);
        }
    }
}

void TovraStoreUIController::UpdateOpenOrdersLabel()
{
    if (!openOrdersLabel) return;
    openOrdersLabel->SetText(std::to_string(Orders().OpenCount()));
}

} // namespace Tovra::Samples
