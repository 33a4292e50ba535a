#include <tovra/engine/core/RealFrameClock.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace Tovra::Engine {

RealFrameClock::RealFrameClock(double targetFramesPerSecond, double maxDeltaSeconds)
    : maxDelta(maxDeltaSeconds)
{
    if (!(targetFramesPerSecond > 0)) throw std::invalid_argument("Target frame rate must be above 0");
    framePeriod = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / targetFramesPerSecond));
}

double RealFrameClock::BeginFrame()
{
    auto now = Clock::now();
    if (!started) {
        started = true;
        lastFrame = now;
        nextFrame = now + framePeriod;
        return std::chrono::duration<double>(framePeriod).count();
    }
    if (now < nextFrame) {
        std::this_thread::sleep_until(nextFrame);
        now = Clock::now();
    }
    // Schedule from the ideal slot, not from now, so the rate does not drift; after a stall
    // restart the schedule instead of racing to catch up.
    nextFrame += framePeriod;
    if (nextFrame < now) nextFrame = now + framePeriod;
    double delta = std::chrono::duration<double>(now - lastFrame).count();
    lastFrame = now;
    return std::clamp(delta, 0.0, maxDelta);
}

} // namespace Tovra::Engine
