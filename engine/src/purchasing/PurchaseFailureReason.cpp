/*
 * Names each failure reason as its enumerator is spelled, for use in text.
 */
#include <tovra/engine/purchasing/PurchaseFailureReason.h>

namespace Tovra::Engine {

const char* ToString(PurchaseFailureReason reason)
{
    switch (reason) {
    case PurchaseFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
    case PurchaseFailureReason::ExistingPurchasePending: return "ExistingPurchasePending";
    case PurchaseFailureReason::ProductUnavailable: return "ProductUnavailable";
    case PurchaseFailureReason::SignatureInvalid: return "SignatureInvalid";
    case PurchaseFailureReason::UserCancelled: return "UserCancelled";
    case PurchaseFailureReason::PaymentDeclined: return "PaymentDeclined";
    case PurchaseFailureReason::DuplicateTransaction: return "DuplicateTransaction";
    // Unknown shares the final return with values outside the enumeration. With no default label,
    // a compiler can warn when a new reason is missing here.
    case PurchaseFailureReason::Unknown: break;
    }
    return "Unknown";
}

} // namespace Tovra::Engine
