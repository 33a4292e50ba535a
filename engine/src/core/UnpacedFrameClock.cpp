#include <tovra/engine/core/UnpacedFrameClock.h>

#include <algorithm>

namespace Tovra::Engine {

UnpacedFrameClock::UnpacedFrameClock(double maxDeltaSeconds)
    : maxDelta(maxDeltaSeconds)
{}

double UnpacedFrameClock::BeginFrame()
{
    auto now = Clock::now();
    // The first frame has no predecessor to measure from.
    double delta = started ? std::chrono::duration<double>(now - lastFrame).count() : 0.0;
    started = true;
    lastFrame = now;
    return std::clamp(delta, 0.0, maxDelta);
}

} // namespace Tovra::Engine
