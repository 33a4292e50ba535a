/*
 * Simulates a store whose results reach the listener through a queue rather than inside the call
 * that asked. Initialize comes first; its queued answer builds the products from the catalogue and
 * sets the state to Ready or Failed. A successful purchase is recorded as open, offered to the
 * listener and finished once the listener answers Complete or ConfirmPending is called.
 * DeliverPending drives all of this, and each call counts as one frame of delay. The state is used
 * without a lock, so calls must not overlap between threads.
 */
#include <tovra/engine/purchasing/PurchasingService.h>

#include <tovra/engine/core/Log.h>
#include <tovra/engine/purchasing/ConfigurationBuilder.h>
#include <tovra/engine/purchasing/StoreListener.h>
#include <tovra/engine/scene/Object.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace Tovra::Engine {

namespace {

std::string JoinIds(const std::vector<std::string>& ids)
{
    std::string text;
    for (auto& id : ids) {
        if (!text.empty()) text += ", ";
        text += "'" + id + "'";
    }
    return text;
}

} // namespace

std::string PurchasingService::Describe(const Queued& item)
{
    std::string text = std::string("Error in purchasing callback ") + item.what;
    if (!item.productId.empty()) text += " for '" + item.productId + "'";
    return text;
}

StoreListener* PurchasingService::Target::Alive() const
{
    // A listener given without an owner counts as alive for good, so it must outlive every
    // callback queued for it. One with an owner is gone once the owner's object is null.
    if (!listener) return nullptr;
    if (owned && (!life || !life->object)) return nullptr;
    return listener;
}

PurchasingService::PurchasingService()
    : nextOutcome(PurchaseOutcome::Succeed())
    , controller(*this)
{}

PurchasingService::~PurchasingService() = default;

void PurchasingService::SetStoreProduct(const std::string& id, std::string localizedPrice, bool isAvailable)
{
    if (id.empty()) throw std::invalid_argument("A store product needs a non-empty id");
    // Setting an id again replaces its entry, which is read when an initialization is answered.
    catalogue[id] = {std::move(localizedPrice), isAvailable};
}

void PurchasingService::RemoveStoreProduct(const std::string& id)
{
    if (auto it = catalogue.find(id); it != catalogue.end()) catalogue.erase(it);
}

// Read when an initialization is answered and again at each purchase. A purchase already queued
// still goes through after a switch to false.
void PurchasingService::SetAvailable(bool value) { available = value; }

void PurchasingService::SetAppKnown(bool known) { appKnown = known; }

// Holds for one purchase, after which the outcome is success again.
void PurchasingService::SetNextPurchaseOutcome(PurchaseOutcome outcome) { nextOutcome = outcome; }

void PurchasingService::Initialize(StoreListener& listener, const ConfigurationBuilder& builder, std::shared_ptr<ObjectLife> ownerLife)
{
    // A destroyed owner cannot receive callbacks, so its initialization may be replaced; otherwise
    // a second call throws. After a failure, Initialize may be called again.
    bool previousOwnerGone = current.listener && !current.Alive();
    if (state == State::Ready && !previousOwnerGone)
        throw std::logic_error("Purchasing is already initialized; Initialize is called once per app");
    if (state == State::Initializing && !previousOwnerGone)
        throw std::logic_error("Purchasing is already initializing; wait for its callback before calling Initialize again");
    if (ownerLife && !ownerLife->object) throw std::invalid_argument("Purchasing Initialize was given an owner that is already destroyed");

    current = Target{&listener, ownerLife, ownerLife != nullptr};
    state = State::Initializing;
    // The number tells a queued initialization whether a newer one has replaced it. Without that
    // check the old one, its owner gone, would reset the new one's state.
    auto generation = ++initGeneration;
    // The wanted products are copied now, so later changes to the builder have no effect.
    Enqueue("initialization", {}, 0, [this, generation, wanted = builder.Products()](StoreListener* target) {
        // A superseded initialization belongs to an owner that is gone; it changes nothing.
        if (IsStale(generation)) return;
        if (!target) {
            state = State::Uninitialized;
            return;
        }
        CompleteInitialization(*target, wanted);
    });
}

