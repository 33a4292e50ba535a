// What the scene's bookkeeping costs as it grows: destroying many objects that own routines in
// one frame, and an idle frame of objects nested deep against the same objects side by side.
#include "AllocationCounter.h"
#include "WaitingComponent.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace Tovra::Engine;

namespace {

std::unique_ptr<Engine> MakeEngine()
{
    EngineOptions options;
    options.frameClock = std::make_unique<ManualFrameClock>(1.0 / 60.0);
    return std::make_unique<Engine>(std::move(options));
}

// N objects, each with a component whose routine waits, all destroyed in one frame and released
// at its end. The figure that matters is the cost per object, which should not grow with N.
void BM_DestroyRoutineOwnersInOneFrame(benchmark::State& state)
{
    Log::SetConsoleEnabled(false);
    const auto count = static_cast<std::size_t>(state.range(0));
    auto engine = MakeEngine();
    std::vector<GameObject*> objects;
    objects.reserve(count);
    double seconds = 0;
    for (auto _ : state) {
        objects.clear();
        for (std::size_t i = 0; i < count; ++i) {
            auto& o = engine->CreateGameObject("waiter-" + std::to_string(i));
            o.AddComponent<Tovra::Bench::WaitingComponent>();
            objects.push_back(&o);
        }
        engine->Tick(); // Starts run, every routine begins its wait
        if (engine->GetScheduler().RunningCount() != count) {
            state.SkipWithError("not every routine started");
            return;
        }

        auto start = std::chrono::steady_clock::now();
        for (auto* o : objects) engine->Destroy(*o);
        engine->Tick(); // releases what was destroyed
        auto end = std::chrono::steady_clock::now();
        double elapsed = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;

        if (engine->GetScheduler().RoutineCount() != 0 || engine->GetScene().ObjectCount() != 0) {
            state.SkipWithError("destroyed objects or their routines were left behind");
            return;
        }
    }
    double perObject = seconds / static_cast<double>(state.iterations()) / static_cast<double>(count);
    state.counters["objects"] = static_cast<double>(count);
    state.counters["per_object_us"] = perObject * 1e6;
}

// 1,000 objects, each with a WaitingComponent: either all roots, or 100 chains 10 deep.
std::unique_ptr<Engine> MakeScene(bool nested)
{
    constexpr int CHAINS = 100;
    constexpr int DEPTH = 10;
    auto engine = MakeEngine();
    // Level by level, as a screen builder fills its tree: each chain's links lie far apart.
    std::vector<GameObject*> last(CHAINS, nullptr);
    for (int level = 0; level < DEPTH; ++level) {
        for (int chain = 0; chain < CHAINS; ++chain) {
            auto& o = engine->CreateGameObject("node-" + std::to_string(chain) + "-" + std::to_string(level));
            if (nested && last[chain]) o.SetParent(last[chain]);
            o.AddComponent<Tovra::Bench::WaitingComponent>();
            last[chain] = &o;
        }
    }
    for (int i = 0; i < 10; ++i) engine->Tick(); // settle: Starts run, routines begin waiting
    return engine;
}

// An idle frame of the same 1,000 objects, flat and nested; the frames alternate so that both
// shapes see the same machine. `nested_over_flat` is the figure.
void BM_IdleFrameNestedOverFlat(benchmark::State& state)
{
    Log::SetConsoleEnabled(false);
    auto flat = MakeScene(false);
    auto nested = MakeScene(true);
    double flatSeconds = 0;
    double nestedSeconds = 0;
    std::uint64_t before = Tovra::Bench::AllocationCount();
    for (auto _ : state) {
        auto a = std::chrono::steady_clock::now();
        flat->Tick();
        auto b = std::chrono::steady_clock::now();
        nested->Tick();
        auto c = std::chrono::steady_clock::now();
        flatSeconds += std::chrono::duration<double>(b - a).count();
        nestedSeconds += std::chrono::duration<double>(c - b).count();
    }
    double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(Tovra::Bench::AllocationCount() - before) / frames / 2;
    state.counters["flat_us"] = flatSeconds / frames * 1e6;
    state.counters["nested_us"] = nestedSeconds / frames * 1e6;
    state.counters["nested_over_flat"] = flatSeconds > 0 ? nestedSeconds / flatSeconds : 0;
}

} // namespace

BENCHMARK(BM_DestroyRoutineOwnersInOneFrame)->Arg(1000)->Arg(4000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleFrameNestedOverFlat)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
