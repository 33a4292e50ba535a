/*
 * Walks a JSON tree one dotted name at a time; Text and FirstMissing build on Find and report a
 * failure as an empty string.
 */
#include "JsonBody.h"

namespace Tovra::Sandbox {

const nlohmann::json* JsonBody::Find(const nlohmann::json& body, std::string_view path)
{
    const nlohmann::json* node = &body;
    while (true) {
        // For "a.b" the first turn steps into "a" and leaves "b"; the second finds no dot and
        // returns. A member whose own name contains a dot cannot be reached.
        auto dot = path.find('.');
        auto name = path.substr(0, dot);
        if (!node->is_object()) return nullptr;
        auto member = node->find(name);
        if (member == node->end()) return nullptr;
        node = &*member;
        if (dot == std::string_view::npos) return node;
        path.remove_prefix(dot + 1);
    }
}

std::string JsonBody::Text(const nlohmann::json& body, std::string_view path)
{
    const auto* member = Find(body, path);
    return member && member->is_string() ? member->get<std::string>() : std::string();
}

std::string JsonBody::FirstMissing(const nlohmann::json& body, const std::vector<std::string>& paths)
{
    for (const auto& path : paths)
        if (Text(body, path).empty()) return path;
    return {};
}

} // namespace Tovra::Sandbox
