// The store's confetti at its busiest, as the preview sees it: the engine's frame plus the feed
// that turns the frame's changes into the message the page receives. Reports the cost of both
// per frame, the engine's share alone, and the message's size in bytes.
#include "preview/PreviewFeed.h"
#include "preview/PreviewServer.h"
#include "samples/ConfettiBurst.h"
#include "shell/ConfettiAnimator.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/UiSystem.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace Tovra::Engine;
using Tovra::Host::PreviewFeed;
using Tovra::Host::PreviewServer;
using Tovra::Samples::ConfettiAnimator;

namespace {

// One busiest frame at a time, with or without the feed hooked in.
void ConfettiFrames(benchmark::State& state, bool withFeed)
{
    Log::SetConsoleEnabled(false);
    EngineOptions options;
    options.frameClock = std::make_unique<ManualFrameClock>(Tovra::Bench::CONFETTI_FRAME);
    Engine engine(std::move(options));
    auto root = VisualElement::Create();
    engine.GetUi().RegisterTree(root);
    PreviewServer::Options serverOptions;
    PreviewServer server(std::move(serverOptions));
    std::unique_ptr<PreviewFeed> feed;
    if (withFeed) feed = std::make_unique<PreviewFeed>(engine, server);
    ConfettiAnimator* animator = Tovra::Bench::StartConfettiBurst(engine, root);
    std::uint64_t cursor = 0;

    std::size_t messageBytes = 0;
    std::size_t largest = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        engine.Tick();
        state.PauseTiming();
        if (withFeed) {
            auto batch = server.Broadcast().WaitMessages(cursor, std::chrono::milliseconds(0));
            cursor = batch.cursor;
            for (auto& message : batch.messages) {
                messageBytes += message.size();
                largest = std::max(largest, message.size());
                ++frames;
            }
        } else {
            (void)engine.GetUi().TakeJournal();
        }
        if (animator->Elapsed() > 3.9f) { // the busy window closes: start a fresh burst
            engine.Destroy(animator->GetGameObject());
            engine.Tick();
            animator = Tovra::Bench::StartConfettiBurst(engine, root);
            if (withFeed) cursor = server.Broadcast().WaitMessages(cursor, std::chrono::milliseconds(0)).cursor;
        }
        state.ResumeTiming();
    }
    if (withFeed && frames) {
        state.counters["message_bytes"] = static_cast<double>(messageBytes) / static_cast<double>(frames);
        state.counters["largest_bytes"] = static_cast<double>(largest);
    }
    server.Stop();
}

void BM_ConfettiFrameEngineOnly(benchmark::State& state) { ConfettiFrames(state, false); }
void BM_ConfettiFrameWithPreviewFeed(benchmark::State& state) { ConfettiFrames(state, true); }

} // namespace

BENCHMARK(BM_ConfettiFrameEngineOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ConfettiFrameWithPreviewFeed)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
