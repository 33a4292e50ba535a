#pragma once

#include <tovra/engine/purchasing/InitializationFailureReason.h>
#include <tovra/engine/purchasing/PurchaseFailureReason.h>
#include <tovra/engine/purchasing/PurchaseProcessingResult.h>

#include <string>

namespace Tovra::Engine {

class StoreController;
class StoreExtensions;
struct Product;

/// What a game implements to hear from the store. Every call arrives on the main thread during
/// the input step of a frame, never inside the call that caused it.
///
/// Initialization ends in exactly one call: OnInitialized, or the OnInitializeFailed overload
/// that carries a message. Its default passes the reason on to the reason-only overload, so a
/// listener overrides whichever of the two it wants and receives the failure once; one that
/// overrides neither gets a warning in the log.
class StoreListener {
public:
    virtual ~StoreListener() = default;

    /// The store is ready. Both references are owned by the PurchasingService and stay valid
    /// while the engine lives.
    virtual void OnInitialized(StoreController& controller, StoreExtensions& extensions) = 0;
    /// Initialization failed (reason only). The default writes a warning.
    virtual void OnInitializeFailed(InitializationFailureReason reason);
    /// Initialization failed, with a message for people. The default calls the overload above.
    virtual void OnInitializeFailed(InitializationFailureReason reason, const std::string& message);

    /// A purchase went through; `product.transactionId` names it. Complete finishes it now;
    /// Pending keeps it open until StoreController::ConfirmPendingPurchase. A purchase left open
    /// (Pending, a throwing listener, or an owner destroyed before the call) is offered again
    /// after the next successful initialization.
    virtual PurchaseProcessingResult ProcessPurchase(Product& product) = 0;
    /// A purchase failed. `product` is null when the store could not say which product it was.
    virtual void OnPurchaseFailed(Product* product, PurchaseFailureReason reason) = 0;

protected:
    StoreListener() = default;
    StoreListener(const StoreListener&) = default;
    StoreListener& operator=(const StoreListener&) = default;
};

} // namespace Tovra::Engine
