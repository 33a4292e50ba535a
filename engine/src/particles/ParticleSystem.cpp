/*
 * Simulates particles on an integer tick clock. Update passes the frame's time step to Simulate,
 * which advances totalTicks, ages the living particles and then emits new ones from the steady
 * rate and the bursts, both through EmitParticles and its cap. The cycle start, burst counts and
 * rate carry describe the emission in progress and are reset by Play. A system that has stopped
 * emitting by itself still counts as playing until its last particle dies.
 */
#include <tovra/engine/particles/ParticleSystem.h>

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/FrameTime.h>
#include <tovra/engine/core/Log.h>
#include <tovra/thirdparty/NlohmannJson.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tovra::Engine {

namespace {

using Ticks = std::int64_t;

constexpr double TPS = static_cast<double>(FrameTime::TICKS_PER_SECOND);

bool FiniteAtLeast(double value, double min) { return std::isfinite(value) && value >= min; }

} // namespace

void ParticleSystem::Play()
{
    // Records an explicit choice, so a later Start does not apply playOnAwake over it.
    playStateSet = true;
    // A call while emitting does not restart the cycle, but one made while the last particles of a
    // finished cycle fade begins a new one.
    if (emitting) return;
    playing = true;
    emitting = true;
    cycleStartTicks = totalTicks;
    burstFirings.assign(emission.bursts.size(), 0);
    rateCarry = 0;
}

// Living particles stay and keep ageing, since Simulate ages them whether or not the system plays;
// Clear removes them.
void ParticleSystem::Stop()
{
    playStateSet = true;
    playing = false;
    emitting = false;
}

void ParticleSystem::Clear() { particles.clear(); }

double ParticleSystem::Time() const { return playing ? static_cast<double>(totalTicks - cycleStartTicks) / TPS : 0.0; }

void ParticleSystem::Start()
{
    if (!playStateSet && main.playOnAwake) Play();
}

void ParticleSystem::Update() { Simulate(GetEngine().Time().deltaTime); }

void ParticleSystem::Simulate(double deltaTime)
{
    if (!FiniteAtLeast(deltaTime, 0)) {
        Report("the time step must be a finite number of seconds, zero or more; step ignored");
        return;
    }
    const Ticks ticks = FrameTime::SecondsToTicks(deltaTime);
    totalTicks += ticks;
    // Ageing comes first, so expired particles free room under the maximum and newborn ones are
    // not moved by the step they are born in.
    Age(totalTicks, deltaTime);
    if (emitting) Emit(ticks);
    if (playing && !emitting && particles.empty()) playing = false;
}

void ParticleSystem::Age(Ticks nowTicks, double deltaTime)
{
    const float dt = static_cast<float>(deltaTime);
    std::erase_if(particles, [&](Particle& p) {
        // Age is the difference of two tick counts rather than a running float sum, so rounding
        // does not build up over many steps.
        const Ticks life = FrameTime::SecondsToTicks(p.startLifetime);
        const Ticks age = nowTicks - p.bornTicks;
        if (age >= life) return true;
        p.position.x += p.velocity.x * dt;
        p.position.y += p.velocity.y * dt;
        p.remainingLifetime = static_cast<float>(static_cast<double>(life - age) / TPS);
        return false;
    });
}

void ParticleSystem::Emit(Ticks ticks)
{
    const std::string problem = SettingsProblem();
    if (!problem.empty()) {
        Report(problem + "; not emitting");
        return;
    }
    // Forgetting the last problem once the settings are valid lets the same mistake be logged
    // again if it returns.
    reportedProblem.clear();
    // The burst list may have changed size since Play; added entries start with no firings.
    burstFirings.resize(emission.bursts.size(), 0);

    const Ticks duration = FrameTime::SecondsToTicks(main.duration);
    Ticks cycleTime = totalTicks - cycleStartTicks;

    // The steady rate covers the whole step, or only its part inside the one cycle.
    Ticks rateTicks = ticks;
    // For a 5 s cycle and a step from 4.9 s to 5.1 s this gives 5.0 - 4.9 = 0.1 s of emission; the
    // clamp gives zero once a step starts past the end.
    if (!main.looping) rateTicks = std::clamp<Ticks>(std::min(cycleTime, duration) - (cycleTime - ticks), 0, ticks);
    // The fraction is carried between steps: at 10 per second and 0.016 s steps each adds 0.16, so
    // the seventh reaches 1.12, emits one particle and keeps 0.12.
    rateCarry += static_cast<double>(emission.rateOverTime) * static_cast<double>(rateTicks) / TPS;
    const double whole = std::floor(rateCarry);
    rateCarry -= whole;
    EmitParticles(static_cast<long long>(std::min(whole, 1e15)));

    // A step longer than a whole cycle fires the bursts of the cycle it starts in, the next one
    // and the one it ends in; any cycles between are skipped rather than looped over.
    for (int wraps = 0;; ++wraps) {
        // Stopping one tick short of the duration means a burst timed exactly at the cycle's end
        // does not fire.
        FireBursts(std::min(cycleTime, duration - 1));
        if (cycleTime < duration) break;
        if (!main.looping) {
            emitting = false;
            break;
        }
        // With a 2 s cycle and a cycle time of 7 s, the first pass skips 2 s, the second skips 4
        // s, and the third fires bursts up to 1 s.
        const Ticks skip = wraps == 0 ? duration : (cycleTime / duration) * duration;
        cycleStartTicks += skip;
        cycleTime -= skip;
        std::fill(burstFirings.begin(), burstFirings.end(), 0);
    }
}

