/*
 * Defines the destructor out of line, with the default behaviour.
 */
#include <tovra/engine/platform/JavaClass.h>

namespace Tovra::Engine {

JavaClass::~JavaClass() = default;

} // namespace Tovra::Engine
