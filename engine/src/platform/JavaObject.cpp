/*
 * Defines the destructor out of line, with the default behaviour.
 */
#include <tovra/engine/platform/JavaObject.h>

namespace Tovra::Engine {

JavaObject::~JavaObject() = default;

} // namespace Tovra::Engine
