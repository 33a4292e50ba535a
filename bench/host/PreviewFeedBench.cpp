// The store's confetti at its busiest, as the preview sees it: the engine's frame plus the feed
// that turns the frame's changes into the message the page receives. Reports the cost of both
// per frame, the engine's share alone, and the message's size in bytes. And an idle frame with a
// viewer attached, whose feed finds nothing to publish, beside the same frame without a feed.
#include "../engine/AllocationCounter.h"
#include "../engine/Median.h"
#include "../engine/WaitingComponent.h"
#include "platform/PayCardPlugin.h"
#include "platform/PreviewBrowser.h"
#include "preview/LogPanel.h"
#include "preview/NetworkLog.h"
#include "preview/PreviewFeed.h"
#include "preview/PreviewServer.h"
#include "samples/ConfettiBurst.h"
#include "shell/ConfettiAnimator.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/UiSystem.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Host::PreviewFeed;
using Tovra::Host::PreviewServer;
using Tovra::Samples::ConfettiAnimator;

namespace {

using Tovra::Bench::Median;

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
    std::vector<UiChange> journal;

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
            engine.GetUi().TakeJournal(journal);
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

struct IdleFigures {
    double microseconds = 0;
    double allocations = 0;
};

// Idle frames of an engine as busy as an ordinary game's (100 components waiting, a screen of a
// few elements that does not change), the preview's feed hooked in with a card plugin, a browser
// view, a network log and a log panel, as the demo has them, once a viewer has had its snapshot.
IdleFigures IdleFrames(bool withFeed, int frames)
{
    EngineOptions options;
    options.frameClock = std::make_unique<ManualFrameClock>(1.0 / 60.0);
    auto browserView = std::make_unique<Tovra::Host::PreviewBrowser>();
    auto* browser = browserView.get();
    options.urlOpener = std::move(browserView);
    Engine engine(std::move(options));
    for (int i = 0; i < 100; ++i) engine.CreateGameObject("ticker-" + std::to_string(i)).AddComponent<Tovra::Bench::WaitingComponent>();
    auto root = VisualElement::Create();
    for (int i = 0; i < 12; ++i) {
        auto label = VisualElement::Create<Label>();
        label->SetText("Item " + std::to_string(i));
        label->SetStyle(StyleProperty::Width, Length::Percent(50));
        root->Add(label);
    }
    engine.GetUi().RegisterTree(root);
    Tovra::Host::PayCardPlugin card(engine);
    PreviewServer server{PreviewServer::Options{}};
    auto network = std::make_shared<Tovra::Host::NetworkLog>();
    engine.GetHttp().SetObserver(network);
    std::unique_ptr<PreviewFeed> feed;
    Tovra::Host::LogPanel logPanel;
    if (withFeed) feed = std::make_unique<PreviewFeed>(engine, server, &card, browser, network.get(), &logPanel);
    for (int i = 0; i < 10; ++i) engine.Tick(); // settle: Starts run, routines begin waiting
    if (withFeed) {
        auto ticket = server.Broadcast().RequestSnapshot();
        engine.Tick();
        if (!server.Broadcast().WaitSnapshot(ticket, std::chrono::milliseconds(0))) return {};
        engine.Tick();
    }
    std::uint64_t published = withFeed ? feed->Published() : 0;
    std::uint64_t allocationsBefore = Tovra::Bench::AllocationCount();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) engine.Tick();
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    IdleFigures figures;
    figures.allocations = static_cast<double>(Tovra::Bench::AllocationCount() - allocationsBefore) / frames;
    figures.microseconds = seconds * 1e6 / frames;
    if (withFeed && feed->Published() != published) figures.allocations = -1; // not idle after all
    server.Stop();
    return figures;
}

void BM_IdleFrameWithViewerVersusNoFeed(benchmark::State& state)
{
    Log::SetConsoleEnabled(false);
    constexpr int ROUNDS = 7;
    constexpr int FRAMES = 2000;
    std::vector<double> withUs, withoutUs, withAllocations, withoutAllocations;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            IdleFigures with = IdleFrames(true, FRAMES);
            IdleFigures without = IdleFrames(false, FRAMES);
            withUs.push_back(with.microseconds);
            withoutUs.push_back(without.microseconds);
            withAllocations.push_back(with.allocations);
            withoutAllocations.push_back(without.allocations);
        }
    }
    if (Median(withAllocations) < 0) state.SkipWithError("the feed published during idle frames");
    state.counters["frame_us"] = Median(withUs);
    state.counters["no_feed_us"] = Median(withoutUs);
    state.counters["allocs_per_frame"] = Median(withAllocations);
    state.counters["no_feed_allocs"] = Median(withoutAllocations);
}

} // namespace

BENCHMARK(BM_ConfettiFrameEngineOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ConfettiFrameWithPreviewFeed)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IdleFrameWithViewerVersusNoFeed)->Unit(benchmark::kMillisecond)->Iterations(1);