void ParticleSystem::FireBursts(Ticks upToTicks)
{
    for (std::size_t i = 0; i < emission.bursts.size(); ++i) {
        const auto& burst = emission.bursts[i];
        const Ticks first = FrameTime::SecondsToTicks(burst.time);
        if (first > upToTicks) continue;
        long long reached = 1;
        if (burst.cycleCount != 1) {
            const Ticks interval = FrameTime::SecondsToTicks(burst.interval);
            // A first firing at 1 s repeated every 0.5 s has reached 1.2 / 0.5 = 2, plus 1, so 3
            // firings by 2.2 s. A cycle count of 0 sets no limit.
            reached = (upToTicks - first) / interval + 1;
            if (burst.cycleCount > 0) reached = std::min<long long>(reached, burst.cycleCount);
        }
        // Only firings not yet made in this cycle are due, so a long step catches up and a
        // repeated call adds nothing.
        const long long firings = reached - burstFirings[i];
        if (firings <= 0) continue;
        burstFirings[i] = reached;
        // Past the maximum nothing more is born, so the product never needs to be exact.
        const long long wanted = firings > (1LL << 31) ? (1LL << 62) : firings * burst.count;
        EmitParticles(wanted);
    }
}

void ParticleSystem::EmitParticles(long long wanted)
{
    // Lowering the maximum below the living count gives no room, but removes nobody.
    const long long room = std::max<long long>(0, main.maxParticles - static_cast<long long>(particles.size()));
    const long long count = std::min(wanted, room);
    if (count <= 0) return;
    auto& random = GetEngine().GetRandom();
    constexpr float DEGREES_TO_RADIANS = std::numbers::pi_v<float> / 180.0f;
    for (long long n = 0; n < count; ++n) {
        // The angle is the spread to either side of straight up: a turn of 0 gives (0, -speed), 90
        // degrees gives (speed, 0).
        const float turn = random.Range(-shape.angle, shape.angle) * DEGREES_TO_RADIANS;
        Particle p;
        p.position = position;
        // Up the screen is negative y.
        p.velocity = Vector2{std::sin(turn) * main.startSpeed, -std::cos(turn) * main.startSpeed};
        p.color = main.startColor;
        p.size = main.startSize;
        p.startLifetime = main.startLifetime;
        p.remainingLifetime = main.startLifetime;
        // Births are stamped with the end of the step, wherever in it they were due.
        p.bornTicks = totalTicks;
        particles.push_back(p);
    }
}

// Returns the first problem found, or an empty text. Emit relies on it before dividing by the
// duration or a burst interval, which is why both must convert to at least one tick.
std::string ParticleSystem::SettingsProblem() const
{
    if (!FiniteAtLeast(main.startLifetime, 0) || FrameTime::SecondsToTicks(main.startLifetime) <= 0)
        return "start lifetime must be a positive number of seconds";
    if (!std::isfinite(main.startSpeed)) return "start speed must be a finite number";
    if (!FiniteAtLeast(main.startSize, 0)) return "start size must be zero or more";
    if (main.maxParticles < 0) return "maximum particles must be zero or more";
    if (!FiniteAtLeast(main.duration, 0) || FrameTime::SecondsToTicks(main.duration) <= 0)
        return "duration must be a positive number of seconds";
    if (!FiniteAtLeast(emission.rateOverTime, 0)) return "rate over time must be zero or more";
    if (!FiniteAtLeast(shape.angle, 0) || shape.angle > 180) return "shape angle must be 0 to 180 degrees";
    for (std::size_t i = 0; i < emission.bursts.size(); ++i) {
        const auto& b = emission.bursts[i];
        const std::string which = "burst " + std::to_string(i) + ": ";
        if (!FiniteAtLeast(b.time, 0) || b.time > 1e9) return which + "time must be zero or more seconds";
        if (b.count < 0) return which + "count must be zero or more";
        if (b.cycleCount < 0) return which + "cycle count must be zero or more";
        if (b.cycleCount != 1 && (!FiniteAtLeast(b.interval, 0) || b.interval > 1e9 || FrameTime::SecondsToTicks(b.interval) <= 0))
            return which + "a repeating burst needs a positive interval";
    }
    return {};
}

// Simulation runs every frame, so a problem is logged once until a different one appears or Emit
// finds the settings valid.
void ParticleSystem::Report(const std::string& problem)
{
    if (problem == reportedProblem) return;
    reportedProblem = problem;
    Log::Error("[Particles] " + Name() + ": " + problem);
}

nlohmann::json ParticleSystem::ToJson() const
{
    auto list = nlohmann::json::array();
    // Each particle is a plain array to keep the text short; readers depend on this order of its
    // eight numbers.
    for (const auto& p : particles)
        list.push_back({p.position.x, p.position.y, p.size, p.color.r, p.color.g, p.color.b, p.color.a, p.remainingLifetime});
    return {
        {"name", Name()},
        {"position", nlohmann::json::array({position.x, position.y})},
        {"playing", playing},
        {"particles", std::move(list)},
    };
}

} // namespace Tovra::Engine
