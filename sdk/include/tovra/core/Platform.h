#pragma once

#include <cstdint>

namespace Tovra::Core {

/// The player's platform, as the client checkout call reports it.
enum class Platform : std::int32_t {
    Undefined = 0,
    IOS = 1,
    Android = 2,
};

/// The enumerator's name in capitals: "UNDEFINED", "IOS" or "ANDROID" ("UNDEFINED" for any other value).
const char* PlatformUpperName(Platform platform);

} // namespace Tovra::Core
