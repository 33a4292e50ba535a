#pragma once

#include <string>

namespace Tovra::Models {

/// The body that asks the launcher for an add-to-cart page; the item goes first.
struct CheckoutBody {
    struct Item {
        std::string id;
    };
    struct User {
        std::string id;
    };

    Item item;
    User user;
};

} // namespace Tovra::Models
