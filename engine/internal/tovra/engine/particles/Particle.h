#pragma once

#include <tovra/engine/types/Color.h>
#include <tovra/engine/types/Vector2.h>

#include <cstdint>

namespace Tovra::Engine {

/// One live particle of a ParticleSystem, as the preview and tests read it.
struct Particle {
    /// Screen pixels.
    Vector2 position;
    /// Pixels per second.
    Vector2 velocity;
    Color color;
    /// Pixels.
    float size = 0;
    /// Seconds left before it dies.
    float remainingLifetime = 0;
    /// The lifetime it was born with, seconds.
    float startLifetime = 0;
    /// The system's running time at birth, in FrameTime ticks: ages are counted in whole ticks so
    /// that a particle dies on exactly the frame its lifetime is reached.
    std::int64_t bornTicks = 0;
};

} // namespace Tovra::Engine
