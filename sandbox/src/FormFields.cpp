/*
 * Decodes url-encoded pairs into httplib's multimap, which keeps differing values of one name side
 * by side for Repeated to find.
 */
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

bool FormFields::IsForm(const httplib::Request& request)
{
    std::string type = request.get_header_value("Content-Type");
    // Without a ';' find gives npos and the whole text stays; "Application/X-WWW-Form-Urlencoded ;
    // charset=utf-8" loses its parameter, then the space, and still matches.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    constexpr std::string_view FORM = "application/x-www-form-urlencoded";
    return type.size() == FORM.size() && ::strncasecmp(type.data(), FORM.data(), FORM.size()) == 0;
}

std::string FormFields::Value(const std::string& name) const
{
    auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

// Walks names in sorted order, not as sent: "b=1&b=2&a=1&a=2" gives "a".
std::string FormFields::Repeated() const
{
    // httplib already folds a pair repeated exactly; what is left twice differs in its value.
    for (auto it = params.begin(); it != params.end(); it = params.upper_bound(it->first))
        if (params.count(it->first) > 1) return it->first;
    return {};
}

} // namespace Tovra::Sandbox
