#pragma once

#include <tovra/engine/purchasing/ProductCollection.h>
#include <tovra/engine/purchasing/ProductDefinition.h>
#include <tovra/engine/purchasing/ProductType.h>
#include <tovra/engine/purchasing/PurchaseFailureReason.h>
#include <tovra/engine/purchasing/PurchaseOutcome.h>
#include <tovra/engine/purchasing/StoreController.h>
#include <tovra/engine/purchasing/StoreExtensions.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tovra::Engine {

class ConfigurationBuilder;
class StoreListener;
struct ObjectLife;

/// The in-app purchase service of the desktop stand-in: a simulated store that the host (or a
/// test) sets up, and the game talks to through Initialize, a StoreListener and the
/// StoreController. The engine owns one and delivers its callbacks in the input step of each
/// frame; everything runs on the main thread.
///
/// Model:
/// - The store side is what the host configures: a catalogue of products with localized
///   prices and an availability flag, whether the service is available, whether it knows the
///   app, and what the next purchase does (one-shot; purchases succeed otherwise).
/// - Initialize registers one listener, tied to the life of its owner (a component's Life()).
///   The store answers in a later frame, reading its catalogue at that moment: products it
///   does not know are left out of Products(), and initialization fails with
///   NoProductsAvailable only when it knows none of them. A callback due when the owner has
///   been destroyed is dropped, never called.
/// - Initialize is called once per app: a second call while the first one is in progress, or
///   after it succeeded, throws std::logic_error. Two cases may call it again: after the
///   failure was delivered (a retry), and once the previous owner has been destroyed (a new
///   purchase manager after a screen load takes over).
/// - One purchase is in progress at a time. A purchase that goes through opens a transaction;
///   it stays open until the listener answers Complete or confirms it. Open transactions are
///   never lost: one whose listener threw, answered Pending and went away, or was destroyed
///   before the call, is offered to ProcessPurchase again after the next successful
///   initialization. Non-consumables and subscriptions stay owned once finished; buying one
///   again fails with DuplicateTransaction.
/// - An error thrown by a listener is logged and the frame goes on.
class PurchasingService {
public:
    /// An available store with an empty catalogue that knows the app.
    PurchasingService();
    ~PurchasingService();
    PurchasingService(const PurchasingService&) = delete;
    PurchasingService& operator=(const PurchasingService&) = delete;

    // --- store side (host and tests) ---

    /// Puts a product in the store catalogue, or replaces it. Read at initialization. Throws
    /// std::invalid_argument for an empty id.
    void SetStoreProduct(const std::string& id, std::string localizedPrice, bool available = true);
    /// Takes a product out of the store catalogue (nothing when it is not there).
    void RemoveStoreProduct(const std::string& id);
    /// Switches the whole service on or off (on by default). Off: initialization fails with
    /// PurchasingUnavailable and purchases fail with PurchasingUnavailable.
    void SetAvailable(bool available);
    /// Whether the store knows this app (yes by default). No: initialization fails with AppNotKnown.
    void SetAppKnown(bool known);
    /// What the next purchase that reaches the store does; used once.
    void SetNextPurchaseOutcome(PurchaseOutcome outcome);

    // --- game side ---

    /// Registers `listener` and asks the store for the builder's products. Exactly one of
    /// OnInitialized / OnInitializeFailed follows in a later frame, unless the owner is
    /// destroyed first. `ownerLife` is the listener's owner's Life(); null means the listener
    /// belongs to no scene object and the caller keeps it alive while the engine lives. The
    /// builder is copied. Throws std::logic_error when called again (see the class comment).
    void Initialize(StoreListener& listener, const ConfigurationBuilder& builder, std::shared_ptr<ObjectLife> ownerLife);
    /// The controller, also before initialization (its purchases then fail). Owned by the service.
    StoreController& Controller() { return controller; }

    /// Frame step: delivers the callbacks that are due, in the order they were queued. The
    /// engine calls it in the input step; callbacks queued meanwhile wait for the next frame.
    void DeliverPending();

private:
    friend class StoreController;

    enum class State { Uninitialized, Initializing, Ready, Failed };

    /// Who a queued callback is for, as it was when the callback was queued.
    struct Target {
        StoreListener* listener = nullptr;
        std::shared_ptr<ObjectLife> life;
        bool owned = false;
        /// The listener, or null when its owner has been destroyed.
        StoreListener* Alive() const;
    };
    struct StoreEntry {
        std::string localizedPrice;
        bool available = true;
    };
    struct OpenTransaction {
        std::string productId;
        ProductType type;
        std::string transactionId;
    };
    /// A callback waiting for its frame. `run` does the store's side of the work and then calls
    /// the listener it is given; it is given null when the owner is gone.
    struct Queued {
        Target target;
        int framesLeft = 0;
        const char* what = "";
        std::string productId;
        std::function<void(StoreListener*)> run;
    };

    void Purchase(const std::string& productId);
    void ConfirmPending(const std::string& productId);
    void Enqueue(const char* what, std::string productId, int delayFrames, std::function<void(StoreListener*)> run);
    void FailPurchase(const std::string& productId, bool namesProduct, PurchaseFailureReason reason, bool endsPurchase,
                      int delayFrames = 0);
    void CompleteInitialization(StoreListener& listener, const std::vector<ProductDefinition>& wanted);
    void OfferPurchase(StoreListener* listener, const std::string& productId);
    void Finish(const std::string& productId);
    bool IsOpen(const std::string& productId) const;
    static std::string Describe(const Queued& item);
    bool IsStale(std::uint64_t generation) const { return generation != initGeneration; }

    std::map<std::string, StoreEntry, std::less<>> catalogue;
    bool available = true;
    bool appKnown = true;
    PurchaseOutcome nextOutcome;

    State state = State::Uninitialized;
    Target current;
    std::uint64_t initGeneration = 0;
    ProductCollection products;
    StoreController controller;
    StoreExtensions extensions;

    bool purchaseInProgress = false;
    std::vector<OpenTransaction> open;
    std::set<std::string, std::less<>> owned;
    std::map<std::string, std::string, std::less<>> latestTransaction;
    std::uint64_t lastTransaction = 0;

    std::vector<Queued> queue;
    std::vector<Queued> delivering;
};

} // namespace Tovra::Engine
