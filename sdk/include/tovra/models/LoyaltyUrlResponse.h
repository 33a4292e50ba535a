#pragma once

#include <tovra/engine/json/JsonRecord.h>

#include <optional>
#include <string>

namespace Tovra::Models {

/// The player's loyalty page.
struct LoyaltyUrlResponse {
    /// The body's "url"; absent when the key is missing or null.
    std::optional<std::string> url;
};

TOVRA_JSON_RECORD(LoyaltyUrlResponse, url)

} // namespace Tovra::Models
