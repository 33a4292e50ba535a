#include "FaultTable.h"

namespace Tovra::Sandbox {

void FaultTable::Set(const std::string& path, FaultPlan plan)
{
    std::lock_guard lock(mutex);
    if (plan.times == 0) plans.erase(path);
    else plans[path] = std::move(plan);
}

void FaultTable::Clear()
{
    std::lock_guard lock(mutex);
    plans.clear();
}

std::optional<FaultPlan> FaultTable::Take(const std::string& path)
{
    std::lock_guard lock(mutex);
    auto found = plans.find(path);
    if (found == plans.end()) return std::nullopt;
    FaultPlan plan = found->second;
    if (found->second.times > 0 && --found->second.times == 0) plans.erase(found);
    return plan;
}

Answer FaultTable::Reshape(const FaultPlan& plan, Answer normal)
{
    Answer answer = std::move(normal);
    answer.contentType = "application/json"; // a broken body still claims to be JSON, as a broken proxy would
    if (plan.nonJsonBody) {
        answer.status = 200;
        answer.body = "<html><body>502 Bad Gateway (upstream hiccup)</body></html>";
    } else if (plan.largeBodyBytes > 0) {
        auto object = nlohmann::ordered_json::parse(answer.body, nullptr, false);
        if (!object.is_object()) object = nlohmann::ordered_json::object();
        object["pad"] = "";
        std::size_t bare = object.dump().size();
        if (plan.largeBodyBytes > bare) object["pad"] = std::string(plan.largeBodyBytes - bare, 'x');
        answer.status = 200;
        answer.body = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (plan.body) answer.body = *plan.body;
    if (plan.status) answer.status = *plan.status;
    // A Location or Cache-Control belongs to the answer the route meant, not to a faked one.
    if (plan.nonJsonBody || plan.largeBodyBytes > 0 || plan.body || plan.status) answer.headers.clear();
    // These answers carry no content by definition, so a client reads none: bytes sent after
    // one would be taken for the start of the next answer on the same connection.
    if (answer.status == 204 || answer.status == 304) answer.body.clear();
    return answer;
}

} // namespace Tovra::Sandbox
