#pragma once

#include <string>

namespace Tovra::Models {

/// One HTTP header of a request.
struct RequestHeader {
    std::string Key;
    std::string Value;
};

} // namespace Tovra::Models
