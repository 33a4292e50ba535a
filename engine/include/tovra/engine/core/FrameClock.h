#pragma once

namespace Tovra::Engine {

/// Where each frame's delta time comes from. The engine asks once at the start of every frame.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    /// Seconds that the frame about to run should advance time by. May block to pace frames.
    virtual double BeginFrame() = 0;
};

} // namespace Tovra::Engine
