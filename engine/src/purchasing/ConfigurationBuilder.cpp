/*
 * Collects product definitions with unique ids, in the order added. Repeating an id with the same
 * type changes nothing, with another type it throws; returning *this lets calls be chained.
 */
#include <tovra/engine/purchasing/ConfigurationBuilder.h>

#include <stdexcept>

namespace Tovra::Engine {

ConfigurationBuilder& ConfigurationBuilder::AddProduct(std::string id, ProductType type)
{
    if (id.empty()) throw std::invalid_argument("A product needs a non-empty id");
    for (auto& existing : products) {
        if (existing.id != id) continue;
        if (existing.type == type) return *this;
        throw std::invalid_argument("Product '" + id + "' was added as " + ToString(existing.type) + " and again as " + ToString(type));
    }
    products.push_back({std::move(id), type});
    return *this;
}

} // namespace Tovra::Engine
