#pragma once

#include "store/TovraStoreUIController.h"

#include <tovra/engine/platform/Key.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/scene/WeakRef.h>
#include <tovra/engine/ui/ScreenDocument.h>

#include <string>

namespace Tovra::Samples {

/// How a game hosts the store screen: open and close it by key or call, and grant what the store
/// reports as bought (granting only logs the item).
///
/// Model: the store is open exactly while `storeScreenObject` is active. At start-up the host
/// finds (or adds) the controller on that object, listens to its OnPurchaseCompleted and closes
/// the store; closing deactivates the controller's object, which ends a verification in flight
/// without an outcome. The listener is bound to this host and taken off at its destruction.
/// Main thread only.
class StoreExample : public Engine::Component {
public:
    StoreExample() = default;

    // --- settings (scene set-up)
    /// Not read by any step; kept for the scene's sake.
    Engine::WeakRef<Engine::ScreenDocument> storeUIDocument;
    /// The store screen's object; active means open.
    Engine::WeakRef<Engine::GameObject> storeScreenObject;
    bool showStoreOnStart = false;
    Engine::Key toggleStoreKey = Engine::Key::S;

    // --- state
    Engine::WeakRef<TovraStoreUIController> storeController;

    void OpenStore();
    void CloseStore();
    void ToggleStore();
    /// Whether the store screen's object is set active.
    bool IsStoreOpen() const;
    /// Grants the item as if it had been bought, without any payment.
    void ForcePurchaseItem(const std::string& itemId);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void InitializeStore();
    void CleanupStore();
    void HandleInput();
    void HandlePurchaseCompleted(const std::string& itemId, bool success);
    void GrantItemToPlayer(const std::string& itemId);
    void ShowPurchaseSuccessEffect(const std::string& itemId);
    void ShowPurchaseFailureMessage(const std::string& itemId);

    Engine::EventToken purchaseToken = 0;
};

} // namespace Tovra::Samples
