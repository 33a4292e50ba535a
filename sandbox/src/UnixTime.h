// The wall clock as tokens and sign-in sessions write it: whole seconds since 1970.
#pragma once

#include <chrono>

namespace Tovra::Sandbox {

/// Seconds since the Unix epoch, now.
inline long long NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace Tovra::Sandbox
