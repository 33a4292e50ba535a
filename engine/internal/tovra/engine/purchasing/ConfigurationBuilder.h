#pragma once

#include <tovra/engine/purchasing/ProductDefinition.h>
#include <tovra/engine/purchasing/ProductType.h>

#include <string>
#include <vector>

namespace Tovra::Engine {

/// The list of products a game asks the store about, passed to PurchasingService::Initialize
/// (which copies it).
class ConfigurationBuilder {
public:
    /// Adds a product; returns this builder for chaining. Adding the same id again with the same
    /// type changes nothing. Throws std::invalid_argument for an empty id or for an id added
    /// before with another type.
    ConfigurationBuilder& AddProduct(std::string id, ProductType type);
    /// The products added so far, in order.
    const std::vector<ProductDefinition>& Products() const { return products; }

private:
    std::vector<ProductDefinition> products;
};

} // namespace Tovra::Engine
