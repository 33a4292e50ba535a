#pragma once

#include <tovra/engine/particles/Particle.h>
#include <tovra/engine/particles/ParticleEmission.h>
#include <tovra/engine/particles/ParticleMainSettings.h>
#include <tovra/engine/particles/ParticleShape.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/types/Vector2.h>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tovra::Engine {

/// A 2-D screen-space particle emitter, simulated in its component's Update with the frame's
/// delta time.
///
/// Model: while playing, the system runs through cycles of `main.duration` seconds (one, unless
/// looping). Each frame it first ages the live particles (they move by velocity × delta and die
/// on the frame their age reaches their lifetime), then advances its time and emits: the steady
/// rate accumulates fractional particles, and each burst fires in the first frame whose cycle
/// time reaches its time (and again per interval, up to its cycle count, once per cycle).
/// Nothing is emitted beyond `main.maxParticles` alive. Time is kept in whole FrameTime ticks,
/// so on the manual clock a burst at 0.3 s fires exactly on the first frame at or after 0.3 s.
///
/// Particles are born at `position` with the start settings, heading up the screen turned by a
/// random angle within `shape.angle` (from the engine's Random), with no gravity or drag.
/// Invalid settings are reported once in the log and stop emission until fixed; live particles
/// go on ageing. A non-looping system stops playing when its cycle is over and its last
/// particle has died.
class ParticleSystem : public Component {
public:
    ParticleSystem() = default;

    ParticleMainSettings main;
    ParticleEmission emission;
    ParticleShape shape;
    /// The emitter's place on the screen, in pixels (the scene has no transforms).
    Vector2 position;

    /// Starts emitting from the beginning of a cycle; does nothing while already emitting.
    /// Live particles are kept.
    void Play();
    /// Stops emitting; live particles go on until their lifetime ends.
    void Stop();
    /// Removes every live particle at once.
    void Clear();
    /// Whether the system is playing (emitting, or a finished single cycle with particles left).
    bool IsPlaying() const { return playing; }
    /// Whether the system still emits.
    bool IsEmitting() const { return emitting; }
    /// Seconds into the current cycle.
    double Time() const;
    /// How many particles are alive.
    std::size_t ParticleCount() const { return particles.size(); }
    /// The live particles in birth order; owned by the system, valid until the next simulation step.
    const std::vector<Particle>& Particles() const { return particles; }

    /// Advances the simulation by `deltaTime` seconds (what Update does with the frame's delta).
    /// A negative or non-finite delta is reported and ignored.
    void Simulate(double deltaTime);

    /// A compact JSON form for the preview: {"name","position":[x,y],"playing",
    /// "particles":[[x,y,size,r,g,b,a,remaining]...]}.
    nlohmann::json ToJson() const;

protected:
    void Start() override;
    void Update() override;

private:
    void Age(std::int64_t nowTicks, double deltaTime);
    void Emit(std::int64_t ticks);
    void FireBursts(std::int64_t upToTicks);
    void EmitParticles(long long wanted);
    std::string SettingsProblem() const;
    void Report(const std::string& problem);

    std::vector<Particle> particles;
    std::vector<long long> burstFirings; ///< firings per burst so far in this cycle
    bool playing = false;
    bool emitting = false;
    bool playStateSet = false;   ///< Play or Stop was called before Start
    std::int64_t totalTicks = 0; ///< running time, for particle ages
    std::int64_t cycleStartTicks = 0;
    double rateCarry = 0;
    std::string reportedProblem;
};

} // namespace Tovra::Engine
