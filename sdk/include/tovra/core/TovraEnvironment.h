#pragma once

#include <cstdint>

namespace Tovra::Scripts::Core {

/// Which backend a call goes to.
enum class TovraEnvironment : std::int32_t {
    Test = 0,
    Production = 1,
};

} // namespace Tovra::Scripts::Core
