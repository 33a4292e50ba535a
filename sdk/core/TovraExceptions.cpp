/*
 * Builds the fixed what() texts of the SDK's request and parse errors, while the request error
 * also keeps its parts as fields for callers to examine.
 */
#include <tovra/core/TovraParseError.h>
#include <tovra/core/TovraRequestError.h>

namespace Tovra::Core::Exceptions {

namespace {
constexpr const char* GENERAL_TEXT = "Exception of type 'Tovra.Core.Exceptions.TovraRequestError' was thrown.";
constexpr const char* GENERAL_PARSE_TEXT = "Exception of type 'Tovra.Core.Exceptions.TovraParseError' was thrown.";
} // namespace

TovraRequestError::TovraRequestError()
    : std::runtime_error(GENERAL_TEXT)
    , Code(0)
{}

// The base is initialised before the members, so the text copies message before it is moved away.
// Code 404 without a message gives "[TOVRA] Error - Code: 404, Message: ", while Message itself
// stays absent; transportError never enters the text.
TovraRequestError::TovraRequestError(std::int64_t code, std::optional<std::string> message, std::optional<std::string> transportError)
    : std::runtime_error("[TOVRA] Error - Code: " + std::to_string(code) + ", Message: " + message.value_or(""))
    , Code(code)
    , Message(std::move(message))
    , TransportError(std::move(transportError))
{}

TovraParseError::TovraParseError()
    : std::runtime_error(GENERAL_PARSE_TEXT)
{}

TovraParseError::TovraParseError(const std::string& detail)
    : std::runtime_error("[TOVRA] Error while parsing API response. Message: " + detail)
{}

} // namespace Tovra::Core::Exceptions
