/*
 * Defines the destructor out of line, with the default behaviour.
 */
#include <tovra/engine/platform/UrlOpener.h>

namespace Tovra::Engine {

UrlOpener::~UrlOpener() = default;

} // namespace Tovra::Engine
