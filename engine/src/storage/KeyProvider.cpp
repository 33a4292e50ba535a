/*
 * Defines the provider's destructor out of line, with the default behaviour.
 */
#include <tovra/engine/storage/KeyProvider.h>

namespace Tovra::Engine {

KeyProvider::~KeyProvider() = default;

} // namespace Tovra::Engine
