#pragma once

#include <string>

namespace Tovra::Sandbox {

/// One item of a checkout, with the members the order answer echoes back.
struct CheckoutItem {
    std::string id;
    std::string pricePerItem; ///< decimal text as the caller sent it ("0.99")
    int quantity = 1;
    std::string imageUrl;
    std::string name;
    std::string description;
};

} // namespace Tovra::Sandbox
