#pragma once

#include <stdexcept>
#include <string>

namespace Tovra::Core::Exceptions {

/// A response body could not be mapped onto the expected record.
class TovraParseError : public std::runtime_error {
public:
    /// The general error text.
    TovraParseError();
    /// what() reads "[TOVRA] Error while parsing API response. Message: " + detail.
    explicit TovraParseError(const std::string& detail);
};

} // namespace Tovra::Core::Exceptions
