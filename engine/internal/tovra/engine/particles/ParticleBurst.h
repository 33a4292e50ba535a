#pragma once

namespace Tovra::Engine {

/// A number of particles emitted at once at a point of the system's cycle, possibly repeated.
struct ParticleBurst {
    /// Seconds into the cycle of the first firing; a burst at or after the duration never fires.
    double time = 0;
    /// Particles per firing (what exceeds the maximum alive is dropped).
    int count = 30;
    /// Firings per cycle; 0 repeats it for the rest of every cycle.
    int cycleCount = 1;
    /// Seconds between firings when it repeats; must be positive then.
    double interval = 0.01;
};

} // namespace Tovra::Engine
