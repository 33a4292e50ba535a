#pragma once

#include <tovra/engine/json/JsonRecord.h>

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

TOVRA_JSON_RECORD(CheckoutBody::Item, id)
TOVRA_JSON_RECORD(CheckoutBody::User, id)
TOVRA_JSON_RECORD(CheckoutBody, item, user)

} // namespace Tovra::Models
