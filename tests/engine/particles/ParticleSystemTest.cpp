/*
 * Runs particle systems inside an engine frame by frame and compares the number and state of live
 * particles with values worked out by hand. Each test builds an emitter, changes its settings
 * before the first step, advances time with Step and then reads the system. Long lifetimes keep
 * deaths out of the tests that count births. The groups cover bursts, lifetime, steady rate,
 * playback with invalid settings, and the JSON snapshot.
 */
#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/gui/Canvas.h>
#include <tovra/engine/gui/CanvasScaler.h>
#include <tovra/engine/particles/ParticleSnapshot.h>
#include <tovra/engine/particles/ParticleSystem.h>
#include <tovra/thirdparty/NlohmannJson.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Testing::EngineFixture;

namespace {

// The aliases further down give each group of tests its own suite name while all of them use these
// helpers.
class ParticleSystemFixture : public EngineFixture {
protected:
    // A system with only the bursts given (no steady rate), long-lived particles.
    ParticleSystem& MakeBursts(std::vector<ParticleBurst> bursts, int maxParticles = 1000)
    {
        // The settings are written after the component is added and before any frame has run.
        // Tests may therefore still override them on the returned reference, as long as they do so
        // before stepping. The engine owns the system.
        auto& system = engine().CreateGameObject("Emitter").AddComponent<ParticleSystem>();
        system.main.startLifetime = 4;
        system.main.startSpeed = 300;
        system.main.maxParticles = maxParticles;
        system.emission.rateOverTime = 0;
        system.emission.bursts = std::move(bursts);
        return system;
    }

    // The alive count after each of `frames` frames of `dt`.
    std::vector<std::size_t> Counts(const ParticleSystem& system, int frames, double dt)
    {
        // Entry i is the count after frame i + 1, which is why the tests subtract 1 from their
        // frame numbers.
        std::vector<std::size_t> counts;
        for (int i = 0; i < frames; ++i) {
            Step(1, dt);
            counts.push_back(system.ParticleCount());
        }
        return counts;
    }
};

// Leaves the cycle count and interval at their defaults; a repeating burst sets them afterwards.
ParticleBurst Burst(double time, int count)
{
    ParticleBurst b;
    b.time = time;
    b.count = count;
    return b;
}

// The first frame (1-based) whose count is at least `n`, or 0.
int FirstFrameWith(const std::vector<std::size_t>& counts, std::size_t n)
{
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] >= n) return static_cast<int>(i) + 1;
    return 0;
}

using ParticleBursts = ParticleSystemFixture;

// Confetti-like emitters: 20 at t0 and 25 at t0 + 0.3 s, at most 40 alive.
TEST_F(ParticleBursts, FireOnTheFirstFrameAtOrAfterTheirTimeAndStopAtTheMaximum)
{
    struct Case {
        double first;
        double dt;
        int firstFrame;
        int secondFrame;
    };
    // A burst at time t belongs to the first frame k with k * dt >= t, and at the earliest to
    // frame 1. With dt 0.25, 0.3 s falls in frame 2 (0.5 s) and 0.6 s in frame 3 (0.75 s). Times
    // that land on a frame, such as 0.3 s after 18 frames of 1/60 s, must not slip to the next one
    // through rounding.
    const Case cases[] = {
        {0.0, 1.0 / 60.0, 1, 18}, {0.1, 1.0 / 60.0, 6, 24}, {0.4, 1.0 / 60.0, 24, 42},
        {0.0, 0.1, 1, 3},         {0.2, 0.1, 2, 5},         {0.3, 0.25, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("first " + std::to_string(c.first) + " dt " + std::to_string(c.dt));
        auto& system = MakeBursts({Burst(c.first, 20), Burst(c.first + 0.3, 25)}, 40);
        // Covers 1.5 s, such as 90 frames of 1/60 s or 6 of 0.25 s. Rounding matters because the
        // quotient can come out just below the whole number. The lifetime of 4 s means no particle
        // dies meanwhile.
        const auto counts = Counts(system, static_cast<int>(std::lround(1.5 / c.dt)), c.dt);
        EXPECT_EQ(FirstFrameWith(counts, 1), c.firstFrame);
        EXPECT_EQ(counts[c.firstFrame - 1], 20u);
        // This is the frame just before the second burst, so only the first 20 may be alive. On
        // the next one the burst asks for 25, but the maximum of 40 leaves room for 20.
        EXPECT_EQ(counts[c.secondFrame - 2], 20u);
        EXPECT_EQ(counts[c.secondFrame - 1], 40u);
        EXPECT_EQ(counts.back(), 40u);
        engine().Destroy(system.GetGameObject());
    }
}

TEST_F(ParticleBursts, RepeatingBurstFiresPerIntervalUpToItsCycleCount)
{
    ParticleBurst repeating = Burst(0, 2);
    repeating.cycleCount = 3;
    repeating.interval = 0.1;
    auto& system = MakeBursts({repeating});
    // The burst is due at 0, 0.1 and 0.2 s. Frames of 0.05 s reach these at frames 1, 2 and 4, two
    // particles each time, and after the third cycle the count stays at 6.
    const auto counts = Counts(system, 10, 0.05);
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 4, 4, 6, 6, 6, 6, 6, 6, 6}));
}

