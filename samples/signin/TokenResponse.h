#pragma once

#include <tovra/engine/json/JsonRecord.h>

#include <cstdint>
#include <string>

namespace Tovra::Samples {

/// The token endpoint's JSON reply. A member the reply leaves out (or sends as null) reads as
/// "" or 0.
struct TokenResponse {
    std::string access_token;
    std::string id_token;
    std::string refresh_token;
    std::int32_t expires_in = 0;
    std::string token_type;
};

TOVRA_JSON_RECORD(TokenResponse, access_token, id_token, refresh_token, expires_in, token_type)

} // namespace Tovra::Samples
