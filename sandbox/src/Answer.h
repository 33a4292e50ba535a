#pragma once

#include <tovra/thirdparty/NlohmannJson.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tovra::Sandbox {

/// What a route answers, before any fault reshapes it: a status, a body and its content type.
struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers; ///< sent as well, in this order

    /// A JSON answer; the members keep the order they were given in.
    static Answer Json(int status, const nlohmann::ordered_json& body);
    /// A JSON error, {"error": code, "message": message}. Messages never carry keys or tokens.
    static Answer Error(int status, std::string_view code, std::string_view message);
    /// An OAuth error, {"error": code, "error_description": description}, status 400.
    static Answer OAuthError(std::string_view code, std::string_view description);
    /// An HTML page.
    static Answer Html(int status, std::string page);
    /// A 303 to `location` (which must be safe to send as a header value) with a short page.
    static Answer Redirect(const std::string& location);
};

} // namespace Tovra::Sandbox
