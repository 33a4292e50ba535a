// The store's confetti at its busiest: between 1.5 s (every piece's delay is over) and 3.9 s
// all pieces move, each writing left, top, rotation and, near the end, opacity. Reports the
// engine's cost per frame over that window beside the same frames with the tree outside the
// change journal (the journal's floor: zero), the heap allocations per moving piece and frame,
// and the journal in bytes per frame, which is what the preview sends for it. The journal is
// read every frame into the same vector, as the preview does.
#include "../engine/AllocationCounter.h"
#include "../engine/Median.h"
#include "samples/ConfettiBurst.h"
#include "shell/ConfettiAnimator.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/UiChange.h>
#include <tovra/engine/ui/UiSystem.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Samples::ConfettiAnimator;

namespace {

using Tovra::Bench::Median;

struct Window {
    double seconds = 0;
    double allocations = 0;
    double pieceFrames = 0;
    double frames = 0;
    double journalBytes = 0;
};

// One burst's busy window, frame by frame; only the ticks are timed and counted.
Window BusyWindow(bool journaled)
{
    EngineOptions options;
    options.frameClock = std::make_unique<ManualFrameClock>(Tovra::Bench::CONFETTI_FRAME);
    Engine engine(std::move(options));
    auto root = VisualElement::Create();
    if (journaled) engine.GetUi().RegisterTree(root);
    ConfettiAnimator* animator = Tovra::Bench::StartConfettiBurst(engine, root);
    std::vector<UiChange> journal;
    Window window;
    while (animator->Elapsed() <= 3.9f) {
        std::uint64_t allocationsBefore = Tovra::Bench::AllocationCount();
        auto start = std::chrono::steady_clock::now();
        engine.Tick();
        window.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        window.allocations += static_cast<double>(Tovra::Bench::AllocationCount() - allocationsBefore);
        window.pieceFrames += static_cast<double>(animator->Pieces().size());
        window.frames += 1;
        engine.GetUi().TakeJournal(journal);
        window.journalBytes += static_cast<double>(UiChange::ToJsonText(journal).size());
    }
    return window;
}

void BM_ConfettiBusiestFrameVersusUnjournaled(benchmark::State& state)
{
    Log::SetConsoleEnabled(false);
    constexpr int ROUNDS = 9;
    std::vector<double> frameUs, floorUs, allocationsPerPiece;
    Window last;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            Window journaled = BusyWindow(true);
            Window floor = BusyWindow(false);
            frameUs.push_back(journaled.seconds * 1e6 / journaled.frames);
            floorUs.push_back(floor.seconds * 1e6 / floor.frames);
            allocationsPerPiece.push_back(journaled.allocations / journaled.pieceFrames);
            last = journaled;
        }
    }
    state.counters["frame_us"] = Median(frameUs);
    state.counters["unjournaled_us"] = Median(floorUs);
    state.counters["allocs_per_piece"] = Median(allocationsPerPiece);
    state.counters["pieces"] = last.pieceFrames / last.frames;
    state.counters["journal_bytes"] = last.journalBytes / last.frames;
}

} // namespace

BENCHMARK(BM_ConfettiBusiestFrameVersusUnjournaled)->Unit(benchmark::kMillisecond)->Iterations(1);
