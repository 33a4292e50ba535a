#pragma once

#include "support/EngineFixture.h"

#include <tovra/engine/purchasing/ConfigurationBuilder.h>
#include <tovra/engine/purchasing/PurchasingService.h>
#include <tovra/engine/purchasing/StoreListener.h>
#include <tovra/engine/scene/Component.h>

#include <string>
#include <vector>

namespace Tovra::Testing {

/// A game's purchase manager: writes every callback to a journal the test owns (so the journal
/// outlives a destroyed manager) as "OnInitialized", "OnInitializeFailed <reason>: <message>",
/// "ProcessPurchase <id>", "OnPurchaseFailed <id or null> <reason>".
class PurchaseManager : public Engine::Component, public Engine::StoreListener {
public:
    explicit PurchaseManager(std::vector<std::string>& journal);

    Engine::PurchaseProcessingResult answer = Engine::PurchaseProcessingResult::Complete;
    /// When set, ProcessPurchase throws this text after writing its line.
    std::string throwInProcess;
    Engine::StoreController* controller = nullptr;
    std::vector<std::string> transactionIds;

    void OnInitialized(Engine::StoreController& store, Engine::StoreExtensions& extensions) override;
    void OnInitializeFailed(Engine::InitializationFailureReason reason, const std::string& message) override;
    Engine::PurchaseProcessingResult ProcessPurchase(Engine::Product& product) override;
    void OnPurchaseFailed(Engine::Product* product, Engine::PurchaseFailureReason reason) override;

private:
    std::vector<std::string>* journal;
};

/// An engine whose store sells "gems" ($0.99, consumable), "no_ads" ($2.99, non-consumable) and
/// lists "retired_skin" ($1.99) as not for sale.
class PurchasingFixture : public EngineFixture {
protected:
    PurchasingFixture();

    Engine::PurchasingService& store() { return engine().GetPurchasing(); }
    /// A manager on a new object; the engine owns it.
    PurchaseManager& AddManager();
    /// The shop's usual configuration: every catalogue product plus "ghost", which the store lacks.
    static Engine::ConfigurationBuilder ShopProducts();
    /// Initializes a new manager with ShopProducts, steps to OnInitialized and clears the journal.
    PurchaseManager& ReadyManager();

    std::vector<std::string> journal;
};

} // namespace Tovra::Testing
