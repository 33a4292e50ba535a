#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace Tovra::Sandbox {

/// What a route answers, before any fault reshapes it: a status, a body and its content type.
struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";

    /// A JSON answer; the members keep the order they were given in.
    static Answer Json(int status, const nlohmann::ordered_json& body);
    /// A JSON error, {"error": code, "message": message}. Messages never carry keys or tokens.
    static Answer Error(int status, std::string_view code, std::string_view message);
    /// An HTML page.
    static Answer Html(int status, std::string page);
};

} // namespace Tovra::Sandbox
