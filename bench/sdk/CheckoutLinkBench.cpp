// Checkout-link round trips through the frame loop against the in-process local backend, side
// by side with the same POSTs made by a plain reused libcurl easy handle.
//
// The plain client is here only as the yardstick: it is the fastest a blocking client can be,
// so the figure that matters is the ratio.
#include <tovra/core/TovraCheckout.h>
#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/sandbox/Sandbox.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tovra;
using Core::TovraCheckout;

namespace {

constexpr int SEQUENTIAL_CALLS = 1000;
constexpr int IN_FLIGHT_CALLS = 64;

// A data folder of the run's own, gone with it.
struct DataDir {
    DataDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovra-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~DataDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path path;
};

struct Rig {
    DataDir dataDir;
    Sandbox::Sandbox backend;
    std::unique_ptr<Engine::Engine> engine;
    TovraCheckout::CheckoutItemData item;

    Rig()
    {
        Engine::Log::SetConsoleEnabled(false);
        Engine::EngineOptions options;
        options.frameClock = std::make_unique<Engine::ManualFrameClock>(1.0 / 60.0);
        options.settings.Set("api.root_url", backend.BaseUrl());
        options.settings.Set("api.root_url_test", backend.BaseUrl());
        options.settings.Set("storage.directory", dataDir.Path().string());
        engine = std::make_unique<Engine::Engine>(std::move(options));
        item.id = "barrel_of_potions";
        item.pricePerItem = "4.99";
        item.quantity = 1;
        item.name = "Barrel of Potions";
        item.description = "25 potions";
    }

    auto Call() { return TovraCheckout::CreateCheckoutLink("player-42", "player42@example.com", "demo-shop", item, backend.ApiKey()); }

    // Frames as fast as they come: no pacing, so the figure is the SDK's own cost.
    template <class Task>
    void RunUntilDone(Task& task)
    {
        while (!task.IsDone()) {
            engine->Tick();
        }
        task.Get();
    }
};

// The SDK's request as the backend received it, so the plain client sends the very same bytes.
Sandbox::RecordedCall RecordedRequest(Rig& rig)
{
    auto task = rig.Call();
    rig.RunUntilDone(task);
    return rig.backend.Calls().back();
}

double PlainCurlSeconds(Rig& rig, const Sandbox::RecordedCall& sample, int calls)
{
    CURL* easy = curl_easy_init();
    if (!easy) throw std::runtime_error("curl_easy_init failed");
    std::string url = rig.backend.BaseUrl() + "/sdk/server/checkout_links/generate_quick_pay_url";
    const std::string& body = sample.body;
    std::vector<std::string> lines{"Expect:", "Accept:"};
    for (auto& [name, value] : sample.headers)
        if (name != "Host" && name != "Content-Length") lines.push_back(name + ": " + value);
    curl_slist* headers = nullptr;
    for (auto& line : lines) headers = curl_slist_append(headers, line.c_str());
    std::string response;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    });
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        response.clear();
        if (curl_easy_perform(easy) != CURLE_OK) throw std::runtime_error("plain POST failed");
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return seconds;
}

void BM_CheckoutLinkSequentialVersusPlainCurl(benchmark::State& state)
{
    Rig rig;
    auto sample = RecordedRequest(rig);
    double sdkSeconds = 0, curlSeconds = 0;
    // The two clients take turns in slices, so both see the same machine: a busy neighbour
    // slows both, not one.
    constexpr int SLICES = 10;
    for (auto _ : state) {
        for (int slice = 0; slice < SLICES; ++slice) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < SEQUENTIAL_CALLS / SLICES; ++i) {
                auto task = rig.Call();
                rig.RunUntilDone(task);
            }
            sdkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            curlSeconds += PlainCurlSeconds(rig, sample, SEQUENTIAL_CALLS / SLICES);
        }
        rig.backend.ClearCalls();
    }
    double runs = static_cast<double>(state.iterations());
    state.counters["sdk_us_per_call"] = sdkSeconds / runs / SEQUENTIAL_CALLS * 1e6;
    state.counters["curl_us_per_call"] = curlSeconds / runs / SEQUENTIAL_CALLS * 1e6;
    state.counters["sdk_over_curl"] = sdkSeconds / curlSeconds;
}

void BM_CheckoutLink64InFlight(benchmark::State& state)
{
    Rig rig;
    std::size_t completed = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<decltype(rig.Call())> tasks;
        for (int i = 0; i < IN_FLIGHT_CALLS; ++i) tasks.push_back(rig.Call());
        for (auto& task : tasks) rig.RunUntilDone(task);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (auto& task : tasks) completed += task.IsDone() && !task.HasError();
        rig.backend.ClearCalls();
    }
    state.counters["completed_per_batch"] = static_cast<double>(completed) / static_cast<double>(state.iterations());
    state.counters["us_per_call"] = seconds / static_cast<double>(completed) * 1e6;
}

} // namespace

BENCHMARK(BM_CheckoutLinkSequentialVersusPlainCurl)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckoutLink64InFlight)->Unit(benchmark::kMillisecond)->Iterations(20);