void PurchasingService::CompleteInitialization(StoreListener& listener, const std::vector<ProductDefinition>& wanted)
{
    // The store answers from its catalogue as it is now, the way a real store would when the
    // request reaches it.
    if (!available) {
        state = State::Failed;
        listener.OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable,
                                    "Purchasing is not available: the store service is switched off on this device");
        return;
    }
    if (!appKnown) {
        state = State::Failed;
        listener.OnInitializeFailed(InitializationFailureReason::AppNotKnown,
                                    "The store does not know this app; it must be registered with the store first");
        return;
    }
    // One product found is enough to succeed; the others are only logged as missing.
    std::vector<Product> found;
    std::vector<std::string> missing;
    for (auto& definition : wanted) {
        auto entry = catalogue.find(definition.id);
        if (entry == catalogue.end()) {
            missing.push_back(definition.id);
            continue;
        }
        Product product;
        product.definition = definition;
        product.availableToPurchase = entry->second.available;
        product.metadata.localizedPriceString = entry->second.localizedPrice;
        // Transaction ids are kept apart from the products, so they survive the rebuilding of the
        // collection.
        if (auto latest = latestTransaction.find(definition.id); latest != latestTransaction.end()) product.transactionId = latest->second;
        found.push_back(std::move(product));
    }
    if (found.empty()) {
        state = State::Failed;
        listener.OnInitializeFailed(InitializationFailureReason::NoProductsAvailable,
                                    wanted.empty() ? std::string("No products were configured; add them to the ConfigurationBuilder")
                                                   : "None of the configured products is in the store catalogue: " + JoinIds(missing));
        return;
    }
    if (!missing.empty()) Log::Warning("Products not in the store catalogue are left out: " + JoinIds(missing));

    products = ProductCollection(std::move(found));
    // Products and state are in place before OnInitialized runs, so the listener can start a
    // purchase from inside it.
    state = State::Ready;
    // Purchases still open from before are offered again, from the next frame on: the listener
    // has its controller by then, and they stay queued even if OnInitialized throws.
    for (auto& transaction : open) {
        Enqueue("ProcessPurchase", transaction.productId, 0, [this, id = transaction.productId](StoreListener* target) {
            // The purchase may have been confirmed between queuing and delivery, so it is checked
            // again.
            if (IsOpen(id)) OfferPurchase(target, id);
        });
    }
    listener.OnInitialized(controller, extensions);
}

void PurchasingService::Purchase(const std::string& productId)
{
    // With no listener, throwing is the only way to report; every later refusal goes through
    // OnPurchaseFailed.
    if (!current.listener) throw std::logic_error("InitiatePurchase before Purchasing Initialize: there is no listener to report to");
    Product* product = products.WithId(productId);
    if (state != State::Ready || !available)
        return FailPurchase(productId, product != nullptr, PurchaseFailureReason::PurchasingUnavailable, false);
    if (!product) return FailPurchase(productId, false, PurchaseFailureReason::ProductUnavailable, false);
    if (!product->availableToPurchase) return FailPurchase(productId, true, PurchaseFailureReason::ProductUnavailable, false);
    // One purchase runs at a time, whatever its product, and an open one blocks its own product
    // until finished. These refusals pass false for endsPurchase, so they do not clear the flag of
    // the purchase under way.
    if (purchaseInProgress || IsOpen(productId))
        return FailPurchase(productId, true, PurchaseFailureReason::ExistingPurchasePending, false);
    // Consumables can be bought again once finished; other types are refused once owned.
    auto type = product->definition.type;
    if (type != ProductType::Consumable && owned.contains(productId))
        return FailPurchase(productId, true, PurchaseFailureReason::DuplicateTransaction, false);

    auto outcome = nextOutcome;
    // Reset only here, so a purchase refused by the checks above does not use up the outcome that
    // was set.
    nextOutcome = PurchaseOutcome::Succeed();
    purchaseInProgress = true;
    if (!outcome.Succeeds()) return FailPurchase(productId, outcome.NamesProduct(), outcome.Reason(), true, outcome.DelayFrames());

    Enqueue("ProcessPurchase", productId, outcome.DelayFrames(), [this, productId, type](StoreListener* target) {
        // The store has taken the money at this point, whether or not anyone is listening.
        purchaseInProgress = false;
        auto transactionId = "SIM-" + std::to_string(++lastTransaction);
        // Recorded before the offer, so ConfirmPending can find it from inside ProcessPurchase,
        // and it stays open if the listener throws.
        open.push_back({productId, type, transactionId});
        latestTransaction[productId] = transactionId;
        if (auto* bought = products.WithId(productId)) bought->transactionId = transactionId;
        OfferPurchase(target, productId);
    });
}

