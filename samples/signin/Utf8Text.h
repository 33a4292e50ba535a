#pragma once

#include <tovra/thirdparty/NlohmannJson.h>

#include <string>

namespace Tovra::Samples {

/// Whether `bytes` are well-formed UTF-8 (the JSON library's own check, so what passes here also
/// goes into a JSON body).
inline bool IsUtf8Text(const std::string& bytes)
{
    try {
        (void)nlohmann::json(bytes).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

/// `bytes` read as UTF-8 text: every ill-formed sequence becomes U+FFFD and the rest is kept, as
/// a text decoder does, so one bad byte does not cost the whole text.
inline std::string AsUtf8Text(const std::string& bytes)
{
    if (IsUtf8Text(bytes)) return bytes;
    std::string quoted = nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(quoted).get<std::string>();
}

} // namespace Tovra::Samples
