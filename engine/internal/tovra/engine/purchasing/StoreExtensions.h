#pragma once

namespace Tovra::Engine {

/// Features particular to one platform store, beyond the common controller (restoring
/// purchases, family sharing and the like on the platforms that have them). The desktop store
/// has none; the object exists so game code is written against the same OnInitialized signature
/// everywhere. Owned by the PurchasingService.
class StoreExtensions {};

} // namespace Tovra::Engine
