/*
 * Chooses the API root by testing for Test alone, so any other value goes to production.
 */
#include <tovra/core/TovraConstants.h>
#include <tovra/core/TovraEnvironmentAdapter.h>

namespace Tovra::Scripts::Core {

std::string TovraEnvironmentAdapter::GetRootUrl(TovraEnvironment env)
{
    return env == TovraEnvironment::Test ? Tovra::Core::TovraConstants::RootUrlTest() : Tovra::Core::TovraConstants::RootUrl();
}

} // namespace Tovra::Scripts::Core
