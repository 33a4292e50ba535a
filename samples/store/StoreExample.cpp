/*
 * Turns key presses and calls into the store screen being shown or hidden, and purchase outcomes
 * into log lines. Start wires up the screen before it may open it; from then on the per-frame key
 * check uses the same open and close methods that other code can call. No separate open flag is
 * kept, since the screen object's own active state gives the answer. Outcomes arrive through a
 * subscription whose token is held until destruction hands it back.
 */
#include "store/StoreExample.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/Keyboard.h>

#include <map>

namespace Tovra::Samples {

void StoreExample::Start()
{
    // Must come first: it ends by deactivating the screen, so a store opened before it would be
    // closed again.
    InitializeStore();
    if (showStoreOnStart) OpenStore();
}

void StoreExample::InitializeStore()
{
    Engine::GameObject* screen = storeScreenObject.Get();
    if (!screen) return; // a scene set-up error: nothing to host
    auto* controller = screen->GetComponent<TovraStoreUIController>();
    if (!controller) controller = &screen->AddComponent<TovraStoreUIController>();
    storeController = controller;
    purchaseToken = controller->OnPurchaseCompleted.Subscribe(
        *this, [this](const std::string& itemId, bool success) { HandlePurchaseCompleted(itemId, success); });
    screen->SetActive(false);
}

void StoreExample::Update() { HandleInput(); }

void StoreExample::HandleInput()
{
    const Engine::Keyboard& keyboard = GetEngine().GetKeyboard();
    if (keyboard.GetKeyDown(toggleStoreKey)) ToggleStore();
    // Runs after the toggle and sees its result: from closed, both keys pressed in one frame open
    // the store and close it again.
    if (keyboard.GetKeyDown(Engine::Key::Escape) && IsStoreOpen()) CloseStore();
}

void StoreExample::ToggleStore()
{
    if (IsStoreOpen()) CloseStore();
    else OpenStore();
}

void StoreExample::OpenStore()
{
    if (auto* screen = storeScreenObject.Get()) screen->SetActive(true);
    Engine::Log::Info("[StoreExample] Store opened");
}

void StoreExample::CloseStore()
{
    if (auto* screen = storeScreenObject.Get()) screen->SetActive(false);
    Engine::Log::Info("[StoreExample] Store closed");
}

bool StoreExample::IsStoreOpen() const
{
    auto* screen = storeScreenObject.Get();
    // A screen object that is gone counts as closed, so Escape then does nothing.
    return screen && screen->ActiveSelf();
}

void StoreExample::HandlePurchaseCompleted(const std::string& itemId, bool success)
{
    if (success) {
        GrantItemToPlayer(itemId);
        ShowPurchaseSuccessEffect(itemId);
    } else {
        Engine::Log::Warning("[StoreExample] Purchase failed: " + itemId);
        ShowPurchaseFailureMessage(itemId);
    }
}

void StoreExample::GrantItemToPlayer(const std::string& itemId)
{
    // Keys are matched exactly against the catalogue's product ids; an item added to the catalogue
    // without an entry here ends in the warning below.
    static const std::map<std::string, std::string, std::less<>> granted = {
        {"fistful_of_potions", "Fistful of Potions"},
        {"barrel_of_potions", "Barrel of Potions"},
        {"battle_pass", "Battle Pass"},
        {"small_resource_shipment_1", "Resource Shipment"},
    };
    if (auto it = granted.find(itemId); it != granted.end()) Engine::Log::Info("[StoreExample] Granted: " + it->second);
    else Engine::Log::Warning("[StoreExample] Unknown item purchased: " + itemId);
}

void StoreExample::ShowPurchaseSuccessEffect(const std::string& itemId)
{
    Engine::Log::Info("[StoreExample] Success effect for: " + itemId);
}

void StoreExample::ShowPurchaseFailureMessage(const std::string& itemId)
{
    Engine::Log::Error("[StoreExample] Purchase failed message for: " + itemId);
}

void StoreExample::ForcePurchaseItem(const std::string& itemId)
{
    Engine::Log::Info("[StoreExample] Force purchasing: " + itemId);
    // Enters the outcome handler directly, so the controller's event is not raised and its other
    // listeners hear nothing.
    HandlePurchaseCompleted(itemId, true);
}

void StoreExample::OnDestroy() { CleanupStore(); }

void StoreExample::CleanupStore()
{
    // The controller may already be gone, and a zero token means nothing was subscribed; either
    // way there is nothing to take off.
    if (auto* controller = storeController.Get(); controller && purchaseToken) controller->OnPurchaseCompleted.Unsubscribe(purchaseToken);
    purchaseToken = 0;
}

} // namespace Tovra::Samples
