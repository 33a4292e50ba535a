#pragma once

#include <tovra/engine/purchasing/PurchaseFailureReason.h>

namespace Tovra::Engine {

/// What the simulated store does with the next purchase that reaches it (see
/// PurchasingService::SetNextPurchaseOutcome): go through, or fail with a reason, naming the
/// product or not. By default the result is delivered in the next frame; AfterFrames holds it
/// back longer, as a player sitting in the store's dialog would.
class PurchaseOutcome {
public:
    /// The purchase goes through: the listener's ProcessPurchase is called.
    static PurchaseOutcome Succeed();
    /// The purchase fails: OnPurchaseFailed(&product, reason).
    static PurchaseOutcome Fail(PurchaseFailureReason reason);
    /// The purchase fails without naming the product: OnPurchaseFailed(nullptr, reason).
    static PurchaseOutcome FailWithoutProduct(PurchaseFailureReason reason);

    /// This outcome, delivered `frames` frames later than usual. Throws std::invalid_argument
    /// for a negative count.
    PurchaseOutcome AfterFrames(int frames) const;

    /// Whether the purchase goes through.
    bool Succeeds() const { return succeeds; }
    /// The failure reason (meaningless when Succeeds()).
    PurchaseFailureReason Reason() const { return reason; }
    /// Whether a failure names the product.
    bool NamesProduct() const { return namesProduct; }
    /// Extra frames before the result is delivered.
    int DelayFrames() const { return delayFrames; }

private:
    PurchaseOutcome(bool succeeds, PurchaseFailureReason reason, bool namesProduct);

    bool succeeds;
    PurchaseFailureReason reason;
    bool namesProduct;
    int delayFrames = 0;
};

} // namespace Tovra::Engine
