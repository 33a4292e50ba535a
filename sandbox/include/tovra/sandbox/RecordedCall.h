#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Tovra::Sandbox {

/// One API request as the sandbox received it.
struct RecordedCall {
    std::string method;
    std::string path;
    std::string body;
    /// Header names and values as received (names as the client spelled them; order as the
    /// server library keeps them, which is by name, not by arrival).
    std::vector<std::pair<std::string, std::string>> headers;
    int status = 0; ///< what the sandbox answered

    /// The value of a header (names compared case-insensitively), or "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

} // namespace Tovra::Sandbox
