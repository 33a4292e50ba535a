/*
 * Converts device types to names and back. Parsing compares the text with each type's own name,
 * ignoring case, so both directions share one spelling; text that matches none gives no value.
 */
#include <tovra/engine/platform/DeviceType.h>

#include <cctype>

namespace Tovra::Engine {

namespace {

// A type missing from this list has a name but cannot be parsed.
constexpr DeviceType ALL_TYPES[] = {DeviceType::Unknown, DeviceType::Handheld, DeviceType::Console, DeviceType::Desktop};

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

} // namespace

const char* DeviceTypeName(DeviceType type)
{
    switch (type) {
    case DeviceType::Handheld: return "Handheld";
    case DeviceType::Console: return "Console";
    case DeviceType::Desktop: return "Desktop";
    // Unknown shares the final return with values outside the enumeration.
    case DeviceType::Unknown: break;
    }
    return "Unknown";
}

std::optional<DeviceType> ParseDeviceType(std::string_view name)
{
    for (DeviceType type : ALL_TYPES)
        if (SameIgnoringCase(name, DeviceTypeName(type))) return type;
    return std::nullopt;
}

} // namespace Tovra::Engine
