#pragma once

#include <string>

namespace Tovra::Samples {

/// One entry of the store's catalogue (editable in the scene set-up).
struct StoreItem {
    /// The product id: also the native store's product id and the id the outcome event reports.
    std::string id = "item_id";
    /// Shown on the item card.
    std::string name = "Item Name";
    /// Sent with the checkout; not shown.
    std::string description = "Item Description";
    /// The price as decimal text; shown as "$" + this text.
    std::string pricePerItem = "0.99";
    /// Sent with the checkout; not shown.
    std::string imageUrl;
};

} // namespace Tovra::Samples
