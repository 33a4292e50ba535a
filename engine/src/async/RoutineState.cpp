#include <tovra/engine/async/RoutineState.h>

#include <tovra/engine/async/RoutineList.h>

namespace Tovra::Engine {

RoutineState::~RoutineState() { RoutineList::Unlink(*this); }

} // namespace Tovra::Engine
