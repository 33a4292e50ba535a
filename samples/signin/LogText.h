#pragma once

#include <string>
#include <string_view>

namespace Tovra::Samples {

/// An error message with the JSON parser's "; last read: '...'" quote cut off. Parse errors on
/// token replies would otherwise echo pieces of the reply (tokens) into the log.
inline std::string WithoutInputEcho(std::string_view message)
{
    std::size_t echo = message.find("; last read:");
    return std::string(message.substr(0, echo));
}

} // namespace Tovra::Samples
