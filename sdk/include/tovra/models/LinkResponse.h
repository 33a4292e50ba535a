#pragma once

#include <tovra/engine/json/JsonRecord.h>

#include <optional>
#include <string>

namespace Tovra::Models {

/// What every custom-login and account-link call yields.
struct LinkResponse {
    /// The body's "codeChallenge"; absent when the key is missing or null.
    std::optional<std::string> codeChallenge;
};

TOVRA_JSON_RECORD(LinkResponse, codeChallenge)

} // namespace Tovra::Models
