/*
 * Sets up in-app purchasing for a fixed set of products, starts purchases and passes their outcome
 * on to listeners. Awake settles which manager is the instance and starts the set-up, passing this
 * object to receive the callbacks. OnInitialized then supplies the controller, which buying and
 * price queries need together with the ready flag. A purchase either fails at once in BuyProduct
 * or goes to the controller, with its result handled in ProcessPurchase or OnPurchaseFailed.
 */
#include "store/SimpleIAPManager.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/DeviceInfo.h>
#include <tovra/engine/purchasing/ConfigurationBuilder.h>
#include <tovra/engine/purchasing/InitializationFailureReason.h>
#include <tovra/engine/purchasing/Product.h>
#include <tovra/engine/purchasing/PurchaseFailureReason.h>
#include <tovra/engine/purchasing/PurchasingService.h>
#include <tovra/engine/purchasing/StoreController.h>

#include <exception>

namespace Tovra::Samples {

namespace {
const char* Word(bool value) { return value ? "True" : "False"; }
} // namespace

// A reference reads empty once its engine is gone, so a fresh engine never sees an old manager.
Engine::WeakRef<SimpleIAPManager> SimpleIAPManager::instance;

SimpleIAPManager::SimpleIAPManager()
    : productIds{"fistful_of_potions", "barrel_of_potions", "battle_pass", "small_resource_shipment_1"}
{}

// Null when no manager exists, when the thread has no current engine, or when the recorded manager
// lives in a different engine. Callers have to check the result.
SimpleIAPManager* SimpleIAPManager::Instance()
{
    SimpleIAPManager* current = instance.Get();
    Engine::Engine* engine = Engine::Engine::Current();
    return current && engine && &current->GetEngine() == engine ? current : nullptr;
}

void SimpleIAPManager::Awake()
{
    SimpleIAPManager* current = Instance();
    // A second manager, for instance from a reloaded scene, removes its own object and returns
    // before the set-up, so purchasing is not initialized twice.
    if (current && current != this) {
        GetEngine().Destroy(GetGameObject());
        return;
    }
    instance = this;
    GetEngine().KeepAcrossLoads(GetGameObject());
    InitializePurchasing();
}

void SimpleIAPManager::InitializePurchasing()
{
    // An error thrown while setting up is logged and goes no further; the ready flag is not set
    // here, so purchases stay refused until OnInitialized runs.
    try {
        Engine::ConfigurationBuilder builder;
        for (const std::string& id : productIds) builder.AddProduct(id, Engine::ProductType::Consumable);
        GetEngine().GetPurchasing().Initialize(*this, builder, Life());
    } catch (...) {
        Engine::Log::Error("[SimpleIAP] Initialization failed: " + Engine::DescribeError(std::current_exception()));
    }
}

void SimpleIAPManager::OnInitialized(Engine::StoreController& controller, Engine::StoreExtensions&)
{
    storeController = &controller;
    isReady = true;
}

// Clearing the flag is enough to refuse purchases and price queries, since both test it as well as
// the controller.
void SimpleIAPManager::OnInitializeFailed(Engine::InitializationFailureReason reason)
{
    std::string name = Engine::ToString(reason);
    Engine::Log::Error("[SimpleIAP] ❌ Initialization failed: " + name);
    LogTroubleshooting(name);
    isReady = false;
}

void SimpleIAPManager::OnInitializeFailed(Engine::InitializationFailureReason reason, const std::string& message)
{
    std::string name = Engine::ToString(reason);
    Engine::Log::Error("[SimpleIAP] ❌ Initialization failed: " + name + " - " + message);
    LogTroubleshooting(name + ": " + message);
    isReady = false;
}

void SimpleIAPManager::LogTroubleshooting(const std::string& text)
{
    Engine::Log::Error("[SimpleIAP] Initialization failed: " + text);
    std::string products;
    // The separator goes before each id except the first, so two ids read "a, b".
    for (const std::string& id : productIds) products += (products.empty() ? "" : ", ") + id;
    Engine::Log::Error("[SimpleIAP] Bundle ID: " + GetEngine().GetDevice().applicationIdentifier + " | Products: " + products);
}

bool SimpleIAPManager::IsReady()
{
    if (isReady && storeController) return true;
    Engine::Log::Warning(std::string("[SimpleIAP] IAP not ready: initialized=") + Word(isReady)
                         + ", controller=" + Word(storeController != nullptr));
    return false;
}

void SimpleIAPManager::Fail(const std::string& productId, const std::string& error)
{
    if (OnPurchaseFailure.HasListeners()) OnPurchaseFailure.Invoke(productId, error);
}

// Each refusal is reported through Fail with the requested id. Handing the product to the
// controller reports nothing yet, so a plain return does not mean the purchase succeeded.
void SimpleIAPManager::BuyProduct(const std::string& productId)
{
    if (!IsReady()) {
        Engine::Log::Error("[SimpleIAP] IAP not ready for purchases");
        Fail(productId, "IAP not ready");
        return;
    }
    try {
        Engine::Product* product = storeController->Products().WithId(productId);
        // An unknown id gives a null product, which has to be tested before its availability is
        // read.
        if (product && product->availableToPurchase) {
            storeController->InitiatePurchase(product);
            return;
        }
        std::string reason = product ? "Product not available for purchase" : "Product not found";
        Engine::Log::Error("[SimpleIAP] Cannot purchase " + productId + ": " + reason);
        Fail(productId, reason);
    } catch (...) {
        std::string message = Engine::DescribeError(std::current_exception());
        Engine::Log::Error("[SimpleIAP] Exception during purchase: " + message);
        Fail(productId, "Purchase exception: " + message);
    }
}

std::optional<std::string> SimpleIAPManager::GetPrice(const std::string& productId)
{
    // The state is tested directly instead of through IsReady, so asking for a price before the
    // store is ready logs no warning. An empty result means not ready or unknown product.
    if (!isReady || !storeController) return std::nullopt;
    const Engine::Product* product = storeController->Products().WithId(productId);
    if (!product) return std::nullopt;
    return product->metadata.localizedPriceString;
}

// The answer is Complete with or without a listener, and the id is not kept for later. A listener
// has to be attached before a purchase arrives to hear of it.
Engine::PurchaseProcessingResult SimpleIAPManager::ProcessPurchase(Engine::Product& product)
{
    if (OnPurchaseSuccess.HasListeners()) OnPurchaseSuccess.Invoke(product.definition.id);
    return Engine::PurchaseProcessingResult::Complete;
}

void SimpleIAPManager::OnPurchaseFailed(Engine::Product* product, Engine::PurchaseFailureReason reason)
{
    // The store may report a failure without a product; listeners then receive "unknown" as the
    // id, so they cannot count on matching it to a product they asked for.
    std::string id = product ? product->definition.id : "unknown";
    std::string name = Engine::ToString(reason);
    Engine::Log::Error("[SimpleIAP] ❌ Purchase failed: " + id + " - " + name);
    Fail(id, name);
}

} // namespace Tovra::Samples
