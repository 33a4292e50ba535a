#pragma once

namespace Tovra::Engine {

/// Why the store could not be initialized.
enum class InitializationFailureReason {
    PurchasingUnavailable, ///< the store service is off or absent on this device
    NoProductsAvailable,   ///< none of the configured products is in the store catalogue
    AppNotKnown,           ///< the store does not know this app
};

/// The enumerator's own spelling, e.g. "NoProductsAvailable" (a static string).
const char* ToString(InitializationFailureReason reason);

} // namespace Tovra::Engine