void PurchasingService::OfferPurchase(StoreListener* listener, const std::string& productId)
{
    // Without a listener the purchase stays open; the next initialization offers it again.
    if (!listener) return;
    Product* product = products.WithId(productId);
    if (!product) {
        Log::Warning("An open purchase of '" + productId + "' waits: the product is not configured any more");
        return;
    }
    // With another answer the purchase stays open until ConfirmPending or a later offer finishes
    // it.
    if (listener->ProcessPurchase(*product) == PurchaseProcessingResult::Complete) Finish(productId);
}

void PurchasingService::FailPurchase(const std::string& productId, bool namesProduct, PurchaseFailureReason reason, bool endsPurchase,
                                     int delayFrames)
{
    Enqueue("OnPurchaseFailed", productId, delayFrames, [this, productId, namesProduct, reason, endsPurchase](StoreListener* target) {
        // Cleared before the listener is checked; otherwise a destroyed listener would block
        // further purchases.
        if (endsPurchase) purchaseInProgress = false;
        if (!target) return;
        // Looked up at delivery, because a new initialization may have replaced the products since
        // the failure was queued.
        target->OnPurchaseFailed(namesProduct ? products.WithId(productId) : nullptr, reason);
    });
}

void PurchasingService::ConfirmPending(const std::string& productId)
{
    if (!IsOpen(productId)) {
        Log::Warning("ConfirmPendingPurchase: '" + productId + "' has no purchase waiting for confirmation");
        return;
    }
    Finish(productId);
}

void PurchasingService::Finish(const std::string& productId)
{
    auto it = std::find_if(open.begin(), open.end(), [&](const OpenTransaction& t) { return t.productId == productId; });
    // Already finished, e.g. confirmed inside ProcessPurchase before it answered Complete.
    if (it == open.end()) return;
    // The type comes from the transaction, so ownership is recorded even if the product is no
    // longer configured. It must be read before the erase.
    if (it->type != ProductType::Consumable) owned.insert(productId);
    open.erase(it);
}

bool PurchasingService::IsOpen(const std::string& productId) const
{
    return std::any_of(open.begin(), open.end(), [&](const OpenTransaction& t) { return t.productId == productId; });
}

void PurchasingService::Enqueue(const char* what, std::string productId, int delayFrames, std::function<void(StoreListener*)> run)
{
    // The current target is stored with the item, so a result goes to the listener that asked,
    // even after another Initialize.
    queue.push_back({current, delayFrames, what, std::move(productId), std::move(run)});
}

void PurchasingService::DeliverPending()
{
    if (queue.empty()) return;
    // Callbacks may start purchases or initialize; what they queue waits for the next frame.
    delivering.swap(queue);
    std::vector<Queued> held;
    for (auto& item : delivering) {
        // A delay of 2 is held back in two deliveries and runs in the third; a delay of 0 runs in
        // the next one.
        if (item.framesLeft > 0) {
            --item.framesLeft;
            held.push_back(std::move(item));
            continue;
        }
        try {
            // Whether the listener is alive is decided just before its callback, since an earlier
            // one may have destroyed it. An exception is logged and the remaining items still run.
            item.run(item.target.Alive());
        } catch (const std::exception& e) {
            Log::Error(Describe(item) + ": " + e.what());
        } catch (...) {
            Log::Error(Describe(item) + ": unknown error");
        }
    }
    delivering.clear();
    if (held.empty()) return;
    // Held-back results keep their place ahead of whatever was queued during this delivery.
    held.insert(held.end(), std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
    queue.swap(held);
}

} // namespace Tovra::Engine
