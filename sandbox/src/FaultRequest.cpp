/*
 * Turns a JSON request body into a path and a fault plan, member by member, stopping at the first
 * one it cannot accept. Each value is checked for type and range before it is converted, and a
 * refusal comes back as text in the result instead of an exception.
 */
#include "FaultRequest.h"

#include <tovra/thirdparty/NlohmannJson.h>

namespace Tovra::Sandbox {

namespace {

// The messages below spell these limits out as 600000 and 67108864, so a changed constant needs
// its message changed too.
constexpr long long MAX_DELAY_MS = 10 * 60 * 1000;
constexpr long long MAX_LARGE_BYTES = 64LL * 1024 * 1024;

// A number written as 500.0 parses as a float and is refused, even though its value is whole.
bool WholeIn(const nlohmann::json& value, long long low, long long high)
{
    return value.is_number_integer() && value.get<long long>() >= low && value.get<long long>() <= high;
}

} // namespace

FaultRequest FaultRequest::Parse(const std::string& body)
{
    FaultRequest request;
    // Returns a copy of the request as filled so far, so a refused result may hold a path or plan
    // members; callers must look at error first.
    auto fail = [&](std::string error) {
        request.error = std::move(error);
        return request;
    };
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // refuses.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return fail("the body must be a JSON object");

    // The parser keeps members sorted by name, so with several bad ones the first by name is
    // reported, not the first sent.
    for (const auto& [name, value] : json.items()) {
        if (name == "path") {
            if (!value.is_string() || value.get<std::string>().empty() || value.get<std::string>()[0] != '/')
                return fail("path must be a route path such as \"/sdk/generate_loyalty_url\"");
            request.path = value.get<std::string>();
        } else if (name == "status") {
            if (!WholeIn(value, 100, 599)) return fail("status must be a whole number from 100 to 599");
            request.plan.status = value.get<int>();
        } else if (name == "body") {
            if (!value.is_string()) return fail("body must be a string");
            request.plan.body = value.get<std::string>();
        } else if (name == "delayMs") {
            if (!WholeIn(value, 0, MAX_DELAY_MS)) return fail("delayMs must be a whole number from 0 to 600000");
            request.plan.delay = std::chrono::milliseconds(value.get<long long>());
        } else if (name == "drop" || name == "truncate" || name == "nonJson") {
            if (!value.is_boolean()) return fail(name + " must be true or false");
            (name == "drop"           ? request.plan.dropConnection
                 : name == "truncate" ? request.plan.truncateBody
                                      : request.plan.nonJsonBody)
                = value.get<bool>();
        } else if (name == "largeBytes") {
            if (!WholeIn(value, 0, MAX_LARGE_BYTES)) return fail("largeBytes must be a whole number from 0 to 67108864");
            request.plan.largeBodyBytes = value.get<std::size_t>();
        } else if (name == "times") {
            // FaultTable counts down only positive values: 3 serves three requests, -1 stays in
            // force, and 0 makes Set remove the path's plan.
            if (!WholeIn(value, -1, 1000000)) return fail("times must be -1 (until cleared) or a count from 0");
            request.plan.times = value.get<int>();
        } else {
            return fail("unknown member " + name);
        }
    }
    // Checked after the loop, since an empty path was refused there and an empty one here means
    // the member was absent.
    if (request.path.empty()) return fail("path is required");
    return request;
}

} // namespace Tovra::Sandbox
