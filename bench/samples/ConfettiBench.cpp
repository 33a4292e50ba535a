// The store's confetti at its busiest: between 1.5 s (every piece's delay is over) and 4 s (the
// first can end) all 250 pieces move, each writing left, top, rotation and, near the end,
// opacity. Reports the engine's cost per frame and that frame's change journal in bytes, which is
// what the preview sends for it.
#include "samples/ConfettiBurst.h"
#include "shell/ConfettiAnimator.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/UiChange.h>
#include <tovra/engine/ui/UiSystem.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Tovra::Engine;
using Tovra::Samples::ConfettiAnimator;

namespace {

void BM_ConfettiBusiestFrame(benchmark::State& state)
{
    Log::SetConsoleEnabled(false);
    EngineOptions options;
    options.frameClock = std::make_unique<ManualFrameClock>(Tovra::Bench::CONFETTI_FRAME);
    Engine engine(std::move(options));
    auto root = VisualElement::Create();
    engine.GetUi().RegisterTree(root);
    ConfettiAnimator* animator = Tovra::Bench::StartConfettiBurst(engine, root);

    std::size_t journalBytes = 0;
    std::size_t moving = 0;
    for (auto _ : state) {
        engine.Tick();
        state.PauseTiming();
        journalBytes = UiChange::ToJsonText(engine.GetUi().TakeJournal()).size();
        moving = animator->Pieces().size();
        if (animator->Elapsed() > 3.9f) { // the busy window closes: start a fresh burst
            engine.Destroy(animator->GetGameObject());
            engine.Tick();
            animator = Tovra::Bench::StartConfettiBurst(engine, root);
        }
        state.ResumeTiming();
    }
    state.counters["journal_bytes"] = static_cast<double>(journalBytes);
    state.counters["pieces"] = static_cast<double>(moving);
}

} // namespace

BENCHMARK(BM_ConfettiBusiestFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
