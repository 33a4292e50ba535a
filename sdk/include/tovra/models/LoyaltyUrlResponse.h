#pragma once

#include <optional>
#include <string>

namespace Tovra::Models {

/// The player's loyalty page.
struct LoyaltyUrlResponse {
    /// The body's "url"; absent when the key is missing or null.
    std::optional<std::string> url;
};

} // namespace Tovra::Models