TEST_F(ParticleBursts, LoopingFiresOncePerCycleAndASingleCycleEnds)
{
    // With a duration of 1 s the burst comes at 0.5, 1.5 and 2.5 s. After 2.4 s two of them have
    // fired, which makes 6, and the next frame brings the third. A lifetime of 10 s keeps them all
    // alive.
    auto& looping = MakeBursts({Burst(0.5, 3)});
    looping.main.duration = 1;
    looping.main.startLifetime = 10;
    auto& once = MakeBursts({Burst(0.5, 3)});
    once.main.duration = 1;
    once.main.looping = false;
    once.main.startLifetime = 2;

    Step(24, 0.1); // 2.4 s: cycles began at 0, 1 and 2 s
    EXPECT_EQ(looping.ParticleCount(), 6u);
    EXPECT_EQ(once.ParticleCount(), 3u);
    // Emission ended with the single cycle at 1 s, but the system counts as playing until its last
    // particle is gone.
    EXPECT_FALSE(once.IsEmitting());
    EXPECT_TRUE(once.IsPlaying()); // its particles are still alive
    Step(1, 0.1);                  // 2.5 s: born at 0.5 s with a lifetime of 2 s
    EXPECT_EQ(once.ParticleCount(), 0u);
    EXPECT_FALSE(once.IsPlaying());
    EXPECT_EQ(looping.ParticleCount(), 9u);
    EXPECT_TRUE(looping.IsPlaying());
}

using ParticleLifetime = ParticleSystemFixture;

TEST_F(ParticleLifetime, ParticlesAgeMoveAndDieOnTheFrameTheirLifetimeEnds)
{
    auto& system = MakeBursts({Burst(0, 5)});
    system.main.startLifetime = 1;
    system.main.startSize = 20;
    system.main.startColor = {1, 0, 1, 1};
    system.position = {540, 1200};
    // Without spread the direction is exactly up, so the velocity can be compared with fixed
    // numbers.
    system.shape.angle = 0;

    Step(1, 0.1);
    ASSERT_EQ(system.ParticleCount(), 5u);
    // A copy, taken before later frames change the particles. It still has its full lifetime and
    // its start position, because a particle doesn't age or move on the frame it is born.
    const Particle born = system.Particles()[0];
    EXPECT_EQ(born.position, (Vector2{540, 1200}));
    EXPECT_FLOAT_EQ(born.velocity.x, 0);
    EXPECT_FLOAT_EQ(born.velocity.y, -300); // up the screen
    EXPECT_EQ(born.color, (Color{1, 0, 1, 1}));
    EXPECT_FLOAT_EQ(born.size, 20);
    EXPECT_FLOAT_EQ(born.remainingLifetime, 1);

    // Ten frames have run but the particles are nine frames old: 0.1 s of life is left and y is
    // 1200 - 270 = 930.
    Step(9, 0.1); // age 0.9 s
    ASSERT_EQ(system.ParticleCount(), 5u);
    EXPECT_NEAR(system.Particles()[0].remainingLifetime, 0.1f, 1e-5);
    EXPECT_NEAR(system.Particles()[0].position.y, 1200 - 300 * 0.9f, 1e-2);
    // Steps of 0.1 don't add up exactly in binary, yet the particles must go on this frame and not
    // one later.
    Step(1, 0.1); // age exactly 1 s
    EXPECT_EQ(system.ParticleCount(), 0u);
}

