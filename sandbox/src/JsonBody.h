#pragma once

#include <tovra/thirdparty/NlohmannJson.h>

#include <string>
#include <string_view>
#include <vector>

namespace Tovra::Sandbox {

/// Reads members of a request body by dotted path ("verification.player.teamPlayerId").
class JsonBody {
public:
    /// The member at `path`, or nullptr when an object on the way or the member itself is missing.
    static const nlohmann::json* Find(const nlohmann::json& body, std::string_view path);
    /// The string at `path`, or "" when it is missing or not a string.
    static std::string Text(const nlohmann::json& body, std::string_view path);
    /// The first of `paths` that is not a non-empty string, or "" when all are.
    static std::string FirstMissing(const nlohmann::json& body, const std::vector<std::string>& paths);
};

} // namespace Tovra::Sandbox
