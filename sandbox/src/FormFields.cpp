#include "FormFields.h"

#include <strings.h>

#include <string_view>

namespace Tovra::Sandbox {

FormFields FormFields::Parse(const std::string& urlEncoded)
{
    FormFields fields;
    httplib::detail::parse_query_text(urlEncoded, fields.params);
    return fields;
}

bool FormFields::IsForm(const httplib::Request& request) { return HasMediaType(request, "application/x-www-form-urlencoded"); }

bool FormFields::HasMediaType(const httplib::Request& request, std::string_view mediaType)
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

std::string FormFields::Repeated() const
{
    // httplib already folds a pair repeated exactly; what is left twice differs in its value.
    for (auto it = params.begin(); it != params.end(); it = params.upper_bound(it->first))
        if (params.count(it->first) > 1) return it->first;
    return {};
}

} // namespace Tovra::Sandbox
