#include "Answer.h"

namespace Tovra::Sandbox {

Answer Answer::Json(int status, const nlohmann::ordered_json& body)
{
    // Replace, not throw: a client may send text that is not valid UTF-8 and get it echoed.
    return Answer{status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json"};
}

Answer Answer::Error(int status, std::string_view code, std::string_view message)
{
    return Json(status, nlohmann::ordered_json{{"error", code}, {"message", message}});
}

Answer Answer::Html(int status, std::string page) { return Answer{status, std::move(page), "text/html; charset=utf-8"}; }

} // namespace Tovra::Sandbox
