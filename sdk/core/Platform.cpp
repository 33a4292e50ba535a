/*
 * Turns a platform into upper-case text, with UNDEFINED also for values outside the enum.
 */
#include <tovra/core/Platform.h>

namespace Tovra::Core {

const char* PlatformUpperName(Platform platform)
{
    switch (platform) {
    case Platform::IOS: return "IOS";
    case Platform::Android: return "ANDROID";
    case Platform::Undefined: break;
    }
    return "UNDEFINED";
}

} // namespace Tovra::Core
