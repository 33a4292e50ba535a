#pragma once

namespace Tovra::Engine {

/// Which way particles leave the emitter: straight up the screen, turned by a random angle.
struct ParticleShape {
    /// Largest turn either side of straight up, in degrees (0 to 180).
    float angle = 25;
};

} // namespace Tovra::Engine
