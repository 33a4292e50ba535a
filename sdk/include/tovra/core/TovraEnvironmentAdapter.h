#pragma once

#include <tovra/core/TovraEnvironment.h>

#include <string>

namespace Tovra::Scripts::Core {

/// Maps an environment to its API root.
class TovraEnvironmentAdapter {
public:
    /// RootUrlTest for Test, RootUrl for Production and for any value outside the enumeration.
    /// Throws the settings error naming the missing setting when that root is not configured.
    static std::string GetRootUrl(TovraEnvironment env);
};

} // namespace Tovra::Scripts::Core
