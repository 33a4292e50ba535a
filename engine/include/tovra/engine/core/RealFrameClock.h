#pragma once

#include <tovra/engine/core/FrameClock.h>

#include <chrono>

namespace Tovra::Engine {

/// The host's clock: measures real time between frames and sleeps so that frames start at the
/// target rate. A long stall (a debugger, a suspended laptop) advances time by at most
/// `maxDeltaSeconds`, so waits do not all fire in one burst afterwards.
class RealFrameClock final : public FrameClock {
public:
    explicit RealFrameClock(double targetFramesPerSecond = 60.0, double maxDeltaSeconds = 0.25);
    double BeginFrame() override;

private:
    using Clock = std::chrono::steady_clock;
    Clock::duration framePeriod;
    double maxDelta;
    Clock::time_point lastFrame{};
    Clock::time_point nextFrame{};
    bool started = false;
};

} // namespace Tovra::Engine
