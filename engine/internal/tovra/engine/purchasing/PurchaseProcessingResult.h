#pragma once

namespace Tovra::Engine {

/// What a listener's ProcessPurchase answers: Complete finishes the transaction now (a
/// consumable is used up); Pending keeps it open until StoreController::ConfirmPendingPurchase,
/// e.g. while the game's server grants the goods.
enum class PurchaseProcessingResult { Complete, Pending };

} // namespace Tovra::Engine
