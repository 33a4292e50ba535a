#include "FormFields.h"

#include <microhttpd.h>
#include <strings.h>

#include <algorithm>
#include <string_view>

namespace Tovra::Sandbox {

namespace {

// A name or value as a form encodes it: "+" is a space, then libmicrohttpd's percent-decoding.
std::string Decoded(std::string_view text)
{
    std::string decoded(text);
    std::replace(decoded.begin(), decoded.end(), '+', ' ');
    decoded.resize(MHD_http_unescape(decoded.data()));
    return decoded;
}

} // namespace

FormFields FormFields::Parse(const std::string& urlEncoded)
{
    FormFields fields;
    std::string_view rest = urlEncoded;
    while (!rest.empty()) {
        auto pair = rest.substr(0, rest.find('&'));
        rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        if (pair.empty()) continue;
        auto equals = pair.find('=');
        auto name = Decoded(pair.substr(0, equals));
        auto value = equals == std::string_view::npos ? std::string() : Decoded(pair.substr(equals + 1));
        // A pair repeated exactly says nothing new; one name with two values is what Repeated finds.
        auto [first, last] = fields.params.equal_range(name);
        if (std::none_of(first, last, [&](const auto& kept) { return kept.second == value; })) fields.params.emplace(std::move(name), std::move(value));
    }
    return fields;
}

bool FormFields::IsForm(const Loopback::Request& request) { return HasMediaType(request, "application/x-www-form-urlencoded"); }

bool FormFields::HasMediaType(const Loopback::Request& request, std::string_view mediaType)
{
    std::string type = request.get_header_value("Content-Type");
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    return type.size() == mediaType.size() && ::strncasecmp(type.data(), mediaType.data(), mediaType.size()) == 0;
}

std::string FormFields::Value(const std::string& name) const
{
    auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

// Walks names in sorted order, not as sent: "b=1&b=2&a=1&a=2" gives "a".
std::string FormFields::Repeated() const
{
    // Parse folds a pair repeated exactly; what is left twice differs in its value.
    for (auto it = params.begin(); it != params.end(); it = params.upper_bound(it->first))
        if (params.count(it->first) > 1) return it->first;
    return {};
}

} // namespace Tovra::Sandbox
