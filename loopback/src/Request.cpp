#include <tovra/loopback/Request.h>

#include <string_view>

namespace Tovra::Loopback {

std::string Request::get_header_value(const std::string& name, const std::string& fallback) const
{
    auto found = headers.find(name);
    return found == headers.end() ? fallback : found->second;
}

std::string Request::get_param_value(const std::string& name) const
{
    auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

bool Request::is_multipart_form_data() const
{
    constexpr std::string_view MULTIPART = "multipart/form-data";
    auto type = get_header_value("Content-Type");
    return type.size() >= MULTIPART.size() && ::strncasecmp(type.c_str(), MULTIPART.data(), MULTIPART.size()) == 0;
}

} // namespace Tovra::Loopback
