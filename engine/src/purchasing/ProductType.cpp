/*
 * Names each product type as its enumerator is spelled; a value outside the enumeration gives
 * "Unknown".
 */
#include <tovra/engine/purchasing/ProductType.h>

namespace Tovra::Engine {

const char* ToString(ProductType type)
{
    switch (type) {
    case ProductType::Consumable: return "Consumable";
    case ProductType::NonConsumable: return "NonConsumable";
    case ProductType::Subscription: return "Subscription";
    }
    return "Unknown";
}

} // namespace Tovra::Engine
