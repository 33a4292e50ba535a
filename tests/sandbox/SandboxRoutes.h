#pragma once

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
};

/// Every JSON route (the order route, which takes no body, is tested on its own).
const std::vector<RouteCase>& JsonRoutes();

/// gtest names the parameterised cases after the route.
std::string RouteName(const RouteCase& route);

} // namespace Tovra::Testing
