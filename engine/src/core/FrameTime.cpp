/*
 * Converts seconds to the nearest whole tick, with halves rounded away from zero.
 */
#include <tovra/engine/core/FrameTime.h>

#include <cmath>

namespace Tovra::Engine {

std::int64_t FrameTime::SecondsToTicks(double seconds)
{
    return static_cast<std::int64_t>(std::llround(seconds * static_cast<double>(TICKS_PER_SECOND)));
}

} // namespace Tovra::Engine
