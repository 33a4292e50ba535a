#pragma once

#include <optional>
#include <string>

namespace Tovra::Models {

/// The launcher's add-to-cart page (not the checkout-link record of TovraCheckout).
struct CheckoutResponse {
    /// The body's "url"; absent when the key is missing or null.
    std::optional<std::string> url;
};

} // namespace Tovra::Models
