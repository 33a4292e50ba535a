#pragma once

#include <stdexcept>

namespace Tovra::Engine {

/// Text that is not a URL (or not a well-formed escape) where one was required.
class UrlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Tovra::Engine
