#pragma once

#include <optional>
#include <string_view>

namespace Tovra::Engine {

/// The broad kind of device the game runs on.
enum class DeviceType { Unknown, Handheld, Console, Desktop };

/// "Unknown", "Handheld", "Console" or "Desktop" (a static string).
const char* DeviceTypeName(DeviceType type);

/// The type with that name, matched without regard to case; nothing for any other text.
std::optional<DeviceType> ParseDeviceType(std::string_view name);

} // namespace Tovra::Engine
