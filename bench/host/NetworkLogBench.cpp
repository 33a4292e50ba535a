// The preview's network log: what logging one exchange and publishing it costs the main thread,
// beside the same frame with nothing new and the floor of keeping the exchange at all; and the
// frame that answers a viewer who just joined, with 200 exchanges kept, beside an ordinary frame
// of the same engine. Rounds alternate the sides; figures are medians of the rounds.
#include "../engine/AllocationCounter.h"
#include "../engine/Median.h"
#include "preview/NetworkLog.h"
#include "preview/PreviewFeed.h"
#include "preview/PreviewServer.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/UiSystem.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Host::NetworkLog;
using Tovra::Host::PreviewFeed;
using Tovra::Host::PreviewServer;

namespace {

using Tovra::Bench::Median;

// A store's call as the engine reports it, masked: JSON both ways, a handful of headers.
HttpExchange Exchange(std::uint64_t id, std::size_t bodyBytes)
{
    HttpExchange exchange;
    exchange.id = id;
    exchange.method = "POST";
    exchange.url = "http://127.0.0.1:8787/sdk/server/checkout_links/generate_quick_pay_url";
    exchange.requestHeaders = {{"Content-Type", "application/json"}, {"Accept", "application/json"}, {"X-Tovra-Api-Key", "•••"}};
    exchange.requestBody = R"({"sku":"gems_500","quantity":1,"player":"player-42","locale":"en-US"})";
    exchange.result = HttpResult::Success;
    exchange.status = 200;
    exchange.responseHeaders = {{"Content-Type", "application/json"}, {"Content-Length", "85"}, {"Date", "Fri, 01 Jan 2027 00:00:00 GMT"}};
    std::string body = R"({"url":"https://pay.example.com/checkout/chk_1234567890","id":"chk_1234567890","note":")";
    body.append(bodyBytes > body.size() + 2 ? bodyBytes - body.size() - 2 : 0, 'x');
    exchange.responseBody = body + "\"}";
    exchange.seconds = 0.012;
    exchange.requestBytes = exchange.requestBody.size();
    exchange.responseBytes = exchange.responseBody.size();
    return exchange;
}

// One exchange logged and the frame that publishes it to the page, beside the same frame with
// nothing new and the floor of keeping the exchange at all (one copy of what the engine hands over).
void BM_NetworkLogPerExchangeVersusCopy(benchmark::State& state)
{
    Log::SetConsoleEnabled(false);
    constexpr int ROUNDS = 9;
    constexpr int EXCHANGES = 1000;
    EngineOptions options;
    options.frameClock = std::make_unique<ManualFrameClock>(1.0 / 60.0);
    Engine engine(std::move(options));
    PreviewServer server{PreviewServer::Options{}};
    auto network = std::make_shared<NetworkLog>();
    PreviewFeed feed(engine, server, nullptr, nullptr, network.get());
    for (int i = 0; i < 5; ++i) engine.Tick();
    HttpExchange exchange = Exchange(1, 1024);
    std::vector<double> logUs, frameUs, copyUs, logAllocations, frameAllocations, copyAllocations;
    auto measure = [](std::vector<double>& us, std::vector<double>& allocations, int count, auto work) {
        std::uint64_t before = Tovra::Bench::AllocationCount();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) work();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / count);
        allocations.push_back(static_cast<double>(Tovra::Bench::AllocationCount() - before) / count);
    };
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            std::uint64_t published = feed.Published();
            measure(logUs, logAllocations, EXCHANGES, [&] {
                network->OnExchange(exchange);
                engine.Tick();
            });
            if (feed.Published() - published != EXCHANGES) state.SkipWithError("an exchange was not published");
            measure(frameUs, frameAllocations, EXCHANGES, [&] { engine.Tick(); });
            std::vector<HttpExchange> kept;
            kept.reserve(EXCHANGES);
            measure(copyUs, copyAllocations, EXCHANGES, [&] { kept.push_back(exchange); });
        }
    }
    state.counters["exchange_us"] = Median(logUs);
    state.counters["exchange_allocs"] = Median(logAllocations);
    state.counters["frame_us"] = Median(frameUs);
    state.counters["frame_allocs"] = Median(frameAllocations);
    state.counters["copy_us"] = Median(copyUs);
    state.counters["copy_allocs"] = Median(copyAllocations);
    server.Stop();
}

// The main thread's frame when a viewer joins, with 200 exchanges of `bodyBytes` answers kept.
void ViewerJoins(benchmark::State& state, std::size_t bodyBytes)
{
    Log::SetConsoleEnabled(false);
    constexpr int ROUNDS = 15;
    EngineOptions options;
    options.frameClock = std::make_unique<ManualFrameClock>(1.0 / 60.0);
    Engine engine(std::move(options));
    auto root = VisualElement::Create();
    for (int i = 0; i < 12; ++i) {
        auto label = VisualElement::Create<Label>();
        label->SetText("Item " + std::to_string(i));
        root->Add(label);
    }
    engine.GetUi().RegisterTree(root);
    PreviewServer server{PreviewServer::Options{}};
    auto network = std::make_shared<NetworkLog>();
    PreviewFeed feed(engine, server, nullptr, nullptr, network.get());
    for (std::uint64_t id = 1; id <= NetworkLog::MAX_ENTRIES; ++id) network->OnExchange(Exchange(id, bodyBytes));
    for (int i = 0; i < 5; ++i) engine.Tick();

    std::vector<double> joinMs, frameMs;
    std::size_t snapshotBytes = 0;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            auto ticket = server.Broadcast().RequestSnapshot();
            auto start = std::chrono::steady_clock::now();
            engine.Tick();
            joinMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            start = std::chrono::steady_clock::now();
            engine.Tick();
            frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // The viewer's side, off the timed frames.
            auto snapshot = server.Broadcast().WaitSnapshot(ticket, std::chrono::milliseconds(0));
            if (!snapshot) {
                state.SkipWithError("no snapshot");
                return;
            }
            snapshotBytes = snapshot->text.size();
        }
    }
    state.counters["join_frame_ms"] = Median(joinMs);
    state.counters["plain_frame_ms"] = Median(frameMs);
    state.counters["snapshot_bytes"] = static_cast<double>(snapshotBytes);
    server.Stop();
}

void BM_ViewerJoins200SmallExchanges(benchmark::State& state) { ViewerJoins(state, 100); }
void BM_ViewerJoins200Exchanges8KB(benchmark::State& state) { ViewerJoins(state, 8192); }

} // namespace

BENCHMARK(BM_NetworkLogPerExchangeVersusCopy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ViewerJoins200SmallExchanges)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ViewerJoins200Exchanges8KB)->Unit(benchmark::kMillisecond)->Iterations(1);
