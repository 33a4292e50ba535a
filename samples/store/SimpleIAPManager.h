#pragma once

#include <tovra/engine/core/Event.h>
#include <tovra/engine/purchasing/StoreListener.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/WeakRef.h>

#include <optional>
#include <string>
#include <vector>

namespace Tovra::Engine {
class StoreController;
}

namespace Tovra::Samples {

/// The sample's wrapper around the platform's in-app purchase service: the four catalogue ids as
/// consumable products, readiness, purchases, and their results as two events.
///
/// Model: one manager per engine, on a scene object "SimpleIAPManager" kept across loads; a second
/// one destroys its own object at creation. Creation asks the service to initialize with the
/// manager as listener (tied to the manager's life, so no callback reaches a destroyed manager);
/// the service answers in a later frame. Ready means initialized with a controller; nothing
/// retries a failed initialization. Purchases are answered Complete at once (consumed); no record
/// is kept and no receipt checked. Main thread only.
class SimpleIAPManager : public Engine::Component, public Engine::StoreListener {
public:
    static constexpr const char* OBJECT_NAME = "SimpleIAPManager";

    SimpleIAPManager();

    /// The live manager of the current engine, or null (not owned by the caller).
    static SimpleIAPManager* Instance();

    /// The product ids registered with the service, in order.
    std::vector<std::string> productIds;
    /// Raised with the product id of a completed purchase.
    Engine::Event<const std::string&> OnPurchaseSuccess;
    /// Raised with (product id, error text) when a purchase cannot start or fails.
    Engine::Event<const std::string&, const std::string&> OnPurchaseFailure;

    /// True once initialized with a controller; otherwise logs why not and returns false.
    bool IsReady();
    /// Starts a purchase; the outcome comes through the events (at once when it cannot start).
    void BuyProduct(const std::string& productId);
    /// The product's localized price text; none before initialization or for an unknown id.
    std::optional<std::string> GetPrice(const std::string& productId);

    // The service's listener calls.
    void OnInitialized(Engine::StoreController& controller, Engine::StoreExtensions& extensions) override;
    void OnInitializeFailed(Engine::InitializationFailureReason reason) override;
    void OnInitializeFailed(Engine::InitializationFailureReason reason, const std::string& message) override;
    Engine::PurchaseProcessingResult ProcessPurchase(Engine::Product& product) override;
    void OnPurchaseFailed(Engine::Product* product, Engine::PurchaseFailureReason reason) override;

protected:
    void Awake() override;

private:
    void InitializePurchasing();
    void LogTroubleshooting(const std::string& text);
    void Fail(const std::string& productId, const std::string& error);

    Engine::StoreController* storeController = nullptr;
    bool isReady = false;

    static Engine::WeakRef<SimpleIAPManager> instance;
};

} // namespace Tovra::Samples
