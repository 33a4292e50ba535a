#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Tovra::Models {

/// The result of one HTTP exchange, as RestClient reports it.
struct Response {
    /// The status code the HTTP layer reports; 0 when no complete response arrived (never 200 then).
    std::int64_t StatusCode = 0;
    /// The HTTP layer's error text; set only when the exchange did not end in success.
    std::optional<std::string> Error;
    /// The response body. Post sets it on success and on failure; Get on success only.
    std::optional<std::string> Data;
};

} // namespace Tovra::Models
