#include <tovra/engine/purchasing/StoreListener.h>

#include <tovra/engine/core/Log.h>

namespace Tovra::Engine {

void StoreListener::OnInitializeFailed(InitializationFailureReason reason)
{
    // A listener that handles neither overload still leaves a trace of why there is no store.
    Log::Warning(std::string("Purchasing failed to initialize (") + ToString(reason) + ") and the listener ignores it");
}

void StoreListener::OnInitializeFailed(InitializationFailureReason reason, const std::string&) { OnInitializeFailed(reason); }

} // namespace Tovra::Engine
