#pragma once

#include <tovra/loopback/Request.h>

#include <string>
#include <string_view>

namespace Tovra::Sandbox {

/// The fields of a form body or a query string, decoded ("+" is a space). OAuth forbids a
/// field twice, so Repeated lets a route refuse that instead of picking one of the values.
class FormFields {
public:
    /// The fields of `urlEncoded` ("a=1&b=2").
    static FormFields Parse(const std::string& urlEncoded);

    /// True when `request` declares an application/x-www-form-urlencoded body (any parameters).
    static bool IsForm(const Loopback::Request& request);
    /// True when `request` declares a body of exactly `mediaType` (any parameters, any case).
    static bool HasMediaType(const Loopback::Request& request, std::string_view mediaType);

    /// The value of `name`, or "" when it is absent (an empty value counts as absent).
    std::string Value(const std::string& name) const;
    /// The first name given more than once with different values, or "".
    std::string Repeated() const;

private:
    Loopback::Params params;
};

} // namespace Tovra::Sandbox
