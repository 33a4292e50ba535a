#pragma once

#include <optional>
#include <string>

namespace Tovra::Models {

/// What every custom-login and account-link call yields.
struct LinkResponse {
    /// The body's "codeChallenge"; absent when the key is missing or null.
    std::optional<std::string> codeChallenge;
};

} // namespace Tovra::Models
