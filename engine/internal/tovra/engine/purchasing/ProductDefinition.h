#pragma once

#include <tovra/engine/purchasing/ProductType.h>

#include <string>

namespace Tovra::Engine {

/// What the game asks the store for: a product id and how the product is used.
struct ProductDefinition {
    std::string id;
    ProductType type = ProductType::Consumable;
};

} // namespace Tovra::Engine
