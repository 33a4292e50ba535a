/*
 * Looks up a recorded call's headers by name, ignoring letter case as HTTP does.
 */
#include <tovra/sandbox/RecordedCall.h>

#include <algorithm>
#include <cctype>

namespace Tovra::Sandbox {

namespace {
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}
} // namespace

// The first match wins when a name repeats. An absent header and an empty one both give "", so
// HasHeader is needed to tell them apart.
std::string RecordedCall::Header(const std::string& name) const
{
    for (auto& [k, v] : headers)
        if (SameName(k, name)) return v;
    return {};
}

bool RecordedCall::HasHeader(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](auto& h) { return SameName(h.first, name); });
}

} // namespace Tovra::Sandbox
