#include <tovra/engine/purchasing/InitializationFailureReason.h>

namespace Tovra::Engine {

const char* ToString(InitializationFailureReason reason)
{
    switch (reason) {
    case InitializationFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
    case InitializationFailureReason::NoProductsAvailable: return "NoProductsAvailable";
    case InitializationFailureReason::AppNotKnown: return "AppNotKnown";
    }
    // Only a value cast from outside the enumeration gets here.
    return "Unknown";
}

} // namespace Tovra::Engine
