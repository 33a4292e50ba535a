/*
 * Finds products by id with a linear scan, giving null for an unknown id. The pointers lead into
 * the collection, so they must not be kept once it is replaced.
 */
#include <tovra/engine/purchasing/ProductCollection.h>

#include <utility>

namespace Tovra::Engine {

ProductCollection::ProductCollection(std::vector<Product> products)
    : products(std::move(products))
{}

Product* ProductCollection::WithId(std::string_view id)
{
    for (auto& product : products)
        if (product.definition.id == id) return &product;
    return nullptr;
}

const Product* ProductCollection::WithId(std::string_view id) const { return const_cast<ProductCollection*>(this)->WithId(id); }

} // namespace Tovra::Engine
