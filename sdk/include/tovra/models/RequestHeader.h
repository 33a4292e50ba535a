#pragma once

#include <string>

namespace Tovra::Models {

/// One HTTP header of a request.
struct RequestHeader {
    std::string Key; ///< The header name.
    std::string Value; ///< The header value (never logged for the API key and bearer headers).
};

} // namespace Tovra::Models