TEST_F(ParticleLifetime, SpreadStaysWithinTheShapeAngle)
{
    auto& system = MakeBursts({Burst(0, 200)});
    system.shape.angle = 30;
    Step();
    ASSERT_EQ(system.ParticleCount(), 200u);
    // At 30 degrees the sideways part of a speed of 300 is at most 300 * 0.5 = 150, and the small
    // addition absorbs float error. Spread only turns the velocity, so its length stays 300.
    // `turned` catches a system that ignores the angle, which would pass all the other checks.
    const float limit = std::sin(30.0f * 3.14159265f / 180.0f) * 300 + 1e-3f;
    bool turned = false;
    for (const auto& p : system.Particles()) {
        EXPECT_LE(std::fabs(p.velocity.x), limit);
        EXPECT_LT(p.velocity.y, 0);
        EXPECT_NEAR(std::hypot(p.velocity.x, p.velocity.y), 300, 1e-2);
        turned = turned || std::fabs(p.velocity.x) > 1;
    }
    EXPECT_TRUE(turned);
}

using ParticleEmissionRate = ParticleSystemFixture;

TEST_F(ParticleEmissionRate, RateAccumulatesFractionsAndZeroEmitsNothing)
{
    struct Case {
        float rate;
        std::vector<ParticleBurst> bursts;
        double seconds;
        std::size_t expected;
    };
    // At rate 10, each frame of 1/60 s is worth a sixth of a particle, so 0.1 s yields one only if
    // the fractions are carried over six frames. Dropping them every frame would never emit
    // anything.
    const Case cases[] = {
        {0, {}, 3, 0}, {0, {Burst(0.5, 7)}, 3, 7}, {10, {}, 1, 10}, {10, {}, 0.1, 1}, {2.5f, {}, 2, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + " for " + std::to_string(c.seconds) + " s");
        auto& system = MakeBursts(c.bursts);
        system.emission.rateOverTime = c.rate;
        // Nothing dies within the longest case of 3 s, so the count equals the number emitted.
        system.main.startLifetime = 100;
        Step(static_cast<int>(std::lround(c.seconds * 60)), 1.0 / 60.0);
        EXPECT_EQ(system.ParticleCount(), c.expected);
        engine().Destroy(system.GetGameObject());
    }
}

using ParticlePlayback = ParticleSystemFixture;

TEST_F(ParticlePlayback, PlayOnAwakeOffWaitsForPlayAndStopEndsEmission)
{
    auto& system = MakeBursts({Burst(0.2, 4)});
    system.main.playOnAwake = false; // read at Start, so set-up after AddComponent counts
    // These 2 s pass before Play and must not count towards the system's time, or the burst at 0.2
    // s would already be over when it starts.
    Step(20, 0.1);
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_EQ(system.ParticleCount(), 0u);

    system.emission.rateOverTime = 10;
    system.Play();
    Step(2, 0.1);
    EXPECT_EQ(system.ParticleCount(), 6u); // 1 + 1 from the rate, 4 from the burst at 0.2 s
    system.Stop();
    // At rate 10 this half second would add five particles if emission went on. Unlike a system
    // whose single cycle has run out, a stopped one no longer counts as playing even with
    // particles alive.
    Step(5, 0.1);
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_EQ(system.ParticleCount(), 6u); // alive particles live on
    system.Clear();
    EXPECT_EQ(system.ParticleCount(), 0u);
}

