#pragma once

#include <tovra/engine/purchasing/Product.h>

#include <span>
#include <string_view>
#include <vector>

namespace Tovra::Engine {

/// The products the store found at initialization, in the order the game configured them.
/// The collection owns them; it is replaced only by a later successful initialization, so the
/// pointers it hands out stay valid for as long as the initialized listener lives.
class ProductCollection {
public:
    /// No products (before initialization).
    ProductCollection() = default;
    /// Takes the products over, keeping their order.
    explicit ProductCollection(std::vector<Product> products);

    /// The product with that id, or null when the store does not know it. Owned by the collection.
    Product* WithId(std::string_view id);
    const Product* WithId(std::string_view id) const;
    /// Every product, in configuration order.
    std::span<Product> All() { return products; }
    std::span<const Product> All() const { return products; }

private:
    std::vector<Product> products;
};

} // namespace Tovra::Engine
