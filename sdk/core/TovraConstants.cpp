/*
 * Reads the production and test API roots through the current SdkService on each call, keeping no
 * copy.
 */
#include <tovra/core/TovraConstants.h>

#include "SdkService.h"

namespace Tovra::Core {

std::string TovraConstants::RootUrl() { return SdkService::Current().ApiRoot(Scripts::Core::TovraEnvironment::Production); }

std::string TovraConstants::RootUrlTest() { return SdkService::Current().ApiRoot(Scripts::Core::TovraEnvironment::Test); }

} // namespace Tovra::Core
