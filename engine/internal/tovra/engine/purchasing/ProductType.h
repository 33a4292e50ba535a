#pragma once

namespace Tovra::Engine {

/// How the store treats a product once bought: a consumable is used up when its purchase is
/// finished and can be bought again; a non-consumable or subscription stays owned.
enum class ProductType { Consumable, NonConsumable, Subscription };

/// "Consumable", "NonConsumable" or "Subscription" (a static string).
const char* ToString(ProductType type);

} // namespace Tovra::Engine
