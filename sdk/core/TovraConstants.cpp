#include <tovra/core/TovraConstants.h>

#include <tovra/engine/core/Engine.h>

namespace Tovra::Core {

std::string TovraConstants::RootUrl() { return Engine::Engine::Require().GetSettings().Require("api.root_url"); }

std::string TovraConstants::RootUrlTest() { return Engine::Engine::Require().GetSettings().Require("api.root_url_test"); }

} // namespace Tovra::Core
