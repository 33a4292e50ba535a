#pragma once

#include <cstdint>

namespace Tovra::Engine {

/// The clock as the current frame sees it. Time is kept in whole 100-nanosecond ticks, so a
/// thousand steps of 0.001 s add up to exactly one second and waits end on the frame one expects.
struct FrameTime {
    static constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;

    double deltaTime = 0;         ///< seconds since the previous frame
    double time = 0;              ///< seconds since the engine started, at the start of this frame
    std::uint64_t frameCount = 0; ///< frames begun so far; 1 during the first frame
    std::int64_t timeTicks = 0;   ///< `time` in ticks; what waits compare against

    static std::int64_t SecondsToTicks(double seconds);
};

} // namespace Tovra::Engine
