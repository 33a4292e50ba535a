#include "Answer.h"

namespace Tovra::Sandbox {

Answer Answer::Json(int status, const nlohmann::ordered_json& body)
{
    // Replace, not throw: a client may send text that is not valid UTF-8 and get it echoed.
    return Answer{status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json", {}};
}

Answer Answer::Error(int status, std::string_view code, std::string_view message)
{
    return Json(status, nlohmann::ordered_json{{"error", code}, {"message", message}});
}

Answer Answer::OAuthError(std::string_view code, std::string_view description)
{
    Answer answer = Json(400, nlohmann::ordered_json{{"error", code}, {"error_description", description}});
    answer.headers.emplace_back("Cache-Control", "no-store");
    return answer;
}

Answer Answer::Html(int status, std::string page) { return Answer{status, std::move(page), "text/html; charset=utf-8", {}}; }

Answer Answer::Redirect(const std::string& location)
{
    // The body names no URL: every client follows the header, and the link pages that show the
    // URL build their own, escaped.
    Answer answer = Html(303, "<!DOCTYPE html>\n<html><body><p>Redirecting.</p></body></html>\n");
    answer.headers.emplace_back("Location", location);
    return answer;
}

} // namespace Tovra::Sandbox
