#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tovra::Core::Exceptions {

/// A backend call answered with a status other than 200.
class TovraRequestError : public std::runtime_error {
public:
    /// Code 0, no message, the general error text.
    TovraRequestError();
    /// what() reads "[TOVRA] Error - Code: {code}, Message: {message}".
    TovraRequestError(std::int64_t code, std::optional<std::string> message);

    /// The HTTP status code.
    std::int64_t Code;
    /// The response body text; absent when none came back.
    std::optional<std::string> Message;
};

} // namespace Tovra::Core::Exceptions
