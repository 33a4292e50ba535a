#pragma once

#include <tovra/sandbox/Sandbox.h>

#include <string>
#include <vector>

namespace Tovra::Testing {

/// How a backend route authenticates.
enum class RouteAuth { ApiKey, Bearer, None };

/// One JSON route of the sandbox with a body a real client would send, the members that body
/// must carry, and the member a 200 answer must hold.
struct RouteCase {
    std::string path;
    RouteAuth auth;
    std::string body;
    std::vector<std::string> required;
    std::string answerMember;
    bool takesLinkCode = false; ///< its "code" must be a live one-time link code for a 200
};

/// Every JSON route (the order route, which takes no body, is tested on its own).
const std::vector<RouteCase>& JsonRoutes();

/// The route's body ready to send to `sandbox`: for a route that takes a link code, with a fresh
/// one from that sandbox in place of the sample code.
std::string BodyFor(const RouteCase& route, Sandbox::Sandbox& sandbox);

/// gtest names the parameterised cases after the route.
std::string RouteName(const RouteCase& route);

} // namespace Tovra::Testing
