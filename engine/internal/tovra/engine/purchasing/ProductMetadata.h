#pragma once

#include <string>

namespace Tovra::Engine {

/// What the store says about a product, in the player's locale.
struct ProductMetadata {
    /// The price as the store shows it, e.g. "$4.99".
    std::string localizedPriceString;
};

} // namespace Tovra::Engine
