/*
 * Describes how a purchase is to end: in success or for a reason, with or without naming the
 * product, and after how many frames. Static functions build the outcome.
 */
#include <tovra/engine/purchasing/PurchaseOutcome.h>

#include <stdexcept>
#include <string>

namespace Tovra::Engine {

PurchaseOutcome::PurchaseOutcome(bool succeeds, PurchaseFailureReason reason, bool namesProduct)
    : succeeds(succeeds)
    , reason(reason)
    , namesProduct(namesProduct)
{}

PurchaseOutcome PurchaseOutcome::Succeed() { return {true, PurchaseFailureReason::Unknown, true}; }

PurchaseOutcome PurchaseOutcome::Fail(PurchaseFailureReason reason) { return {false, reason, true}; }

PurchaseOutcome PurchaseOutcome::FailWithoutProduct(PurchaseFailureReason reason) { return {false, reason, false}; }

// Returns a delayed copy and leaves this outcome as it was; zero frames is allowed, a negative
// count throws.
PurchaseOutcome PurchaseOutcome::AfterFrames(int frames) const
{
    if (frames < 0) throw std::invalid_argument("A purchase outcome cannot arrive " + std::to_string(frames) + " frames late");
    PurchaseOutcome later = *this;
    later.delayFrames = frames;
    return later;
}

} // namespace Tovra::Engine
