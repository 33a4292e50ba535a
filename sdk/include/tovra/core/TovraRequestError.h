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
    /// what() reads "[TOVRA] Error - Code: {code}, Message: {message}"; the transport's error
    /// text is kept beside it, not in it.
    TovraRequestError(std::int64_t code, std::optional<std::string> message, std::optional<std::string> transportError = std::nullopt);

    /// The HTTP status code; 0 when no complete answer arrived (refused, timed out, cut off).
    std::int64_t Code;
    /// The response body text; absent when none came back.
    std::optional<std::string> Message;
    /// What the HTTP layer said went wrong ("Failed to connect to 127.0.0.1 port 48651 ...", or
    /// the status line of an error answer); absent when it reported nothing.
    std::optional<std::string> TransportError;
};

} // namespace Tovra::Core::Exceptions
