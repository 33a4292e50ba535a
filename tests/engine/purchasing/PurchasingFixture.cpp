/*
 * Implements a listener that writes each store callback to a journal, and a fixture that fills the
 * store's catalogue and sets up such listeners. ReadyManager adds a manager, starts
 * initialization, steps the engine once and empties the journal, so a test sees only what happens
 * afterwards.
 */
#include "PurchasingFixture.h"

#include <tovra/engine/purchasing/Product.h>

#include <stdexcept>

namespace Tovra::Testing {

using namespace Tovra::Engine;

PurchaseManager::PurchaseManager(std::vector<std::string>& journal)
    : journal(&journal)
{}

void PurchaseManager::OnInitialized(StoreController& store, StoreExtensions&)
{
    controller = &store;
    journal->push_back("OnInitialized");
}

void PurchaseManager::OnInitializeFailed(InitializationFailureReason reason, const std::string& message)
{
    journal->push_back(std::string("OnInitializeFailed ") + ToString(reason) + ": " + message);
}

PurchaseProcessingResult PurchaseManager::ProcessPurchase(Product& product)
{
    // The line and the transaction id are recorded before the throw, so a test can see the
    // callback even when it ends in an exception.
    journal->push_back("ProcessPurchase " + product.definition.id);
    transactionIds.push_back(product.transactionId);
    if (!throwInProcess.empty()) throw std::runtime_error(throwInProcess);
    return answer;
}

void PurchaseManager::OnPurchaseFailed(Product* product, PurchaseFailureReason reason)
{
    // The product may be null. The explicit std::string gives both branches of the conditional the
    // same type.
    journal->push_back("OnPurchaseFailed " + (product ? product->definition.id : std::string("null")) + " " + ToString(reason));
}

PurchasingFixture::PurchasingFixture()
{
    store().SetStoreProduct("gems", "$0.99");
    store().SetStoreProduct("no_ads", "$2.99");
    store().SetStoreProduct("retired_skin", "$1.99", false);
}

PurchaseManager& PurchasingFixture::AddManager() { return engine().CreateGameObject("shop").AddComponent<PurchaseManager>(journal); }

ConfigurationBuilder PurchasingFixture::ShopProducts()
{
    ConfigurationBuilder builder;
    builder.AddProduct("gems", ProductType::Consumable)
        .AddProduct("no_ads", ProductType::NonConsumable)
        .AddProduct("retired_skin", ProductType::Consumable)
        .AddProduct("ghost", ProductType::Consumable);
    return builder;
}

PurchaseManager& PurchasingFixture::ReadyManager()
{
    auto& manager = AddManager();
    store().Initialize(manager, ShopProducts(), manager.Life());
    Step();
    // The ASSERT macros need a void function, so the failure is recorded here and the manager is
    // still returned.
    if (journal != std::vector<std::string>{"OnInitialized"}) ADD_FAILURE() << "the store did not initialize";
    journal.clear();
    return manager;
}

} // namespace Tovra::Testing
