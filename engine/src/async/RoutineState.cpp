/*
 * Makes a dying state leave its list, so no neighbour keeps a dangling pointer.
 */
#include <tovra/engine/detail/async/RoutineState.h>

#include <tovra/engine/detail/async/RoutineList.h>

namespace Tovra::Engine {

RoutineState::~RoutineState() { RoutineList::Unlink(*this); }

} // namespace Tovra::Engine
