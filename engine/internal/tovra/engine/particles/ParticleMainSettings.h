#pragma once

#include <tovra/engine/types/Color.h>

namespace Tovra::Engine {

/// The settings every particle is born with, and the system's cycle.
struct ParticleMainSettings {
    /// Seconds each particle lives; positive.
    float startLifetime = 5;
    /// Pixels per second along the emission direction.
    float startSpeed = 5;
    /// Pixels.
    float startSize = 1;
    Color startColor{1, 1, 1, 1};
    /// At most this many particles are alive at once; emission beyond it is dropped.
    int maxParticles = 1000;
    /// Seconds in one cycle; bursts are timed within it.
    double duration = 5;
    /// Whether a new cycle starts when one ends; otherwise emission stops after one cycle.
    bool looping = true;
    /// Whether the system starts playing by itself when the component starts (read then, so
    /// set-up code right after AddComponent can still turn it off).
    bool playOnAwake = true;
};

} // namespace Tovra::Engine