TEST_F(ParticlePlayback, InvalidSettingsAreReportedOnceAndEmitNothingUntilFixed)
{
    struct Case {
        const char* fragment;
        void (*spoil)(ParticleSystem&);
    };
    // Each entry breaks one setting of a system that is otherwise valid, and the fragment must
    // appear in the error. The burst entries rely on the burst at index 0 that every case is built
    // with.
    const Case cases[] = {
        {"maximum particles", [](ParticleSystem& s) { s.main.maxParticles = -1; }},
        {"start lifetime", [](ParticleSystem& s) { s.main.startLifetime = std::nanf(""); }},
        {"duration", [](ParticleSystem& s) { s.main.duration = 0; }},
        {"rate over time", [](ParticleSystem& s) { s.emission.rateOverTime = -3; }},
        {"burst 0: count", [](ParticleSystem& s) { s.emission.bursts[0].count = -5; }},
        {"burst 0: a repeating burst needs a positive interval",
         [](ParticleSystem& s) {
             s.emission.bursts[0].cycleCount = 0;
             s.emission.bursts[0].interval = 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fragment);
        auto& system = MakeBursts({Burst(0, 3)});
        c.spoil(system);
        LogCapture log;
        // Several frames, so that an error logged on each of them would give more than one line.
        // The line must also name the game object.
        Step(5);
        EXPECT_EQ(system.ParticleCount(), 0u);
        ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u);
        EXPECT_TRUE(log.Contains(c.fragment));
        EXPECT_TRUE(log.Contains("Emitter"));

        // Fresh main settings, a zero rate and a new burst list undo any of the cases, whichever
        // setting was spoiled. The same system must then emit without being added anew or played
        // by hand.
        system.main = ParticleMainSettings{};
        system.main.startLifetime = 4;
        system.emission.rateOverTime = 0;
        system.emission.bursts = {Burst(0.5, 3)};
        Step(60);
        EXPECT_EQ(system.ParticleCount(), 3u);
        engine().Destroy(system.GetGameObject());
    }

    auto& system = MakeBursts({});
    LogCapture log;
    // Two bad time steps, one negative and one not a number, give a single error line between
    // them.
    system.Simulate(-1);
    system.Simulate(std::nan(""));
    EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u);
}

using ParticleSnapshotJson = ParticleSystemFixture;

TEST_F(ParticleSnapshotJson, ListsLiveSystemsWithTheirCanvasAndParticles)
{
    auto& root = engine().CreateGameObject("ConfettiSystem");
    auto& canvas = root.AddComponent<Canvas>();
    canvas.sortingOrder = 1000;
    auto& scaler = root.AddComponent<CanvasScaler>();
    scaler.uiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1920, 1080};
    auto& child = engine().CreateGameObject("ConfettiEmitter_0");
    // The canvas sits on the parent only, so the snapshot has to search upwards from the system's
    // object to find it.
    child.SetParent(&root);
    auto& system = child.AddComponent<ParticleSystem>();
    system.emission.rateOverTime = 0;
    system.emission.bursts = {Burst(0, 2)};
    MakeBursts({}); // a system outside any canvas, with no particles

    Step();
    const auto json = ParticleSnapshot::ToJson(engine());
    ASSERT_EQ(json["systems"].size(), 2u);
    const auto& first = json["systems"][0];
    EXPECT_EQ(first["name"], "ConfettiEmitter_0");
    EXPECT_EQ(first["playing"], true);
    EXPECT_EQ(first["canvas"]["renderMode"], "ScreenSpaceOverlay");
    EXPECT_EQ(first["canvas"]["sortingOrder"], 1000);
    ASSERT_EQ(first["particles"].size(), 2u);
    EXPECT_EQ(first["particles"][0].size(), 8u);
    EXPECT_TRUE(json["systems"][1]["canvas"].is_null());
    // Nothing is stepped between the two calls, so the text form must parse back to exactly the
    // same values.
    EXPECT_EQ(nlohmann::json::parse(ParticleSnapshot::ToJsonText(engine())), json);

    // Destroying the root takes the child and its system along, which leaves only the system
    // outside the canvas.
    engine().Destroy(root);
    Step();
    EXPECT_EQ(ParticleSnapshot::ToJson(engine())["systems"].size(), 1u);
}

} // namespace
