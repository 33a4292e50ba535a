/*
 * Turns admin requests into changes of the sandbox's faults, flags and checkouts, which are held
 * by reference and shared with the rest of the sandbox. A handler that takes input refuses bad
 * input before anything is changed, then answers with JSON that echoes what it set.
 */
#include "AdminRoutes.h"

#include "CheckoutBook.h"
#include "FaultRequest.h"
#include "FaultTable.h"
#include "FlagBoard.h"
#include "JsonBody.h"

#include <nlohmann/json.hpp>

namespace Tovra::Sandbox {

AdminRoutes::AdminRoutes(FaultTable& faults, FlagBoard& flags, CheckoutBook& checkouts)
    : faults(faults)
    , flags(flags)
    , checkouts(checkouts)
{}

// const protects the references, not the tables behind them, so a const handler can still change
// state.
Answer AdminRoutes::SetFault(const httplib::Request& request) const
{
    auto fault = FaultRequest::Parse(request.body);
    if (!fault.error.empty()) return Answer::Error(400, "bad_request", fault.error);
    faults.Set(fault.path, fault.plan);
    return Answer::Json(200, {{"status", "set"}, {"path", fault.path}});
}

Answer AdminRoutes::ClearFaults() const
{
    faults.Clear();
    return Answer::Json(200, {{"status", "cleared"}});
}

Answer AdminRoutes::SetFlag(const httplib::Request& request) const
{
    // Exceptions are switched off here: bad text yields a discarded value, which must be tested
    // before any member is looked up.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return Answer::Error(400, "bad_request", "the body must be a JSON object");
    auto enabled = body.find("enabled");
    // Has to pass before the name is read as a string below.
    if (JsonBody::FirstMissing(body, {"name"}) == "name")
        return Answer::Error(400, "bad_request", "member name must be a non-empty string");
    if (enabled == body.end() || !enabled->is_boolean()) return Answer::Error(400, "bad_request", "member enabled must be true or false");
    flags.Set(body["name"].get<std::string>(), enabled->get<bool>());
    return Answer::Json(200, {{"status", "set"}, {"name", body["name"]}, {"enabled", *enabled}});
}

Answer AdminRoutes::MarkPaid(const std::string& id) const
{
    if (!checkouts.MarkPaid(id)) return Answer::Error(404, "not_found", "no such checkout");
    return Answer::Json(200, {{"status", "paid"}, {"id", id}});
}

Answer AdminRoutes::NotFound() { return Answer::Error(404, "not_found", "no such admin route"); }

} // namespace Tovra::Sandbox
