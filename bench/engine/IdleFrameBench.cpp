// An idle frame: 100 components, each with an Update and a routine waiting for seconds.
#include "AllocationCounter.h"
#include "WaitingComponent.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Tovra::Engine;

namespace {

void BM_IdleFrame100Components(benchmark::State& state)
{
    Log::SetConsoleEnabled(false);
    EngineOptions options;
    options.frameClock = std::make_unique<ManualFrameClock>(1.0 / 60.0);
    Engine engine(std::move(options));
    for (int i = 0; i < 100; ++i) engine.CreateGameObject("ticker-" + std::to_string(i)).AddComponent<Tovra::Bench::WaitingComponent>();
    for (int i = 0; i < 10; ++i) engine.Tick(); // settle: Starts run, routines begin waiting

    // Taken after the settling ticks, so set-up allocations stay out of the figure. The count
    // covers the whole process, so anything allocated during the loop below is included.
    std::uint64_t before = Tovra::Bench::AllocationCount();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        engine.Tick();
        ++frames;
    }
    // Read before the counters are filled, since adding entries to that map allocates.
    std::uint64_t allocations = Tovra::Bench::AllocationCount() - before;
    state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
    // Each component's wait lasts 1e9 seconds, so 100 here shows that every routine was still
    // waiting.
    state.counters["routines"] = static_cast<double>(engine.GetScheduler().RunningCount());
}

} // namespace

// Each repetition calls the function again and so builds a fresh engine.
BENCHMARK(BM_IdleFrame100Components)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
