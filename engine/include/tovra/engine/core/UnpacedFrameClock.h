#pragma once

#include <tovra/engine/core/FrameClock.h>

#include <chrono>

namespace Tovra::Engine {

/// Real time between frames, without pacing: a frame starts as soon as it is asked for. For a
/// game whose own loop paces its frames (and for tools that wait on their sockets between
/// frames). A long stall advances time by at most `maxDeltaSeconds`, as with RealFrameClock.
class UnpacedFrameClock final : public FrameClock {
public:
    explicit UnpacedFrameClock(double maxDeltaSeconds = 0.25);
    double BeginFrame() override;

private:
    using Clock = std::chrono::steady_clock;
    double maxDelta;
    Clock::time_point lastFrame{};
    bool started = false;
};

} // namespace Tovra::Engine
