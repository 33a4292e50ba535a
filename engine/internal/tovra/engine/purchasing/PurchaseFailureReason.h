#pragma once

namespace Tovra::Engine {

/// Why a purchase did not go through.
enum class PurchaseFailureReason {
    PurchasingUnavailable,   ///< the store is not initialized or not available
    ExistingPurchasePending, ///< another purchase is in progress, or this product awaits confirmation
    ProductUnavailable,      ///< unknown product, or the store does not sell it now
    SignatureInvalid,        ///< the store's receipt did not verify
    UserCancelled,           ///< the player closed the purchase dialog
    PaymentDeclined,         ///< the payment provider refused
    DuplicateTransaction,    ///< the product is already owned (non-consumables, subscriptions)
    Unknown,                 ///< anything the store did not explain
};

/// The enumerator's own spelling, e.g. "UserCancelled" (a static string).
const char* ToString(PurchaseFailureReason reason);

} // namespace Tovra::Engine
