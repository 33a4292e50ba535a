#pragma once

#include <tovra/engine/particles/ParticleBurst.h>

#include <vector>

namespace Tovra::Engine {

/// When particles are born: a steady rate and timed bursts.
struct ParticleEmission {
    /// Particles per second; fractions carry over between frames. 0 emits nothing steadily.
    float rateOverTime = 10;
    std::vector<ParticleBurst> bursts;
};

} // namespace Tovra::Engine
