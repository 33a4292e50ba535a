/*
 * Hands out one stored frame delta, which the constructor and the setter check alike.
 */
#include <tovra/engine/core/ManualFrameClock.h>

#include <cmath>
#include <stdexcept>

namespace Tovra::Engine {

ManualFrameClock::ManualFrameClock(double deltaSeconds)
    : delta(0)
{
    SetDelta(deltaSeconds);
}

void ManualFrameClock::SetDelta(double deltaSeconds)
{
    // Zero passes; a rejected value leaves the previous delta in place.
    if (!(deltaSeconds >= 0) || !std::isfinite(deltaSeconds))
        throw std::invalid_argument("Frame delta must be a finite number of seconds >= 0");
    delta = deltaSeconds;
}

} // namespace Tovra::Engine
