#pragma once

#include "CheckoutItem.h"

#include <optional>
#include <string_view>
#include <vector>

namespace Tovra::Sandbox {

/// The items the client-side checkout route sells by id: the sample store's four products.
class Catalogue {
public:
    /// The item with this id (quantity 1), or nothing for an id the shop does not sell.
    static std::optional<CheckoutItem> Find(std::string_view itemId);
    /// Every item the shop sells (quantity 1), in the store's order.
    static std::vector<CheckoutItem> All();
};

} // namespace Tovra::Sandbox
