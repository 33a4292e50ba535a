/*
 * Guards the requests with which tests steer a running sandbox and carries them out. The Backend
 * asks Refusal first and runs an action only when it returns nothing; the actions check no secret
 * of their own, so a new caller must keep that order. Each action changes a table it holds by
 * reference, and the serving routes read the same tables, so a change shows in later answers.
 */
#include "AdminRoutes.h"

#include "CheckoutBook.h"
#include "Codec.h"
#include "FaultRequest.h"
#include "FaultTable.h"
#include "FlagBoard.h"
#include "FormFields.h"
#include "JsonBody.h"

#include <tovra/thirdparty/NlohmannJson.h>

#include <algorithm>

namespace Tovra::Sandbox {

AdminRoutes::AdminRoutes(FaultTable& faults, FlagBoard& flags, CheckoutBook& checkouts, std::string secret,
                         std::vector<std::string> ownHosts)
    : faults(faults)
    , flags(flags)
    , checkouts(checkouts)
    , secret(std::move(secret))
    , ownHosts(std::move(ownHosts))
{}

std::optional<Answer> AdminRoutes::Refusal(const Loopback::Request& request) const
{
    auto ours = [&](const std::string& host) { return std::find(ownHosts.begin(), ownHosts.end(), host) != ownHosts.end(); };
    if (!ours(request.get_header_value("Host"))) return Answer::Error(403, "forbidden", "the admin endpoint answers its own address only");
    // Only the browser's own word on where a request comes from: clients that are no browser send neither header.
    auto site = request.get_header_value("Sec-Fetch-Site");
    if (!site.empty() && site != "same-origin" && site != "none")
        return Answer::Error(403, "forbidden", "the admin endpoint refuses requests from other pages");
    if (request.has_header("Origin")) {
        constexpr std::string_view HTTP = "http://";
        auto origin = request.get_header_value("Origin");
        if (origin.rfind(HTTP, 0) != 0 || !ours(origin.substr(HTTP.size())))
            return Answer::Error(403, "forbidden", "the admin endpoint refuses requests from other pages");
    }
    if (!Codec::SameSecret(request.get_header_value(SECRET_HEADER), secret))
        return Answer::Error(403, "forbidden", std::string("the admin endpoint needs this run's secret in ") + SECRET_HEADER);
    if (!FormFields::HasMediaType(request, "application/json"))
        return Answer::Error(415, "unsupported_media_type", "the admin endpoint takes application/json bodies only");
    return std::nullopt;
}

Answer AdminRoutes::SetFault(const Loopback::Request& request) const
{
    // Parse reports failure through a non-empty error, so a bad body returns before the table is
    // touched.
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

Answer AdminRoutes::SetFlag(const Loopback::Request& request) const
{
    // The false turns off exceptions: broken JSON comes back as a discarded value and ends in a
    // 400.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return Answer::Error(400, "bad_request", "the body must be a JSON object");
    auto enabled = body.find("enabled");
    if (JsonBody::FirstMissing(body, {"name"}) == "name")
        return Answer::Error(400, "bad_request", "member name must be a non-empty string");
    if (enabled == body.end() || !enabled->is_boolean()) return Answer::Error(400, "bad_request", "member enabled must be true or false");
    // Both reads rely on the checks above: get throws on another type, and body["name"] would
    // insert a null if the member were absent.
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
